/*
 * Creates the engine-wide properties with their start values and turns changes to some of them
 * into actions. The constructor registers nearly all of them through add(), and p() finds them
 * again by name, which is how stateChanged() tells them apart. Nothing is acted on until the
 * engine reports ready. Two zoom repeaters run while their buttons are held, and a new master
 * tempo can be parked by one call and written by a later one.
 */
#include "engine/root/MasterControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/root/DeckControl.h"
#include "engine/root/TesselEngine.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>
#include <cstring>

namespace {

enum : int
{
    Observe = StateNode::Observe,
    Force = StateNode::ForceDefault,
    Keep = StateNode::Keep,
};

State twoState(const char* off, const char* on, bool state)
{
    State value = StateValue::makeTwoState(state, state, off, on, false);
    // Values built here carry "Unassigned" as their learned expression.
    State copy = State::copy(value);
    // An array and not a pointer, so that sizeof covers the ten letters and the closing zero.
    const char text[] = "Unassigned";
    std::memcpy(copy.data + TwoStateLayout::LearnedExpression, text, sizeof(text));
    return copy;
}

// `value` is a position from 0 to 1 between the two end values, not the shown number: 0.12 between
// 0 and 1000 stands for 120. The ends may run downwards, as they do for the kill attenuations.
State linear(float value, float at0, float at1, float grid, const char* format)
{
    return StateValue::makeNormalizedFloat(format, 0, 0, value, value, at0, at1, grid);
}

State list(const QStringList& entries, int index = 0)
{
    return StateValue::fromQStringListWithIndex(index, index, entries, false);
}

} // namespace

MasterControl::MasterControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                             const std::vector<vey::refptr<DeckControl>>& decks,
                             const vey::refptr<TesselTimer>& timer, TesselEngine* engine)
    : RefcountedStateNode(parent, "Master", stateMap), m_decks(decks)
{
    // The handle is weak, so this node does not keep the engine alive. With no engine given it
    // stays empty, and stateChanged() then ignores every change.
    if (engine)
        vey::makeWeakRef(m_engine, engine);
    StateMap* map = stateMap.get();
    m_deckCount = int(deckprops::configNumber(map, "/Configuration/NumberOfDecks", 0.0));
    // Decks are numbered from 0 to the count minus one, which leaves the count itself free to mean
    // that none is master.
    m_masterDeck = m_deckCount;

    const State alignment = linear(0.5f, 0.0f, 1.0f, -1.0f, "%.2f %%");
    add("PhaseAlignmentDeck12", alignment, Force);
    add("PhaseAlignmentDeck34", alignment, Force);
    add("PhaseAlignmentDeckSwitch", alignment, Force);
    add("MasterDeck", list({"Deck A", "Deck B", "Deck C", "Deck D", "MBC"}), Observe | Force | Keep);
    add("MasterDeckSet", list({"Deck A", "Deck B", "Deck C", "Deck D", "External"}), Observe | Force | Keep);
    add("AutoMasterDeck", twoState("Off", "On", true), Observe | Force | Keep);
    add("MasterPhase", list({"Off", "1", "2", "3", "4"}), Force);
    add("SendMidiDownBeat", StateValue::makeActionTriggerValue("Idle", "Action"), Observe | Force);
    add("SendMidiStop", StateValue::makeActionTriggerValue("Idle", "Action"), Observe | Force);
    add("WaitingForDownbeat", twoState("Off", "On", false), Observe | Force);
    add("AnchorEditMode", twoState("Off", "On", false), Observe | Force);
    add("DrawPhaseGrid", twoState("Off", "On", true), Observe | Keep);

    // With the fallbacks 2, 32 and 8 seconds the zoom starts at (8 - 2) / (32 - 2) = 0.2. A
    // default outside the limits ends up at the nearer one.
    const double minimum = deckprops::configNumber(map, "/Configuration/MinimumWaveformZoomInSeconds", 2.0);
    const double maximum = deckprops::configNumber(map, "/Configuration/MaximumWaveformZoomInSeconds", 32.0);
    const double fallback = deckprops::configNumber(map, "/Configuration/DefaultWaveformZoomInSeconds", 8.0);
    // Equal limits would divide by zero: the zoom then sits at its only value.
    const float zoom =
        maximum > minimum ? std::clamp(float((fallback - minimum) / (maximum - minimum)), 0.0f, 1.0f) : 0.0f;
    add("WaveformZoom", linear(zoom, float(minimum), float(maximum), -1.0f, "%.0fs"),
        Observe | Keep | StateNode::Deferred);
    add("IncrementWaveformZoom", StateValue::makeActionHold("Idle", "Held", false), Observe | Force);
    add("DecrementWaveformZoom", StateValue::makeActionHold("Idle", "Held", false), Observe | Force);
    add("DefaultWaveformZoom", StateValue::makeActionTriggerValue("Idle", "Action"), Observe | Force);

    const State tempo = linear(0.12f, 0.0f, 1000.0f, 0.0f, "%.2f");
    add("MasterTempo", tempo, Keep);
    add("MasterTempoProxy", tempo, Keep);
    // A forced global master starts the lock On and adds ForceDefault to its flags; otherwise it
    // starts Off and is only kept.
    const bool forceGlobal = deckprops::configFlag(map, "/Configuration/ForceGlobalMaster");
    add("MasterTempoLock", twoState("Off", "On", forceGlobal), Keep | (forceGlobal ? Force : 0));
    add("TapMasterTempo", StateValue::makeActionTriggerValue("Idle", "Tapped"), Observe | Force);
    add("IncrementMasterTempo", StateValue::makeActionHold("Idle", "Held", false), Observe | Force);
    add("DecrementMasterTempo", StateValue::makeActionHold("Idle", "Held", false), Observe | Force);
    // Both ends are 1, so the value reads 1 at whatever position it is set.
    add("TesselRunning", linear(1.0f, 1.0f, 1.0f, -1.0f, "%.2f %%"), Observe | Force);
    add("BlankNumber", linear(0.0f, -99999.0f, 0.0f, -1.0f, "%.2f"), Force);
    add("BlankText", StateValue::makeString(""), Force);
    add("BlankTime", StateValue::makeTime(), Force);
    add("NoOperation", twoState("-", "-", false), Force);
    add("TimeStretchMode", list({"Standard", "Elastique Transient"}, 1), Observe | Keep);
    add("InstantDoublingAvailable", twoState("Enabled", "Disabled", true), Force);
    // 4/9 of the 9000 Hz span above 1000 Hz starts the crossover at 5000 Hz.
    add("HighEqFrequency", linear(4.0f / 9.0f, 1000.0f, 10000.0f, -1.0f, "%.1f Hz"), Observe | Keep);
    // Position 0 is the strongest setting, 70, and position 1 the weakest, 20.
    const State kill = linear(0.0f, 70.0f, 20.0f, -1.0f, "%.2f %%");
    add("HighKillAttenuation", kill, Observe | Keep);
    add("LowKillAttenuation", kill, Observe | Keep);
    add("MediumKillAttenuation", kill, Observe | Keep);
    // 23/48 of the 480 Hz span above 20 Hz starts this one at 250 Hz.
    add("LowEqFrequency", linear(23.0f / 48.0f, 20.0f, 500.0f, -1.0f, "%.1f Hz"), Observe | Keep);
    add("CueLimiter", twoState("", "", false), Force);
    add("MasterLimiter", twoState("", "", false), Force);
    add("TripletMode", twoState("Off", "On", false), Observe | Keep);
    add("Metronome", twoState("Off", "On", false), Observe | Force | Keep);
    // Off stands for two visible decks and On for four; stateChanged() acts on the switch to Off.
    add("VisibleDeckCount", twoState("2", "4", false), Observe | Keep);
    if (map) {
        // Not kept by the node.
        createProperty("QuantizeEnabled", twoState("Off", "On", false), Keep);
    }
    add("ChangedMetaDataFile", StateValue::makeString(""), Force);

    // These live outside "/Engine/Master", so the Observe flag of createProperty() cannot cover
    // them: the observer is added by hand and the destructor has to take it off. Caps lock is only
    // held, not observed.
    if (map) {
        m_cueExclusive = map->findProperty("/Client/Preferences/CueExclusive");
        m_capsLock = map->findProperty("/GUI/CapsLock");
        m_mixerMode = map->findProperty("/Engine/MixerMode");
        for (const auto& outside : {m_cueExclusive, m_mixerMode})
            outside->addObserver(this);
    }
    // Both repeaters call back into this object, which owns them. stateChanged() fires one when
    // its button goes down and cancels it on release.
    m_zoomUp = std::make_unique<Tessel::Utils::TimedRepeater>(
        timer, [this](TesselTimer*, double, double) { stepWaveformZoom(true); });
    m_zoomDown = std::make_unique<Tessel::Utils::TimedRepeater>(
        timer, [this](TesselTimer*, double, double) { stepWaveformZoom(false); });
}

MasterControl::~MasterControl()
{
    // Without a state map the constructor leaves both empty, hence the check.
    for (const auto& outside : {m_cueExclusive, m_mixerMode})
        if (outside)
            outside->removeObserver(this);
}

// Use this instead of createProperty() for anything that p() must find later.
vey::refptr<Property> MasterControl::add(const char* name, const State& value, int flags)
{
    vey::refptr<Property> property = createProperty(name, value, flags);
    m_properties.emplace_back(name, property);
    return property;
}

// Compares the text of the names one by one and returns null for a name that was not registered
// through add(). A misspelt name in stateChanged() therefore gives no error; its branch just never
// matches.
Property* MasterControl::p(const char* name) const
{
    for (const auto& [n, property] : m_properties)
        if (n == name)
            return property.get();
    return nullptr;
}

void MasterControl::stateChanged(Property* property)
{
    // Values written while the engine is still being set up must not start actions, so everything
    // before isReady() is dropped here.
    TesselEngine* engine = m_engine.isAlive() ? m_engine.get() : nullptr;
    if (!engine || !engine->isReady())
        return;
    if (deckprops::isBookkeepingChange(property))
        return;
    // Held buttons need both edges, so their branches look at on and off; the one-shot triggers
    // act on the on edge only.
    const bool on = deckprops::isOn(property);
    if (property == p("AnchorEditMode")) {
        // Refused: reported to whoever changed it; the value stays as set.
        if (on)
            qCWarning(lcEngine) << AnchorEditError;
    } else if (property == p("IncrementWaveformZoom")) {
        on ? m_zoomUp->fire() : m_zoomUp->cancel();
    } else if (property == p("DecrementWaveformZoom")) {
        on ? m_zoomDown->fire() : m_zoomDown->cancel();
    } else if (property == p("DefaultWaveformZoom")) {
        if (on)
            deckprops::setToDefault(p("WaveformZoom"));
    } else if (property == m_cueExclusive.get()) {
        m_cueExclusiveState = on;
    } else if (property == p("SendMidiDownBeat")) {
        if (on)
            setWaitingForDownbeat(true);
    } else if (property == p("SendMidiStop")) {
        if (on)
            setWaitingForDownbeat(false);
    } else if (property == m_mixerMode.get()) {
        // Without the mixer mode there is no automatic master: the switch goes off and can no
        // longer be edited. Turning the mode on again gives back editing only, so the switch stays
        // off until someone sets it.
        Property* automatic = p("AutoMasterDeck");
        if (!on)
            deckprops::setOnIfChanged(automatic, false);
        deckprops::setEditableIfChanged(automatic, on);
    } else if (property == p("VisibleDeckCount")) {
        // On two configurations, going down to two visible decks stops deck 2 and returns the
        // crossfader to its default. Both paths are checked before either is touched, so the two
        // writes happen together or not at all.
        const QString name = deckprops::text(stateMap()->findProperty("/Configuration/Name").get());
        if ((name == "QS41" || name == "Solano") && !on &&
            stateMap()->hasProperty(QByteArray("/Engine/Deck2/Play")) &&
            stateMap()->hasProperty(QByteArray("/Engine/Mixer/CrossfaderPosition"))) {
            deckprops::setOn(stateMap()->findProperty("/Engine/Deck2/Play").get(), false);
            deckprops::setToDefault(stateMap()->findProperty("/Engine/Mixer/CrossfaderPosition").get());
        }
    }
}

// Only stores the value. A second call before the idle step replaces the first, so just the latest
// tempo gets written.
void MasterControl::setPendingMasterTempo(double tempo)
{
    m_pendingTempo = tempo;
    m_tempoPending = true;
}

void MasterControl::applyPendingMasterTempo()
{
    if (!m_tempoPending)
        return;
    // Cleared before the write, so that a tempo requested in response to the write stays pending
    // for the next idle step.
    m_tempoPending = false;
    deckprops::setUnnormalized(p("MasterTempo"), float(m_pendingTempo));
}

void MasterControl::selectMasterDeck(int index)
{
    // Stored before the property is written, so that anyone reacting to the property already gets
    // the new index from masterDeckIndex().
    m_masterDeck = index < 0 ? m_deckCount : index;
    deckprops::setSelectedIndex(p("MasterDeck"), m_masterDeck);
}

void MasterControl::setWaitingForDownbeat(bool waiting)
{
    deckprops::setOn(p("WaitingForDownbeat"), waiting);
}

void MasterControl::stepWaveformZoom(bool up)
{
    Property* zoom = p("WaveformZoom");
    // The cast gives null for a translator of another kind, and a missing property is covered as
    // well; in both cases, and when editing is locked, the step is skipped.
    auto* t = zoom ? dynamic_cast<ExternalControllerTranslator*>(zoom->translator().get()) : nullptr;
    if (!t || !t->editable())
        return;
    if (up)
        t->incValue(0.01f, 1.0f, 0.0f, false, false, 0.0);
    else
        t->decValue(0.01f, 0.0f, 1.0f, false, false, 0.0);
}
