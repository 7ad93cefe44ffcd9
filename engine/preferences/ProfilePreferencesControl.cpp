/*
 * Builds one profile node with its settings and carries those settings between nodes and profile
 * files. The constructor creates the properties with their factory values; profileValueSet() names
 * the subset that resetting and copying work through by property name. Saving writes the User
 * node, so another node is first copied into it. Loading goes the other way: the file's values are
 * cut down to names the node lists, restored, announced, and the child list is then completed
 * again. Separately, the two warning time steppers go through stateChanged() to a repeater and on
 * to stepWarningTime().
 */
#include "engine/preferences/ProfilePreferencesControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/preferences/PreferenceValues.h"
#include "engine/root/TesselTimer.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/util/ConfigAccessors.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

namespace {

using prefvalues::list;
using prefvalues::plusMinus;
using prefvalues::twoState;

// Flag sets for add(): settings carry Keep, while the two steppers carry ForceDefault instead,
// since a held button is no setting.
constexpr int Listed = StateNode::Keep;
constexpr int ListedObserved = StateNode::Keep | StateNode::Observe;
constexpr int Transient = StateNode::Observe | StateNode::ForceDefault;


// Decides how a value is carried over: List goes through copyChoice() because two nodes can offer
// different entries, Number travels in its unnormalized unit, and Text is passed over by the loop
// in resetToDefaults().
enum class Kind
{
    Text,
    List,
    Number,
    Switch,
    Colour
};

// The colour is filled only for Kind::Colour; for the other kinds it stays an invalid QColor, and
// their default comes from the property itself.
struct ProfileValue
{
    std::string name;
    Kind kind;
    QColor colour; // the default of a colour
};

// The values a profile carries from node to node and back to the factory settings, in the
// order they are copied.
const std::vector<ProfileValue>& profileValueSet()
{
    // Built once on first use and shared by the nodes. The settings ColorizeKey, RemoteStartStop
    // and Product are created by the constructor but are absent here, so copying and resetting
    // leave them alone. A name here must match the one given to add(), as the properties are
    // looked up by name.
    static const std::vector<ProfileValue> set = [] {
        std::vector<ProfileValue> values{{"Name", Kind::Text, {}},
                                         {"DefaultPlayBackPosition", Kind::List, {}},
                                         {"TrackEndWarningTime", Kind::Number, {}}};
        for (const char* name : {"LockPlayingDeck", "KeyDisplayMode", "QuantizeToGrid", "LoopOutMode"})
            values.push_back({name, Kind::List, {}});
        values.push_back({"CueToLoopIn", Kind::Switch, {}});
        for (const char* name : {"SyncMode", "SyncButtonAction", "PitchBendAction", "BpmTolerance",
                                 "KeyCompatibility", "DefaultSpeedRange", "DefaultLoopSize", "BPMRange"})
            values.push_back({name, Kind::List, {}});
        for (const char* name : {"NeedleLock", "AutoPlay", "TimeDisplayMode", "OnVuvMode", "PadLock",
                                 "PausedHotCueBehaviour", "PlatterMode", "DisplayFileName"})
            values.push_back({name, Kind::Switch, {}});
        // Gives PlayerColor1A, PlayerColor1B, PlayerColor2A and so on up to PlayerColor4B. The
        // default comes from the same playerColour() call as in the constructor, so a reset
        // returns to the colour the node was built with; change the two together.
        for (int player = 1; player <= 4; ++player)
            for (const char* layer : {"A", "B"})
                values.push_back({"PlayerColor" + std::to_string(player) + layer, Kind::Colour,
                                  prefvalues::playerColour(player, layer[0])});
        for (int player = 1; player <= 4; ++player)
            values.push_back({"PlayerColor" + std::to_string(player), Kind::Colour,
                              prefvalues::playerColour(player, 0)});
        return values;
    }();
    return set;
}

// A choice goes over by its text where the two lists differ (a node may offer "Off" in front),
// so that the same setting arrives; by its index otherwise.
void copyChoice(const Property* from, Property* to)
{
    // Example: a QuantizeToGrid list with "Off" in front has "1" at index 4, the list without it
    // has "1" at 3. The lists differ and the text is found, so 3 is set; the bare index 4 would
    // have chosen "4".
    const QStringList source = deckprops::entries(from);
    const QStringList target = deckprops::entries(to);
    const int index = deckprops::selectedIndex(from);
    // The range check guards source.at(), which needs a valid index; an index outside the list
    // takes the plain copy below.
    if (source != target && index >= 0 && index < source.size() && target.contains(source.at(index)))
        deckprops::setSelectedIndex(to, int(target.indexOf(source.at(index))));
    else
        deckprops::setSelectedIndex(to, index);
}

} // namespace

ProfilePreferencesControl::ProfilePreferencesControl(const std::string& name, vey::INode* parent,
                                                     const vey::refptr<StateMap>& stateMap,
                                                     const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, name, stateMap)
{
    // Without a timer there are no repeaters, and stateChanged() then ignores the steppers. The
    // callbacks capture this, so a repeater must not outlive the node.
    if (timer) {
        m_increment = std::make_unique<Tessel::Utils::TimedRepeater>(
            timer, [this](TesselTimer*, double, double) { stepWarningTime(1.0f); });
        m_decrement = std::make_unique<Tessel::Utils::TimedRepeater>(
            timer, [this](TesselTimer*, double, double) { stepWarningTime(-1.0f); });
    }
    const StateMap* map = stateMap.get();
    const bool application = name == prefvalues::ApplicationProfileName;
    const bool user = name == prefvalues::UserProfileName;

    add("Name", StateValue::makeString(""), Listed);
    add("DefaultPlayBackPosition", list({QStringLiteral("Cue Position"), QStringLiteral("Track Start")}, 0),
        Listed);
    // One third of the range from 0 to 90 makes 30 seconds the starting value.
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
    // Index 0 comes from the configuration flag or from these models; otherwise it is 1. The
    // Application node is exempt from the model rule, so there the flag alone decides.
    if (map && (isQS41(map) || isSolano(map)) && !application)
        lockIndex = 0;
    add("LockPlayingDeck", list(prefvalues::onOffEntries(), lockIndex), Listed);
    add("NeedleLock", twoState("Off", "On", true), Listed);
    add("KeyDisplayMode",
        list({QStringLiteral("Sharps"), QStringLiteral("Flats"), QStringLiteral("Open Key"),
              QStringLiteral("Camelot")},
             3),
        Listed);
    add("ColorizeKey", twoState("Off", "On", true), Listed);
    QStringList quantize{QStringLiteral("1/8"), QStringLiteral("1/4"), QStringLiteral("1/2"),
                         QStringLiteral("1"), QStringLiteral("4")};
    // The User node goes without "Off" even where the configuration offers it, so the two nodes
    // can have lists of different length.
    if (map && configQuantizeIncludesOffState(map) && !user)
        quantize.prepend(QStringLiteral("Off"));
    // The default is looked up by its text because the optional first entry moves it: "1" is at
    // index 3 without "Off" and at 4 with it.
    add("QuantizeToGrid", list(quantize, int(quantize.indexOf(QStringLiteral("1")))), Listed);
    add("LoopOutMode", list({QStringLiteral("Off"), QStringLiteral("On")}, 0), Listed);
    add("CueToLoopIn", twoState("Off", "On", false), Listed);
    add("SyncMode", list({QStringLiteral("Bar"), QStringLiteral("Beat"), QStringLiteral("Tempo")}, 1),
        Listed);
    add("SyncButtonAction", list({QStringLiteral("Toggle"), QStringLiteral("Shift disable")}, 0), Listed);
    add("PitchBendAction", list({QStringLiteral("Pitch Bend"), QStringLiteral("Range")}, 0), Listed);
    // Flags of 0: unlike the settings around it, this one is neither kept nor observed, though
    // copying and resetting still reach it by name.
    add("AutoPlay", twoState("Off", "On", false), 0);
    add("BpmTolerance",
        list(plusMinus(prefvalues::bpmToleranceValues()), prefvalues::bpmToleranceDefaultIndex()),
        ListedObserved);
    add("KeyCompatibility", list(prefvalues::keyCompatibilityEntries(), prefvalues::compatibleIndex()),
        ListedObserved);
    add("DefaultSpeedRange", list(plusMinus(prefvalues::speedRangeValues()), 1), Listed);
    add("DefaultLoopSize", list(prefvalues::loopSizeEntries(), 2), Listed);
    add("BPMRange", list(prefvalues::bpmRangeEntries(), 3), Listed);
    for (int deck = 1; deck <= 4; ++deck) {
        for (const char* layer : {"A", "B"}) {
            const std::string colourName = "PlayerColor" + std::to_string(deck) + layer;
            add(colourName.c_str(), StateValue::makeColor(prefvalues::playerColour(deck, layer[0])), Listed);
        }
    }
    // A layer of 0 asks for the player's colour without a layer, beside the A and B colours made
    // above.
    for (int deck = 1; deck <= 4; ++deck) {
        const std::string colourName = "PlayerColor" + std::to_string(deck);
        add(colourName.c_str(), StateValue::makeColor(prefvalues::playerColour(deck, 0)), Listed);
    }
    add("TimeDisplayMode", twoState("Dynamic", "Static", true), ListedObserved);
    add("PadLock", twoState("Off", "On", false), Listed);
    add("DisplayFileName", twoState("Metadata", "Filename", false), Listed);
    add("RemoteStartStop", twoState("Off", "On", true), Listed);
    add("PausedHotCueBehaviour", twoState("Momentary", "Trigger", true), Listed);
    add("PlatterMode", twoState("Normal", "Instant", false), Listed);
    add("Product", list(prefvalues::productEntries(), 0), ListedObserved);
}

ProfilePreferencesControl::~ProfilePreferencesControl()
{
    // The repeaters go first, while the node is whole: their callbacks use m_warningTime, which is
    // declared after them and would otherwise be released before them.
    m_decrement.reset();
    m_increment.reset();
}

vey::refptr<Property> ProfilePreferencesControl::add(const char* name, const State& value, int flags)
{
    vey::refptr<Property> property = createProperty(name, value, flags);
    m_own.push_back(property);
    return property;
}

// Compares property addresses. A change of another observed setting, or of a stepper that has no
// repeater, ends at the null check.
void ProfilePreferencesControl::stateChanged(Property* property)
{
    if (!property)
        return;
    Tessel::Utils::TimedRepeater* repeater = property == m_incrementWarningTime.get()   ? m_increment.get()
                                             : property == m_decrementWarningTime.get() ? m_decrement.get()
                                                                                        : nullptr;
    if (!repeater)
        return;
    // Both edges matter: the press starts the repeater and the release must cancel it, or the time
    // would go on stepping.
    if (deckprops::isOn(property))
        repeater->fire();
    else
        repeater->cancel();
}

// Adds in seconds and not on the normalized scale, so 30 becomes 31 or 29.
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

QString ProfilePreferencesControl::nodePath() const
{
    return QString::fromStdString(fullPath());
}

// Cuts off the last part: "/Client/Preferences/Profile/User" gives "/Client/Preferences/Profile".
// A path without a slash gives an empty string.
QString ProfilePreferencesControl::parentPath() const
{
    const QString path = nodePath();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

void ProfilePreferencesControl::setProfileName(const QString& name)
{
    deckprops::setText(propertyByName("Name").get(), name);
}

void ProfilePreferencesControl::resetToDefaults()
{
    // Emptied separately, because the loop below passes over text values.
    deckprops::setText(propertyByName("Name").get(), QString());
    for (const ProfileValue& value : profileValueSet()) {
        Property* property = propertyByName(value.name).get();
        if (value.kind == Kind::Text)
            continue;
        // Colours take the default stored in the value set; the rest return to the default their
        // own property holds.
        if (value.kind == Kind::Colour)
            deckprops::setColor(property, value.colour);
        else
            deckprops::setToDefault(property);
    }
}

// Finds the targets through the map by path, as the node holds no pointer to its sibling. A value
// missing on either side is passed over, and so is one that would be copied onto itself when this
// node is User.
void ProfilePreferencesControl::copyToUserProfile()
{
    StateMap* map = stateMap().get();
    if (!map)
        return;
    const QString user = parentPath() + QStringLiteral("/User/");
    for (const ProfileValue& value : profileValueSet()) {
        const Property* from = propertyByName(value.name).get();
        vey::refptr<Property> to = map->findProperty((user + QString::fromStdString(value.name)).toUtf8());
        if (!from || !to || from == to.get())
            continue;
        switch (value.kind) {
        case Kind::Text:
            deckprops::setText(to.get(), deckprops::text(from));
            break;
        case Kind::List:
            copyChoice(from, to.get());
            break;
        case Kind::Number:
            deckprops::setUnnormalized(to.get(), deckprops::unnormalized(from));
            break;
        case Kind::Switch:
            deckprops::setOn(to.get(), deckprops::isOn(from));
            break;
        case Kind::Colour:
            deckprops::setColor(to.get(), deckprops::color(from));
            break;
        }
    }
}

bool ProfilePreferencesControl::saveToFile(const QString& path)
{
    if (path.isEmpty() || !stateMap())
        return false;
    // Saving any other node replaces the User node's values, and they stay replaced even if the
    // folder or the file cannot be written afterwards.
    if (name() != "User")
        copyToUserProfile();
    // The folder can be missing on a drive that has held no profile yet; mkpath() also succeeds
    // when it is already there.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qWarning().noquote() << "Could not create the profile folder" << folder;
        return false;
    }
    // Whichever node was saved, only the paths below User are written; loadProfileSubtree() looks
    // for that same User entry.
    return StateSerializer(stateMap())
        .writeToFile(path, {parentPath() + QStringLiteral("/User/")}, QString());
}

namespace {

// Without a usable child list the result is empty, and ownValues() then refuses every entry of a
// file.
QStringList childNames(StateMap* map, const QString& nodePath)
{
    vey::refptr<Property> list = map->findProperty((nodePath + QStringLiteral("/children")).toUtf8());
    vey::refptr<ChildListTranslator> children = toChildListTranslator(list.get());
    return children ? stringListFromCallback(children.get()) : QStringList();
}

// The stored profile, cut down to the values of this node: a file names nothing outside it
// (no deeper paths, no nodes, nothing the node does not keep).
QJsonObject ownValues(const QJsonObject& stored, const QStringList& known)
{
    const QJsonObject children = stored.value(QStringLiteral("children")).toObject();
    QJsonArray order;
    QJsonObject kept;
    // The order list drives the loop, so a value found only under "children" is dropped. An entry
    // without a matching child fails on the type, since its object is empty. For the order Name,
    // Name, Foo with Foo unknown to the node, a single Name is kept.
    for (const QJsonValue& entry : stored.value(QStringLiteral("childorder")).toArray()) {
        const QString name = entry.toString();
        const QJsonObject child = children.value(name).toObject();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || !known.contains(name) ||
            kept.contains(name) || !child.value(QStringLiteral("type")).isDouble())
            continue;
        order.append(name);
        kept.insert(name, child);
    }
    QJsonObject result;
    result.insert(QStringLiteral("childorder"), order);
    result.insert(QStringLiteral("children"), kept);
    return result;
}

} // namespace

bool loadProfileSubtree(ProfilePreferencesControl* node, const QString& path)
{
    if (!node || !node->stateMap() || path.isEmpty())
        return false;
    StateMap* map = node->stateMap().get();
    const QString nodePath = node->nodePath();
    // Must be read before the restore, which changes the list. It serves first as the filter for
    // the file and later to find the names that have to be listed again.
    const QStringList before = childNames(map, nodePath);

    const QJsonObject file = readJsonObjectFile(path);
    const QJsonValue data = file.value(QStringLiteral("data"));
    const QJsonValue user = data.toObject().value(QStringLiteral("User"));
    if (!data.isObject() || !user.isObject()) {
        // The result is false either way; the warning is kept for a file that exists, so an absent
        // one is passed over quietly.
        if (QFileInfo::exists(path))
            qWarning().noquote() << "Not a profile, left unread:" << path;
        return false;
    }
    QJsonObject restored;
    // Wrapped again as "data" and "User", the levels the restore reads from. The target is the
    // node's own path, so the User values of a file can also land in the Application node.
    QJsonObject users;
    users.insert(QStringLiteral("User"), ownValues(user.toObject(), before));
    restored.insert(QStringLiteral("data"), users);
    StateDeSerializer reader(node->stateMap(), QString());
    reader.restoreSubtree(restored, QStringLiteral("User"), nodePath + QLatin1Char('/'));
    // Comes after the restore, so that what is announced is the restored set.
    node->renotify();

    // The restore lists what the file names; what the node keeps stays listed.
    vey::refptr<Property> list = map->findProperty((nodePath + QStringLiteral("/children")).toUtf8());
    if (vey::refptr<ChildListTranslator> children = toChildListTranslator(list.get())) {
        // If the file names only Name, the other names are missing here and are added back. Left
        // out, they would also be refused by ownValues() at the next load, because the filter is
        // this same list.
        const QStringList after = stringListFromCallback(children.get());
        for (const QString& name : before)
            if (!after.contains(name))
                children->addChild(name);
    }
    // True means that the file was a profile, not that a value changed: an empty "User" object
    // also ends here.
    return true;
}
