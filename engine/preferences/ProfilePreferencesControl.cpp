#include "preferences/ProfilePreferencesControl.h"

#include "deck/controls/PropertyAccess.h"
#include "root/TesselTimer.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "util/ConfigAccessors.h"

#include <QColor>
#include <QStringList>

namespace {

constexpr int Listed = StateNode::Keep;
constexpr int ListedObserved = StateNode::Keep | StateNode::Observe;
constexpr int Transient = StateNode::Observe | StateNode::ForceDefault;

const QColor LayerAColour(QStringLiteral("#2b84ef"));
const QColor LayerBColour(QStringLiteral("#02c63e"));

State list(const QStringList& entries, int index)
{
    return StateValue::fromQStringListWithIndex(index, index, entries, true);
}

State twoState(const char* off, const char* on, bool state)
{
    return state ? StateValue::makeTwoStateValueOn(off, on) : StateValue::makeTwoStateValue(off, on, false);
}

// "±4", "±8", ... from a table of numbers.
QStringList plusMinus(std::initializer_list<int> numbers)
{
    QStringList entries;
    for (int number : numbers)
        entries << QChar(0x00B1) + QString::number(number);
    return entries;
}

} // namespace

ProfilePreferencesControl::ProfilePreferencesControl(const std::string& name, vey::INode* parent,
                                                     const vey::refptr<StateMap>& stateMap,
                                                     const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, name, stateMap)
{
    if (timer) {
        m_increment = std::make_unique<Tessel::Utils::TimedRepeater>(
            timer, [this](TesselTimer*, double, double) { stepWarningTime(1.0f); });
        m_decrement = std::make_unique<Tessel::Utils::TimedRepeater>(
            timer, [this](TesselTimer*, double, double) { stepWarningTime(-1.0f); });
    }
    const StateMap* map = stateMap.get();
    const bool application = name == "Application";
    const bool user = name == "User";

    add("Name", StateValue::makeString(""), Listed);
    add("DefaultPlayBackPosition", list({QStringLiteral("Cue Position"), QStringLiteral("Track Start")}, 0),
        Listed);
    m_warningTime = add(
        "TrackEndWarningTime",
        StateValue::makeNormalizedFloat("%.0fs", 0, 0, 1.0f / 3.0f, 1.0f / 3.0f, 0.0f, 90.0f, 1.0f), Listed);
    m_incrementWarningTime =
        add("IncrementTrackEndWarningTime", StateValue::makeActionHold("Idle", "Held", false), Transient);
    m_decrementWarningTime =
        add("DecrementTrackEndWarningTime", StateValue::makeActionHold("Idle", "Held", false), Transient);
    add("OnVuvMode", twoState("Off", "On", false), Listed);
    // The player's deck protection, and always on the models that protect a user's profile.
    int lockIndex =
        map && deckprops::configFlag(const_cast<StateMap*>(map), "/Configuration/DeckProtectEnabled") ? 0 : 1;
    if (map && (isQS41(map) || isSolano(map)) && !application)
        lockIndex = 0;
    add("LockPlayingDeck", list({QStringLiteral("On"), QStringLiteral("Off")}, lockIndex), Listed);
    add("NeedleLock", twoState("Off", "On", true), Listed);
    add("KeyDisplayMode",
        list({QStringLiteral("Sharps"), QStringLiteral("Flats"), QStringLiteral("Open Key"),
              QStringLiteral("Camelot")},
             3),
        Listed);
    add("ColorizeKey", twoState("Off", "On", true), Listed);
    QStringList quantize{QStringLiteral("1/8"), QStringLiteral("1/4"), QStringLiteral("1/2"),
                         QStringLiteral("1"), QStringLiteral("4")};
    if (map && configQuantizeIncludesOffState(map) && !user)
        quantize.prepend(QStringLiteral("Off"));
    add("QuantizeToGrid", list(quantize, int(quantize.indexOf(QStringLiteral("1")))), Listed);
    add("LoopOutMode", list({QStringLiteral("Off"), QStringLiteral("On")}, 0), Listed);
    add("CueToLoopIn", twoState("Off", "On", false), Listed);
    add("SyncMode", list({QStringLiteral("Bar"), QStringLiteral("Beat"), QStringLiteral("Tempo")}, 1),
        Listed);
    add("SyncButtonAction", list({QStringLiteral("Toggle"), QStringLiteral("Shift disable")}, 0), Listed);
    add("PitchBendAction", list({QStringLiteral("Pitch Bend"), QStringLiteral("Range")}, 0), Listed);
    add("AutoPlay", twoState("Off", "On", false), 0);
    add("BpmTolerance", list(plusMinus({0, 1, 2, 3, 5, 10, 15}), 3), ListedObserved);
    add("KeyCompatibility", list({QStringLiteral("Match"), QStringLiteral("Compatible")}, 1), ListedObserved);
    add("DefaultSpeedRange", list(plusMinus({4, 8, 10, 20, 50}), 1), Listed);
    add("DefaultLoopSize",
        list({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
              QStringLiteral("16")},
             2),
        Listed);
    add("BPMRange",
        list({QString(), QStringLiteral("58-115"), QStringLiteral("68-135"), QStringLiteral("78-155"),
              QStringLiteral("88-175"), QStringLiteral("98-195")},
             3),
        Listed);
    for (int deck = 1; deck <= 4; ++deck) {
        for (const char* layer : {"A", "B"}) {
            const std::string colourName = "PlayerColor" + std::to_string(deck) + layer;
            add(colourName.c_str(), StateValue::makeColor(layer[0] == 'A' ? LayerAColour : LayerBColour),
                Listed);
        }
    }
    for (int deck = 1; deck <= 4; ++deck) {
        const std::string colourName = "PlayerColor" + std::to_string(deck);
        add(colourName.c_str(), StateValue::makeColor(deck <= 2 ? LayerAColour : LayerBColour), Listed);
    }
    add("TimeDisplayMode", twoState("Dynamic", "Static", true), ListedObserved);
    add("PadLock", twoState("Off", "On", false), Listed);
    add("DisplayFileName", twoState("Metadata", "Filename", false), Listed);
    add("RemoteStartStop", twoState("Off", "On", true), Listed);
    add("PausedHotCueBehaviour", twoState("Momentary", "Trigger", true), Listed);
    add("PlatterMode", twoState("Normal", "Instant", false), Listed);
    add("Product",
        list({QStringLiteral("TX500/M | TX600/M"), QStringLiteral("ZENITH FOUR"),
              QStringLiteral("ZENITH TWO | ZENITH GO")},
             0),
        ListedObserved);
}

ProfilePreferencesControl::~ProfilePreferencesControl()
{
    m_decrement.reset();
    m_increment.reset();
}

vey::refptr<Property> ProfilePreferencesControl::add(const char* name, const State& value, int flags)
{
    vey::refptr<Property> property = createProperty(name, value, flags);
    m_own.push_back(property);
    return property;
}

void ProfilePreferencesControl::stateChanged(Property* property)
{
    if (!property)
        return;
    Tessel::Utils::TimedRepeater* repeater = property == m_incrementWarningTime.get()   ? m_increment.get()
                                             : property == m_decrementWarningTime.get() ? m_decrement.get()
                                                                                        : nullptr;
    if (!repeater)
        return;
    if (deckprops::isOn(property))
        repeater->fire();
    else
        repeater->cancel();
}

void ProfilePreferencesControl::stepWarningTime(float seconds)
{
    Property* time = m_warningTime.get();
    if (time)
        deckprops::setUnnormalized(time, deckprops::unnormalized(time) + seconds);
}

vey::refptr<ProfilePreferencesControl> makeProfilePreferencesControl(const std::string& name,
                                                                     vey::INode* parent,
                                                                     const vey::refptr<StateMap>& stateMap,
                                                                     const vey::refptr<TesselTimer>& timer)
{
    return vey::makeRefcounted<ProfilePreferencesControl>(name, parent, stateMap, timer);
}
