/*
 * Sets up a drum deck's properties and pads, hosts two copies of one built-in patch, and keeps the
 * properties in step with what the copies report. The live copy goes to the patch instance and is
 * heard; the render copy stays here, on its own stream, for the render job. Queries read the live
 * sequencer through tagged chunks and answer zero or false without one. The idle pass carries unit
 * state back into properties and reacts when the channel starts or stops using the deck. Pads
 * exist before the patch and receive its units afterwards.
 */
#include "engine/sampler/BPCControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/preferences/LocationControl.h"
#include "engine/root/TesselTimer.h"
#include "engine/sampler/BPCPadControl.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"
#include "engine/sampler/PadDeckTempo.h"

#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "engine/deck/controls/PropertyAccess.h"
#include <dsp/units/X7MidiPart.h>

#include "core/util/ApplicationProperties.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzStreamInfo.h>
#include <dsp/patch/X7PartTable.h>
#include <dsp/patch/X7Patch.h>
#include <dsp/units/instruments/DrumModule.h>
#include <dsp/units/sequencers/BPCSequencer.h>

#include <cmath>
#include <cstring>

using namespace deckprops;

// The order of the parts matters: hostPatch() fetches the sequencer as part 0 and the drum module
// as part 1.
const char BPCControl::PatchText[] =
    "<?xml version='1.0'?><X7Patch><LevelTrim>0.618685</LevelTrim><X7Part Type='BPCSequencer' Name='BPC Seq' "
    "Children='1'></X7Part><X7Part Type='DrumModule' Name='BPC Synth'></X7Part></X7Patch>";
// sizeof counts the terminating NUL, so an edit to the text that changes its length stops the
// build until PatchSize follows.
static_assert(sizeof(BPCControl::PatchText) == BPCControl::PatchSize, "the patch text's size");

namespace {

// Null for a null patch, a missing part or a unit of another type, so one test by the caller
// covers a patch that loaded with unexpected contents.
template <class T> T* partUnit(X7Patch* patch, int index)
{
    const X7PartRecord* record = patch ? patch->part(index) : nullptr;
    return record ? dynamic_cast<T*>(record->unit) : nullptr;
}

} // namespace

// The order of the steps counts: the pads are made first, then the patch is hosted, then the
// parameter rows are bound to its sequencer, and last the pads get the units. Without a state map
// no patch is hosted and the unit pointers stay null.
BPCControl::BPCControl(int deckIndex, const vey::refptr<TesselTimer>& timer,
                       const vey::refptr<LocationControl>& locations, vey::INode* parent,
                       const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<SpeedSliderControl>& speedSlider)
    : Deck(parent, "BPC", stateMap),
      DJPadDeckSaveAndRestore(deckIndex, PadCount, QStringLiteral(".jdrumset"), QStringLiteral(".drumset"),
                              applicationVersion(), QStringLiteral("DrumDecksPath"),
                              QStringLiteral("DrumDeck"), this),
      m_deckIndex(deckIndex), m_locations(locations), m_timer(timer), m_speedSlider(speedSlider)
{
    // Deck numbers in paths and for the watcher count from one: index 0 is "/Engine/Deck1".
    m_dspType = vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1);
    // Triggers and indicators are not kept: a restored set never presses a button.
    m_play =
        createProperty("Play", StateValue::makeActionTriggerValue("Stop", "Play"), Observe | ForceDefault);
    // An indicator: idle() writes it from the sequencer's state, so it follows what plays and not
    // what was pressed.
    m_playState = createProperty("PlayState", StateValue::makeTwoStateValue("Stop", "Play", false),
                                 Observe | ForceDefault);
    m_stop =
        createProperty("Stop", StateValue::makeActionTriggerValue("NOOP", "Stop"), Observe | ForceDefault);
    m_uniqueStateId = createProperty("UniqueStateID", StateValue::makeStringValueFlagged("0"), Keep);
    m_saveAll = createProperty("SaveAll", StateValue::makeStringValueFlagged(""), Observe | ForceDefault);
    m_saveToLibrarian = createProperty("SaveToLibrarian", StateValue::makeActionTriggerValue("Yes", "No"), 0);
    m_filename = createProperty("BPCFilename", StateValue::makeString(""), Keep);
    m_loadAll = createProperty("LoadAll", StateValue::makeString(""), Observe | ForceDefault);
    m_export = createProperty("ExportDrumDeck", StateValue::makeString(""), Observe | ForceDefault);
    m_setName = createProperty("SetName",
                               StateValue::makeString(QStringLiteral("Drum Deck Set %1").arg(deckIndex + 1)),
                               Observe | Keep);
    createProperty("SetArtist", StateValue::makeString(""), Observe | Keep);
    for (int b = 0; b < 4; ++b)
        m_editBars[size_t(b)] =
            createProperty("EditBar" + std::to_string(b + 1),
                           StateValue::makeTwoStateValue("Off", "On", false), Observe | ForceDefault);
    // Starts at index 4, "Auto", the same value m_lastEditBar starts with; indices 0 to 3 stand
    // for bars 1 to 4.
    m_editBar = createProperty(
        "EditBar", StateValue::fromQStringListWithIndex(4, 4, {"1", "2", "3", "4", "Auto"}, false), Observe);
    createProperty("ShowPads", StateValue::makeTwoState(true, true, "Yes", "No", false), 0);
    createProperty("ShowAlternativeMixerView", StateValue::makeTwoStateValue("Visible", "Invisible", false),
                   Keep);
    createProperty("AlternativeMixerViews",
                   StateValue::fromQStringListWithIndex(0, 0, {"Level", "Pitch", "Decay"}, false), Keep);
    m_clearDeck = createProperty("ClearDeck", StateValue::makeActionTriggerValue("Off", "Clear"),
                                 Observe | ForceDefault);
    // The preference may be missing from the tree. It is observed only when found, and the
    // destructor makes the same test before it unregisters.
    if (stateMap) {
        m_currentSteps = stateMap->redirectProperty(propertyPath("CurrentPatternSteps"));
        m_clearCurrent = stateMap->redirectProperty(propertyPath("ClearCurrentPattern"));
        m_quantTolerance = stateMap->findProperty("/Client/Preferences/DrumDeckQuantTolerance");
        if (m_quantTolerance)
            m_quantTolerance->addObserver(this);
    }
    m_padMode = createProperty(
        "PadMode", StateValue::fromQStringListWithIndex(0, 0, {"TriggerSample", "Mute", "Repeat"}, false),
        Observe);
    m_padPatternMode =
        createProperty("PadPatternMode",
                       StateValue::fromQStringListWithIndex(0, 0, {"Triggers", "Patterns"}, false), Observe);
    m_copySource = createProperty("CopyPatternSource", StateValue::makeStringValue(""), 0);
    m_copyDestination = createProperty("CopyPatternDestination", StateValue::makeStringValue(""), 0);
    m_copyPattern =
        createProperty("CopyPattern", StateValue::makeActionTriggerValue("Off", "Triggered"), Observe);
    m_baseTempo = createProperty("BaseTempo", padDeckBaseTempo(stateMap.get()), Observe | Keep);
    m_keyProperty = createProperty("Key", StateValue::fromQStringListWithIndex(0, 0, padDeckKeys(), false),
                                   Observe | Keep);
    if (stateMap) {
        m_lockPlayingDeck = stateMap->findProperty("/Client/Preferences/Profile/Application/LockPlayingDeck");
        // The setting is cached in m_lockPlaying, which contentChangeAllowed() reads. It counts as
        // on when either its display text is "On" or its value is.
        if (m_lockPlayingDeck) {
            m_lockPlayingDeck->addObserver(this);
            m_lockPlaying =
                displayText(m_lockPlayingDeck.get()) == QLatin1String("On") || isOn(m_lockPlayingDeck.get());
        }
        m_keyMasterDeck = stateMap->findProperty("/Engine/Sync/KeySync/ManualKeyMasterDeck");
        if (m_keyMasterDeck)
            m_keyMasterDeck->addObserver(this);
    }
    m_renderTempo = createProperty("RenderTempo", StateValue::makeDouble(), ForceDefault);
    // The same 120 that hostPatch() gives the render stream, so property and stream agree from the
    // start.
    setDouble(m_renderTempo.get(), 120.0);

    // Held until the constructor returns, so that a reference taken and dropped by a call below is
    // not the last one to the deck.
    const vey::refptr<BPCControl> self(this);
    for (int p = 0; p < PadCount; ++p) {
        m_pads.push_back(vey::makeRefcounted<BPCPadControl>(p, deckIndex, this, stateMap, timer));
        // Listed, so that the pads go into the deck's set files and come back from them.
        addChild(m_pads.back().get());
    }
    if (stateMap)
        hostPatch();

    // Null when no patch was hosted. The number passed with each state below is the sequencer's
    // row. Rows that report or trigger something, such as the current step, are forced to their
    // default, while pattern settings such as the swing are kept.
    m_binding.setParameter(m_sequencer);
    m_record = m_binding.createParameterState(2, "Record", Observe | ForceDefault,
                                              X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Described);
    m_currentPattern = m_binding.createParameterState(
        3, "CurrentPattern", Observe | Keep, X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Described);
    m_binding.createParameterState(4, "CurrentBar", Observe | ForceDefault, X7ParamWrapper::UnitDefault,
                                   false, X7ParamWrapper::Described);
    m_binding.createParameterState(5, "CurrentStep", Observe | ForceDefault, X7ParamWrapper::UnitDefault,
                                   false, X7ParamWrapper::Described);
    m_binding.createParameterState(13, "LiveQuantize", Observe | Keep, X7ParamWrapper::UnitDefault, false,
                                   X7ParamWrapper::Described);
    m_binding.createParameterState(15, "StraightResolution", Observe | Keep, X7ParamWrapper::UnitDefault,
                                   false, X7ParamWrapper::Described);
    m_binding.createParameterState(16, "TripletResolution", Observe | Keep, X7ParamWrapper::UnitDefault,
                                   false, X7ParamWrapper::Described);
    if (stateMap)
        m_currentResolution = stateMap->redirectProperty(propertyPath("CurrentPatternResolution"));
    m_binding.createParameterState(8, "Swing", Observe | Keep, X7ParamWrapper::UnitDefault, false,
                                   X7ParamWrapper::Described);
    m_binding.createParameterState(11, "VeloResolution", Observe | Keep, X7ParamWrapper::UnitDefault, false,
                                   X7ParamWrapper::Described);
    m_binding.createParameterState(12, "PatternChangeQuant", Observe | Keep, X7ParamWrapper::UnitDefault,
                                   false, X7ParamWrapper::Described);
    m_binding.createParameterState(6, "PendingPattern", Observe | ForceDefault, X7ParamWrapper::UnitDefault,
                                   false, X7ParamWrapper::Described);
    m_binding.createParameterState(7, "PatternTriggerMode", Observe | ForceDefault,
                                   X7ParamWrapper::UnitDefault, false, X7ParamWrapper::Described);

    if (stateMap) {
        m_padsView = stateMap->findProperty(QStringLiteral("/Engine/Deck%1/Pads/View").arg(deckIndex + 1));
        if (m_padsView)
            m_padsView->addObserver(this);
    }
    m_padViewSyncMode = 1;
    // Comes after hostPatch(), which finds the units. Without a patch the pads get null pointers,
    // the same as when the destructor detaches them.
    for (const auto& pad : m_pads)
        pad->attachUnits(m_sequencer, m_drums, m_renderSequencer, m_renderDrums);
    // An entry is added even when the property is not found, so that the index in m_padSteps stays
    // the pad's number.
    for (int p = 0; p < PadCount && stateMap; ++p) {
        m_padSteps.push_back(stateMap->findProperty(propertyPath("Pad" + std::to_string(p + 1) + "/Steps")));
        if (m_padSteps.back())
            m_padSteps.back()->addObserver(this);
    }
    // The render copy needs a wrapper of its own, since a wrapper is bound to one unit and
    // progress comes from the render sequencer.
    m_renderBinding.setParameter(m_renderSequencer);
    m_renderBinding.createParameterState(BPCSequencer::RenderProgressRow, "RenderProgress",
                                         Observe | ForceDefault, X7ParamWrapper::UnitDefault, false,
                                         X7ParamWrapper::Described);
    m_renderedPath = createProperty("RenderedDrumLoopPath", StateValue::makeString(""), Observe);
    // The callback is set this late so that a call from the instance finds the pads, bindings and
    // properties in place.
    if (m_instance) {
        m_instance->setCallback(this);
        m_instance->setBaseTempo(unnormalized(m_baseTempo.get()));
    }
    if (stateMap)
        m_rejectedContentFlash =
            stateMap->findProperty(QStringLiteral("/Engine/Deck%1/RejectedContentFlash").arg(deckIndex + 1));
    // The selected pad's pattern is what the redirects show from the start.
    if (m_currentPattern)
        stateChanged(m_currentPattern.get());
}

// Loads the patch twice, checks the live units, and only then fills the members. A failure
// therefore leaves the unit pointers null, which the other methods test before they use them.
void BPCControl::hostPatch()
{
    // The instance keeps its six-channel stream itself: the mixer channel may hold it past this
    // control. The chain's format replaces the rate and block size once it is the source.
    m_instance = vey::makeRefcounted<X7TesselInstance>(nullptr, stateMap());
    m_instance->setupPathHandler();
    // Two separate copies, so a render can run its own sequencer and drum module while the live
    // pair keeps its position and sound.
    X7Patch* live = m_instance->loadPatch(PatchText, PatchSize);
    X7Patch* render = m_instance->loadPatch(PatchText, PatchSize);
    auto* sequencer = partUnit<BPCSequencer>(live, 0);
    auto* drums = partUnit<DrumModule>(live, 1);
    if (!sequencer || !drums || !render) {
        qWarning("Drum deck %d: the drum-deck patch did not load", m_deckIndex + 1);
        // Neither copy has been handed on yet, so both are released here; either may be null.
        for (X7Patch* patch : {live, render})
            if (patch)
                patch->release();
        return;
    }
    // From here the instance holds the live copy. The render copy stays with this class, and the
    // destructor releases it.
    m_instance->setPatchAt(0, live);
    // The render copy is never played by the audio thread: the render job drives it.
    m_renderPatch = render;
    // A stereo stream of its own: the chain's format changes must not reach the render thread.
    m_renderStream = std::make_unique<wzStreamInfo>();
    // The rate is copied, not shared: the render stream keeps the value the instance's stream has
    // at this moment.
    m_renderStream->setSampleRate(m_instance->streamInfo()->sampleRate());
    m_renderStream->setBlockSize(BPCSequencer::RenderBlock);
    m_renderStream->setOutputChannels(2);
    m_renderStream->setTempo(120.0);
    // The patch gets a raw pointer, so the stream must outlive it. The destructor ensures this by
    // releasing the patch in its body, before the members go.
    m_renderPatch->setStreamInfo(m_renderStream.get());
    // Its parts take their idle passes (render progress, the finished file) from here on.
    m_renderPatch->commitPendingParts();
    // Sets the instance's own stream again, now that slot 0 holds the live patch.
    m_instance->setStreamInfo(m_instance->streamInfo());
    // These pointers are borrowed from the two patches and are valid only as long as the patches
    // live.
    m_sequencer = sequencer;
    m_drums = drums;
    m_renderSequencer = partUnit<BPCSequencer>(render, 0);
    m_renderDrums = partUnit<DrumModule>(render, 1);
    m_drums->setChunk(23, nullptr, 0);
    m_drums->setChunk(24, nullptr, 0);
    // Passed by address with its size, the four bytes of a float. The render module is sent none
    // of these three chunks.
    const float longest = 30.0f;
    m_drums->setChunk(25, &longest, 4);
    // The check above covers the live units and the render patch itself, but not the render
    // patch's parts, so this one may still be null.
    if (m_renderSequencer) {
        const uint8_t suspended = 1;
        m_renderSequencer->setChunk(148, &suspended, 1);
    }
}

// Links are cut before what they point to goes: first the parameter wrappers, then the property
// observers, the pads and the instance's callback, and last the render patch.
BPCControl::~BPCControl()
{
    // The wrappers leave the units' observer lists while the units live (the render patch
    // goes below, before the members).
    m_binding.setParameter(nullptr);
    m_renderBinding.setParameter(nullptr);
    for (const auto& p : {m_quantTolerance, m_lockPlayingDeck, m_keyMasterDeck, m_padsView})
        if (p)
            p->removeObserver(this);
    for (const auto& steps : m_padSteps)
        if (steps)
            steps->removeObserver(this);
    // Pads are reference counted and may be held elsewhere, so their unit pointers are cleared
    // while the units still exist.
    for (const auto& pad : m_pads) {
        pad->attachUnits(nullptr, nullptr, nullptr, nullptr);
        pad->detach(false);
    }
    // The instance can outlive this deck in the mixer channel and would otherwise call back into a
    // destroyed object.
    if (m_instance)
        m_instance->setCallback(nullptr);
    // The render job reads the copy until it ends; the sequencer's destructor joins it.
    if (m_renderPatch)
        m_renderPatch->release();
}

// Accepts the chunk only when it is exactly four bytes, the size of a float. The copy through
// memcpy avoids assuming that the returned pointer is aligned.
double BPCControl::instancePosition() const
{
    if (!m_sequencer)
        return 0.0;
    int size = 0;
    const void* data = m_sequencer->getChunk(x7Tag("crPs"), size);
    if (!data || size != 4)
        return 0.0;
    float beats = 0.0f;
    std::memcpy(&beats, data, 4);
    return beats;
}

// Reads a single byte, where non-zero means playing. A chunk that is missing or of another size
// counts as stopped.
bool BPCControl::isPlaying() const
{
    if (!m_sequencer)
        return false;
    int size = 0;
    const void* data = m_sequencer->getChunk(x7Tag("play"), size);
    return data && size == 1 && *static_cast<const uint8_t*>(data) != 0;
}

bool BPCControl::startPending() const
{
    if (!m_sequencer)
        return false;
    int size = 0;
    const void* data = m_sequencer->getChunk(x7Tag("pdpl"), size);
    return data && size == 1 && *static_cast<const uint8_t*>(data) != 0;
}

bool BPCControl::isSource() const
{
    return m_dspType && m_dspType->is(ChannelDspTypeWatcher::BPC);
}

// With the lock on, a playing deck refuses and a stopped one accepts; with the lock off both
// accept.
bool BPCControl::contentChangeAllowed() const
{
    return !isPlaying() || !m_lockPlaying;
}

// Zero, negative, NaN and infinite tempos are dropped, and the instance keeps the tempo it had.
// NaN already fails the comparison with zero.
void BPCControl::setTempo(double bpm)
{
    if (m_instance && bpm > 0.0 && std::isfinite(bpm))
        m_instance->setInstanceTempo(bpm);
}

void BPCControl::setDeckActive(bool active)
{
    // The slider is held weakly and may be gone; then its reference value is left alone and the
    // steps below still run.
    if (active)
        if (const vey::refptr<SpeedSliderControl> slider = m_speedSlider.lock())
            if (m_instance)
                slider->setReferenceValue(m_instance->baseTempo());
    if (StateMap* map = stateMap().get())
        setEditable(map->findProperty(QStringLiteral("/Engine/Deck%1/Sync").arg(m_deckIndex + 1)).get(),
                    active);
    // On activation sync state 0 is left as it is, state 1 becomes 2, and another state is
    // replaced by the stored mode. On deactivation the state is reset.
    if (const vey::refptr<TrackDeckSyncControl> sync = m_deckSync.lock()) {
        // A synced deck stays synced on its new source; switching alone engages nothing.
        if (active && sync->syncState() != 0)
            sync->updateSyncState(sync->syncState() == 1 ? 2 : sync->storedMode());
        else if (!active)
            sync->resetSyncState();
    }
}

// Sends both units the same chunk without data, the sequencer before the drum module it drives.
// Does nothing until both are there.
void BPCControl::stopAllSound()
{
    if (!m_sequencer || !m_drums)
        return;
    m_sequencer->setChunk(x7Tag("X7zz"), nullptr, 0);
    m_drums->setChunk(x7Tag("X7zz"), nullptr, 0);
}

// Gives the patches their idle pass first, then copies their state into the properties, and last
// handles a change of the channel's source. Properties are written mostly on a change, so a quiet
// deck causes few notifications.
void BPCControl::idle()
{
    if (m_instance)
        m_instance->idle();
    // The render patch is not in the instance, so the instance's idle pass does not reach it and
    // its messages are forwarded here.
    if (m_renderPatch)
        m_renderPatch->forwardToObserver();
    idleTick();
    if (m_sequencer) {
        int size = 0;
        // One byte per pad, non-zero when triggered. The size test keeps the loop from reading
        // past a shorter chunk.
        const void* data = m_sequencer->getChunk(145, size);
        if (data && size == PadCount) {
            const auto* bytes = static_cast<const uint8_t*>(data);
            for (int p = 0; p < PadCount; ++p)
                if (Property* triggered = m_pads[size_t(p)]->property("SampleTriggered"))
                    setOnIfChanged(triggered, bytes[p] != 0);
        }
    }
    m_binding.idle();
    m_renderBinding.idle();
    // A finished render names its file: the pads' screen shows it with its tempo.
    if (m_renderSequencer) {
        int size = 0;
        const auto* path = static_cast<const char*>(m_renderSequencer->getChunk(152, size));
        // The length is bounded by the chunk's size in case no NUL ends the path: a chunk of 8
        // bytes holding "a.wav" and a NUL gives 5 characters. Without a path the string is empty,
        // which also clears an earlier name.
        const QString rendered =
            path && size > 0 ? QString::fromUtf8(path, int(strnlen(path, size_t(size)))) : QString();
        if (text(m_renderedPath.get()) != rendered)
            setText(m_renderedPath.get(), rendered);
    }
    for (const auto& pad : m_pads)
        pad->idle();
    const bool playing = isPlaying();
    // The mirror holds the last state published, so the property is written once for each start or
    // stop and not on every pass.
    if (playing != m_playStateMirror) {
        m_playStateMirror = playing;
        setOn(m_playState.get(), playing);
    }
    // A start still waiting for the audio thread is no stop.
    if (!playing && !startPending() && isOn(m_record.get()))
        setOn(m_record.get(), false);
    // Acts on the change alone. m_lastSource starts false, so a deck that is already the source on
    // its first pass takes the first branch.
    const bool source = isSource();
    if (source != m_lastSource) {
        if (source) {
            m_padViewSyncMode = 3;
            syncPadViewAndModes();
        } else {
            // The deck has left the channel: recording ends and sounding notes are stopped.
            setOn(m_record.get(), false);
            stopAllSound();
            // The key master is given up only when this deck holds it, so another deck's choice
            // stays. The flag is cleared before the write because the deck observes that property
            // and its handler may run from within it.
            if (m_keyMaster && m_keyMasterDeck) {
                m_keyMaster = false;
                setSelectedIndex(m_keyMasterDeck.get(), 0);
            }
        }
        m_lastSource = source;
    }
}
