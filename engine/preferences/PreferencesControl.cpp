/*
 * Builds the client's general preferences, picks the child nodes that suit the configured model,
 * and carries out the commands among the properties. The constructor prepares the repeaters, adds
 * the properties and then creates the child nodes. After that, control arrives through
 * stateChanged: a held button runs a repeater that steps a compensation or tolerance value, while
 * a command does its work once and switches itself off. The full reset reaches across this node,
 * its children and some engine properties. Members that depend on the model or the timer can stay
 * null, so later code checks them first.
 */
#include "engine/preferences/PreferencesControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/preferences/DeckPreferencesControl.h"
#include "engine/preferences/EmbeddedPreferencesControl.h"
#include "engine/preferences/MixerPreferencesControl.h"
#include "engine/preferences/PreferenceValues.h"
#include "engine/preferences/ProfilePreferencesControl.h"
#include "engine/preferences/ProfilesControl.h"
#include "engine/root/TesselTimer.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/NormalizedFloatTranslator.h"
#include "core/util/ConfigAccessors.h"

#include <QCoreApplication>
#include <QStandardPaths>

using namespace prefvalues;

namespace {

// The storage classes of the preference tables.
constexpr int Kept = StateNode::Keep;
constexpr int KeptObserved = StateNode::Keep | StateNode::Observe;
constexpr int KeptReset = StateNode::Keep | StateNode::ForceDefault;
constexpr int Observed = StateNode::Observe;
constexpr int ObservedReset = StateNode::Observe | StateNode::ForceDefault;
constexpr int Transient = 0;
constexpr int TransientReset = StateNode::ForceDefault;

bool configured(StateMap* map, const char* path)
{
    // A null map counts as "not configured".
    return map && deckprops::configFlag(map, path);
}

} // namespace

PreferencesControl::PreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                       const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, "Preferences", stateMap), m_timer(timer)
{
    m_profiles = vey::makeRefcounted<ProfilesControl>(this, stateMap, timer);

    // Without a timer the repeaters stay empty; stateChanged checks for that, and the hold buttons
    // then do nothing.
    if (timer) {
        // The position in this array is the hold index, so the order must match the constants used
        // with m_holds below. The property members are still null here, which is fine because each
        // lambda reads them when it runs, not when it is created.
        const std::function<void()> steps[HoldCount] = {
            [this] { stepInteger(m_inputCompensation.get(), 1); },
            [this] { stepInteger(m_inputCompensation.get(), -1); },
            [this] { stepInteger(m_outputCompensation.get(), 1); },
            [this] { stepInteger(m_outputCompensation.get(), -1); },
            [this] { stepTolerance(0.02f); },
            [this] { stepTolerance(-0.02f); }};
        // Each callback captures its own copy of the step, since the steps array is gone once this
        // block ends.
        for (int hold = 0; hold < HoldCount; ++hold)
            m_repeaters[hold] = std::make_unique<Tessel::Utils::TimedRepeater>(
                timer, [step = steps[hold]](TesselTimer*, double, double) { step(); });
    }

    StateMap* map = stateMap.get();
    const ConfigMap config(map);
    const bool playerOrConsole = isPlayerOrConsole(config);

    add("AutoSetupKnownDevices", twoState("Off", "On", true), Kept);
    add("CueExclusive", twoState("No", "Yes", true), KeptObserved);
    add("ResetSpeedOnFileLoad", twoState("No", "Yes", true), KeptObserved);
    // The start value comes from the configuration, so it can differ between models.
    add("AutoGain", twoState("Off", "On", configured(map, "/Configuration/AutoGain")), KeptReset);
    add("Tooltips", list({"Full", "Adjust", "Off"}, 0), KeptObserved);
    add("TransportMode", twoState("Normal", "Reverse", false), KeptObserved);
    add("QuantizeTo16th", twoState("No", "Yes", true), KeptObserved);
    add("QuickloopSize", twoState("Bar", "Beat", false), KeptObserved);
    add("EffectsMode", twoState("Default", "Chain", false), KeptObserved);
    add("SearchITunes", twoState("No", "Yes", true), KeptObserved);
    add("SearchIPod", twoState("No", "Yes", true), KeptObserved);
    add("DefaultLoopStretchMethod", list({"ElastiquePro", "Drums/Perc", "Solo/Voice"}, 0), Kept);
    add("MusicalStyle", list({}, 0), KeptObserved);
    // A fixed range: the tempo a track is analysed and shown within.
    add("TempoMinLimit", number("%.1f", 30.0f, 30.0f, 30.0f, 1.0f), Kept);
    add("TempoMaxLimit", number("%.1f", 250.0f, 250.0f, 250.0f, 1.0f), Kept);
    // This property and the others stored in members are kept by pointer because stateChanged
    // recognises its source by comparing addresses, not names.
    m_resetSampleCounter = add("ResetSampleCounter", trigger("Idle", "Reset"), ObservedReset);
    m_sampleCounter =
        add("SampleCounter", StateValue::makeIntegerWithDefault(0, -16777216, 16777216), KeptObserved);
    // Index 4 selects "5", the middle of the nine levels.
    add("ScratchSensivity", list({"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 4), KeptObserved);
    m_nudgeSensitivity = add("NudgeSensitivity", list({"Low", "Mid", "High", "Max"}, 2), Kept);
    // 0.5 is the middle of -1 to 1, so the offset starts at 0; the negative step makes the range
    // continuous.
    add("MCOutputPhaseOffset", number("%.3f", 0.5f, -1.0f, 1.0f, -1.0f), KeptObserved);
    add("MCInputPhaseOffset", number("%.3f", 0.5f, -1.0f, 1.0f, -1.0f), KeptObserved);
    add("MIDIStopBehaviour", twoState("Stop", "Freewheel", true), KeptObserved);
    m_inputCompensation =
        add("MBCInputCompensation", StateValue::makeIntegerWithDefault(0, -300, 300), KeptObserved);
    // The hold properties are buttons without a lasting value of their own; what they change is
    // the compensation or tolerance property next to them.
    m_holds[InputUp] = add("MBCInputCompensationIncrease", actionHold("Off", "On"), Observed);
    m_holds[InputDown] = add("MBCInputCompensationDecrease", actionHold("Off", "On"), Observed);
    m_outputCompensation =
        add("MBCOutputCompensation", StateValue::makeIntegerWithDefault(0, -300, 300), KeptObserved);
    m_holds[OutputUp] = add("MBCOutputCompensationIncrease", actionHold("Off", "On"), Observed);
    m_holds[OutputDown] = add("MBCOutputCompensationDecrease", actionHold("Off", "On"), Observed);
    // "Yes" comes first here, so index 0 means on, unlike the Off/On lists nearby.
    add("AutoBufferSizeCompensation", list({"Yes", "No"}, 0), Kept);
    add("SendMIDIBeatFlash", twoState("Off", "On", true), Kept);
    m_quantTolerance = add("DrumDeckQuantTolerance", number("%.1f", 0.6f, 0.02f, 50.0f, 1.0f), Kept);
    m_holds[ToleranceUp] = add("DrumDeckQuantToleranceIncrease", actionHold("Off", "On"), Observed);
    m_holds[ToleranceDown] = add("DrumDeckQuantToleranceDecrease", actionHold("Off", "On"), Observed);
    add("ShowSyncMasterStatus", list({"Off", "On"}, 0), Kept);
    add("AutoAnalysis", twoState("Off", "On", configAutoAnalysisEnabled(config)), Kept);
    add("PlatterSpeedTolerance", list({"Low", "Medium", "High", "Very High"}, 0), Kept);
    add("WheelStoppedMovingTime", number("%.2f %%", 0.05f, 0.0f, 1000.0f, -1.0f), TransientReset);
    add("DeviceWithMotorizedPlattersConnected", twoState("Off", "On", false), KeptReset);
    add("TimestretchMode", list({"Mobile", "Efficient", "Pro"}, 1), Kept);
    // Index 1 selects "4", while the chosen set 3, 6, 8, 9 marks "8", "16", "50" and "100". Both
    // refer to positions, so a change to the entries has to be carried over to them.
    add("AvailableSpeedRanges",
        selectableList({"2", "4", "6", "8", "10", "12", "16", "25", "50", "100"}, 1, {3, 6, 8, 9}),
        KeptObserved);
    add("FullScreenStyle", list({"Game", "OS X"}, 1), Kept);
    add("EnableAutoPFLSelect", twoState("No", "Yes", false), Kept);
    add("ImportSeratoData", twoState("No", "Yes", true), Kept);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    add("ITunesLibraryXmlPath",
        StateValue::makeString(music + QStringLiteral("/iTunes/") +
                               QStringLiteral("iTunes Music Library.xml")),
        Kept);
    add("IntegrateITunesLibrary", twoState("Off", "On", true), Kept);
    add("IntegrateSeratoLibrary", twoState("Off", "On", true), Kept);
    add("TraktorNmlPath", StateValue::makeString(documents + QStringLiteral("/Native Instruments/")), Kept);
    add("IntegrateTraktorLibrary", twoState("Off", "On", false), Kept);
    add("RekordBoxXmlPath", StateValue::makeString(documents), Kept);
    add("IntegrateRekordBoxLibrary", twoState("Off", "On", false), Kept);
    add("CX700Compatibility", twoState("Off", "On", false), Kept);
    // Starts as "On" for players and consoles and as "Off" elsewhere.
    add("SyncToExternal", twoState("Off", "On", playerOrConsole), KeptReset);
    createRampDownTimes();
    m_crashOnFreeze = add("CrashOnFreeze", twoState("Off", "On", false), KeptObserved);
    add("SimBadNetwork", twoState("Off", "On", false), Observed);
    m_simDisconnects = add("SimDisconnects", twoState("Off", "On", false), Observed);
    m_resetAll = add("ResetAll", trigger("Reset", "Idle"), Observed);

    // The children must exist before the two addChildNode calls below, which pass m_deck as a raw
    // pointer.
    createNodes();
    addChildNode(m_deck.get(), "Node", 0);
    addChildNode(m_profiles.get(), "Node", 0);
}

PreferencesControl::~PreferencesControl()
{
    // The repeaters go first because their callbacks capture this and step its properties; none
    // may run while the rest is taken apart.
    for (int hold = HoldCount - 1; hold >= 0; --hold)
        m_repeaters[hold].reset();
    // The child nodes may outlive this one (the collector deletes them later): they leave it now,
    // or their own end would reach back into a node that is gone.
    for (StateNode* child :
         {static_cast<StateNode*>(m_mixer.get()), static_cast<StateNode*>(m_device.get()),
          static_cast<StateNode*>(m_scratching.get()), static_cast<StateNode*>(m_profiles.get()),
          static_cast<StateNode*>(m_deck.get())})
        if (child)
            child->detach(true);
    // Released only after the detach above, which still needs the pointers.
    m_mixer.reset();
    m_device.reset();
}

vey::refptr<Property> PreferencesControl::add(const char* name, const State& value, int flags)
{
    vey::refptr<Property> property = createProperty(name, value, flags);
    m_own.push_back(property);
    return property;
}

// An empty name gives plain "RampDownTime", while "Deck1" gives "RampDownTime/Deck1". The joined
// string is a temporary that lives until the add call returns, so its pointer is good for that
// call and no longer.
void PreferencesControl::createRampDownTime(const std::string& name)
{
    StateMap* map = stateMap().get();
    // Decides whether the ramp time is created with the keep flag; without a map it is not.
    const bool stored = map && map->propertyVariant(QByteArray("/Configuration/StoreRampDownTime")).toBool();
    // Shown as seconds over a quadratic travel, so that short ramps get the finer steps.
    add(name.empty() ? "RampDownTime" : ("RampDownTime/" + name).c_str(),
        number("%.1fs", 0.0f, 0.0f, 7.0f, 0.1f, 5), stored ? Kept : Transient);
}

void PreferencesControl::createRampDownTimes()
{
    const ConfigMap config(stateMap());
    const int decks = int(configNumberOfDecks(config));
    // The finest division is tested first: with one ramp per layer, four decks give Deck1 to
    // Deck4, and the per-deck setting is not consulted.
    if (configRampDownTimePerLayer(config)) {
        for (int deck = 1; deck <= decks; ++deck)
            createRampDownTime("Deck" + std::to_string(deck));
    } else if (configRampDownTimePerDeck(config)) {
        // With layers, two decks share one side, so four decks make two sides, left and right.
        // Four decks without layers make four sides, which have no names here and fall back to one
        // shared ramp.
        const int sides = configHasDeckLayers(config) ? decks / 2 : decks;
        if (sides == 2) {
            createRampDownTime("DeckLeft");
            createRampDownTime("DeckRight");
        } else {
            createRampDownTime(std::string());
        }
    } else {
        createRampDownTime(std::string());
    }
}

void PreferencesControl::createNodes()
{
    const vey::refptr<StateMap>& map = stateMap();
    const ConfigMap config(map);
    // m_device stays null on other configurations, and resetAll relies on that to skip the device
    // settings.
    if (isPlayerOrConsole(config))
        m_device = vey::makeRefcounted<EmbeddedPreferencesControl>(this, map);
    // The general mixer preferences serve every configuration except a player or console with its
    // own mixer. Such a unit gets its model's class, or none at all when no model test below
    // matches, so m_mixer can be null. QM23 is tested before QN32, whose class it extends, so the
    // more specific one would win if both tests held.
    const bool playerWithMixer = (configPlayer(config) || configConsole(config)) && configHasMixer(config);
    if (!playerWithMixer)
        m_mixer = vey::makeRefcounted<MixerPreferencesControl>(this, map);
    else if (isQN31(config))
        m_mixer = vey::makeRefcounted<QN31MixerPreferencesControl>(this, map);
    else if (isQM23(config))
        m_mixer = vey::makeRefcounted<QM23MixerPreferencesControl>(this, map);
    else if (isQN32(config))
        m_mixer = vey::makeRefcounted<QN32MixerPreferencesControl>(this, map);
    m_deck = vey::makeRefcounted<DeckPreferencesControl>(this, map);
    m_scratching = vey::makeRefcounted<ScratchPreferencesControl>(this, map);
}

void PreferencesControl::stepInteger(Property* property, int delta)
{
    // The integer's own range holds the step.
    if (property)
        deckprops::setInteger(property, deckprops::integer(property) + delta);
}

void PreferencesControl::stepTolerance(float delta)
{
    if (vey::refptr<NormalizedFloatTranslator> tolerance =
            translatorCast<NormalizedFloatTranslator>(m_quantTolerance)) {
        // The direction picks the method and the amount is passed as positive, so -0.02 becomes
        // dec(0.02).
        if (delta > 0.0f)
            tolerance->inc(delta);
        else
            tolerance->dec(-delta);
    }
}

void PreferencesControl::stateChanged(Property* property)
{
    // The comparison uses the numeric order of the type tags: types after StringList are ignored,
    // so a new tag's position decides whether it gets through. Bookkeeping changes are dropped
    // too, or they could trigger a command again without a press.
    if (!property || property->currentValue().type > StateTag::StringList ||
        deckprops::isBookkeepingChange(property))
        return;
    const bool on = deckprops::isOn(property);
    for (int hold = 0; hold < HoldCount; ++hold) {
        if (property != m_holds[hold].get())
            continue;
        // Press and release both arrive here: on starts the repeater and off cancels it, so
        // stepping ends with the hold.
        if (Tessel::Utils::TimedRepeater* repeater = m_repeaters[hold].get()) {
            if (on)
                repeater->fire();
            else
                repeater->cancel();
        }
        return;
    }
    // A command acts when it turns on and is then turned off again, ready for the next press.
    if (property == m_resetSampleCounter.get()) {
        // Switching the property off can bring control back into this method. This test ends that
        // second pass, because the value is then off and nothing more happens.
        if (on) {
            deckprops::setInteger(m_sampleCounter.get(), 0);
            deckprops::setOn(property, false);
        }
    } else if (property == m_simDisconnects.get()) {
        // Both states are copied to a dynamic property of the application object, where code
        // without access to this node can read it. Unlike the commands, this switch stays as it
        // was set.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->setProperty("SimDisconnects", on);
    } else if (property == m_resetAll.get()) {
        if (on) {
            resetAll();
            deckprops::setOn(property, false);
        }
    }
}

void PreferencesControl::resetAll()
{
    StateMap* map = stateMap().get();
    if (!map)
        return;
    const ConfigMap config(map);
    // The application profile is checked separately, since the profiles node can exist without
    // one.
    if (m_profiles && m_profiles->application())
        m_profiles->application()->resetToDefaults();
    // Puts the list back to index 2, "High".
    deckprops::setToDefault(m_nudgeSensitivity.get());
    if (m_device) {
        deckprops::setToDefault(m_device->propertyByName("LayerB").get());
        deckprops::setToDefault(m_device->propertyByName("ScreenBrightnessPluggedIn").get());
        // The battery brightness is touched only on units configured with a battery.
        if (configHasBattery(config))
            deckprops::setToDefault(m_device->propertyByName("ScreenBrightnessBattery").get());
    }
    if (m_mixer)
        m_mixer->resetToDefaults();
    // Engine properties depend on the configuration, so a path that is absent is passed over.
    auto resetIfPresent = [map](const QByteArray& path) {
        if (map->hasProperty(path))
            deckprops::setToDefault(map->findProperty(path).get());
    };
    resetIfPresent(QByteArrayLiteral("/Engine/Mixer/EnableXfader"));
    if (configDJFx(config)) {
        // Channels count from 1 up to and including the number of decks; the second pass builds
        // "/Engine/Mixer/Channel2/DJFx/Type".
        for (unsigned channel = 1; channel <= configNumberOfDecks(config); ++channel)
            resetIfPresent(QByteArray("/Engine/Mixer/Channel") + QByteArray::number(channel) + "/DJFx/Type");
        resetIfPresent(QByteArrayLiteral("/Engine/Mixer/DJFxEnabled"));
    }
}
