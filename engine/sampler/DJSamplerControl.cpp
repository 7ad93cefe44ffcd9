/*
 * Runs a deck's clip sampler: it publishes pads, rows, buses, transport and set files as
 * properties in the state tree and drives a sampler patch from them. Property changes arrive in
 * stateChanged, which hands file requests to handleSetProperty first and turns the rest into
 * parameter values and chunks for the sampler unit. The other direction is polled: idle reads the
 * unit's pads, peaks and play flag back, updates the indicators and tells the deck's sync about
 * starts and stops. hostPatch must find the sampler unit before any of this sounds, and until then
 * the unit pointer is null and calls to it are skipped. Which pads the next start brings in is
 * kept in m_prepared, shared by the transport, row, bus and pad handlers.
 */
#include "engine/sampler/DJSamplerControl.h"

#include "engine/deck/controls/SpeedSliderControl.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/preferences/LocationControl.h"
#include "engine/root/DeckControl.h"
#include "engine/root/TesselTimer.h"
#include "engine/sampler/ChannelDspTypeWatcher.h"
#include "engine/sampler/PadDeckTempo.h"
#include "engine/sampler/SamplerPadControl.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/TrackDeckSyncControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "engine/deck/controls/PropertyAccess.h"

#include "core/util/ApplicationProperties.h"
#include "core/util/LoggingCategories.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzStreamInfo.h>
#include <dsp/patch/X7PartTable.h>
#include <dsp/patch/X7Patch.h>
#include <dsp/units/dj/DJSampler.h>

#include <QLoggingCategory>
#include <QUuid>

#include <cmath>
#include <cstring>
#include <string>

using namespace deckprops;

// The sampler must stay the first part, because hostPatch takes part 0 and gives up when that is
// not a DJSampler. Its 20 children are the 16 pads and 4 bus filters listed after it, so a change
// in their number has to be made in both places.
const char DJSamplerControl::PatchText[] =
    "<?xml version='1.0'?><X7Patch><LevelTrim>1.6</LevelTrim><X7Part id='synth' Type='DJSampler'  "
    "Children='20' /><X7Part id='Pad1' Type='DJStretcher'/><X7Part id='Pad2' Type='DJStretcher'/><X7Part "
    "id='Pad3' Type='DJStretcher'/><X7Part id='Pad4' Type='DJStretcher'/><X7Part id='Pad5' "
    "Type='DJStretcher'/><X7Part id='Pad6' Type='DJStretcher'/><X7Part id='Pad7' Type='DJStretcher'/><X7Part "
    "id='Pad8' Type='DJStretcher'/><X7Part id='Pad9' Type='DJStretcher'/><X7Part id='Pad10' "
    "Type='DJStretcher'/><X7Part id='Pad11' Type='DJStretcher'/><X7Part id='Pad12' "
    "Type='DJStretcher'/><X7Part id='Pad13' Type='DJStretcher'/><X7Part id='Pad14' "
    "Type='DJStretcher'/><X7Part id='Pad15' Type='DJStretcher'/><X7Part id='Pad16' "
    "Type='DJStretcher'/><X7Part id='Bus1' Type='DJDualFilter'><NumChannels>4</NumChannels></X7Part><X7Part "
    "id='Bus2' Type='DJDualFilter'><NumChannels>4</NumChannels></X7Part><X7Part id='Bus3' "
    "Type='DJDualFilter'><NumChannels>4</NumChannels></X7Part><X7Part id='Bus4' "
    "Type='DJDualFilter'><NumChannels>4</NumChannels></X7Part></X7Patch>";
// PatchSize is handed to loadPatch as the length, so an edit of the text that forgets the constant
// stops the build here. The size counts the terminating zero.
static_assert(sizeof(DJSamplerControl::PatchText) == DJSamplerControl::PatchSize, "the patch text's size");

// The order matters. The bus and tempo properties come before hostPatch, which passes their values
// to the new unit; the Exclusive and quantize switches come after it, because their defaults are
// read from that unit. Without a state map no patch is hosted, and the control only holds
// properties.
DJSamplerControl::DJSamplerControl(int deckIndex, const vey::refptr<ITrackDataFactory>& factory,
                                   const vey::refptr<LocationControl>& locations, vey::INode* parent,
                                   const vey::refptr<StateMap>& stateMap,
                                   const vey::refptr<TesselTimer>& timer,
                                   const vey::refptr<SpeedSliderControl>& speedSlider)
    : Deck(parent, "Sampler", stateMap),
      DJPadDeckSaveAndRestore(deckIndex, PadCount, QStringLiteral(".jclipset"), QStringLiteral(".clipset"),
                              applicationVersion(), QStringLiteral("SamplerSetsPath"),
                              QStringLiteral("ClipDeck"), this),
      m_deckIndex(deckIndex), m_locations(locations), m_factory(factory), m_timer(timer),
      m_speedSlider(speedSlider)
{
    // Decks count from zero in this class and from one in state paths and in the watcher, hence
    // the added one here and in the paths below.
    m_dspType = vey::makeRefcounted<ChannelDspTypeWatcher>(stateMap, deckIndex + 1);
    // Only the set's own values are kept: they go into set files. Triggers and indicators are
    // not, so a restored set never presses a button.
    m_uniqueStateId = createProperty("UniqueStateID", StateValue::makeStringValueFlagged("0"), Keep);
    m_globalPlay =
        createProperty("GlobalPlay", StateValue::makeActionTriggerValue("Off", "On"), Observe | ForceDefault);
    m_globalPlayState =
        createProperty("GlobalPlayState", StateValue::makeTwoStateValue("Off", "On", false), ForceDefault);
    m_requestMaster =
        createProperty("RequestMaster", StateValue::makeActionTriggerValue("Off", "Triggered"), Observe);
    if (stateMap) {
        m_keyMasterDeck = stateMap->findProperty("/Engine/Sync/KeySync/ManualKeyMasterDeck");
        if (m_keyMasterDeck)
            m_keyMasterDeck->addObserver(this);
        // The preference may hold the text "On" or be a two-state value, so both forms are tested,
        // here and again when it changes.
        m_lockPlayingDeck = stateMap->findProperty("/Client/Preferences/Profile/Application/LockPlayingDeck");
        if (m_lockPlayingDeck) {
            m_lockPlayingDeck->addObserver(this);
            m_lockPlaying =
                text(m_lockPlayingDeck.get()) == QLatin1String("On") || isOn(m_lockPlayingDeck.get());
        }
    }
    createProperty("ClearDeck", StateValue::makeActionTriggerValue("Off", "On"), ForceDefault);
    m_globalStop = createProperty("GlobalStop", StateValue::makeActionTriggerValue("Stop", "Stop"),
                                  Observe | ForceDefault);
    // The pads form a square grid, so BusCount is the number of rows as well as of buses, and a
    // bus is a column. Pad index 6 lies in row 6 / 4 = 1 and on bus 6 % 4 = 2, which the interface
    // names Row2 and Bus3.
    for (int i = 0; i < BusCount; ++i) {
        const std::string row = "Row" + std::to_string(i + 1);
        m_rowPlay[size_t(i)] = createProperty(
            row + "Play", StateValue::makeActionTriggerValue("Stop", "Play"), Observe | ForceDefault);
        m_rowPlayState[size_t(i)] = createProperty(
            row + "PlayState", StateValue::makeTwoStateValue("Stop", "Play", false), ForceDefault);
        const std::string bus = "Bus" + std::to_string(i + 1);
        m_busSolo[size_t(i)] = createProperty(bus + "Solo", StateValue::makeTwoStateValue("Off", "On", false),
                                              Observe | ForceDefault);
        m_busMute[size_t(i)] = createProperty(bus + "Mute", StateValue::makeTwoStateValue("Off", "On", false),
                                              Observe | ForceDefault);
        m_busStop[size_t(i)] = createProperty(bus + "Stop", StateValue::makeTwoStateValue("Off", "On", false),
                                              Observe | ForceDefault);
    }
    m_saveAll = createProperty("SaveAll", StateValue::makeStringValueFlagged(""), Observe | ForceDefault);
    // Not observed: handleSetProperty only pulses it to signal a finished save, and nothing in
    // this control reacts to it.
    m_saveToLibrarian = createProperty("SaveToLibrarian", StateValue::makeActionTriggerValue("Yes", "No"), 0);
    m_samplerFilename = createProperty("SamplerFilename", StateValue::makeString(""), Keep);
    m_loadAll = createProperty("LoadAll", StateValue::makeString(""), Observe);
    m_exportSet = createProperty("ExportSet", StateValue::makeString(""), Observe | ForceDefault);
    m_setName = createProperty(
        "SetName", StateValue::makeString(QStringLiteral("Clip Launch Set %1").arg(deckIndex + 1)),
        Observe | Keep);
    createProperty("SetArtist", StateValue::makeString(""), Observe | Keep);
    m_key = createProperty("Key", StateValue::fromQStringListWithIndex(0, 0, padDeckKeys(), false),
                           Observe | Keep);
    // Must exist before hostPatch, which looks it up by name to give the instance its first tempo.
    m_baseTempo = createProperty("BaseTempo", padDeckBaseTempo(stateMap.get()), Observe | Keep);
    for (int bus = 1; bus <= BusCount; ++bus) {
        const std::string name = "Bus" + std::to_string(bus);
        // The bus's level, filter cutoff, FX and cue switches drive the sampler part directly.
        m_busLevel[size_t(bus - 1)] = createProperty(
            name + "Level", StateValue::makeNormalizedFloat("%f", 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f),
            Observe | Keep);
        m_busCutoff[size_t(bus - 1)] = createProperty(
            name + "Cutoff", StateValue::makeNormalizedFloat("%f", 0, 0, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f),
            Observe | Keep);
        m_busReso[size_t(bus - 1)] = createProperty(
            name + "Reso", StateValue::makeNormalizedFloat("%.0f %%", 0, 0, 0.6f, 0.6f, 0.0f, 100.0f, 0.0f),
            Observe | Keep);
        m_busOrder[size_t(bus - 1)] = createProperty(
            name + "Order",
            StateValue::fromQStringListWithIndex(0, 0, {"2 Poles", "4 Poles", "6 Poles", "8 Poles"}, false),
            Observe | Keep);
        m_busToFx[size_t(bus - 1)] = createProperty(
            name + "ToFX", StateValue::makeTwoState(true, true, "Off", "On", false), Observe | Keep);
        m_busCue[size_t(bus - 1)] = createProperty(
            name + "Cue", StateValue::makeTwoState(false, false, "Off", "On", false), Observe | Keep);
        m_busMeter[size_t(bus - 1)] = createProperty(
            name + "Meter", StateValue::makeNormalizedFloat("%f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f),
            ForceDefault);
    }
    if (stateMap) {
        m_dualFilterPoles = stateMap->findProperty("/Engine/Mixer/DualFilterPoles");
        if (m_dualFilterPoles)
            m_dualFilterPoles->addObserver(this);
        // Done before hostPatch, so that the orders chosen here are already in the properties when
        // attachSampler copies them to the unit.
        applyDualFilterPoles();
        hostPatch();
    }
    // The unit's own start values: Exclusive and the bar.
    const float exclusive = m_samplerUnit ? m_samplerUnit->getParameterValue(DJSampler::BusExclusive) : 1.0f;
    const float quantize = m_samplerUnit ? m_samplerUnit->getParameterValue(DJSampler::GlobalQuantize) : 1.0f;
    // attachSampler does not send this switch or DeckQuantize to the unit; both take over what the
    // unit already has, so the two sides agree from the start. With no unit both begin as On.
    m_busExclusive = createProperty(
        "BusExclusive", StateValue::makeTwoState(exclusive > 0.0f, exclusive > 0.0f, "Off", "On", false),
        Observe | Keep);
    m_deckQuantize = createProperty(
        "DeckQuantize", StateValue::makeTwoState(quantize > 0.5f, quantize > 0.5f, "Off", "On", false),
        Observe | Keep);
    // The pads are made while hostPatch runs, so their properties can only be looked up
    // afterwards. One that is not found stays null and is skipped here and in the destructor.
    for (int p = 0; p < PadCount && stateMap; ++p) {
        m_preparePlay[size_t(p)] = stateMap->findProperty(
            QStringLiteral("/Engine/Deck%1/Sampler/Pad%2/PreparePlay").arg(deckIndex + 1).arg(p + 1));
        if (m_preparePlay[size_t(p)])
            m_preparePlay[size_t(p)]->addObserver(this);
    }
}

// Members other than the instance are set only once the patch is known to hold a sampler as its
// first part. On failure the unit and the pad list stay empty, and the rest of the class treats
// that as a deck with nothing loaded.
void DJSamplerControl::hostPatch()
{
    // The instance keeps its six-channel stream (the FX pair, the dry pair and the cue) itself:
    // the mixer channel may hold it past this control. The chain's format replaces the rate
    // and block size when the instance becomes a channel's source.
    m_instance = vey::makeRefcounted<X7TesselInstance>(nullptr, stateMap());
    m_instance->setupPathHandler();
    X7Patch* patch = m_instance->loadPatch(PatchText, PatchSize);
    const X7PartRecord* first = patch ? patch->part(0) : nullptr;
    auto* unit = first ? dynamic_cast<DJSampler*>(first->unit) : nullptr;
    if (!unit) {
        qWarning("Clip deck %d: the sampler patch did not load", m_deckIndex + 1);
        // On this path the patch has not been given to the instance, so the reference from
        // loadPatch is given back here.
        if (patch)
            patch->release();
        return;
    }
    // The patch goes into the instance before its level and stream format are set, and
    // attachSampler comes last, so the pads meet a unit that is already bound and has its start
    // values.
    m_instance->setPatchAt(0, patch);
    m_patch = patch;
    // The sampler's level is its pads' and its buses': the patch's own level stage passes it at
    // unity (the trim's middle with the patch's default level). The patch text's trim lies past
    // the top of the trim's range, where that stage lifts every pad 12 dB over its file.
    patch->setParameterValue(X7Patch::LevelTrim, UnityLevelTrim);
    // Binds the pads and bus filters and applies the sampler's start values.
    m_instance->setStreamInfo(m_instance->streamInfo());
    m_samplerUnit = unit;
    m_instance->setCallback(this);
    // stateChanged forwards only later changes of the tempo, so the starting value has to be
    // handed over once here.
    m_instance->setBaseTempo(unnormalized(propertyByName("BaseTempo").get()));
    attachSampler(unit);
}

// The position in beats, read from the unit as a four-byte float. With no unit, no data or another
// size the answer is 0, so a caller cannot tell that case from the start of the bar.
double DJSamplerControl::instancePosition() const
{
    if (!m_samplerUnit)
        return 0.0;
    int size = 0;
    const void* data = m_samplerUnit->getChunk(x7Tag("crPs"), size);
    if (!data || size != 4)
        return 0.0;
    float beats = 0.0f;
    std::memcpy(&beats, data, 4);
    return beats;
}

bool DJSamplerControl::isPlaying() const
{
    // Off the channel the patch is not rendered, so its pads cannot take their stops: what it
    // last reported does not play.
    return m_samplerUnit && m_samplerUnit->getParameterValue(DJSampler::GlobalPlay) > 0.5f && isSource();
}

// The instance and the unit get their idle pass first, so that the pads, meters and play state
// read afterwards reflect it. The source check comes last and acts on the change only, by
// comparing with the result of the previous pass.
void DJSamplerControl::idle()
{
    if (m_instance)
        m_instance->idle();
    if (m_samplerUnit)
        m_samplerUnit->idle();
    idlePads();
    idleMeters();
    trackPlayState();
    // Losing the channel lets every voice go at once.
    const bool source = isSource();
    if (source != m_lastSource) {
        m_lastSource = source;
        if (!source && m_unit)
            m_unit->setChunk(x7Tag("X7zz"), nullptr, 0);
        // Nor does it stay the key master.
        if (!source && m_keyMaster && m_keyMasterDeck) {
            // stateChanged leaves this flag alone while the deck is not the channel's source, so
            // it has to be cleared by hand. Index 0 names no deck, because deck numbers are stored
            // one higher than the index.
            m_keyMaster = false;
            setSelectedIndex(m_keyMasterDeck.get(), 0);
        }
    }
}

// True while the channel's type is the clip sampler. Much depends on it: off the channel isPlaying
// is false and stateChanged ignores the buses, rows and pads.
bool DJSamplerControl::isSource() const
{
    return m_dspType && m_dspType->is(ChannelDspTypeWatcher::SuperLooper);
}

// The unit answers with a single byte, nonzero for a pad that holds a sample. No unit, no data or
// another size counts as empty.
bool DJSamplerControl::padLoaded(int pad) const
{
    if (!m_unit)
        return false;
    int size = 0;
    const void* data = m_unit->getChunk(DJSampler::PadHasSample + uint32_t(pad), size);
    return data && size == 1 && *static_cast<const uint8_t*>(data) != 0;
}

// Also true when the given pad is itself empty, and when there is no unit, since padLoaded then
// reports false for the others too.
bool DJSamplerControl::noOtherPadLoaded(int pad) const
{
    for (int p = 0; p < PadCount; ++p)
        if (p != pad && padLoaded(p))
            return false;
    return true;
}

void DJSamplerControl::setUnitValue(int index, float value)
{
    if (m_unit)
        m_unit->setParameterValue(index, value);
}

// Works on the buses' Order properties rather than on the unit, so the interface shows the new
// slope and stateChanged or attachSampler carries it on. The mixer's "4 Pole" at index 2 becomes
// index 1, "4 Poles". An index outside the table changes nothing.
void DJSamplerControl::applyDualFilterPoles()
{
    if (!m_dualFilterPoles)
        return;
    // The mixer's list counts poles from one ("1 Pole", "2 Pole", "4 Pole" ...), the buses' from
    // two: the same slope, not the same index; one pole is the buses' gentlest, two.
    static const int orderOfPoles[] = {0, 0, 1, 2, 3};
    const int i = selectedIndex(m_dualFilterPoles.get());
    if (i < 0 || i >= int(sizeof orderOfPoles / sizeof orderOfPoles[0]))
        return;
    // Equal values are not written again, which spares the observers a needless notification.
    for (const auto& order : m_busOrder)
        if (order && selectedIndex(order.get()) != orderOfPoles[i])
            setSelectedIndex(order.get(), orderOfPoles[i]);
}

void DJSamplerControl::idleMeters()
{
    if (!m_unit)
        return;
    for (int b = 0; b < BusCount; ++b) {
        int size = 0;
        const void* data = m_unit->getChunk(DJSampler::BusPeak + uint32_t(b), size);
        if (!data || size != 4 || !m_busMeter[size_t(b)])
            continue;
        // Copied instead of cast, since the chunk is plain bytes with no promised alignment. A
        // peak of 0.1 is -20 dB and gives (-20 + 40) / 40 = 0.5, half the meter. The floor at 0.01
        // also keeps log10 away from zero.
        float v = 0.0f;
        std::memcpy(&v, data, 4);
        // -40 dB and below show nothing; 0 dB and above the full meter.
        const float m = v <= 0.01f ? 0.0f : std::min(1.0f, (20.0f * std::log10(v) + 40.0f) / 40.0f);
        // Written only when the value moved, so a silent bus does not notify its observers on each
        // idle pass.
        if (unnormalized(m_busMeter[size_t(b)].get()) != m)
            setUnnormalized(m_busMeter[size_t(b)].get(), m);
    }
}

// Turns the unit's polled play flag into start and stop events. m_running is the state last acted
// on, so an event is raised only when the flag and it disagree. A requested stop counts as stopped
// at once, although pads may still sound; m_stopInProgress holds that until the unit reports
// silence.
void DJSamplerControl::trackPlayState()
{
    const bool playing = m_unit && m_unit->getParameterValue(DJSampler::GlobalPlay) > 0.5f && isSource();
    if (!playing)
        m_stopInProgress = false;
    // The sync control may be gone. The running state is tracked all the same, and only the
    // messages to it are left out.
    const vey::refptr<TrackDeckSyncControl> sync = m_deckSync.lock();
    bool changed = false;
    if (playing && !m_stopInProgress && !m_running) {
        // Started: what was prepared is playing now.
        m_prepared.fill(false);
        if (sync && sync->canBecomeMaster())
            sync->takeMaster();
        m_running = true;
        changed = true;
    } else if (m_running && (!playing || m_stopInProgress)) {
        if (sync)
            sync->onPlaybackStopped();
        m_running = false;
        changed = true;
    }
    if (changed && sync) {
        if (m_instance)
            m_instance->setTransportStopped(!m_running);
        sync->updateSpeedEditable();
    }
    // Follows the unit and not m_running, so the indicator stays lit after a stop request until
    // the pads have really fallen silent.
    if (m_globalPlayState && isOn(m_globalPlayState.get()) != playing)
        setOn(m_globalPlayState.get(), playing);
}

vey::refptr<TrackDeckSyncControl> DJSamplerControl::deckSyncControl() const
{
    return m_deckSync.lock();
}

// Held weakly, so this deck does not keep the sync control alive. Users must lock it and be ready
// for null.
void DJSamplerControl::setDeckSyncControl(const vey::refptr<TrackDeckSyncControl>& control)
{
    m_deckSync = vey::WeakRef<TrackDeckSyncControl>(control);
}

// Takes the tempo lead if nothing stands against it. Without a deck sync or an engine sync nothing
// happens, not even the phase reset; with them, the reset can happen although the lead is then
// refused by a synced track deck or a locked tempo.
void DJSamplerControl::requestMaster()
{
    const vey::refptr<TrackDeckSyncControl> sync = m_deckSync.lock();
    const vey::refptr<SyncControl> engineSync = sync ? sync->syncControl() : nullptr;
    if (!engineSync)
        return;
    // Alone, the clip deck starts its bars from the top; beside a synced deck it keeps the
    // phase it follows.
    if (!sync->hasSyncReference() && m_instance)
        m_instance->resetPhaseTo(0.0);
    // A playing synced track deck keeps the lead.
    const bool deckLeads = engineSync->masterSource() < SyncControl::SyncSource(engineSync->decks().size());
    if (deckLeads && engineSync->anyDeckSynced())
        return;
    if (!engineSync->tempoLocked())
        sync->takeMaster();
}

// Zero, negative, infinite and NaN tempos are dropped here, so the instance keeps its last usable
// one.
void DJSamplerControl::applyTempo(double bpm)
{
    // The pitch fader's tempo is the clock's while the deck leads or runs alone; a follower
    // takes its group's tempo with the next block.
    if (m_instance && bpm > 0.0 && std::isfinite(bpm))
        m_instance->setInstanceTempo(bpm);
}

// Called when the clip deck becomes or stops being what the deck plays. If the speed slider no
// longer exists the whole switch is skipped, the sync part included.
void DJSamplerControl::setDeckActive(bool active)
{
    const vey::refptr<SpeedSliderControl> slider = m_speedSlider.lock();
    if (!slider)
        return;
    // The fader's percentage is relative to a reference tempo, so it must be moved to this set's
    // base tempo when the clip deck takes the fader over.
    if (active && m_instance)
        slider->setReferenceValue(m_instance->baseTempo());
    if (StateMap* map = stateMap().get())
        setEditable(map->findProperty(QStringLiteral("/Engine/Deck%1/Sync").arg(m_deckIndex + 1)).get(),
                    active);
    // State 0 is left as it is on activation. Otherwise state 1 is asked to go to 2, and other
    // states go back to the stored mode.
    if (const vey::refptr<TrackDeckSyncControl> sync = m_deckSync.lock()) {
        // A synced deck stays synced on its new source; switching alone engages nothing.
        if (active && sync->syncState() != 0)
            sync->updateSyncState(sync->syncState() == 1 ? 2 : sync->storedMode());
        else if (!active)
            sync->resetSyncState();
    }
}

// Undoes the observer registrations of the constructor; the observed properties belong to the
// state tree and can live on, so one left registered would call into a destroyed object.
DJSamplerControl::~DJSamplerControl()
{
    for (const auto& prepare : m_preparePlay)
        if (prepare)
            prepare->removeObserver(this);
    if (m_lockPlayingDeck)
        m_lockPlayingDeck->removeObserver(this);
    if (m_keyMasterDeck)
        m_keyMasterDeck->removeObserver(this);
    if (m_dualFilterPoles)
        m_dualFilterPoles->removeObserver(this);
    // The patch may outlive this control in the mixer channel, and a pad this control: they
    // part here.
    for (const auto& pad : m_pads) {
        pad->attachUnit(nullptr);
        pad->detach(false);
    }
    // The instance was given this object as its callback in hostPatch and may outlive it, so the
    // link has to be cut.
    if (m_instance)
        m_instance->setCallback(nullptr);
}

// The pads are made once, on the first call, and later calls only move them to another unit. A
// null unit is allowed: the pads are then detached from the old one and no bus values are sent.
void DJSamplerControl::attachSampler(wzDSP* unit)
{
    if (m_pads.empty()) {
        const vey::refptr<DJSamplerControl> self(this);
        for (int p = 0; p < PadCount; ++p) {
            m_pads.push_back(
                vey::makeRefcounted<SamplerPadControl>(this, stateMap(), p, self, unit, m_factory, m_timer));
            // Listed, so that the pads go into the deck's set files and come back from them.
            addChild(m_pads.back().get());
        }
    }
    // Set before applyMuteAndSolo and the bus loop, as both reach the unit through this member.
    m_unit = unit;
    for (const auto& pad : m_pads)
        pad->attachUnit(unit);
    applyMuteAndSolo();
    // What the buses were set to (a restored state included) reaches the new unit.
    for (int b = 0; b < BusCount && unit; ++b) {
        if (m_busLevel[size_t(b)])
            setUnitValue(DJSampler::BusLevel + b, normalized(m_busLevel[size_t(b)].get()));
        // The four cutoffs follow the four levels in the parameter list: the second bus, b = 1,
        // has its cutoff at BusLevel + 5.
        if (m_busCutoff[size_t(b)])
            setUnitValue(DJSampler::BusLevel + 4 + b, normalized(m_busCutoff[size_t(b)].get()));
        if (m_busToFx[size_t(b)])
            setUnitValue(DJSampler::BusFXOn + b, isOn(m_busToFx[size_t(b)].get()) ? 1.0f : 0.0f);
        if (m_busReso[size_t(b)])
            setUnitValue(DJSampler::BusReso + b, normalized(m_busReso[size_t(b)].get()));
        // The unit takes the order as 0 to 1, so the index is divided by the last one, 3: "6
        // Poles" at index 2 becomes about 0.67.
        if (m_busOrder[size_t(b)])
            setUnitValue(DJSampler::BusOrder + b, float(selectedIndex(m_busOrder[size_t(b)].get())) / 3.0f);
        if (m_busCue[size_t(b)])
            setUnitValue(DJSampler::BusCue + b, isOn(m_busCue[size_t(b)].get()) ? 1.0f : 0.0f);
    }
}

// Each pass takes one off the restore countdown, which handleSetProperty consults for set-name
// changes. The rows come after the pads, so their lamps are judged on the pads' state after this
// pass.
void DJSamplerControl::idlePads()
{
    idleTick();
    for (const auto& pad : m_pads)
        pad->idle();
    updateRowStates();
}

bool DJSamplerControl::padPlaying(int pad) const
{
    return m_unit && m_unit->getParameterValue(SamplerPadControl::PlayParameter + pad) > 0.5f;
}

// The chunk carries no data: its number, the base plus the pad index, says which pad is to stop.
void DJSamplerControl::stopPad(int pad)
{
    if (m_unit)
        m_unit->setChunk(SamplerPadControl::StopChunk + uint32_t(pad), nullptr, 0);
}

// Soloed buses sound and the rest fall silent; without a solo each bus follows its mute.
void DJSamplerControl::applyMuteAndSolo()
{
    if (!m_unit)
        return;
    bool anySolo = false;
    for (const auto& solo : m_busSolo)
        anySolo = anySolo || isOn(solo.get());
    for (int p = 0; p < PadCount; ++p) {
        const int bus = p % BusCount;
        // The unit knows silence per pad, so a bus's state is written to its whole column. With
        // only the first bus soloed, pads 0, 4, 8 and 12 sound and the other twelve are silenced,
        // muted or not. Solo wins where a bus has both.
        const bool silent =
            !isOn(m_busSolo[size_t(bus)].get()) && (anySolo || isOn(m_busMute[size_t(bus)].get()));
        m_unit->setParameterValue(SamplerPadControl::SilentParameter + p, silent ? 1.0f : 0.0f);
    }
}

// One button for both directions. From standstill the prepared pads get play 1 and the others play
// 0, so the start brings in exactly what m_prepared holds.
void DJSamplerControl::globalPlay()
{
    if (!m_unit)
        return;
    if (m_unit->getParameterValue(DJSampler::GlobalPlay) > 0.5f) {
        // Playing: the press stops; further presses wait until the pads have stopped.
        if (!m_stopInProgress) {
            m_stopInProgress = true;
            stopAllPads();
        }
        return;
    }
    for (int p = 0; p < PadCount; ++p)
        setUnitValue(SamplerPadControl::PlayParameter + p, m_prepared[size_t(p)] ? 1.0f : 0.0f);
    // Marked as running here, so trackPlayState does not take this start for a new one. The lead
    // is asked for through RequestMaster instead, which goes through the checks in requestMaster.
    m_running = true;
    setOn(m_requestMaster.get(), true);
}

void DJSamplerControl::stopAllPads()
{
    for (int p = 0; p < PadCount; ++p) {
        // A looping pad that was playing stays prepared, so the next start brings it back.
        const bool loop = m_unit && m_unit->getParameterValue(SamplerPadControl::LoopParameter + p) >= 0.5f;
        // Must be read before stopPad, which would end the very state it records. An empty pad, a
        // pad without loop and a looping pad that was not playing all come out unprepared.
        m_prepared[size_t(p)] = padLoaded(p) && loop && padPlaying(p);
        stopPad(p);
    }
    // Writing the row properties comes back through stateChanged; the flag keeps such a call from
    // launching a row in the middle of the stop.
    m_stoppingAll = true;
    for (int r = 0; r < BusCount; ++r) {
        setOn(m_rowPlay[size_t(r)].get(), false);
        setOn(m_rowPlayState[size_t(r)].get(), false);
    }
    m_stoppingAll = false;
    updateRowStates();
}

// Only puts lamps out: a row is lit by rowPlay and goes dark here once none of its pads plays. The
// row with r = 1 covers pads 4 to 7.
void DJSamplerControl::updateRowStates()
{
    for (int r = 0; r < BusCount; ++r) {
        if (!isOn(m_rowPlayState[size_t(r)].get()))
            continue;
        bool any = false;
        for (int c = 0; c < BusCount; ++c)
            any = any || padPlaying(r * BusCount + c);
        if (!any)
            setOn(m_rowPlayState[size_t(r)].get(), false);
    }
}

// Toggles a row on its lamp, not on its pads. A dark row is started and its loaded pads become the
// prepared ones; a lit row has its playing pads stopped and its preparation cleared.
void DJSamplerControl::rowPlay(int r)
{
    if (!m_unit)
        return;
    if (!isOn(m_rowPlayState[size_t(r)].get())) {
        for (int c = 0; c < BusCount; ++c) {
            const int p = r * BusCount + c;
            // A row whose four pads already play gets no start command, only its lamp. The lead is
            // requested only when the sampler was standing still, so launching a further row does
            // not take it again.
            if (!padPlaying(p)) {
                m_unit->setChunk(DJSampler::RowStart + uint32_t(r), nullptr, 0);
                if (m_unit->getParameterValue(DJSampler::GlobalPlay) <= 0.5f)
                    setOn(m_requestMaster.get(), true);
            }
            setOn(m_rowPlayState[size_t(r)].get(), true);
            m_prepared[size_t(p)] = padLoaded(p);
        }
        // With Exclusive a bus carries one pad at a time, so the playing pads of other rows are
        // taken off and lose their preparation. Pads that are merely prepared there are not
        // touched.
        if (isOn(m_busExclusive.get()))
            for (int p = 0; p < PadCount; ++p)
                if (p / BusCount != r && padPlaying(p)) {
                    setUnitValue(SamplerPadControl::PlayParameter + p, 0.0f);
                    m_prepared[size_t(p)] = false;
                }
        return;
    }
    for (int c = 0; c < BusCount; ++c) {
        const int p = r * BusCount + c;
        if (padPlaying(p))
            stopPad(p);
        setOn(m_rowPlayState[size_t(r)].get(), false);
        m_prepared[size_t(p)] = false;
    }
}

// The order of the tests is the rule: file requests first, then values that count on any source,
// then the check for the channel, then the rest. A new property that has to work while the channel
// plays something else belongs above that check. Members that were not found are null and cannot
// match, since the property itself is not null.
void DJSamplerControl::stateChanged(Property* property)
{
    if (!property)
        return;
    if (handleSetProperty(property))
        return;
    if (property == m_lockPlayingDeck.get()) {
        m_lockPlaying = text(property) == QLatin1String("On") || isOn(property);
        return;
    }
    if (property == m_dualFilterPoles.get()) {
        applyDualFilterPoles();
        return;
    }
    if (property == m_keyMasterDeck.get()) {
        // While another source plays, the key master setting may concern that source, so the flag
        // is not touched; idle clears it when the channel is lost.
        if (isSource())
            m_keyMaster = selectedIndex(property) == m_deckIndex + 1;
        return;
    }
    const bool isGlobal = property == m_globalPlay.get() || property == m_globalStop.get();
    // Only the transport acts while the channel plays another source.
    if (!isGlobal && !isSource())
        return;
    if (property == m_globalPlay.get()) {
        // A value written by a restore is not a press of the button and must not start the deck.
        if (!isRestoring())
            globalPlay();
        return;
    }
    if (property == m_globalStop.get()) {
        if (!isOn(property))
            return;
        for (const auto& pad : m_pads)
            setOn(pad->property("Stop"), true);
        stopAllPads();
        // Taken back so that the next press is a change again. The nested call this causes ends at
        // the test for On above.
        setOn(property, false);
        return;
    }
    for (int b = 0; b < BusCount; ++b) {
        if (property == m_busLevel[size_t(b)].get()) {
            setUnitValue(DJSampler::BusLevel + b, normalized(property));
            return;
        }
        if (property == m_busCutoff[size_t(b)].get()) {
            setUnitValue(DJSampler::BusLevel + 4 + b, normalized(property));
            return;
        }
        if (property == m_busReso[size_t(b)].get()) {
            setUnitValue(DJSampler::BusReso + b, normalized(property));
            return;
        }
        if (property == m_busOrder[size_t(b)].get()) {
            // No selection, a negative index, is treated as the first entry so that the unit never
            // gets a value below 0.
            setUnitValue(DJSampler::BusOrder + b, float(std::max(0, selectedIndex(property))) / 3.0f);
            return;
        }
        if (property == m_busToFx[size_t(b)].get()) {
            setUnitValue(DJSampler::BusFXOn + b, isOn(property) ? 1.0f : 0.0f);
            return;
        }
        if (property == m_busCue[size_t(b)].get()) {
            setUnitValue(DJSampler::BusCue + b, isOn(property) ? 1.0f : 0.0f);
            return;
        }
    }
    if (property == m_baseTempo.get()) {
        // The set's tempo is the clock the pads launch and stop on, and what the deck's pitch
        // fader and a synced deck's tempo start from.
        const double bpm = unnormalized(property);
        // The fader is shared by the deck's sources: only the one it drives sets its reference.
        if (const vey::refptr<SpeedSliderControl> slider = m_speedSlider.lock())
            if (slider->playingSource() == this)
                slider->setReferenceValue(bpm);
        if (m_instance)
            m_instance->setBaseTempo(bpm);
        return;
    }
    if (property == m_key.get()) {
        // Entry 0 means no key. The rest is two runs of twelve: index 1 gives (1, 1), 12 gives
        // (12, 1), 13 gives (1, 2) and 24 gives (12, 2).
        const int i = selectedIndex(property);
        if (m_instance)
            m_instance->setKeyInfo(i <= 0 ? vey::SyncInfo::KeyInfo(0, 0, 1.0)
                                          : vey::SyncInfo::KeyInfo((i - 1) % 12 + 1, (i - 1) / 12 + 1, 1.0));
        return;
    }
    if (property == m_requestMaster.get()) {
        if (isOn(property)) {
            requestMaster();
            // Released after use so that it can fire again; the nested call finds it Off and does
            // nothing.
            setOn(property, false);
        }
        return;
    }
    if (property == m_busExclusive.get()) {
        setUnitValue(DJSampler::BusExclusive, isOn(property) ? 1.0f : 0.0f);
        // The preparation made so far may hold several pads of one bus, which Exclusive does not
        // allow, so it is dropped as a whole.
        if (isOn(property))
            m_prepared.fill(false);
        return;
    }
    if (property == m_deckQuantize.get()) {
        setUnitValue(DJSampler::GlobalQuantize, isOn(property) ? 1.0f : 0.0f);
        return;
    }
    for (int p = 0; p < PadCount; ++p) {
        if (property != m_preparePlay[size_t(p)].get())
            continue;
        if (!isOn(property))
            return;
        // A second press takes the preparation back. It counts only while the sampler stands still
        // and only for a pad with a sample.
        if (m_unit && m_unit->getParameterValue(DJSampler::GlobalPlay) <= 0.5f && padLoaded(p))
            m_prepared[size_t(p)] = !m_prepared[size_t(p)];
        // Exclusive leaves at most this pad prepared on its bus. For p = 6 the column is 2, so
        // pads 2, 10 and 14 are cleared and 6 keeps what it was just given.
        if (isOn(m_busExclusive.get()))
            for (int r = 0; r < BusCount; ++r)
                if (r * BusCount + p % BusCount != p)
                    m_prepared[size_t(r * BusCount + p % BusCount)] = false;
        return;
    }
    for (int i = 0; i < BusCount; ++i) {
        if (property == m_rowPlay[size_t(i)].get()) {
            if (isOn(property) && !m_stoppingAll)
                rowPlay(i);
            return;
        }
        if (property == m_busStop[size_t(i)].get()) {
            // Walks down one column: for the second bus, i = 1, these are pads 1, 5, 9 and 13.
            // Their preparation goes too, so the next global start does not bring them back.
            for (int r = 0; r < BusCount; ++r) {
                const int p = r * BusCount + i;
                setUnitValue(SamplerPadControl::PlayParameter + p, 0.0f);
                stopPad(p);
                m_prepared[size_t(p)] = false;
            }
            return;
        }
        if (property == m_busSolo[size_t(i)].get()) {
            if (m_soloGuard)
                return;
            // Solo and mute of one bus exclude each other, and the one switched on last wins. The
            // guard makes the nested change return early, so the unit is updated once, after both
            // switches have their final values.
            if (isOn(property) && isOn(m_busMute[size_t(i)].get())) {
                m_soloGuard = true;
                setOn(m_busMute[size_t(i)].get(), false);
                m_soloGuard = false;
            }
            applyMuteAndSolo();
            return;
        }
        if (property == m_busMute[size_t(i)].get()) {
            if (m_soloGuard)
                return;
            if (isOn(property) && isOn(m_busSolo[size_t(i)].get())) {
                m_soloGuard = true;
                setOn(m_busSolo[size_t(i)].get(), false);
                m_soloGuard = false;
            }
            applyMuteAndSolo();
            return;
        }
    }
}

// The path is expected without a closing slash, as one is added here. Null comes back when there
// is no state map or no such property.
vey::refptr<Property> DJSamplerControl::padProperty(const QString& padPath, const QString& name) const
{
    if (!stateMap())
        return {};
    return stateMap()->findProperty(padPath + QLatin1Char('/') + name);
}

// Handles the requests and names that concern set files. True means the property is dealt with,
// which includes requests that were refused or ignored, and stateChanged then stops; false lets it
// go on to the other cases.
bool DJSamplerControl::handleSetProperty(Property* property)
{
    StateMap* map = stateMap().get();
    if (!map)
        return false;
    // A set file names values, never file work: one that carries these requests (written by
    // hand or damaged) neither saves, exports nor loads anything.
    const bool fileRequest =
        property == m_saveAll.get() || property == m_exportSet.get() || property == m_loadAll.get();
    if (loadingSet() && fileRequest)
        return true;
    // While the channel plays another source the clip deck is not on the screen: a request that
    // reaches it then (a controller script, a stale binding) is taken back, not acted on.
    if (fileRequest && !map->deserializer() && !isSource()) {
        // Clearing the text calls back into this function, and the empty text then ends the matter
        // without a second warning.
        if (!text(property).isEmpty()) {
            qCWarning(lcEngine).noquote() << "Clip set request ignored: the deck does not play its clip deck";
            setText(property, QString());
        }
        return true;
    }
    if (property == m_saveAll.get()) {
        const QString name = text(property);
        if (name.isEmpty())
            return true;
        // The file name and a fresh id are written before saveSet, because both are kept values
        // and go into the file. Done later, the file would still carry the old ones.
        updateSamplerFilename(name);
        setText(m_uniqueStateId.get(), QUuid::createUuid().toString());
        // Raised only for a save that worked and lowered again right away, so observers see a
        // short pulse.
        if (saveSet(name))
            setOn(m_saveToLibrarian.get(), true);
        setOn(m_saveToLibrarian.get(), false);
        return true;
    }
    if (property == m_exportSet.get()) {
        const QString path = text(property);
        if (path.isEmpty())
            return true;
        // The path was copied above, so the request can be cleared before the work. That lets the
        // same path be asked for again, and the nested call ends at the empty text.
        setText(property, QString());
        setText(m_uniqueStateId.get(), QUuid::createUuid().toString());
        if (!exportSet(path))
            qCWarning(lcEngine).noquote() << "Unable to export clip set" << path;
        return true;
    }
    if (property == m_loadAll.get()) {
        // The engine's own start-up restore is not a request to load a set.
        if (map->deserializer())
            return true;
        const QString name = text(property);
        const Property* lock =
            map->findProperty("/Client/Preferences/Profile/Application/LockPlayingDeck").get();
        // A load would replace what is sounding, so a locked deck refuses it while it plays. The
        // request is cleared so that it does not take effect later.
        if ((isOn(lock) || displayText(lock) == QLatin1String("On")) && isPlaying()) {
            if (!name.isEmpty())
                setText(property, QString());
            return true;
        }
        if (!name.isEmpty()) {
            // Cleared before loading so that the same set can be requested again; the local copy
            // carries the name on.
            setText(property, QString());
            if (!loadSet(name)) {
                // Looked up at the first rejection and kept for later ones.
                if (!m_rejectedContentFlash)
                    m_rejectedContentFlash = map->findProperty(
                        QStringLiteral("/Engine/Deck%1/RejectedContentFlash").arg(m_deckIndex + 1));
                setOn(m_rejectedContentFlash.get(), true);
            }
            // Comes after loadSet because the file name is itself a kept value, and a set file may
            // bring in one of its own.
            updateSamplerFilename(name);
        }
        return true;
    }
    if (property == m_setName.get()) {
        // A name that arrives with a restored set is no rename by the user. After setRestored the
        // countdown stands at 3 and each idle pass takes one off, so name changes count again from
        // the third pass on.
        if (!map->deserializer() && restoreCountdown() <= 0)
            updateSamplerFilename(text(property));
        return true;
    }
    return false;
}

// Accepts a bare set name or a full path, since setFileFor turns either into the file it stands
// for; an empty name gives an empty file name. An unchanged result is not written, so observers
// hear only of real changes.
void DJSamplerControl::updateSamplerFilename(const QString& name)
{
    const QString file = setFileFor(name);
    if (text(m_samplerFilename.get()) != file)
        setText(m_samplerFilename.get(), file);
}
