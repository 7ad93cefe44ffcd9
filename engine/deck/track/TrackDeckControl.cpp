#include "deck/track/TrackDeckControl.h"

#include "deck/controls/LoopControl.h"
#include "deck/controls/LoopRollControl.h"
#include "deck/controls/PlayCueControl.h"
#include "deck/controls/PropertyAccess.h"
#include "deck/controls/QuickCueControl.h"
#include "deck/controls/SlicerControl.h"
#include "deck/controls/SpeedSliderControl.h"
#include "deck/controls/TimeDisplayControl.h"
#include "deck/modifiers/CueModifiers.h"
#include "deck/modifiers/PositionModifierStack.h"
#include "deck/modifiers/ScratchModifier.h"
#include "deck/modifiers/SlipModeModifier.h"
#include "deck/track/AutoLoopControl.h"
#include "deck/track/BeatAudioReader.h"
#include "mixer/MixerChannelControl.h"
#include "nfs/NfsPath.h"
#include "preferences/InstantDoubleControl.h"
#include "root/AutoPlayControl.h"
#include "root/TesselTimer.h"
#include "sampler/ChannelDspTypeWatcher.h"
#include "scratch/ScratchControlAudioInterface.h"
#include "sync/BeatGridControl.h"
#include "sync/BeatJumpControl.h"
#include "sync/DeckSyncControlInjection.h"
#include "sync/SyncGroup.h"
#include "sync/TrackDeckSyncControl.h"

#include "hotplug/veyDeviceHotPlugger.h"
#include "statetree/LockFreeRingBuffer.h"
#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"
#include "util/KeyIndex.h"
#include "util/LoggingCategories.h"
#include "util/Utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Semitone = 1.05946309435;
constexpr double LnSemitone = 0.05776226503788862;
constexpr double MinPitchRatio = 0.0025;
constexpr double TempoFloor = 0.00451688;

using namespace deckprops;

State twoState(const char* label0, const char* label1, bool on = false)
{
    return on ? StateValue::makeTwoStateValueOn(label0, label1)
              : StateValue::makeTwoStateValue(label0, label1, false);
}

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

State normalized(const char* format, float minimum, float maximum, float step, float value = 0.0f)
{
    return StateValue::makeNormalizedFloat(format, 0, 0, value, value, minimum, maximum, step);
}

bool onMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

int clampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, -1, 2147483647));
}

QStringList analysisStateEntries()
{
    return {QStringLiteral("No Track"),    QStringLiteral("Analyzing"),       QStringLiteral("Analyzed"),
            QStringLiteral("No Analyzer"), QStringLiteral("Analysis Failed"), QStringLiteral("Not Analyzed")};
}

QString metadataBpmText(double bpm)
{
    return bpm < 0.0 ? QString() : QString::number(bpm, 'f', 1);
}

} // namespace

template <class E> void TrackDeckControl::deliver(E& event)
{
    m_trackDeck->events().sendAudioSide(event);
}

TrackDeckControl::TrackDeckControl(const vey::refptr<ITrackDataFactory>& factory, vey::INode* parent,
                                   int deckIndex, const vey::refptr<StateMap>& stateMap,
                                   const vey::refptr<TesselTimer>& engineTimer,
                                   const vey::refptr<SpeedSliderControl>& speedSlider,
                                   const vey::refptr<MixerChannelControl>& mixerChannel,
                                   const vey::refptr<AutoPlayControl>& autoPlay,
                                   const vey::refptr<vey::refcounted>& engineHost)
    : QObject(nullptr), Deck(parent, "Track", stateMap), m_deckIndex(deckIndex), m_worker(factory)
{
    m_defaultScratch = vey::makeRefcounted<DummyScratchControlAudioInterface>();
    m_currentScratch = m_defaultScratch;
    m_timer = engineTimer;
    m_speedSlider = speedSlider ? speedSlider : vey::makeRefcounted<SpeedSliderControl>();
    m_timeDisplay = vey::makeRefcounted<TimeDisplayControl>(this, stateMap);
    if (mixerChannel) {
        vey::makeWeakRef(m_mixerChannel, mixerChannel.get());
        m_mixerChannelRef = mixerChannel;
    }
    m_factory = factory;
    m_autoPlay = autoPlay;
    m_dspType = vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1);

    m_worker.setObjectName(QStringLiteral("TrackDeckControlLoadWorker"));
    qRegisterMetaType<vey::refptr<ReaderPreparationInfo>>("vey::refptr<ReaderPreparationInfo>");
    qRegisterMetaType<vey::refptr<TrackDeckLoadInfo>>("vey::refptr<TrackDeckLoadInfo>");
    connect(&m_worker, &TrackDeckControlLoadWorker::notifyReaderCreation, &m_worker,
            &TrackDeckControlLoadWorker::createReader, Qt::QueuedConnection);
    connect(&m_worker, &TrackDeckControlLoadWorker::notifyLoadTrackToTrackDeck, &m_worker,
            &TrackDeckControlLoadWorker::loadTrackToTrackDeck, Qt::QueuedConnection);
    m_worker.moveToThread(&m_worker);
    connect(&m_worker, &QThread::started, &m_worker, &TrackDeckControlLoadWorker::initProbe,
            Qt::DirectConnection);
    connect(&m_worker, &QThread::finished, &m_worker, &TrackDeckControlLoadWorker::deinitProbe,
            Qt::DirectConnection);
    m_engineHost = engineHost;
    m_worker.start(QThread::InheritPriority);

    StateMap* map = stateMap.get();
    m_deckCount = int(configNumber(map, "/Configuration/NumberOfDecks", 4.0));
    if (m_deckCount < 1)
        m_deckCount = 1;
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
    m_playCue->setDeckAccess(this);
    lookUp(TrackWasPlayed, deckPath + QStringLiteral("/TrackWasPlayed"), true);
    m_quickCue = vey::makeRefcounted<QuickCueControl>(this, stateMap, deckIndex, m_trackDeck);
    m_loop = vey::makeRefcounted<LoopControl>(this, stateMap, deckIndex, m_trackDeck);
    m_beatJump = vey::makeRefcounted<BeatJumpControl>(this, stateMap, this, m_trackDeck);
    m_loopRoll = vey::makeRefcounted<LoopRollControl>();
    m_slicer = vey::makeRefcounted<SlicerControl>(this, stateMap);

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
    lookUp(RampDownTime, rampDownTimePath(map, deckIndex), true);
    lookUp(PlatterMotorOn, engineDeck + QStringLiteral("/ExternalPlatterMotorOn"), false);
    lookUp(PlatterLayerActive, engineDeck + QStringLiteral("/ExternalPlatterLayerActive"), false);
    lookUp(PlatterSpeedOutOfRange, engineDeck + QStringLiteral("/ExternalPlatterSpeedOutOfRange"), false);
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
    if (m_outside[SamplePosition])
        m_outside[SamplePosition]->set(StateValue::makeRingBuffer(m_sampleRing), true);
    if (m_outside[MidiSamplePosition])
        m_outside[MidiSamplePosition]->set(StateValue::makeRingBuffer(m_midiSampleRing), true);

    lookUp(SupportedFileTypes, QStringLiteral("/Client/SupportedFileTypes"), true);
    m_supportedSuffixes = entries(m_outside[SupportedFileTypes].get());
    m_quickCue->refreshCueTriggers(false);
    createDeckProperty(NeedleAngle, "NeedleAngle", normalized("%.1f %%", 0.0f, 360.0f, -1.0f), 0);
    createDeckProperty(SlipModeAngle, "SlipModeAngle", normalized("%.1f %%", 0.0f, 360.0f, -1.0f), 0);
    createDeckProperty(Scratching, "Scratching", twoState("", ""), 0);
    lookUp(TimestretchMode, QStringLiteral("/Client/Preferences/TimestretchMode"), true);
    lookUp(QuantizeToGrid, QStringLiteral("/Client/Preferences/Profile/Application/QuantizeToGrid"), true);
    m_quantizeIncludesOff = configFlag(map, "/Configuration/QuantizeIncludesOffState");
    lookUp(QuantizeEnabled, QStringLiteral("/Engine/Master/QuantizeEnabled"), !m_quantizeIncludesOff);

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
    bus.post(new StackEvents::SetDeckIndex(deckIndex));
    bus.subscribeAudioSide(this, &TrackDeckControl::onSlipModePause);
    bus.subscribe(this, &TrackDeckControl::onDeferredSyncEnable);

    m_readerTimeout.setInterval(30000);
    m_readerTimeout.setSingleShot(true);
    connect(&m_readerTimeout, &QTimer::timeout, this, &TrackDeckControl::onReaderTimeout,
            Qt::DirectConnection);
    connect(&m_worker, &TrackDeckControlLoadWorker::finishedReaderCreation, this,
            &TrackDeckControl::onFinishedReaderCreation, Qt::QueuedConnection);
    connect(&m_worker, &TrackDeckControlLoadWorker::finishedLoadTrackToTrackDeck, this,
            &TrackDeckControl::onFinishedLoadTrackToTrackDeck, Qt::QueuedConnection);
}

TrackDeckControl::~TrackDeckControl()
{
    m_worker.quit();
    m_worker.wait();

    // The transport may outlive this control on the collector.
    m_playCue->detachDeck();
    m_loop->detachDeck();
    m_quickCue->detachDeck();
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
    bus.unsubscribeAudioSide(this, &TrackDeckControl::onSlipModePause);
    bus.unsubscribe(this, &TrackDeckControl::onDeferredSyncEnable);

    for (Outside ring : {SamplePosition, MidiSamplePosition})
        if (m_outside[ring])
            m_outside[ring]->set(State(), false);
    if (m_trackData)
        disconnectTrackData(m_trackData.get());
    for (const auto& p : m_outside)
        if (p)
            p->removeObserver(this);
    // The sub-control nodes may outlive this node on the collector: they leave it now.
    m_loop->autoLoop().detach(false);
    for (StateNode* node :
         std::initializer_list<StateNode*>{m_loop.get(), m_beatGrid.get(), m_beatJump.get(), m_slicer.get(),
                                           m_playCue.get(), m_quickCue.get(), m_timeDisplay.get()})
        node->detach(false);
}

vey::refptr<Property> TrackDeckControl::createDeckProperty(Prop which, const char* name, const State& value,
                                                           int flags)
{
    vey::refptr<Property> p = createProperty(name, value, flags);
    m_props[which] = p;
    if (p)
        m_propIndex[p.get()] = which;
    return p;
}

void TrackDeckControl::lookUp(Outside which, const QString& path, bool observe)
{
    if (!stateMap())
        return;
    vey::refptr<Property> p = stateMap()->findProperty(path);
    m_outside[which] = p;
    m_outsideIndex[p.get()] = which;
    if (observe)
        p->addObserver(this);
}

QString TrackDeckControl::rampDownTimePath(StateMap* map, int deckIndex)
{
    QString path = QStringLiteral("/Client/Preferences/RampDownTime");
    if (configFlag(map, "/Configuration/RampDownTimePerLayer"))
        return path + QStringLiteral("/Deck") + QString::number(deckIndex + 1);
    const int layers = configFlag(map, "/Configuration/HasDeckLayers") ? 2 : 1;
    const int decks = int(configNumber(map, "/Configuration/NumberOfDecks", 0.0));
    if (configFlag(map, "/Configuration/RampDownTimePerDeck") && decks / layers == 2)
        return path + QStringLiteral("/Deck") +
               (deckIndex % 2 == 0 ? QStringLiteral("Left") : QStringLiteral("Right"));
    return path;
}

// ---------------------------------------------------------------------------------------------
// Observer

void TrackDeckControl::stateChanged(Property* property)
{
    // Bookkeeping changes (editability, flashing) never count as input.
    if (isBookkeepingChange(property))
        return;
    const bool isUnload = property == m_props[Unload].get();
    if (m_dspType->carriesOtherSource() && !isUnload && property != m_outside[SupportedFileTypes].get())
        return;
    react(property);
}

void TrackDeckControl::react(Property* property)
{
    auto own = m_propIndex.find(property);
    if (own != m_propIndex.end()) {
        switch (own->second) {
        case NudgeForward:
        case NudgeBackward:
            updateNudge();
            return;
        case TrackName:
            onTrackNameChanged(property);
            return;
        case Unload:
            if (isOn(property))
                unloadTrack();
            return;
        case KeyLock:
            if (isOn(m_props[IgnoreNextKeyLockEvent].get())) {
                setOn(m_props[IgnoreNextKeyLockEvent].get(), false);
                return;
            }
            {
                const bool on = isOn(property);
                applyKeyLock(on);
                setEditable(m_props[IncrementKeyByCent].get(), on);
                setEditable(m_props[DecrementKeyByCent].get(), on);
                setToDefault(m_props[Tune].get());
            }
            return;
        case SlipMode: {
            auto* e = new SlipModeEvents::ActiveChangeEvent(isOn(property));
            m_trackDeck->events().post(e);
            return;
        }
        case Direction:
            if (m_syncControl && editable(property)) {
                const bool reversed = isOn(property);
                setEditableIfChanged(m_props[Bleep].get(), !reversed);
                m_syncControl->setDirection(reversed);
                m_trackDeck->events().post(new PlaybackEvents::DirectionChange(reversed ? 1 : 0, false));
                m_timeDisplay->setDirection(reversed);
            }
            return;
        case Bleep:
            if (editable(property)) {
                const bool on = isOn(property);
                setEditableIfChanged(m_props[Direction].get(), !on);
                m_trackDeck->events().post(new PlaybackEvents::DirectionChange(on ? 1 : 0, true));
            }
            return;
        case IncrementKey:
        case DecrementKey:
        case IncrementKeyByCent:
        case DecrementKeyByCent: {
            if (!isOn(property))
                return;
            auto* t = dynamic_cast<ExternalControllerTranslator*>(m_props[Tune]->translator().get());
            if (!t)
                return;
            const bool byCent = own->second == IncrementKeyByCent || own->second == DecrementKeyByCent;
            const float step = byCent ? 0.00041666668f : 0.041666668f;
            if (own->second == IncrementKey || own->second == IncrementKeyByCent)
                t->incValue(step, 1.0f, -12.0f, false, false, 0.0);
            else
                t->decValue(step, 0.0f, -12.0f, false, false, 0.0);
            return;
        }
        case KeyReset:
            if (isOn(property))
                setToDefault(m_props[Tune].get());
            return;
        case KeyResetDecimal:
            if (isOn(property)) {
                float offset = std::fmod(unnormalized(m_props[Tune].get()), 1.0f);
                if (offset > 0.5f)
                    offset -= 1.0f;
                if (std::fabs(offset) < 0.01f)
                    offset = 0.0f;
                m_keyOffset = offset;
                setUnnormalized(m_props[Tune].get(), offset);
            }
            return;
        case Tune: {
            const float value = unnormalized(property);
            if (value != m_keyOffset) {
                m_keyOffset = value;
                m_trackDeck->events().post(
                    new TimeStretchingEvents::PitchChanged(std::pow(Semitone, double(value))));
            }
            return;
        }
        case SeekForward:
        case SeekBackward: {
            if (stateMap()) {
                const vey::refptr<Property> view =
                    stateMap()->findProperty(QStringLiteral("/Engine/Deck%1/Pads/View").arg(m_deckIndex + 1));
                const QString shown = displayText(view.get());
                if (shown == QLatin1String("SLICER") || shown == QLatin1String("FIXED"))
                    setSelectedIndex(view.get(), 0);
            }
            const bool pressed = isOn(property);
            Event* e = nullptr;
            if (own->second == SeekForward)
                e = pressed ? static_cast<Event*>(new SeekEvents::ForwardStart) : new SeekEvents::ForwardStop;
            else
                e = pressed ? static_cast<Event*>(new SeekEvents::BackwardStart)
                            : new SeekEvents::BackwardStop;
            m_trackDeck->events().post(e);
            return;
        }
        case Rating: {
            const int rating = deckprops::integer(property);
            if (m_trackData && m_trackLoaded && m_trackData->path() == text(m_props[TrackName].get()) &&
                rating != m_trackData->rating())
                m_trackData->setRating(rating);
            return;
        }
        case OriginalKey:
            if (m_trackData && !m_originalKeyGuard) {
                const QString name = text(property);
                const int key = veyKeys::keyIndexFromName(name);
                if (m_trackLoaded && m_trackData->path() == text(m_props[TrackName].get()) &&
                    key != m_trackData->keyIndex())
                    m_trackData->setKeyIndex(key);
                setGuarded(m_setOriginalKeyGuard, SetOriginalKey, name);
                m_keyInfoDirty = true;
            }
            return;
        case SetOriginalKey: {
            if (m_setOriginalKeyGuard)
                return;
            const QString name = text(property);
            const QString original = text(m_props[OriginalKey].get());
            if (name == original)
                return;
            if (name.isEmpty() || veyKeys::keyIndexFromName(name) >= 0)
                setText(m_props[OriginalKey].get(), name);
            else
                setGuarded(m_setOriginalKeyGuard, SetOriginalKey, original);
            return;
        }
        default:
            return;
        }
    }

    auto other = m_outsideIndex.find(property);
    if (other == m_outsideIndex.end())
        return;
    switch (other->second) {
    case TransportMode:
        m_transportMode = isOn(property) ? 1 : 0;
        return;
    case SupportedFileTypes:
        m_supportedSuffixes = entries(property);
        return;
    case SendMidiBeatFlash:
        m_midiBeatFlash = isOn(property) ? 1 : 0;
        return;
    case TrackWasPlayed:
        if (isOn(property) && m_trackData && !m_playedMark) {
            m_trackData->setLastPlayed(QDateTime::currentSecsSinceEpoch());
            m_playedMark = true;
        }
        return;
    case ResetPlayedTracks:
        m_playedMark = false;
        return;
    case ManualKeyMasterDeck:
        if (!m_dspType->carriesOtherSource())
            m_manualKeyMaster = selectedIndex(property) == m_deckIndex + 1;
        return;
    case RampDownTime:
        sendRampTime();
        return;
    case PlatterMotorOn:
    case PlatterLayerActive:
    case PlatterSpeedOutOfRange:
        sendMotorState();
        sendRampTime();
        return;
    case KeyDisplayMode:
        m_lastPitchRatio = 2.2250738585072014e-308;
        m_keyDisplayMode = selectedIndex(property);
        if (m_trackData) {
            setGuarded(m_originalKeyGuard, OriginalKey, m_trackData->keyText());
            setGuarded(m_setOriginalKeyGuard, SetOriginalKey, m_trackData->keyText());
        }
        updateKeyTexts();
        return;
    case TimestretchMode:
        m_trackDeck->setTimeStretchMode(selectedIndex(property));
        return;
    case QuantizeEnabled:
        setEditable(m_outside[QuantizeToGrid].get(), isOn(property));
        return;
    case QuantizeToGrid:
        updateQuantize();
        return;
    case Quit:
        if (isOn(property) && m_trackData)
            m_trackData->storePendingChanges();
        return;
    default:
        return;
    }
}

void TrackDeckControl::setGuarded(bool& guard, Prop which, const QString& value)
{
    guard = true;
    setText(m_props[which].get(), value);
    guard = false;
}

void TrackDeckControl::updateNudge()
{
    const bool forward = isOn(m_props[NudgeForward].get());
    const bool backward = isOn(m_props[NudgeBackward].get());
    // The button pressed last decides; releasing it hands over to the other one still held.
    if (forward && !m_nudgeForwardHeld)
        m_lastNudge = 0;
    if (backward && !m_nudgeBackwardHeld)
        m_lastNudge = 1;
    if (!forward && m_lastNudge == 0 && backward)
        m_lastNudge = 1;
    if (!backward && m_lastNudge == 1 && forward)
        m_lastNudge = 0;
    const bool wasNudging = m_nudgeForwardHeld || m_nudgeBackwardHeld;
    m_nudgeForwardHeld = forward;
    m_nudgeBackwardHeld = backward;
    if (!forward && !backward) {
        m_lastNudge = -1;
        m_nudgeFactor = 1.0;
        if (wasNudging)
            nudgeStop();
        return;
    }
    m_nudgeFactor = m_lastNudge == 0 ? 1.075 : 0.925;
    if (!wasNudging)
        nudgeStart();
    nudge(m_nudgeFactor);
}

void TrackDeckControl::updateQuantize()
{
    static const int Grid[5] = {1, 2, 4, 8, 32};
    const int index = selectedIndex(m_outside[QuantizeToGrid].get());
    int grid = 0;
    if (!m_quantizeIncludesOff) {
        const bool enabled = stateMap() &&
                             stateMap()->hasProperty(QByteArray("/Engine/Master/QuantizeEnabled")) &&
                             isOn(m_outside[QuantizeEnabled].get());
        if (enabled && index >= 0 && index < 5)
            grid = Grid[index];
    } else if (index > 0 && index <= 5) {
        grid = Grid[index - 1];
    }
    PositionModifierStack& stack = m_trackDeck->stack();
    stack.quantizer().setResolution(double(grid));
    stack.quickCueModifier().setDivisor(grid > 23 ? double(grid / 8) : 2.0);
}

void TrackDeckControl::sendMotorState()
{
    MotorStateChangeEvent event(motorState());
    deliver(event);
}

bool TrackDeckControl::motorState() const
{
    return isOn(m_outside[PlatterMotorOn].get()) && isOn(m_outside[PlatterLayerActive].get()) &&
           !isOn(m_outside[PlatterSpeedOutOfRange].get());
}

void TrackDeckControl::sendRampTime()
{
    double time = 0.0;
    if (!motorState()) {
        Property* p = m_outside[RampDownTime].get();
        const State value = p ? p->currentValue() : State();
        if (value.type == StateTag::Double)
            time = doubleValue(p);
        else if (value.type == StateTag::Integer)
            time = deckprops::integer(p);
        else
            time = double(unnormalized(p));
    }
    RampDownEvents::ChangeRampTime event(time);
    m_trackDeck->events().send(event);
}

// ---------------------------------------------------------------------------------------------
// Loading

QString TrackDeckControl::networkPathFor(const QString& path) const
{
    if (isNfsPath(path) || !stateMap() || !stateMap()->hasProperty(QByteArray("/Network/NetworkId")))
        return path;
    const QString id = text(stateMap()->findProperty("/Network/NetworkId").get());
    const QString root = veyUtils::deviceRootPath(path);
    QString device;
    if (m_hotPlugger)
        device = m_hotPlugger->deviceNameForPath(root);
    if (device.isEmpty())
        device = QStringLiteral("(Unknown)");
    const QString rest = root == QLatin1String("/") ? path : path.mid(root.size());
    return QStringLiteral("net://") + id.mid(1, id.size() - 2) + QLatin1Char('/') + device +
           (rest.startsWith(QLatin1Char('/')) ? rest : QLatin1Char('/') + rest);
}

void TrackDeckControl::onTrackNameChanged(Property* property)
{
    if (!onMainThread()) {
        vey::refptr<TrackDeckControl> self(this);
        vey::refptr<Property> held(property);
        if (m_timer)
            m_timer->post([self, held] { self->onTrackNameChanged(held.get()); });
        return;
    }
    if (m_trackNameGuard)
        return;
    const QString path = text(m_props[TrackName].get());
    if (path.isEmpty())
        return;
    qCInfo(lcEngineTrackdeck).noquote() << "[ Deck" << m_deckIndex + 1 << "] Track loading: " << path;
    m_readerTimeout.start();
    setOn(m_props[SongLoading].get(), true);
    if (stateMap() && stateMap()->hasProperty(QByteArray("/Qml/ShowLoadToDeckMenu")))
        setOn(stateMap()->findProperty("/Qml/ShowLoadToDeckMenu").get(), false);

    auto info = vey::makeRefcounted<ReaderPreparationInfo>();
    info->path = path;
    m_worker.setCancelled(false);
    emit m_worker.notifyReaderCreation(info);

    const int slash = path.lastIndexOf(QLatin1Char('/'));
    setText(m_props[FileName].get(), veyUtils::foldAccents(slash < 0 ? path : path.mid(slash + 1)));
    setText(m_props[TrackNetworkPath].get(), networkPathFor(path));
}

void TrackDeckControl::applyHideBrowser(ITrackData* trackData)
{
    if (!stateMap() || !configFlag(stateMap().get(), "/Configuration/HideBrowserOnTrackLoad"))
        return;
    if (trackData && !trackData->uri().startsWith(QLatin1String("streaming://")))
        setOn(stateMap()->findProperty("/GUI/ShowBrowseView").get(), false);
}

void TrackDeckControl::onFinishedReaderCreation(vey::refptr<ReaderPreparationInfo> info)
{
    if (!info)
        return;
    if (info->status == 2) {
        handleFailedPreparation(info->error);
        return;
    }
    if (info->status != 1)
        return;
    m_readerTimeout.stop();
    const vey::refptr<ITrackData> trackData = info->trackData;
    if (!trackData)
        return;
    // Here rather than on the worker: another deck may be loading the same track data, and its
    // grid is read on this thread.
    const vey::refptr<BeatGrid> grid = trackData->beatGrid();
    vey::refptr<BeatGrid> provisional;
    if ((!grid || !grid->valid) && info->provisionalGrid) {
        trackData->setBeatGrid(info->provisionalGrid, true);
        provisional = info->provisionalGrid;
    }
    const bool hasReader = trackData->hasReaderSource();
    if (!hasReader)
        qCWarning(lcEngineTrackdeck).noquote() << "Failed to create a reader in the reader for " << info->path
                                               << " in the reader creation thread.";
    const QString suffix = QStringLiteral(".") + QFileInfo(info->path).suffix();
    bool supported = false;
    for (const QString& entry : m_supportedSuffixes)
        supported = supported || entry.compare(suffix, Qt::CaseInsensitive) == 0;
    if (!hasReader || !supported) {
        abortLoading();
        return;
    }
    applyHideBrowser(trackData.get());
    if (!m_loadedPath.isEmpty()) {
        m_previousTrackData = m_trackData;
        setOn(m_props[Unload].get(), true);
    }
    m_trackData = trackData;
    // After the unload of the track before, which forgets its own.
    m_provisionalGrid = provisional;
    setText(m_props[Source].get(), trackData->source());
    onTrackDataLoaded(info->path, trackData);
    if (isOn(m_props[Direction].get()))
        setOn(m_props[Direction].get(), false);
}

void TrackDeckControl::onTrackDataLoaded(const QString& path, vey::refptr<ITrackData> trackData)
{
    if (!trackData) {
        m_trackData = nullptr;
        m_playedMark = false;
        m_trackLoaded = false;
        qCWarning(lcEngine) << "_pTrackName was cleared before TrackData got received.";
        if (m_autoPlay && m_autoPlay->isDeckActive(m_deckIndex))
            m_autoPlay->clearDeckEntry(m_deckIndex);
        return;
    }
    m_trackData = trackData;
    m_playedMark = false;
    m_trackLoaded = false;
    const QString trackName = text(m_props[TrackName].get());
    if (!trackName.isEmpty() && trackName != path) {
        qCWarning(lcEngine) << "TrackDeckControl::onTrackDataLoaded" << m_deckIndex << "unexpected path"
                            << trackName << path;
        return;
    }
    setToDefault(m_props[Tune].get());
    trackData->setLoadedOnDeck(true);
    connectTrackData(trackData.get());
    onTrackDataChanged();
    m_lastPitchRatio = -99.0;

    auto info = vey::makeRefcounted<TrackDeckLoadInfo>();
    info->trackData = trackData;
    info->beatGrid = trackData->beatGrid();
    info->trackDeck = m_trackDeck;
    m_worker.setCancelled(false);
    emit m_worker.notifyLoadTrackToTrackDeck(info);
}

vey::refptr<BeatGrid> TrackDeckControl::gridOfKnownTempo(const vey::refptr<BeatGrid>& grid,
                                                         const ITrackData& trackData) const
{
    // An analysed grid holds the track's tempo. The placeholder of a track not analysed (yet)
    // knows none: with a tagged tempo the deck's beats run at that tempo, so that it shows and
    // syncs with the track's own.
    if (grid->valid && trackData.isAnalyzed())
        return grid;
    const double tagged = trackData.importedBpm();
    if (!(tagged >= m_beatGrid->minTempo() && tagged <= m_beatGrid->maxTempo()))
        return grid;
    const double length = grid->length > 1.0 ? grid->length : double(m_trackLength);
    return BeatGrid::create(grid->sampleRate, length, 0.0, grid->valid, grid->startOffset, tagged);
}

void TrackDeckControl::connectTrackData(ITrackData* trackData)
{
    connect(trackData, &ITrackData::detectionStopped, this, &TrackDeckControl::onTrackDataDetectionStopped,
            Qt::UniqueConnection);
    connect(trackData, &ITrackData::detectionFinished, this, &TrackDeckControl::onTrackDataDetectionFinished,
            Qt::UniqueConnection);
    connect(trackData, &ITrackData::detectionStarted, this, &TrackDeckControl::onBeatDetectionStarted,
            Qt::UniqueConnection);
    connect(trackData, &ITrackData::detectionError, this, &TrackDeckControl::onTrackDataDetectionError,
            Qt::UniqueConnection);
    connect(trackData, &ITrackData::trackChanged, this, &TrackDeckControl::onTrackDataChanged,
            Qt::UniqueConnection);
}

void TrackDeckControl::disconnectTrackData(ITrackData* trackData)
{
    disconnect(trackData, nullptr, this, nullptr);
}

void TrackDeckControl::onFinishedLoadTrackToTrackDeck(vey::refptr<TrackDeckLoadInfo> info)
{
    if (!info)
        return;
    if (info->status == 1) {
        const vey::refptr<ITrackData> trackData = info->trackData;
        if (!trackData)
            qFatal("No trackdata given from preparation!");
        if (m_trackData) {
            if (vey::refptr<BeatGrid> grid = m_trackData->beatGrid()) {
                grid = gridOfKnownTempo(grid, *m_trackData);
                m_beatGrid->gridUpdate(grid, 4);
                m_trackBpm = grid->bpm();
                const ITrackData::KeyInfo key = m_trackData->keyInfo(m_trackBpm);
                auto* e = new TimeStretchingEvents::KeyInfoChanged;
                e->key = key.key;
                e->value = key.value;
                m_trackDeck->events().post(e);
            }
        }
        ITrackData::AnalysisRequest request;
        request.minTempo = int(unnormalized(m_outside[AnalysisMinTempo].get()));
        request.maxTempo = int(unnormalized(m_outside[AnalysisMaxTempo].get()));
        request.importKeys = selectedIndex(m_outside[ImportKeys].get()) > 0;
        const bool hasKey = trackData->keyIndex() != -1 && trackData->importedKeyIndex() != -1;
        request.detectKey =
            request.importKeys && hasKey ? false : selectedIndex(m_outside[AnalysisKeyDetection].get()) > 0;
        request.always = true;
        bool started = false;
        if (!trackData->isAnalyzed() && !trackData->isAnalyzing())
            started = trackData->startAnalysis(request);
        const bool running = trackData->isAnalyzing();
        m_analysing = started || running;
        if (m_analysing)
            setAnalysisState(AnalysisAnalyzing);
        else
            setAnalysisState(trackData->isAnalyzed() ? AnalysisDone : AnalysisNotDone);
        if (!started && !running) {
            setSongAnalyzed(true);
            m_quickCue->refreshCueTriggers(true);
        } else if (int(trackData->importedBpm()) != -1) {
            m_trackBpm = trackData->importedBpm();
            m_speedSlider->setReferenceValue(m_trackBpm);
            setOn(m_props[SongImportedBPM].get(), true);
        }
        if (trackData->importedKeyIndex() != -1)
            setOn(m_props[SongImportedKey].get(), true);

        m_trackLoaded = true;
        m_loadedPath = trackData->path();
        setOn(m_props[TrackData].get(), true);
        setInteger(m_props[TrackBytes].get(), clampToInt(m_fileBytes));
        setInteger(m_props[TrackLength].get(), clampToInt(m_trackLength));
        const int seconds = m_trackSampleRate > 0.0 ? int(double(m_trackLength) / m_trackSampleRate) : 0;
        setText(m_props[TrackLengthFormatted].get(), veyUtils::formatDurationClock(seconds));
        setDouble(m_props[SampleRate].get(), m_trackSampleRate);
        setText(m_props[MetaDataBPM].get(), metadataBpmText(trackData->metadataBpm()));
        applyHideBrowser(trackData.get());

        for (TrackDeckControl* other : otherDecks()) {
            if (other->m_trackData != trackData)
                continue;
            StackEvents::StartListeningToOtherDeck toOther(m_deckIndex);
            other->m_trackDeck->events().send(toOther);
            StackEvents::StartListeningToOtherDeck toThis(other->m_deckIndex);
            m_trackDeck->events().send(toThis);
        }
        applyKeyLock(m_keyLock);
        setOn(m_props[SongLoaded].get(), true);
        setOn(m_props[SongLoadingComplete].get(), true);
        setOn(m_props[SongLoadingFailed].get(), false);
        setOn(m_props[SongLoading].get(), false);

        if (m_instantDouble) {
            m_playCue->reconnectTrackData(trackData.get());
            m_playCue->trackLoaded(trackData.get());
            m_quickCue->setTrackData(trackData);
            m_loop->trackLoaded(trackData.get());
            m_timeDisplay->trackLoaded(trackData.get());
            if (m_mixerChannel.isAlive() && m_mixerChannelRef)
                m_mixerChannelRef->applyAutoGain(1.0);
            m_instantDouble->trackLoaded(m_deckIndex, trackData.get());
        }
        return;
    }
    if (info->status != 2)
        qFatal("Unexpected state in onFinishedLoadTrackToTrackDeck");

    const QString path = info->trackData ? info->trackData->path() : QString();
    qCWarning(lcEngine) << "The track deck refused the track" << path;
    m_worker.setCancelled(true);
    m_readerTimeout.stop();
    m_trackLoaded = false;
    clearSongTexts();
    // The track before went when this one was taken over: the deck is empty, and says so.
    if (m_trackData && m_trackData == info->trackData) {
        m_trackData->setLoadedOnDeck(false);
        disconnectTrackData(m_trackData.get());
        m_trackData = nullptr;
    }
    clearTrackFacts();
    if (!path.isEmpty() && text(m_props[TrackName].get()) == path) {
        m_trackNameGuard = true;
        setText(m_props[TrackName].get(), QString());
        m_trackNameGuard = false;
    }
    setOn(m_props[SongLoaded].get(), false);
    setOn(m_props[SongLoading].get(), false);
    setOn(m_props[SongLoadingComplete].get(), false);
    setOn(m_props[SongLoadingFailed].get(), true);
    const bool playAfterLoad = m_playCue->playAfterLoad();
    m_playCue->unloadTrack();
    if (const vey::refptr<AutoPlayControl>& autoPlay = m_playCue->autoPlay()) {
        QMutexLocker lock(&autoPlay->mutex());
        if (autoPlay->currentEntry(m_deckIndex) == path)
            autoPlay->clearDeckEntry(m_deckIndex);
        if (autoPlay->isRunning())
            autoPlay->advance(m_deckIndex, true, playAfterLoad);
    }
    setInteger(m_props[ShowFileLoadError].get(), TrackDeckControlLoadWorker::FAILED_TO_CREATE_READER);
}

void TrackDeckControl::clearSongTexts()
{
    for (Prop p : {Source, ArtistName, SongName, FileName, Genre, AlbumArtPath, LumaCueGuid, CurrentKey})
        setText(m_props[p].get(), QString());
    if (m_outside[AlbumArt])
        m_outside[AlbumArt]->setState(StateValue::makeStringValue(""));
    setGuarded(m_originalKeyGuard, OriginalKey, QString());
    setGuarded(m_setOriginalKeyGuard, SetOriginalKey, QString());
    setText(m_props[NextKey].get(), QString());
    setText(m_props[PrevKey].get(), QString());
    setInteger(m_props[KeyOffset].get(), 0);
    setInteger(m_props[Rating].get(), 0);
    setText(m_props[MetaDataBPM].get(), QString());
}

void TrackDeckControl::clearTrackFacts()
{
    m_trackLength = 0;
    m_fileBytes = 0;
    setInteger(m_props[TrackLength].get(), 0);
    setInteger(m_props[TrackBytes].get(), 0);
    setText(m_props[TrackLengthFormatted].get(), QString());
}

void TrackDeckControl::unloadTrack()
{
    if (!onMainThread()) {
        vey::refptr<TrackDeckControl> self(this);
        if (m_timer)
            m_timer->post([self] { self->unloadTrack(); });
        return;
    }
    if (text(m_props[TrackName].get()).isEmpty())
        return;
    for (TrackDeckControl* other : otherDecks()) {
        StackEvents::StopListeningToOtherDeck toOther(m_deckIndex);
        other->m_trackDeck->events().send(toOther);
        StackEvents::StopListeningToOtherDeck toThis(other->m_deckIndex);
        m_trackDeck->events().send(toThis);
    }
    if (m_syncControl) {
        m_wasSynced = m_syncControl->isSyncOn();
        if (m_wasSynced)
            m_syncControl->resetSyncState();
    }
    if (Property* slicerActive = m_slicer->propertyByName("Active").get())
        if (isOn(slicerActive))
            setOn(slicerActive, false);
    if (stateMap()) {
        for (const char* side : {"In", "Out"}) {
            const QString path =
                QStringLiteral("/GUI/TrackDeckEditLoop%1%2").arg(QLatin1String(side)).arg(m_deckIndex + 1);
            if (stateMap()->hasProperty(path)) {
                const vey::refptr<Property> edit = stateMap()->findProperty(path);
                if (isOn(edit.get()))
                    setOn(edit.get(), false);
            }
        }
    }
    setOn(m_props[Unload].get(), false);

    const QString oldPath = m_loadedPath;
    m_loadedPath.clear();
    vey::refptr<ITrackData> released;
    if (m_previousTrackData) {
        released = std::move(m_previousTrackData);
        m_previousTrackData = nullptr;
    } else {
        released = m_trackData;
        setOn(m_props[SongLoading].get(), false);
        m_trackNameGuard = true;
        setText(m_props[TrackName].get(), QString());
        m_trackNameGuard = false;
    }
    m_trackLoaded = false;
    clearTrackFacts();
    for (Prop p : {Source, ArtistName, SongName, FileName, Genre, AlbumArtPath, LumaCueGuid})
        setText(m_props[p].get(), QString());
    if (m_outside[AlbumArt])
        m_outside[AlbumArt]->setState(StateValue::makeStringValue(""));
    for (Prop p : {SongLoaded, SongLoadingComplete, SongLoadingFailed})
        setOn(m_props[p].get(), false);
    setSongAnalyzed(false);
    setAnalysisState(AnalysisNoTrack);
    for (Prop p : {SongImportedBPM, SongImportedKey, SlipMode, SlipModeActive, ShowMultiChannelMixer})
        setOn(m_props[p].get(), false);

    setToDefault(m_props[Tune].get());
    setText(m_props[CurrentKey].get(), QString());
    setGuarded(m_originalKeyGuard, OriginalKey, QString());
    setGuarded(m_setOriginalKeyGuard, SetOriginalKey, QString());
    setText(m_props[NextKey].get(), QString());
    setText(m_props[PrevKey].get(), QString());
    setInteger(m_props[KeyOffset].get(), 0);
    if (auto* t = dynamic_cast<ExternalControllerTranslator*>(m_props[CurrentKeyCents]->translator().get()))
        t->setValue(0.5f, 0, 0);
    setInteger(m_props[Rating].get(), 0);
    setText(m_props[MetaDataBPM].get(), QString());
    m_trackKeyIndex = -1;
    m_keyMode = 0;
    m_pitchRatio = 1.0;
    if (m_manualKeyMaster)
        setSelectedIndex(m_outside[ManualKeyMasterDeck].get(), 0);

    if (!released)
        return;
    released->setLoadedOnDeck(false);
    if (m_trackData) {
        disconnectTrackData(m_trackData.get());
        m_trackData = nullptr;
    }
    m_trackDeck->unloadTrack();
    m_playedMark = false;
    setOn(m_props[TrackData].get(), true);
    qCInfo(lcEngineTrackdeck).noquote() << "[ Deck" << m_deckIndex + 1 << "] Track unloaded: " << oldPath;
    m_beatGrid->resetToDefault();
    m_provisionalGrid = nullptr;
    updateHasAnchors(nullptr);
    m_loop->unloadTrack();
    m_quickCue->unloadTrack();
    m_playCue->unloadTrack();
    m_loopRoll->unloadTrack();
    m_slicer->unloadTrack();
    m_timeDisplay->reset();
    applyKeyLock(m_keyLock);
}

void TrackDeckControl::abortLoading()
{
    m_worker.setCancelled(true);
    m_readerTimeout.stop();
    setOn(m_outside[RejectedContentFlash].get(), true);
    setOn(m_props[SongLoading].get(), false);
    setOn(m_props[SongLoadingComplete].get(), false);
    setOn(m_props[SongLoadingFailed].get(), true);
    // The failed file never replaced a track still on the deck: that one keeps playing under
    // its own name, so that the name, "SongLoaded" and the length keep agreeing.
    m_trackNameGuard = true;
    setText(m_props[TrackName].get(), m_loadedPath);
    m_trackNameGuard = false;
    const int slash = m_loadedPath.lastIndexOf(QLatin1Char('/'));
    setText(m_props[FileName].get(), veyUtils::foldAccents(m_loadedPath.mid(slash + 1)));
    setText(m_props[TrackNetworkPath].get(),
            m_loadedPath.isEmpty() ? QString() : networkPathFor(m_loadedPath));
}

void TrackDeckControl::handleFailedPreparation(int error)
{
    qCWarning(lcEngineTrackdeck)
        << "void TrackDeckControl::handleFailedPreparation(TrackDeckControlLoadWorker::PreparationError)"
        << "preparation failed";
    const bool showWarning =
        !(m_autoPlay && m_autoPlay->isRunning() && m_autoPlay->isDeckActive(m_deckIndex));
    qCWarning(lcEngine) << "LOADING FAILED. will show warning:" << showWarning;
    abortLoading();
    if (showWarning) {
        qCWarning(lcEngine).noquote()
            << "Loading error code: " << TrackDeckControlLoadWorker::errorName(error);
        setInteger(m_props[ShowFileLoadError].get(), error);
    }
}

void TrackDeckControl::onReaderTimeout()
{
    qCWarning(lcEngine) << "Could not get reader in appropriate time. Aborting loading!";
    handleFailedPreparation(TrackDeckControlLoadWorker::READER_CREATION_TIMEOUT);
}

// ---------------------------------------------------------------------------------------------
// Track data

void TrackDeckControl::onTrackDataChanged()
{
    if (!m_trackData)
        return;
    ITrackData& track = *m_trackData;
    const QString path = track.path();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    setText(m_props[FileName].get(), veyUtils::foldAccents(slash < 0 ? path : path.mid(slash + 1)));
    setText(m_props[ArtistName].get(), track.artist());
    setText(m_props[SongName].get(), veyUtils::foldAccents(track.title()));
    setText(m_props[Genre].get(), track.genre());
    setText(m_props[LumaCueGuid].get(), track.lightingShowId());
    setText(m_props[MetaDataBPM].get(), metadataBpmText(track.metadataBpm()));
    if (track.hasAlbumArt()) {
        if (m_outside[AlbumArt] && m_outside[AlbumArt]->currentValue().size <= 1) {
            setText(m_props[AlbumArtPath].get(), QStringLiteral("image://tessel/%1").arg(track.albumArtId()));
            const QByteArray art = track.albumArt();
            m_outside[AlbumArt]->setState(StateValue::makeString(art));
        }
    } else {
        if (m_outside[AlbumArt])
            m_outside[AlbumArt]->setState(StateValue::makeStringValue(""));
        setText(m_props[AlbumArtPath].get(), QStringLiteral("qrc:/AlbumArtPlaceholder.png"));
    }
    setGuarded(m_originalKeyGuard, OriginalKey, track.keyText());
    setGuarded(m_setOriginalKeyGuard, SetOriginalKey, track.keyText());
    setInteger(m_props[Rating].get(), track.rating());
    m_keyInfoDirty = true;
    m_trackLength = track.lengthInSamples();
    m_fileBytes = track.fileSize();
    m_trackSampleRate = track.sampleRate();
}

void TrackDeckControl::onBeatDetectionStarted()
{
    m_analysing = true;
    setAnalysisState(AnalysisAnalyzing);
}

void TrackDeckControl::onTrackDataDetectionStopped()
{
    m_analysing = false;
    setAnalysisState(AnalysisNotDone);
    qCDebug(lcEngine) << "[TrackDeckControl]: detection stopped";
}

void TrackDeckControl::onTrackDataDetectionError()
{
    m_analysing = false;
    const bool missing = m_trackData && m_trackData->analysisFailure() == ITrackData::AnalyzerMissing;
    setAnalysisState(missing ? AnalysisNoAnalyzer : AnalysisFailed);
    qCWarning(lcEngine) << "Analysis failed!";
    // The track stays without an analysis; its loops work on the grid it has (the provisional
    // one of a track without a grid), halved and doubled by exact factors of two.
    if (m_trackData)
        enableLoopsWithoutAnalysis();
}

void TrackDeckControl::enableLoopsWithoutAnalysis()
{
    m_loop->setAnalysed(true);
    m_loop->autoLoop().setSongAnalyzed(true);
    m_loop->updateLoopActive();
    m_loop->autoLoop().applyLoopLength(true);
}

void TrackDeckControl::updateHasAnchors(const vey::refptr<BeatGrid>& grid)
{
    // The provisional grid of a track without one has no anchors of the track's own.
    const bool anchors =
        grid && grid->valid && grid->anchors.anchors.size() >= 2 && grid != m_provisionalGrid;
    if (isOn(m_props[TrackHasAnchors].get()) != anchors)
        setOn(m_props[TrackHasAnchors].get(), anchors);
}

void TrackDeckControl::setAnalysisState(int state)
{
    Property* property = m_props[AnalysisState].get();
    if (property && selectedIndex(property) != state)
        setSelectedIndex(property, state);
}

void TrackDeckControl::onTrackDataDetectionFinished(int)
{
    ITrackData::KeyInfo key;
    if (m_trackData) {
        if (vey::refptr<BeatGrid> grid = m_trackData->beatGrid()) {
            m_beatGrid->gridUpdate(grid, 2);
            m_trackBpm = grid->bpm();
        }
        key = m_trackData->keyInfo(m_trackBpm);
    } else {
        m_trackBpm = 120.0;
    }
    m_analysing = false;
    setAnalysisState(AnalysisDone);
    setSongAnalyzed(true);
    auto* e = new TimeStretchingEvents::KeyInfoChanged;
    e->key = key.key;
    e->value = key.value;
    m_trackDeck->events().post(e);
}

void TrackDeckControl::setSongAnalyzed(bool analysed)
{
    setOn(m_props[SongAnalyzed].get(), analysed);
    m_loop->setAnalysed(analysed);
    m_loop->autoLoop().setSongAnalyzed(analysed);
    m_loop->updateLoopActive();
    if (analysed)
        m_loop->autoLoop().applyLoopLength(true);
}

void TrackDeckControl::applyKeyLock(bool on)
{
    setInteger(m_props[KeyOffset].get(), 0);
    auto* e = new TimeStretchingEvents::KeyLockActive;
    e->keyLockActive = on;
    m_trackDeck->events().post(e);
}

// ---------------------------------------------------------------------------------------------
// Keys

int TrackDeckControl::keyIndexForPitch(double ratio, double* cents) const
{
    const double s = std::fmod(std::log(ratio) / LnSemitone + 48.0, 12.0);
    if (!std::isfinite(s) || s < 0.0) {
        if (cents)
            *cents = 0.0;
        return -1;
    }
    const double f = std::fmod(s, 1.0);
    const int index = (int(std::floor(s)) + (f > 0.5 ? 1 : 0)) % 12;
    if (cents)
        *cents = (f > 0.5 ? f - 1.0 : f) * 100.0;
    if (m_keyMode == 1 || m_keyMode == 2)
        return index + 12 * (m_keyMode - 1);
    return -1;
}

QString TrackDeckControl::keyTextForPitch(double ratio) const
{
    const int key = keyIndexForPitch(ratio, nullptr);
    if (key < 0 || key >= veyKeys::KeyCount || m_keyDisplayMode == 4)
        return {};
    const int row = m_keyDisplayMode >= 0 && m_keyDisplayMode <= 3 ? m_keyDisplayMode : 4;
    return veyKeys::keyName(row, veyKeys::convertKeyIndex(key, 1, 2));
}

void TrackDeckControl::updateKeyTexts()
{
    if (!m_trackData || m_analysing)
        return;
    if (m_keyInfoDirty) {
        const int key = m_trackData->keyIndex();
        if (key != m_trackKeyIndex) {
            m_trackKeyIndex = key;
            m_keyPosition = key < 0 ? 0 : veyKeys::mapIndexThroughTable(key, 0) + 1;
            m_keyMode = key < 0 ? 0 : (veyKeys::convertKeyIndex(key, 0, 2) % 2 == 1 ? 2 : 1);
        }
        m_keyInfoDirty = false;
    }
    const double base = m_keyPosition > 0 ? std::pow(Semitone, double(m_keyPosition - 1)) : 1.0;
    if (m_keyLock)
        m_pitchRatio = std::pow(Semitone, double(m_keyOffset));
    else
        m_pitchRatio = std::max(m_speedSlider->speedRatio(), MinPitchRatio);
    const double current = base * m_pitchRatio;
    if (current == m_lastPitchRatio && m_keyMode == m_lastKeyMode)
        return;
    m_lastPitchRatio = current;
    m_lastKeyMode = m_keyMode;
    setText(m_props[PrevKey].get(),
            m_keyOffset > -12.0f ? keyTextForPitch(base * std::pow(Semitone, double(m_keyOffset) - 1.0))
                                 : QString());
    setText(m_props[NextKey].get(),
            m_keyOffset < 12.0f ? keyTextForPitch(base * std::pow(Semitone, double(m_keyOffset) + 1.0))
                                : QString());
    double cents = 0.0;
    setInteger(m_props[CurrentKeyIndex].get(), keyIndexForPitch(current, &cents));
    setInteger(m_props[KeyOffset].get(), int(m_keyOffset));
    setText(m_props[CurrentKey].get(), keyTextForPitch(current));
    setUnnormalized(m_props[CurrentKeyCents].get(), float(cents));
}

// ---------------------------------------------------------------------------------------------
// Events

void TrackDeckControl::onReachedEnd(const StackEvents::ReachedEndEvent& event)
{
    // Leaving the end (a jump back into the track) is no end of the track.
    if (!event.reached) {
        setOnIfChanged(m_playCue->property(PlayCueControl::TrackEndReached), false);
        return;
    }
    const bool wasPlaying = m_playCue->isPlaying();
    if (isOn(m_props[Direction].get())) {
        setOn(m_props[Direction].get(), false);
        return;
    }
    m_playCue->processEventOnStateMachine(PlayPauseCueStutterMachine::EndOfFile{});
    setOn(m_playCue->property(PlayCueControl::TrackEndReached), true);
    if (wasPlaying && m_autoPlay && m_autoPlay->isRunning()) {
        m_autoPlay->clearDeckEntry(m_deckIndex);
        m_autoPlay->advance(m_deckIndex, true, true);
    }
}

void TrackDeckControl::onBeatChanged(const StackEvents::BeatChanged& event)
{
    const double beat = event.value;
    float position = 0.0f;
    if (m_trackData) {
        const vey::refptr<BeatGrid> grid = m_trackData->beatGrid();
        if (grid && m_trackLength > 0)
            position = float(grid->anchors.samplePositionOfBeat(beat) / double(m_trackLength));
    }
    setUnnormalized(m_outside[PlayPosition].get(), position);
    m_timeDisplay->setCurrentBeat(beat);
    m_playCue->checkCuePosition(beat, m_trackBpm);
}

void TrackDeckControl::onSlipInAction(const SlipModeEvents::InActionChanged& event)
{
    setOn(m_props[SlipModeActive].get(), event.value);
}

void TrackDeckControl::onSlipBeatChanged(const SlipModeEvents::BeatChanged& event)
{
    if (!m_trackData)
        return;
    if (const vey::refptr<BeatGrid> grid = m_trackData->beatGrid())
        setInteger(m_props[SlipModePosition].get(), int(grid->anchors.samplePositionOfBeat(event.value)));
}

void TrackDeckControl::onSlipActiveChange(const SlipModeEvents::ActiveChangeEvent& event)
{
    m_slipActive = event.value;
}

void TrackDeckControl::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    if (event.deckIndex != m_deckIndex && (event.options & 4))
        return;
    if (!m_trackData || event.trackData.get() != static_cast<vey::refcounted*>(m_trackData.get()))
        return;
    updateHasAnchors(event.newGrid);
    m_playCue->reconnectTrackData(m_trackData.get());
    m_playCue->refreshCuePoint();
    m_loopRoll->refreshForGrid();
    m_slicer->refreshForGrid();
    if (event.newGrid)
        m_trackBpm = event.newGrid->bpm();
    if ((event.options & 4) && m_syncControl && m_wasSynced)
        m_trackDeck->events().post(new SyncEvents::DeferredSyncEnable);
}

void TrackDeckControl::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
    setOn(m_props[Scratching].get(), true);
    m_playCue->setScratching(true);
}

void TrackDeckControl::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    setOn(m_props[Scratching].get(), false);
    m_playCue->setScratching(false);
}

void TrackDeckControl::onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event)
{
    m_keyLock = event.keyLockActive;
    const bool editableKeys = m_keyLock && m_trackData;
    for (Prop p :
         {CurrentKey, CurrentKeyCents, IncrementKey, DecrementKey, IncrementKeyByCent, DecrementKeyByCent})
        setEditable(m_props[p].get(), editableKeys);
    updateKeyTexts();
}

void TrackDeckControl::onLoad(const TrackDeckEvents::Load&)
{
    applyKeyLock(m_keyLock);
    if (!m_wasSynced)
        m_speedSlider->resetToDefault();
}

void TrackDeckControl::onUnLoad(const TrackDeckEvents::UnLoad&)
{
    m_timeDisplay->updateTimeDisplay(0);
    if (!m_wasSynced)
        m_speedSlider->resetToDefault();
}

void TrackDeckControl::onSlipModePause(const SlipModeEvents::SlipModePause& event)
{
    m_slipPaused.store(event.value, std::memory_order_relaxed);
}

void TrackDeckControl::onDeferredSyncEnable(const SyncEvents::DeferredSyncEnable&)
{
    if (m_syncControl)
        m_syncControl->updateSyncState(m_syncControl->syncState() == 1 ? 2 : m_syncControl->storedMode());
}

// ---------------------------------------------------------------------------------------------
// Deck interface, injections and scratch receiver

void TrackDeckControl::setDeckActive(bool active)
{
    if (active) {
        if (m_syncControl)
            m_syncControl->resetSyncState();
        m_playCue->setTrackNameSet(!text(m_props[TrackName].get()).isEmpty());
    }
    m_active = active;
}

double TrackDeckControl::takeDelta(int which)
{
    const double delta = m_deltas[size_t(which)];
    m_deltas[size_t(which)] = 0.0;
    return delta;
}

void TrackDeckControl::switchOnLater(const vey::refptr<Property>& target)
{
    m_switchOnTarget = target;
}

void TrackDeckControl::applyDeferredSwitchOn()
{
    const vey::refptr<Property> target = std::move(m_switchOnTarget);
    m_switchOnTarget = nullptr;
    if (target && !isOn(target.get()))
        setOn(target.get(), true);
}

double TrackDeckControl::speedRatio() const
{
    return m_speedSlider->speedRatio();
}

void TrackDeckControl::checkChannelDspType()
{
    const int index = m_dspType->index();
    // Back to the track from another player: a deck that was the key master gives it up.
    if (index == 0 && m_lastDspType != 0 && m_manualKeyMaster) {
        Property* master = m_outside[ManualKeyMasterDeck].get();
        if (selectedIndex(master) != 0)
            setSelectedIndex(master, 0);
    }
    m_lastDspType = index;
}

void TrackDeckControl::idleUpdate()
{
    if (m_trackDeck)
        m_trackDeck->processEvents();
}

double TrackDeckControl::referenceBeat() const
{
    return m_trackData ? snapToWholeBeat(m_playCue->mainCueBeat()) : 0.0;
}

bool TrackDeckControl::isPlaying() const
{
    return m_playCue && m_playCue->isPlaying();
}

bool TrackDeckControl::playCueStateQuery() const
{
    return m_playCue && m_playCue->stateQuery();
}

TrackDeck::Snapshot TrackDeckControl::deckSnapshot() const
{
    return m_trackDeck->snapshot();
}

void TrackDeckControl::applyTempo(double tempo)
{
    m_timeDisplay->setCurrentBeat(m_trackDeck->snapshot().position);
    const double reference = m_speedSlider->referenceTempo();
    m_trackDeck->events().post(
        new PlaybackEvents::PlaybackTempoChange(std::max(tempo, reference * TempoFloor), reference));
    forwardToAudioInterface(std::max(m_speedSlider->speedRatio(), MinPitchRatio));
}

vey::refptr<PlayCueControl> TrackDeckControl::playCueInterface() const
{
    return m_playCue;
}

std::vector<TrackDeckControl*> TrackDeckControl::otherDecks() const
{
    std::vector<TrackDeckControl*> others;
    for (const auto& handle : m_decks)
        if (handle.isAlive() && handle.get() != this)
            others.push_back(handle.get());
    return others;
}

// The deck's beat-grid control and its stack's other-deck listeners follow (or stop following)
// another deck's bus.
static void followDeck(BeatGridControl& beatGrid, LoopControl& loop, PositionModifierStack& stack,
                       EventManager& bus, bool follow)
{
    if (follow) {
        beatGrid.listenTo(bus);
        loop.listenControl(bus);
    } else {
        beatGrid.stopListeningTo(bus);
        loop.unlistenControl(bus);
    }
    for (int i = 0; i < PositionModifierStack::ModifierCount; ++i) {
        if (auto* listener = dynamic_cast<OtherStackListener*>(&stack.modifier(i))) {
            if (follow) {
                listener->listenAudioSide(bus);
                listener->listenControl(bus);
            } else {
                listener->unlistenAudioSide(bus);
                listener->unlistenControl(bus);
            }
        }
    }
}

void TrackDeckControl::setDecks(const std::vector<vey::refptr<TrackDeckControl>>& decks)
{
    m_decks.clear();
    for (const auto& deck : decks) {
        m_decks.emplace_back();
        if (deck)
            vey::makeWeakRef(m_decks.back(), deck.get());
    }
    for (const auto& other : decks)
        if (other && other.get() != this)
            followDeck(*m_beatGrid, *m_loop, m_trackDeck->stack(), other->m_trackDeck->events(), true);
}

void TrackDeckControl::prepareQuit()
{
    for (TrackDeckControl* other : otherDecks())
        followDeck(*m_beatGrid, *m_loop, m_trackDeck->stack(), other->m_trackDeck->events(), false);
    m_loop->resetForQuit();
}

void TrackDeckControl::setTrackDeckSyncControl(const vey::refptr<TrackDeckSyncControl>& control)
{
    m_syncControl = control;
    m_playCue->setDeckSyncControl(control);
}

vey::refptr<BeatGrid> TrackDeckControl::deckBeatGrid() const
{
    return m_beatGrid->grid();
}

void TrackDeckControl::preBufferAt(int purpose, double beat)
{
    if (const std::shared_ptr<BeatAudioReaderBase>& reader = m_trackDeck->reader())
        reader->createPreBufferAt(purpose, beat);
}

void TrackDeckControl::setDeckPlayState(int state)
{
    m_trackDeck->setDeckPlayState(state);
}

void TrackDeckControl::setPhaseReference(double beat)
{
    if (const vey::refptr<vey::SyncGroup> group = m_trackDeck->syncGroup())
        group->requestPhaseReset(beat);
}

void TrackDeckControl::setInstantDoubleControl(const vey::refptr<InstantDoubleControl>& control)
{
    m_instantDouble = control;
}

void TrackDeckControl::setDeviceHotPlugger(const vey::refptr<veyDeviceHotPlugger>& hotPlugger)
{
    m_hotPlugger = hotPlugger;
}

void TrackDeckControl::setAutoPlayControl(const vey::refptr<AutoPlayControl>& control)
{
    m_autoPlay = control;
}

bool TrackDeckControl::isSlipModeOn() const
{
    return isOn(m_props[SlipMode].get());
}

int TrackDeckControl::slipModePosition() const
{
    return deckprops::integer(m_props[SlipModePosition].get());
}

bool TrackDeckControl::canBeDoubled() const
{
    if (m_scratching && !m_trackDeck->isMovePaused())
        return false;
    if (m_loop->loopActive() && m_syncControl && m_syncControl->isSyncOn()) {
        const int mode = m_syncControl->storedMode();
        if (mode > 2) {
            qCCritical(lcEngine, "unknown syncmode set: %d", mode);
            return false;
        }
        if (mode < 2 && !m_loop->loop().isLengthMultipleOf(mode == 0 ? 4.0 : 1.0))
            return false;
    }
    return m_trackData && m_trackData->isAnalyzed();
}

void TrackDeckControl::scratchStart()
{
    const vey::refptr<DeckSyncControlInjection>& sync = m_trackDeck->syncControl();
    if (sync && !m_trackDeck->stack().slipModeModifier().isSlipOn())
        sync->scratchStarted(false);
    m_trackDeck->requestScratchStart();
    ScratchEvents::Start event;
    deliver(event);
}

int TrackDeckControl::setScratchSamples(const double* increments, int count)
{
    m_trackDeck->stack().scratchModifier().setScratchTable(increments, count);
    return 0;
}

void TrackDeckControl::scratchStop()
{
    ScratchEvents::Stop event;
    deliver(event);
    if (const vey::refptr<DeckSyncControlInjection>& sync = m_trackDeck->syncControl())
        sync->refreshSyncState();
    m_trackDeck->requestScratchStop();
}

void TrackDeckControl::rampUpStart()
{
    ScratchEvents::RampUpStart event;
    deliver(event);
}

void TrackDeckControl::rampUpStop()
{
    ScratchEvents::RampUpStop event;
    deliver(event);
}

void TrackDeckControl::rampDownStart()
{
    ScratchEvents::RampDownStart event;
    deliver(event);
}

void TrackDeckControl::rampDownStop()
{
    ScratchEvents::RampDownStop event;
    deliver(event);
}

void TrackDeckControl::nudgeStart()
{
    NudgeEvents::Start event;
    deliver(event);
}

void TrackDeckControl::nudgeStop()
{
    NudgeEvents::Stop event;
    deliver(event);
}

void TrackDeckControl::nudge(double value)
{
    NudgeEvents::Nudge event(value);
    deliver(event);
}

void TrackDeckControl::movePausedStop()
{
    m_trackDeck->setMovePaused(false);
    ScratchEvents::StopMovePaused event;
    deliver(event);
}

void TrackDeckControl::movePausedStart()
{
    m_trackDeck->setMovePaused(true);
    ScratchEvents::StartMovePaused event;
    deliver(event);
}

void TrackDeckControl::forwardToAudioInterface(double value)
{
    m_currentScratch->setSpeedFactor(value);
}

void TrackDeckControl::setAudioInterface(ScratchControlAudioInterface* audioInterface)
{
    // Without a hub the deck falls back to its own placeholder, so apply tempo and the block
    // step always have one.
    vey::refptr<ScratchControlAudioInterface> hub(audioInterface);
    m_trackDeck->setScratchInterface(hub);
    m_currentScratch = hub ? hub : m_defaultScratch;
}
