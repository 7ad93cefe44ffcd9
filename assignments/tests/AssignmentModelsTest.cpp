#include "translators/tests/MappingTestSupport.h"

#include "assignments/AssignmentModels.h"

#include <QSignalSpy>

using namespace mappingtest;
using veyAssignments::AssignmentModel;
using veyAssignments::ControlModel;
using veyAssignments::Model;
using veyAssignments::StateMapModel;

namespace {

class ScriptModelTest : public TranslatorTest
{
protected:
    void text(const QString& path, const char* value)
    {
        map->findProperty(path)->setState(StateValue::makeString(value));
    }
    void children(const QString& path, const QStringList& names)
    {
        map->findProperty(path)->setState(StateValue::makeChildList(names));
    }
    // The tree as "label(child key)" lines, indented by depth.
    static QStringList tree(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex(),
                            const QString& indent = QString())
    {
        QStringList lines;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            const QString key = index.data(Model::ChildPathRole).toString();
            lines << indent + index.data().toString() + (key.isEmpty() ? QString() : QStringLiteral(" @"));
            lines += tree(model, index, indent + QStringLiteral("  "));
        }
        return lines;
    }
};

} // namespace

TEST_F(ScriptModelTest, ControlsGroupByMessageMainAndSubType)
{
    const QString prefix = QStringLiteral("/Client/Assignments/Pad/");
    const QString controls = prefix + QStringLiteral("Device/Root/_property_controls/");
    children(controls + QStringLiteral("children"), {"0", "1", "2", "3"});
    struct Control
    {
        const char* message;
        const char* main;
        const char* sub;
        const char* index;
    };
    // Texts arrive as script literals, with their quotes.
    const Control table[] = {
        {"\"Note\"", "\"Button\"", "\"None\"", "5"},
        {"\"Note\"", "\"Button\"", "\"Shift\"", "True"},
        {"\"CC\"", "\"Knob\"", "", "abc"},
        {"\"CC\"", nullptr, "", "7"}, // no main type: not listed
    };
    for (int i = 0; i < 4; ++i) {
        const QString base = controls + QStringLiteral("%1/Component/_property_").arg(i);
        text(base + QStringLiteral("messageType/Assignment"), table[i].message);
        if (table[i].main)
            text(base + QStringLiteral("mainType/Assignment"), table[i].main);
        text(base + QStringLiteral("subType/Assignment"), table[i].sub);
        text(base + QStringLiteral("index/Assignment"), table[i].index);
    }
    ControlModel model(map, prefix);
    model._buildEntries();
    EXPECT_EQ(tree(model), (QStringList{"CC", "  Knob", "    0 @", "Note", "  Button", "    Shift",
                                        "      1 @", "    5 @"}));
    EXPECT_EQ(model.roleNames().value(Model::FirstDynamicRole + 5), QByteArray("midiIndex"));
    const QModelIndex knob = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
    EXPECT_EQ(knob.data(Model::FirstDynamicRole + 3).toString(), QStringLiteral("\"CC\""));
}

TEST_F(ScriptModelTest, AssignmentsGroupByKindAndFilter)
{
    const QString prefix = QStringLiteral("/P/");
    const QString root = prefix + QStringLiteral("Assignment/Root/");
    children(root + QStringLiteral("children"), {"a", "b", "c", "d", "e"});
    auto assignment = [&](const char* key, const char* type, const char* name) {
        text(root + QLatin1String(key) + QStringLiteral("/Type"), type);
        if (name)
            text(root + QLatin1String(key) + QStringLiteral("/_property_objectName/Assignment"), name);
    };
    assignment("a", "ValueOutputAssignment", "\"Play LED\"");
    assignment("b", "NoteAssignment", "Decks/Play");
    assignment("c", "Repeater", nullptr);
    text(root + QStringLiteral("c/Child-1/Type"), "ColorOutputAssignment");
    assignment("d", "Timer", nullptr);
    assignment("e", "ValueCCAssignment", nullptr);

    AssignmentModel model(map, prefix);
    model._buildEntries();
    EXPECT_EQ(tree(model), (QStringList{"Inputs", "  CC", "    Assignment 5 @", "  Decks", "    Play @",
                                        "Other", "  Timer", "    Assignment 4 @", "Outputs", "  Color",
                                        "    Assignment 3 @", "  Output", "    Play LED @"}));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setFilter(1);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(tree(model), (QStringList{"CC", "  Assignment 5 @", "Decks", "  Play @", "Other", "  Timer",
                                        "    Assignment 4 @"}));
    model.setFilter(2);
    EXPECT_EQ(tree(model), (QStringList{"Color", "  Assignment 3 @", "Other", "  Timer", "    Assignment 4 @",
                                        "Output", "  Play LED @"}));
}

TEST_F(ScriptModelTest, StateMapModelListsPathsAndFindsOne)
{
    map->findProperty("/Engine/Deck1/Play")->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
    map->findProperty("/Engine/Deck1/Title")->setState(StateValue::makeString("x"));
    map->findProperty("/Other/Volume")->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
    StateMapModel model(map, QStringLiteral("/Engine"));
    model._buildEntries();
    EXPECT_EQ(tree(model), (QStringList{"Deck1", "  Play @", "  Title @"}));

    EXPECT_FALSE(model.getIndexForPath(QStringLiteral("/Engine/Deck9/Missing")).isValid());
    EXPECT_FALSE(map->hasProperty(QByteArray("/Engine/Deck9/Missing")));
    map->findProperty("/Engine/Deck2/Cue")->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
    const QModelIndex cue = model.getIndexForPath(QStringLiteral("/Engine/Deck2/Cue"));
    ASSERT_TRUE(cue.isValid());
    EXPECT_EQ(cue.data().toString(), QStringLiteral("Cue"));
    EXPECT_EQ(cue.data(Model::ChildPathRole).toString(), QStringLiteral("/Engine/Deck2/Cue"));
}

TEST_F(ScriptModelTest, SetDataWritesStringPropertiesOfTheRolesOnly)
{
    const QString root = QStringLiteral("/P/Assignment/Root/");
    children(root + QStringLiteral("children"), {"a"});
    text(root + QStringLiteral("a/Type"), "NoteAssignment");
    text(root + QStringLiteral("a/_property_objectName/Assignment"), "Cue");
    AssignmentModel model(map, QStringLiteral("/P/"));
    model._buildEntries();
    const QModelIndex leaf = model.index(0, 0, model.index(0, 0, model.index(0, 0)));
    ASSERT_EQ(leaf.data().toString(), QStringLiteral("Cue"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setData(leaf, QStringLiteral("Hot Cue"), Model::FirstDynamicRole));
    EXPECT_EQ(leaf.data(Model::FirstDynamicRole).toString(), QStringLiteral("Hot Cue"));
    EXPECT_TRUE(model.setData(leaf, QStringLiteral("x"), Model::FirstDynamicRole + 2))
        << "missing: no change";
    EXPECT_FALSE(map->hasProperty(root + QStringLiteral("a/Child-1/Type")));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(model.setData(leaf, QStringLiteral("x"), Model::ChildPathRole));
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("x"), Model::FirstDynamicRole)) << "a group";
}
