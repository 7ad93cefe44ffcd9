/*
 * Checks the models that turn the entries of a list state into rows. A property is wrapped in a
 * QObjProperty and handed to a model, which reads the entries at once and again after later
 * changes. A changed list moves just the rows that differ, so a view keeps its place, while a
 * changed set of chosen entries resets the selectable model. The fixture owns the wrappers,
 * because the models are given plain pointers.
 */
#include "translators/tests/MappingTestSupport.h"

#include "core/statetree/QObjProperty.h"
#include "translators/SelectableStringListTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/StringListTranslatorPropertyModel.h"

#include <QCoreApplication>
#include <QPersistentModelIndex>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace mappingtest;

// What a view sees of a model: every structural change, in order.
struct ModelEvents
{
    // Connects at construction, so the first filling of a model is not logged when this is created
    // after it. The slots hold this, so the object must stay in place while the model can still
    // change its rows.
    explicit ModelEvents(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             // First and last are both inclusive: +2:2 is one row inserted at 2.
                             log.push_back("+" + std::to_string(first) + ":" + std::to_string(last));
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             log.push_back("-" + std::to_string(first) + ":" + std::to_string(last));
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { log.push_back("reset"); });
    }
    std::vector<std::string> log;
};

class StringListModelTest : public TranslatorTest
{
protected:
    // The fixture keeps ownership. A wrapper sits behind its own unique_ptr, so the returned
    // pointer stays valid when the vector grows.
    QObjProperty* wrap(const vey::refptr<Property>& p)
    {
        wrappers.push_back(std::make_unique<QObjProperty>(p, nullptr));
        return wrappers.back().get();
    }
    static QStringList rows(const QStringListModel& model) { return model.stringList(); }

    // Destroyed after the test body, and so after the models that are local to it.
    std::vector<std::unique_ptr<QObjProperty>> wrappers;
};

TEST_F(StringListModelTest, RowsFollowTheListWithoutAReset)
{
    auto list = bind<StringListTranslator>(StateValue::fromQStringList({"A", "B", "C"}));
    ASSERT_TRUE(list);
    StringListTranslatorPropertyModel model;
    model.setStateProperty(wrap(property));
    EXPECT_EQ(rows(model), (QStringList{"A", "B", "C"}));

    ModelEvents events(&model);
    // Persistent indexes move along with their rows, but a reset would make them invalid, so they
    // prove that the rows were really kept.
    const QPersistentModelIndex a = model.index(0);
    const QPersistentModelIndex c = model.index(2);
    list->setEntries({"A", "C", "D"});
    EXPECT_EQ(rows(model), (QStringList{"A", "C", "D"}));
    // B goes and D comes, the rest stays. Row 1 is removed first, which moves C up to row 1, and
    // then D is inserted at 2.
    EXPECT_EQ(events.log, (std::vector<std::string>{"-1:1", "+2:2"}));
    EXPECT_EQ(a.row(), 0);
    EXPECT_EQ(c.row(), 1);

    // The same entries in another order, then the same list again: the rows stay.
    events.log.clear();
    list->setEntries({"D", "C", "A"});
    list->setEntries({"D", "C", "A"});
    // Changes the state but not its entries, so the model must leave its rows alone.
    list->setCurrentIndex(1);
    EXPECT_EQ(rows(model), (QStringList{"A", "C", "D"}));
    EXPECT_TRUE(events.log.empty());

    // An entry that is new but lies behind the rows kept from the old order still arrives.
    list->setEntries({"D", "C", "A", "A", "E"});
    // The second A brings no row, since an A is there already; E is added at the end.
    EXPECT_EQ(rows(model), (QStringList{"A", "C", "D", "E"}));
}

TEST_F(StringListModelTest, EachListKindGivesItsEntries)
{
    struct Case
    {
        const char* name;
        State value;
        QStringList expected;
    } const cases[] = {
        {"two-state labels", StateValue::makeTwoStateValue("Off", "On", false), {"Off", "On"}},
        {"children", StateValue::makeChildList({"Deck1", "Deck2"}), {"Deck1", "Deck2"}},
        {"selectable list", StateValue::makeSelectableStringList({"X", "Y"}, 0, 0, {1}, false), {"X", "Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After bind, property is the one at the new path. The general Translator type is used
        // because the rows hold different kinds of state.
        bind<Translator>(c.value, (std::string("/Test/") + c.name).c_str());
        StringListTranslatorPropertyModel model;
        model.setStateProperty(wrap(property));
        EXPECT_EQ(rows(model), c.expected);
        // A value of a kind without entries empties the rows.
        property->setState(StateValue::makeInteger(0, 10));
        EXPECT_EQ(rows(model), QStringList());
    }
}

TEST_F(StringListModelTest, StatePropertyIsSetOnceAndNullDetaches)
{
    auto list = bind<StringListTranslator>(StateValue::fromQStringList({"A", "B"}));
    QObjProperty* wrapper = wrap(property);
    StringListTranslatorPropertyModel model;
    int changes = 0;
    QObject::connect(&model, &StringListTranslatorPropertyModel::statePropertyChanged, [&] { ++changes; });
    model.setStateProperty(wrapper);
    model.setStateProperty(wrapper);
    // Setting the wrapper that is already set is no change and emits nothing.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.stateProperty(), wrapper);

    ModelEvents events(&model);
    model.setStateProperty(nullptr);
    EXPECT_EQ(changes, 2);
    list->setEntries({"Z"});
    // Detached: the rows stay as they were, and nothing reaches the model any more.
    EXPECT_EQ(rows(model), (QStringList{"A", "B"}));
    EXPECT_TRUE(events.log.empty());

    model.setStateProperty(wrapper);
    // Attaching again reads the list as it is now, including the change made while detached.
    EXPECT_EQ(rows(model), QStringList{"Z"});
}

TEST_F(StringListModelTest, AChangeStoredOnAnotherThreadReachesTheRowsOnTheirOwn)
{
    auto list = bind<StringListTranslator>(StateValue::fromQStringList({"A"}));
    StringListTranslatorPropertyModel model;
    model.setStateProperty(wrap(property));
    QThread* rowsThread = nullptr;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&] { rowsThread = QThread::currentThread(); });
    std::thread writer([&] { property->setState(StateValue::fromQStringList({"A", "B"})); });
    // Joined before the wait, so the new list is stored by now and just its delivery to the model
    // is still open.
    writer.join();
    // Bounds the wait, so a lost delivery fails the checks below instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Events have to be processed here, because the change reaches the model through the event
    // loop of this thread.
    while (rows(model).size() < 2 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(rows(model), (QStringList{"A", "B"}));
    // Rows have to change on the thread the model belongs to, not on the writer's, since views
    // read the model there.
    EXPECT_EQ(rowsThread, model.thread());
}

TEST_F(StringListModelTest, SelectedRoleReadsAndWritesTheChosenSet)
{
    auto list = bind<SelectableStringListTranslator>(
        StateValue::makeSelectableStringList({"A", "B", "C", "D"}, 0, 0, {0}, false));
    ASSERT_TRUE(list);
    SelectableStringListTranslatorPropertyModel model;
    // The translator comes from the property, so there is none until one is set.
    EXPECT_EQ(model.translator(), nullptr);
    model.setStateProperty(wrap(property));
    EXPECT_EQ(model.translator(), list.get());
    // Views written in QML find the role by this name, so name and number both belong to the
    // interface.
    EXPECT_EQ(model.roleNames().value(Qt::UserRole + 1), "selected");
    const int selected = SelectableStringListTranslatorPropertyModel::SelectedRole;
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(model.index(0), selected), QVariant(true));
    EXPECT_EQ(model.data(model.index(2), selected), QVariant(false));

    ModelEvents events(&model);
    EXPECT_TRUE(model.setData(model.index(2), true, selected));
    // Setting the role to true adds the row to the set; the 0 chosen before stays.
    EXPECT_EQ(list->selection(), (QList<int>{0, 2}));
    EXPECT_EQ(model.data(model.index(2), selected), QVariant(true));
    // Same entries, another chosen set: views read the role again.
    EXPECT_EQ(events.log, std::vector<std::string>{"reset"});

    EXPECT_TRUE(model.setData(model.index(0), false, selected));
    EXPECT_EQ(list->selection(), QList<int>{2});
    // The last chosen row stays while the set may not be empty.
    model.setData(model.index(2), false, selected);
    // The translator refuses to empty the set while the flag is off, so clearing the role on row 2
    // has no effect. With the flag on, the same call below succeeds.
    EXPECT_EQ(list->selection(), QList<int>{2});
    list->setSelectionCanBeEmpty(true);
    model.setData(model.index(2), false, selected);
    EXPECT_TRUE(list->selection().isEmpty());

    // With four rows, 4 is one past the end and gives an invalid index. Reading then returns an
    // empty QVariant and writing returns false.
    EXPECT_FALSE(model.data(model.index(4), selected).isValid());
    EXPECT_FALSE(model.setData(model.index(4), true, selected));
    // The display role still gives the entry's text beside the added role.
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), "B");

    // A plain list is no selectable one: no translator, no role, no rows.
    bind<StringListTranslator>(StateValue::fromQStringList({"P"}), "/Test/Plain");
    // By now property is the plain list just bound. Switching to it has to drop both the
    // translator and the rows of the list shown before.
    model.setStateProperty(wrap(property));
    EXPECT_EQ(model.translator(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0), selected).isValid());
}

} // namespace
