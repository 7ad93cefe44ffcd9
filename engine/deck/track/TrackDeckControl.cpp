/*
 * Assembles and dismantles the track node of one deck. The constructor starts the load thread,
 * creates the track deck and then the sub-controls built on it, fills the state tree with the
 * deck's properties, and subscribes to the deck's event bus and the worker's results. Properties
 * are kept in two tables, one for those created here and one for those found by path, each with a
 * reverse map from pointer to slot. Loads travel to the worker as queued signals, and their
 * results return the same way to this object's thread. The destructor joins the thread first and
 * detaches the sub-control nodes last.
 */
#include "engine/deck/track/TrackDeckControl.h"

#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/LoopRegionsControl.h"
#include "engine/deck/controls/LoopRollControl.h"
#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/controls/QuickCueControl.h"
#include "engine/deck/controls/SlicerControl.h"
#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/controls/TimeDisplayControl.h"
#include "engine/deck/track/AutoLoopControl.h"
#include "engine/mixer/MixerChannelControl.h"
#include "engine/preferences/InstantDoubleControl.h"
#include "engine/root/AutoPlayControl.h"
#include "engine/root/TesselTimer.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"
#include "engine/scratch/ScratchControlAudioInterface.h"
#include "engine/sync/BeatGridControl.h"
#include "engine/sync/BeatJumpControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <QThread>

namespace {

using namespace deckprops;

// Two factories are needed because the plain one is called with a fixed false; a property that
// must start on, such as KeyLock, takes the other. Leaving out `on` gives a switch that starts
// off.
State twoState(const char* label0, const char* label1, bool on = false)
{
    return on ? StateValue::makeTwoStateValueOn(label0, label1)
              : StateValue::makeTwoStateValue(label0, label1, false);
}

// For controls that matter for as long as they are held, such as NudgeForward or Bleep. One-shot
// commands such as Unload use trigger() instead.
State actionHold(const char* label0, const char* label1)
{
    return StateValue::makeActionHold(label0, label1, false);
}

State trigger(const char* label0, const char* label1)
{
    return StateValue::makeActionTriggerValue(label0, label1);
}

State integer(int32_t minimum, int32_t maximum)
{
    return StateValue::makeInteger(minimum, maximum);
}

// `value` is on the normalized 0-to-1 scale, not in the units of minimum and maximum. Tune passes
// 0.5 for its range of -12 to 12, which is -12 + 0.5 * 24 = 0, so it starts untuned;
// CurrentKeyCents centres its -50 to 50 in the same way.
State normalized(const char* format, float minimum, float maximum, float step, float value = 0.0f)
{
    return StateValue::makeNormalizedFloat(format, 0, 0, value, value, minimum, maximum, step);
}

// The order is a contract with AnalysisStateIndex in the header, since the state is set by index:
// entry 3 is "No Analyzer" as AnalysisNoAnalyzer is 3, and entry 6 is "No Beat Found" as
// AnalysisNoBeat is 6. Insert or move an entry in both places together.
QStringList analysisStateEntries()
{
    return {QStringLiteral("No Track"),    QStringLiteral("Analyzing"),       QStringLiteral("Analyzed"),
            QStringLiteral("No Analyzer"), QStringLiteral("Analysis Failed"), QStringLiteral("Not Analyzed"),
            QStringLiteral("No Beat Found")};
}

} // namespace

// The order of the steps matters: the sub-controls take the track deck, the speed slider and this
// node as arguments, so those must be ready before them. speedSlider and mixerChannel may be null;
// deckIndex counts from 0, while the paths in the state tree count from 1.
TrackDeckControl::TrackDeckControl(const vey::refptr<ITrackDataFactory>& factory, vey::INode* parent,
                                   int deckIndex, const vey::refptr<StateMap>& stateMap,
                                   const vey::refptr<TesselTimer>& engineTimer,
                                   const vey::refptr<SpeedSliderControl>& speedSlider,
                                   const vey::refptr<MixerChannelControl>& mixerChannel,
                                   const vey::refptr<AutoPlayControl>& autoPlay,
                                   const vey::refptr<vey::refcounted>& engineHost)
    : QObject(nullptr), Deck(parent, "Track", stateMap), m_deckIndex(deckIndex), m_worker(factory)
{
    // A dummy stands in until setAudioInterface supplies a real one, so the scratch calls have an
    // object to go to from the start. It is kept in a member of its own so that it stays available
    // after m_currentScratch has moved on.
    m_defaultScratch = vey::makeRefcounted<DummyScratchControlAudioInterface>();
    m_currentScratch = m_defaultScratch;
    m_timer = engineTimer;
    // Without a slider from the caller the deck makes a private one, so m_speedSlider is set
    // either way. This has to come before the beat grid control, which receives it.
    m_speedSlider = speedSlider ? speedSlider : vey::makeRefcounted<SpeedSliderControl>();
    m_timeDisplay = vey::makeRefcounted<TimeDisplayControl>(this, stateMap);
    // Both a weak handle and a counted reference are kept, the latter holding the channel alive as
    // long as this control. A deck without a mixer channel leaves both empty.
    if (mixerChannel) {
        vey::makeWeakRef(m_mixerChannel, mixerChannel.get());
        m_mixerChannelRef = mixerChannel;
    }
    m_factory = factory;
    m_autoPlay = autoPlay;
    // The watcher is given the one-based number: deck index 0 watches channel 1.
    m_dspType = vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1);

    m_worker.setObjectName(QStringLiteral("TrackDeckControlLoadWorker"));
    // A queued connection stores its arguments in an event until the receiving thread picks them
    // up, and Qt can only do that for types it has registered.
    qRegisterMetaType<vey::refptr<ReaderPreparationInfo>>("vey::refptr<ReaderPreparationInfo>");
    qRegisterMetaType<vey::refptr<TrackDeckLoadInfo>>("vey::refptr<TrackDeckLoadInfo>");
    // The worker is both sender and receiver: emitting the notify signal from another thread posts
    // the request, and the slot then runs in the worker's own event loop. A direct connection
    // would do the loading on the caller's thread.
    connect(&m_worker, &TrackDeckControlLoadWorker::notifyReaderCreation, &m_worker,
            &TrackDeckControlLoadWorker::createReader, Qt::QueuedConnection);
    connect(&m_worker, &TrackDeckControlLoadWorker::notifyLoadTrackToTrackDeck, &m_worker,
            &TrackDeckControlLoadWorker::loadTrackToTrackDeck, Qt::QueuedConnection);
    // A QThread object belongs to the thread that created it, not to the one it runs. Without this
    // move the queued slots above would execute on the creating thread.
    m_worker.moveToThread(&m_worker);
    // QThread emits started from the new thread, so the direct call runs initProbe there, ahead of
    // the queued requests.
    connect(&m_worker, &QThread::started, &m_worker, &TrackDeckControlLoadWorker::initProbe,
            Qt::DirectConnection);
    // QThread emits finished from the ending thread, after its event loop has returned. The direct
    // call lets deinitProbe still run there, on the same thread as initProbe.
    connect(&m_worker, &QThread::finished, &m_worker, &TrackDeckControlLoadWorker::deinitProbe,
            Qt::DirectConnection);
    // Held before the thread starts. The worker is declared after this member, so it is also
    // destroyed before the reference is released.
    m_engineHost = engineHost;
    m_worker.start(QThread::InheritPriority);

    StateMap* map = stateMap.get();
    // Falls back to 4 decks when the setting is absent, and a value below 1 is raised to 1. The
    // count must be final here because the track deck is built with it.
    m_deckCount = int(configNumber(map, "/Configuration/NumberOfDecks", 4.0));
    if (m_deckCount < 1)
        m_deckCount = 1;
    // Comes before the sub-controls: several of them take the track deck itself, and the play and
    // cue control takes the address of its event bus.
    m_trackDeck = vey::makeRefcounted<TrackDeck>(deckIndex, this, stateMap, engineTimer.get(), m_deckCount);
    m_simpleFilter = vey::makeRefcounted<SimpleFilter>(true);

    lookUp(Quit, QStringLiteral("/Client/Quit"), true);
    createDeckProperty(SlipMode, "SlipMode", twoState("Off", "On"), 7);
    createDeckProperty(SlipModeActive, "SlipModeActive", twoState("False", "True"), 6);
    createDeckProperty(SlipModePosition, "SlipModePosition", integer(0, 2147483647), 6);

    m_beatGrid = vey::makeRefcounted<BeatGridControl>(this, stateMap, this, engineTimer.get(), m_speedSlider);
    const QString deckPath = QString::fromUtf8(propertyPath(std::string()));
    m_playCue =
        vey::makeRefcounted<PlayCueControl>(this, stateMap, deckIndex, &m_trackDeck->events(), autoPlay);
    // Gives the transport a plain pointer back to this deck through PlayCueDeckAccess. The pointer
    // holds no reference, so the destructor has to call detachDeck before this object goes.
    m_playCue->setDeckAccess(this);
    // Sits under this deck's own path but is not created by this constructor, so it is found by
    // path and filed under Outside rather than Prop. PlayPosition further down is handled alike.
    lookUp(TrackWasPlayed, deckPath + QStringLiteral("/TrackWasPlayed"), true);
    m_quickCue = vey::makeRefcounted<QuickCueControl>(this, stateMap, deckIndex, m_trackDeck);
    m_loop = vey::makeRefcounted<LoopControl>(this, stateMap, deckIndex, m_trackDeck);
    m_beatJump = vey::makeRefcounted<BeatJumpControl>(this, stateMap, this, m_trackDeck);
    m_loopRoll = vey::makeRefcounted<LoopRollControl>(this, stateMap, deckIndex, m_trackDeck);
    m_slicer = vey::makeRefcounted<SlicerControl>(this, stateMap, deckIndex, m_trackDeck);

    // Path numbers are one-based: deck index 0 gives "/Engine/Deck1" here and "/Private/Deck1" for
    // the position rings.
    const QString deckNumber = QString::number(deckIndex + 1);
    const QString engineDeck = QStringLiteral("/Engine/Deck") + deckNumber;
    createDeckProperty(ButtonFlashState, "ButtonFlashState", twoState("Off", "On"), 2);
    createDeckProperty(ShowFileLoadError, "ShowFileLoadError", integer(0, 8), 4);
    createDeckProperty(TrackBytes, "TrackBytes", integer(-1, 2147483647), 2);
    createDeckProperty(TrackLength, "TrackLength", integer(-1, 2147483647), 2);
    createDeckProperty(TrackLengthFormatted, "TrackLengthFormatted", StateValue::makeString(""), 0);
    createDeckProperty(TrackName, "TrackName", StateValue::makeString(""), 7);
    createDeckProperty(Source, "Source", StateValue::makeString(""), 0);
    createDeckProperty(TrackLoadSource, "TrackLoadSource", integer(0, 3), 0);
    createDeckProperty(TrackNetworkPath, "TrackNetworkPath", StateValue::makeString(""), 7);
    // This and the two Download properties have no Prop entry, so property() cannot return them
    // and they are missing from m_propIndex; they have to be reached by path.
    createProperty("TrackUri", StateValue::makeString(""), 0);
    createProperty("DownloadTrackSize", integer(-1, 2147483647), 2);
    createProperty("DownloadTrackUri", StateValue::makeString(""), 0);
    createDeckProperty(ArtistName, "ArtistName", StateValue::makeString(""), 0);
    createDeckProperty(SongName, "SongName", StateValue::makeString(""), 0);
    createDeckProperty(Genre, "Genre", StateValue::makeString(""), 0);
    createDeckProperty(AlbumArtPath, "AlbumArtPath", StateValue::makeString(""), 0);
    lookUp(AlbumArt, engineDeck + QStringLiteral("/AlbumArt"), false);
    createDeckProperty(FileName, "FileName", StateValue::makeString(""), 0);
    createDeckProperty(LumaCueGuid, "LumaCueGuid", StateValue::makeString(""), 0);
    createDeckProperty(SampleRate, "SampleRate", StateValue::makeDouble(), 2);
    // makeDouble takes no starting value, so the member's default of 44100 is written at once and
    // the tree agrees with trackSampleRate() before a track is loaded.
    setDouble(m_props[SampleRate].get(), m_trackSampleRate);
    createDeckProperty(MetaDataBPM, "MetaDataBPM", StateValue::makeString(""), 0);
    createDeckProperty(LoadTrackToDeck, "LoadTrackToDeck", trigger("", "Load"), 2);
    createDeckProperty(Unload, "Unload", trigger("", "Unload"), 3);
    createDeckProperty(ShowMultiChannelMixer, "ShowMultiChannelMixer", twoState("Visible", "Invisible"),
                       0x18);
    lookUp(SendMidiBeatFlash, QStringLiteral("/Client/Preferences/SendMIDIBeatFlash"), true);
    createDeckProperty(TimeViewMode, "TimeViewMode", twoState("RemainingTime", "ElapsedTime"), 4);
    createDeckProperty(BarViewMode, "BarViewMode", twoState("BarsRemaining", "BarsElapsed"), 4);
    createDeckProperty(NudgeForward, "NudgeForward", actionHold("Off", "On"), 3);
    createDeckProperty(NudgeBackward, "NudgeBackward", actionHold("Off", "On"), 3);
    createDeckProperty(ShowClock, "ShowClock", twoState("Hide", "Show"), 5);
    createDeckProperty(ClockAngle, "ClockAngle", normalized("%.2f", 0.0f, 1.0f, 0.01f), 2);
    createDeckProperty(TrackPosition, "TrackPosition", integer(INT32_MIN, INT32_MAX), 2);
    // Starts on to match m_keyLock, whose initial value is true; change the two together.
    createDeckProperty(KeyLock, "KeyLock", twoState("Off", "On", true), 5);
    createDeckProperty(IgnoreNextKeyLockEvent, "IgnoreNextKeyLockEvent", twoState("Off", "On", true), 5);
    createDeckProperty(TrackHasAnchors, "TrackHasAnchors", twoState("Off", "On"), 3);
    createDeckProperty(AddAnchorAtNowLine, "AddAnchorAtNowLine", trigger("Do", "Do not"), 3);
    createDeckProperty(Tune, "Tune", normalized("%.2f", -12.0f, 12.0f, 0.01f, 0.5f), 3);
    createDeckProperty(IncrementKey, "IncrementKey", actionHold("Button Released", "Button Pressed"), 3);
    createDeckProperty(IncrementKeyByCent, "IncrementKeyByCent",
                       actionHold("Button Released", "Button Pressed"), 3);
    createDeckProperty(DecrementKey, "DecrementKey", actionHold("Button Released", "Button Pressed"), 3);
    createDeckProperty(DecrementKeyByCent, "DecrementKeyByCent",
                       actionHold("Button Released", "Button Pressed"), 3);
    createDeckProperty(KeyIsPitchedUp, "KeyIsPitchedUp", twoState("Off", "On"), 2);
    createDeckProperty(KeyIsPitchedDown, "KeyIsPitchedDown", twoState("Off", "On"), 2);
    createDeckProperty(KeyReset, "KeyReset", trigger("Button Down", "Button Released"), 3);
    createDeckProperty(KeyResetDecimal, "KeyResetDecimal", trigger("Button Down", "Button Released"), 3);
    createDeckProperty(CurrentKey, "CurrentKey", StateValue::makeString(""), 1);
    createDeckProperty(OriginalKey, "OriginalKey", StateValue::makeString(""), 1);
    createDeckProperty(SetOriginalKey, "SetOriginalKey", StateValue::makeString(""), 1);
    createDeckProperty(NextKey, "NextKey", StateValue::makeString(""), 1);
    createDeckProperty(PrevKey, "PrevKey", StateValue::makeString(""), 1);
    createDeckProperty(KeyOffset, "KeyOffset", integer(INT32_MIN, INT32_MAX), 3);
    createDeckProperty(CurrentKeyIndex, "CurrentKeyIndex", integer(0, 24), 2);
    createDeckProperty(CurrentKeyCents, "CurrentKeyCents", normalized("%.f %%", -50.0f, 50.0f, 1.0f, 0.5f),
                       2);
    createDeckProperty(Rating, "Rating", integer(0, 100), 1);
    createDeckProperty(Direction, "Direction", twoState("Forward", "Backward"), 1);
    createDeckProperty(Bleep, "Bleep", actionHold("Off", "On"), 1);
    createDeckProperty(SeekForward, "SeekForward", actionHold("", ""), 1);
    createDeckProperty(SeekBackward, "SeekBackward", actionHold("", ""), 1);
    createDeckProperty(WaveformStaticViewStart, "WaveformStaticViewStart", StateValue::makeDouble(), 2);
    createDeckProperty(WaveformStaticViewLength, "WaveformStaticViewLength", StateValue::makeDouble(), 2);
    createDeckProperty(WaveformStaticViewActive, "WaveformStaticViewActive", twoState("Off", "On"), 2);

    lookUp(ManualKeyMasterDeck, QStringLiteral("/Engine/Sync/KeySync/ManualKeyMasterDeck"), true);
    lookUp(TransportMode, QStringLiteral("/Client/Preferences/TransportMode"), true);
    // The preference to follow depends on the configuration: it may be shared by all decks, belong
    // to a side, or belong to this deck alone.
    lookUp(RampDownTime, rampDownTimePath(map, deckIndex), true);
    lookUp(PlatterMotorOn, engineDeck + QStringLiteral("/ExternalPlatterMotorOn"), false);
    lookUp(PlatterLayerActive, engineDeck + QStringLiteral("/ExternalPlatterLayerActive"), false);
    lookUp(PlatterSpeedOutOfRange, engineDeck + QStringLiteral("/ExternalPlatterSpeedOutOfRange"), false);
    // These three may be absent, so they are looked up without observing and the observer is added
    // only where a property was found.
    for (Outside platter : {PlatterMotorOn, PlatterLayerActive, PlatterSpeedOutOfRange})
        if (m_outside[platter])
            m_outside[platter]->addObserver(this);
    lookUp(AnalysisMinTempo, QStringLiteral("/Client/Librarian/Analyzer/AnalysisRangeMinTempo"), false);
    lookUp(AnalysisMaxTempo, QStringLiteral("/Client/Librarian/Analyzer/AnalysisRangeMaxTempo"), false);
    lookUp(AnalysisKeyDetection, QStringLiteral("/Client/Librarian/Analyzer/AnalysisKeyDetection"), false);
    lookUp(ImportKeys, QStringLiteral("/Client/Librarian/Analyzer/ImportKeys"), false);
    lookUp(ResetPlayedTracks, QStringLiteral("/Client/Librarian/ResetPlayedTracks"), true);
    lookUp(RejectedContentFlash, engineDeck + QStringLiteral("/RejectedContentFlash"), false);
    lookUp(PlayPosition, deckPath + QStringLiteral("/PlayPosition"), false);
    lookUp(KeyDisplayMode, QStringLiteral("/Client/Preferences/Profile/Application/KeyDisplayMode"), true);
    // Reads the mode in force now, since an observer hears only of later changes.
    m_keyDisplayMode = selectedIndex(m_outside[KeyDisplayMode].get());

    createDeckProperty(TrackData, "TrackData", trigger("No", "Yes"), 3);
    createDeckProperty(SongLoaded, "SongLoaded", twoState("No Song", "Song Loaded"), 0);
    createDeckProperty(SongLoading, "SongLoading", twoState("Pending", "Loading"), 0);
    createDeckProperty(LoadButtonPressed, "LoadButtonPressed", twoState("Pressed", "Unpressed"), 0);
    createDeckProperty(SongLoadingComplete, "SongLoadingComplete", trigger("", "Complete"), 0);
    createDeckProperty(SongLoadingFailed, "SongLoadingFailed", trigger("", "Failed"), 0);
    createDeckProperty(SongAnalyzed, "SongAnalyzed", twoState("Not Analyzed", "Song Analyzed"), 0);
    // Where the loaded track stands with its analysis, so that the screen can say why it has none.
    createDeckProperty(AnalysisState, "AnalysisState",
                       StateValue::fromQStringListWithIndex(0, 0, analysisStateEntries(), false), 0);
    createDeckProperty(SongImportedBPM, "SongImportedBPM", twoState("No Imported BPM", "Has Imported BPM"),
                       0);
    createDeckProperty(SongImportedKey, "SongImportedKey", twoState("No Imported Key", "Has Imported Key"),
                       0);

    // The GUI's position records: rings of our own, kept alive by the control until teardown.
    lookUp(SamplePosition, QStringLiteral("/Private/Deck") + deckNumber + QStringLiteral("/SamplePosition"),
           false);
    lookUp(MidiSamplePosition,
           QStringLiteral("/Private/Deck") + deckNumber + QStringLiteral("/MidiSamplePosition"), false);
    m_sampleRing = vey::makeRefcounted<LockFreeRingBuffer>(LockFreeRingBuffer::DefaultCapacity);
    m_midiSampleRing = vey::makeRefcounted<LockFreeRingBuffer>(LockFreeRingBuffer::DefaultCapacity);
    // Publishing the ring puts a second reference to it into a property outside this node, which
    // the destructor takes out again.
    if (m_outside[SamplePosition])
        m_outside[SamplePosition]->set(StateValue::makeRingBuffer(m_sampleRing), true);
    if (m_outside[MidiSamplePosition])
        m_outside[MidiSamplePosition]->set(StateValue::makeRingBuffer(m_midiSampleRing), true);

    lookUp(SupportedFileTypes, QStringLiteral("/Client/SupportedFileTypes"), true);
    // Takes the list as it stands at start-up; the property is observed too, so a later change is
    // reported.
    m_supportedSuffixes = entries(m_outside[SupportedFileTypes].get());
    m_quickCue->refreshCueTriggers(false);
    createDeckProperty(NeedleAngle, "NeedleAngle", normalized("%.1f %%", 0.0f, 360.0f, -1.0f), 0);
    createDeckProperty(SlipModeAngle, "SlipModeAngle", normalized("%.1f %%", 0.0f, 360.0f, -1.0f), 0);
    createDeckProperty(Scratching, "Scratching", twoState("", ""), 0);
    lookUp(TimestretchMode, QStringLiteral("/Client/Preferences/TimestretchMode"), true);
    lookUp(QuantizeToGrid, QStringLiteral("/Client/Preferences/Profile/Application/QuantizeToGrid"), true);
    // Must be read before the next lookup, which uses it to decide on observing: QuantizeEnabled
    // is followed only when the quantize setting has no off state of its own.
    m_quantizeIncludesOff = configFlag(map, "/Configuration/QuantizeIncludesOffState");
    lookUp(QuantizeEnabled, QStringLiteral("/Engine/Master/QuantizeEnabled"), !m_quantizeIncludesOff);

    // Each subscription here needs its matching unsubscribe in the destructor, of the same kind. A
    // handler added in one place only would leave the bus with a pointer to a destroyed control.
    EventManager& bus = m_trackDeck->events();
    bus.subscribe(this, &TrackDeckControl::onReachedEnd);
    bus.subscribe(this, &TrackDeckControl::onBeatChanged);
    bus.subscribe(this, &TrackDeckControl::onSlipInAction);
    bus.subscribe(this, &TrackDeckControl::onSlipBeatChanged);
    bus.subscribe(this, &TrackDeckControl::onSlipActiveChange);
    bus.subscribe(this, &TrackDeckControl::onBeatGridUpdated);
    bus.subscribe(this, &TrackDeckControl::onScratchStart);
    bus.subscribe(this, &TrackDeckControl::onScratchStop);
    bus.subscribe(this, &TrackDeckControl::onKeyLockActive);
    bus.subscribe(this, &TrackDeckControl::onLoad);
    bus.subscribe(this, &TrackDeckControl::onUnLoad);
    // The event is handed to the bus as a raw pointer and is not deleted here. The index it
    // carries is the zero-based one.
    bus.post(new StackEvents::SetDeckIndex(deckIndex));
    // Delivered on the audio side, unlike the other handlers, which is why m_slipPaused is atomic:
    // the control side can read it through isSlipPaused() at the same time.
    bus.subscribeAudioSide(this, &TrackDeckControl::onSlipModePause);
    bus.subscribe(this, &TrackDeckControl::onDeferredSyncEnable);

    // Allows 30 seconds (30000 ms) and fires once per start, so a timeout is not repeated unless
    // the timer is started again.
    m_readerTimeout.setInterval(30000);
    m_readerTimeout.setSingleShot(true);
    connect(&m_readerTimeout, &QTimer::timeout, this, &TrackDeckControl::onReaderTimeout,
            Qt::DirectConnection);
    // Queued because the worker's slots run on its own thread; the result is handled on the thread
    // this object lives in, where the deck's state can be changed without a lock against the
    // loader.
    connect(&m_worker, &TrackDeckControlLoadWorker::finishedReaderCreation, this,
            &TrackDeckControl::onFinishedReaderCreation, Qt::QueuedConnection);
    connect(&m_worker, &TrackDeckControlLoadWorker::finishedLoadTrackToTrackDeck, this,
            &TrackDeckControl::onFinishedLoadTrackToTrackDeck, Qt::QueuedConnection);
}

// Cuts the ties from the outside inwards. Many of the objects involved are reference counted and
// can outlive this control, so each one that could still call back has to be told.
TrackDeckControl::~TrackDeckControl()
{
    // Ends the worker's event loop, but a slot that is already running finishes first.
    m_worker.quit();
    // Blocks until the thread has ended, deinitProbe included, so a long load delays the
    // destructor. Skipping it would let the worker run on into members being destroyed, and
    // destroying a running QThread aborts the program.
    m_worker.wait();

    // The transport may outlive this control on the collector.
    m_playCue->detachDeck();
    m_loop->detachDeck();
    m_quickCue->detachDeck();
    // The bus lives in the track deck, which the sub-controls were also given, so it may well go
    // on after this object.
    EventManager& bus = m_trackDeck->events();
    bus.unsubscribe(this, &TrackDeckControl::onReachedEnd);
    bus.unsubscribe(this, &TrackDeckControl::onBeatChanged);
    bus.unsubscribe(this, &TrackDeckControl::onSlipInAction);
    bus.unsubscribe(this, &TrackDeckControl::onSlipBeatChanged);
    bus.unsubscribe(this, &TrackDeckControl::onSlipActiveChange);
    bus.unsubscribe(this, &TrackDeckControl::onBeatGridUpdated);
    bus.unsubscribe(this, &TrackDeckControl::onScratchStart);
    bus.unsubscribe(this, &TrackDeckControl::onScratchStop);
    bus.unsubscribe(this, &TrackDeckControl::onKeyLockActive);
    bus.unsubscribe(this, &TrackDeckControl::onLoad);
    bus.unsubscribe(this, &TrackDeckControl::onUnLoad);
    // Has to be the audio-side call, to pair with subscribeAudioSide in the constructor.
    bus.unsubscribeAudioSide(this, &TrackDeckControl::onSlipModePause);
    bus.unsubscribe(this, &TrackDeckControl::onDeferredSyncEnable);

    // Replaces the published rings with an empty value, so the properties outside this node stop
    // holding them when the deck goes.
    for (Outside ring : {SamplePosition, MidiSamplePosition})
        if (m_outside[ring])
            m_outside[ring]->set(State(), false);
    // The track data is reference counted and may have other holders, so its signals must stop
    // reaching this control.
    if (m_trackData)
        disconnectTrackData(m_trackData.get());
    // Runs over every slot that was filled, including those looked up without observing, so no
    // separate record of observed properties is needed. Slots whose path was not found are null
    // and are skipped.
    for (const auto& p : m_outside)
        if (p)
            p->removeObserver(this);
    // The sub-control nodes may outlive this node on the collector: they leave it now.
    m_loop->autoLoop().detach(false);
    // The auto loop and loop regions hang below the loop control, so both leave before it does in
    // the list that follows.
    m_loop->loopRegions().detach(false);
    // The element type is spelled out because the pointers have different classes and a bare
    // braced list could not deduce a common one. m_speedSlider is left out on purpose of
    // ownership: it is not built under this node and may come from the caller.
    for (StateNode* node : std::initializer_list<StateNode*>{
             m_loop.get(), m_beatGrid.get(), m_beatJump.get(), m_slicer.get(), m_loopRoll.get(),
             m_playCue.get(), m_quickCue.get(), m_timeDisplay.get()})
        node->detach(false);
}

// Creates the property under this node and files it twice: by slot for property(), and by pointer
// so that a notification, which carries only a Property*, can be traced back to its Prop.
vey::refptr<Property> TrackDeckControl::createDeckProperty(Prop which, const char* name, const State& value,
                                                           int flags)
{
    vey::refptr<Property> p = createProperty(name, value, flags);
    m_props[which] = p;
    // A failed creation leaves the slot null and adds no entry, so a null pointer cannot be
    // mistaken for a Prop.
    if (p)
        m_propIndex[p.get()] = which;
    return p;
}

// The counterpart of createDeckProperty for properties that exist elsewhere in the tree. With
// `observe` set the path must resolve, as the property is used directly; for one that may be
// absent, pass false and test the slot, as the platter properties do.
void TrackDeckControl::lookUp(Outside which, const QString& path, bool observe)
{
    // Without a state map the slot stays empty and nothing is observed.
    if (!stateMap())
        return;
    vey::refptr<Property> p = stateMap()->findProperty(path);
    m_outside[which] = p;
    m_outsideIndex[p.get()] = which;
    if (observe)
        p->addObserver(this);
}

// Tries the finest division first. It is static and depends only on the map and the index, so the
// path can be worked out without a deck control.
QString TrackDeckControl::rampDownTimePath(StateMap* map, int deckIndex)
{
    QString path = QStringLiteral("/Client/Preferences/RampDownTime");
    // Takes precedence over the per-deck setting and gives each deck its own path: index 2 ends in
    // "/Deck3".
    if (configFlag(map, "/Configuration/RampDownTimePerLayer"))
        return path + QStringLiteral("/Deck") + QString::number(deckIndex + 1);
    // With layers, two decks share one physical side, so the deck count is halved below.
    const int layers = configFlag(map, "/Configuration/HasDeckLayers") ? 2 : 1;
    // The fallback here is 0, not the 4 used in the constructor: with no configured count the test
    // below fails and the shared path is returned.
    const int decks = int(configNumber(map, "/Configuration/NumberOfDecks", 0.0));
    // Left and right apply only when exactly two decks remain per layer. Four decks on two layers
    // give 4 / 2 = 2, so indexes 0 and 2 use "/DeckLeft" and 1 and 3 use "/DeckRight". Four decks
    // without layers give 4 / 1 = 4 and fall through to the shared path.
    if (configFlag(map, "/Configuration/RampDownTimePerDeck") && decks / layers == 2)
        return path + QStringLiteral("/Deck") +
               (deckIndex % 2 == 0 ? QStringLiteral("Left") : QStringLiteral("Right"));
    return path;
}
