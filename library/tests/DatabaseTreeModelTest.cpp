// The library's tree models: merging a worker's tree into the shown one by id, the request
// numbering, the path and search operations, and the lists model read from real drive
// databases on the job queue.
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"

#include "library/jobs/GetListStructureJob.h"
#include "library/jobs/JobController.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "library/models/AbstractDatabaseModel.h"
#include "library/models/ListsModel.h"
#include "library/models/ModelItem.h"
#include "Librarian/tables/List.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using jobtest::waitUntil;

namespace {

// A node of a tree written out in a test: id, shown text (the id when empty), children.
struct Node
{
    QString id;
    // The defaults let a case write only what it needs: {"A"} is a leaf shown as A, and {"B", {},
    // "Bee"} a leaf with its own text.
    std::vector<Node> children = {};
    QString display = {};
};

// Builds the items recursively and returns a raw pointer. Children are handed to their parent, and
// the outermost item is put into a shared pointer by tree().
ModelItem* build(const Node& node)
{
    auto* item = new ModelItem(
        {{AbstractDatabaseModel::IdRole, node.id},
         {AbstractDatabaseModel::DisplayRole, node.display.isEmpty() ? node.id : node.display}});
    for (const Node& child : node.children)
        item->appendChild(build(child));
    return item;
}

std::shared_ptr<ModelItem> tree(std::vector<Node> topLevel)
{
    // The nodes of a test become children of a root with an empty id, which is not itself a row of
    // the model.
    return std::shared_ptr<ModelItem>(build(Node{QString(), std::move(topLevel)}));
}

// The model's tree as "id(child,child)" text.
QString shape(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    QStringList parts;
    // Goes depth first in row order. A with the children x and y, followed by B, gives "A(x,y),B";
    // an item without children gets no brackets, so an empty folder looks like a leaf.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        QString text = index.data(AbstractDatabaseModel::DisplayRole).toString();
        if (model.rowCount(index) > 0)
            text += "(" + shape(model, index) + ")";
        parts << text;
    }
    return parts.join(',');
}

// A model whose worker is the test: requests are recorded and answered by hand.
class TestTreeModel : public AbstractDatabaseModel
{
public:
    // Kept in order of arrival: the front is the oldest request and the back the newest.
    std::vector<AbstractDatabaseModelCallbackData> requests;

    // Answers the newest request with the tree.
    void answer(std::shared_ptr<ModelItem> root)
    {
        ASSERT_FALSE(requests.empty());
        // The reply is a copy of the recorded request, so it carries back the number by which the
        // model tells whether it is still the newest.
        AbstractDatabaseModelCallbackData reply = requests.back();
        reply.item = std::move(root);
        onModelStructureUpdated(reply);
    }
    // A full round of request and reply. On the model's own thread the tree is in place when this
    // returns, and a second call merges into the tree of the first.
    void show(std::shared_ptr<ModelItem> root)
    {
        updateModelStructure();
        answer(std::move(root));
    }
    // An index of the right shape that carries no item.
    QModelIndex indexWithoutItem() const { return createIndex(0, 0, nullptr); }

protected:
    void internalUpdateModelStructure(AbstractDatabaseModelCallbackData data) override
    {
        // Nothing is read here, so the model stays in its fetching state until the test answers.
        requests.push_back(data);
    }
};

// What the views were told during a merge.
struct RowSignals
{
    // Counting begins with construction, so a test creates this after the first tree is shown and
    // sees the signals of the later change only.
    explicit RowSignals(QAbstractItemModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved), moved(&model, &QAbstractItemModel::rowsMoved),
          changed(&model, &QAbstractItemModel::dataChanged)
    {
    }
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy moved;
    QSignalSpy changed;
};

} // namespace

TEST(DatabaseTreeModelTest, MergesByIdWithRowOperationsOnly)
{
    struct Case
    {
        const char* name;
        std::vector<Node> before;
        std::vector<Node> after;
        const char* shape;
        // These count signals, not rows: three children added in one go are a single insertion.
        int inserted, removed, moved, changed;
    };
    // In "reversed", bringing D, then C, then B forward takes three moves and leaves A last. In
    // "gone and new", B is removed, C moves before A and N is inserted between them, one signal of
    // each kind. "nested reorder" needs one move at the top level and one below A. In "repeated
    // id" one of the two A rows goes and the other is used again.
    const std::vector<Case> cases{
        {"reversed", {{"A"}, {"B"}, {"C"}, {"D"}}, {{"D"}, {"C"}, {"B"}, {"A"}}, "D,C,B,A", 0, 0, 3, 0},
        {"into an empty branch", {{"A"}}, {{"A", {{"x"}, {"y"}, {"z"}}}}, "A(x,y,z)", 1, 0, 0, 0},
        {"a renamed list", {{"A"}, {"B"}}, {{"A"}, {"B", {}, "Bee"}}, "A,Bee", 0, 0, 0, 1},
        {"gone and new", {{"A"}, {"B"}, {"C"}}, {{"C"}, {"N"}, {"A"}}, "C,N,A", 1, 1, 1, 0},
        {"nested reorder",
         {{"A", {{"1"}, {"2"}}}, {"B"}},
         {{"B"}, {"A", {{"2"}, {"1"}}}},
         "B,A(2,1)",
         0,
         0,
         2,
         0},
        {"repeated id", {{"A"}, {"A"}, {"B"}}, {{"A"}, {"B"}}, "A,B", 0, 1, 1, 0},
        {"emptied", {{"A", {{"1"}}}, {"B"}}, {}, "", 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        TestTreeModel model;
        // The tester checks the model's signals against its rows and aborts on a contradiction. It
        // is attached while the model is empty, so the first fill is checked too.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.show(tree(c.before));
        RowSignals told(model);
        model.show(tree(c.after));
        EXPECT_EQ(shape(model), QString::fromLatin1(c.shape)) << c.name;
        EXPECT_EQ(told.inserted.count(), c.inserted) << c.name;
        EXPECT_EQ(told.removed.count(), c.removed) << c.name;
        EXPECT_EQ(told.moved.count(), c.moved) << c.name;
        EXPECT_EQ(told.changed.count(), c.changed) << c.name;
    }
}

TEST(DatabaseTreeModelTest, ARenamedItemKeepsItsRowAndOnlyItsTextRepaints)
{
    TestTreeModel model;
    model.show(tree({{"A"}, {"B", {{"b1"}}}}));
    // The indexes are taken before the merge: B at row 1, its child, and A, which the next tree no
    // longer has.
    const QPersistentModelIndex kept(model.index(1, 0));
    const QPersistentModelIndex child(model.index(0, 0, model.index(1, 0)));
    const QPersistentModelIndex gone(model.index(0, 0));
    RowSignals told(model);
    model.show(tree({{"B", {{"b1"}}, "Bee"}, {"C"}}));
    // Only B changed its text. The new C is told as an insertion and A as a removal, so neither
    // adds a data change.
    ASSERT_EQ(told.changed.count(), 1);
    // The third argument of dataChanged lists the changed roles; a view that gets just the display
    // role need not refresh anything else.
    EXPECT_EQ(told.changed.at(0).at(2).value<QVector<int>>(),
              QVector<int>{AbstractDatabaseModel::DisplayRole});
    // Selections and expanded branches are held by persistent indexes: they follow the items.
    EXPECT_EQ(kept.row(), 0);
    EXPECT_EQ(kept.data(AbstractDatabaseModel::DisplayRole).toString(), QStringLiteral("Bee"));
    EXPECT_TRUE(child.isValid());
    EXPECT_EQ(child.parent(), QModelIndex(kept));
    EXPECT_FALSE(gone.isValid());
}

TEST(DatabaseTreeModelTest, OnlyTheNewestRequestIsApplied)
{
    TestTreeModel model;
    QSignalSpy fetching(&model, &AbstractDatabaseModel::fetchingContentChanged);
    QSignalSpy updated(&model, &AbstractDatabaseModel::modelStructureUpdated);
    model.updateModelStructure();
    // The second request arrives while the first is unanswered: both go to the worker, but the
    // fetching state changes only once.
    model.updateModelStructure();
    ASSERT_EQ(model.requests.size(), 2u);
    EXPECT_TRUE(model.fetchingContent());
    EXPECT_EQ(fetching.count(), 1);

    // The first request has been overtaken, so its reply is dropped together with its tree, and
    // the model goes on waiting for the second.
    AbstractDatabaseModelCallbackData stale = model.requests.front();
    stale.item = tree({{"old"}});
    model.onModelStructureUpdated(stale);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.fetchingContent());
    EXPECT_EQ(updated.count(), 0);

    model.answer(tree({{"new"}}));
    EXPECT_EQ(shape(model), QStringLiteral("new"));
    EXPECT_FALSE(model.fetchingContent());
    // Two changes in all: on with the first request and off with the accepted reply.
    EXPECT_EQ(fetching.count(), 2);
    EXPECT_EQ(updated.count(), 1);

    // A stamped request that a newer one overtook on its way is not carried out.
    AbstractDatabaseModelCallbackData overtaken = model.requests.back();
    model.updateModelStructure();
    // The call above made the third request. This one carries an older number and is not passed
    // on, so the count stays at 3.
    model.updateModelStructure(overtaken);
    EXPECT_EQ(model.requests.size(), 3u);
}

TEST(DatabaseTreeModelTest, RequestsFromOtherThreadsReachTheModelsThread)
{
    TestTreeModel model;
    std::thread worker([&model] { model.updateModelStructure(); });
    worker.join();
    // The call from the other thread is only queued for the model's thread, and no events have
    // been processed yet. waitUntil lets the queued call through.
    EXPECT_TRUE(model.requests.empty());
    ASSERT_TRUE(waitUntil([&model] { return !model.requests.empty(); }));
    // A request already has its number when it reaches the worker, so that its reply can be
    // compared with the newest one.
    EXPECT_TRUE(model.requests.front().stamped);
    // The reply from the worker's thread is applied on the model's thread.
    AbstractDatabaseModelCallbackData reply = model.requests.front();
    reply.item = tree({{"A"}});
    reply.selectPath = QStringList{"A"};
    QSignalSpy selection(&model, &AbstractDatabaseModel::selectionRequested);
    // The reply is captured by value, so this thread has its own copy, which shares the tree.
    std::thread replier([&model, reply] { model.onModelStructureUpdated(reply); });
    replier.join();
    ASSERT_TRUE(waitUntil([&selection] { return selection.count() == 1; }));
    EXPECT_EQ(selection.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
}

TEST(DatabaseTreeModelTest, SelectionAndRenameFollowTheStructure)
{
    TestTreeModel model;
    QStringList order;
    QObject::connect(&model, &AbstractDatabaseModel::modelStructureUpdated, [&] { order << "structure"; });
    QObject::connect(&model, &AbstractDatabaseModel::selectionRequested,
                     [&](const QModelIndex& index) { order << "select " + index.data(1).toString(); });
    QObject::connect(&model, &AbstractDatabaseModel::renameRequested,
                     [&](const QModelIndex& index) { order << "rename " + index.data(1).toString(); });
    // The path to select travels with the request and comes back in the copied reply, while the
    // path to rename is added to the reply only. Both must work.
    model.updateModelStructure(AbstractDatabaseModelCallbackData(QStringList{"A", "a2"}));
    AbstractDatabaseModelCallbackData reply = model.requests.back();
    reply.item = tree({{"A", {{"a1"}, {"a2"}}}});
    reply.renamePath = QStringList{"A"};
    model.onModelStructureUpdated(reply);
    // The structure has to come first, because the paths name items that exist only after the tree
    // is merged.
    EXPECT_EQ(order, (QStringList{"structure", "select a2", "rename A"}));

    // Without a tree nothing but the requests is told.
    order.clear();
    model.updateModelStructure(AbstractDatabaseModelCallbackData(QStringList{"A"}));
    // A reply without a tree leaves the shown items alone, so A from the reply before can still be
    // selected.
    model.answer(nullptr);
    EXPECT_EQ(order, QStringList{"select A"});
}

TEST(DatabaseTreeModelTest, PathsAndSearches)
{
    TestTreeModel model;
    // The id "deep" occurs below A/x and below B, which makes the search order visible. C is shown
    // as "c", which tells a comparison of ids from one of texts.
    model.show(tree({{"A", {{"x", {{"deep"}}}, {"y"}}}, {"B", {{"deep"}}}, {"C", {}, "c"}}));
    const QModelIndex a = model.index(0, 0);
    const QModelIndex x = model.index(0, 0, a);

    // A path of one empty id means the root item. Its index is valid, unlike the invalid index
    // that usually stands for the root in Qt.
    const QModelIndex root = model.indexFromPath(QStringList{QString()});
    EXPECT_TRUE(root.isValid());
    EXPECT_EQ(model.itemFromIndex(root), model.rootItem());
    EXPECT_EQ(model.indexFromPath({"A", "x", "deep"}), model.index(0, 0, x));
    // Every step of a path must be found; an unknown first or last id gives an invalid index, not
    // the nearest item.
    EXPECT_FALSE(model.indexFromPath({"nothing", "x"}).isValid());
    EXPECT_FALSE(model.indexFromPath({"A", "z"}).isValid());
    // The reverse of indexFromPath: ids from the top level down, without the root's empty one.
    EXPECT_EQ(model.listPath(model.index(0, 0, x), AbstractDatabaseModel::IdRole),
              (QStringList{"A", "x", "deep"}));

    // Depth first, in row order: the grandchild under A comes before the child of B.
    EXPECT_EQ(model.findIndex("deep", AbstractDatabaseModel::IdRole), model.index(0, 0, x));
    // An empty value or a negative role finds nothing, so items that lack a role are not taken for
    // matches.
    EXPECT_FALSE(model.findIndex(QVariant(), AbstractDatabaseModel::IdRole).isValid());
    EXPECT_FALSE(model.findIndex("A", -1).isValid());

    EXPECT_TRUE(model.isAncestorOf(a, model.index(0, 0, x)));
    // An item counts as its own ancestor, which a caller that refuses to drop an item into itself
    // can rely on.
    EXPECT_TRUE(model.isAncestorOf(a, a));
    EXPECT_FALSE(model.isAncestorOf(x, a));
    EXPECT_TRUE(model.hasChildWithTitle(a, "y"));
    // No criteria means no match, although A has children.
    EXPECT_FALSE(model.hasChildMatching(a, {}));
    EXPECT_FALSE(model.hasChildWithTitle(QModelIndex(), "A"));

    // Names of the other siblings count, exactly as shown.
    EXPECT_TRUE(model.hasSiblingWithName(a, "c"));
    // "C" is only the id of that sibling, whose text is "c". The item's own name does not count
    // either, so A has no sibling called A.
    EXPECT_FALSE(model.hasSiblingWithName(a, "C"));
    EXPECT_FALSE(model.hasSiblingWithName(a, "A"));
    // Only direct children are searched: x has "deep" at row 0, and y, which has no children,
    // gives -1.
    EXPECT_EQ(AbstractDatabaseModel::rowOfChildWithId(model.itemFromIndex(x), "deep"), 0);
    EXPECT_EQ(AbstractDatabaseModel::rowOfChildWithId(model.itemFromIndex(model.index(1, 0, a)), "deep"), -1);

    // Upper and lower case are equal in the order, so neither text is less than the other.
    // Comparing plain character codes would put "B" before "a".
    EXPECT_FALSE(model.lessThan({"abc"}, {"ABC"}));
    EXPECT_FALSE(model.lessThan({"ABC"}, {"abc"}));
    EXPECT_TRUE(model.lessThan({"a"}, {"B"}));

    EXPECT_EQ(model.roleNames().size(), 7);
    EXPECT_EQ(model.getRoles(a).value("display").toString(), QStringLiteral("A"));
}

// The row operations a view sees: each keeps the rows and the persistent indexes right.
TEST(DatabaseTreeModelTest, RowOperationsKeepTheViewsRowsRight)
{
    TestTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.show(tree({{"A", {{"a1"}, {"a2"}}}, {"B"}, {"C"}, {"D"}}));
    const QPersistentModelIndex b = model.index(1, 0);

    // One row to a later place under its parent lands before the destination row.
    ASSERT_TRUE(model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 3));
    // The destination 3 is counted before the move, so A lands in front of D and ends at row 2.
    EXPECT_EQ(shape(model), QStringLiteral("B,C,A(a1,a2),D"));
    EXPECT_EQ(b.row(), 0);
    // Into another parent, and never into its own subtree.
    const QModelIndex a = model.index(2, 0);
    // D leaves from below A, so A keeps row 2 and the plain index to it can still be used.
    ASSERT_TRUE(model.moveRows(QModelIndex(), 3, 1, a, 1));
    EXPECT_EQ(shape(model), QStringLiteral("B,C,A(a1,D,a2)"));
    // Moving A below its own child a1 would cut the branch off from the root, so it is refused, as
    // is a destination row past the end. The tree stays as it was.
    EXPECT_FALSE(model.moveRows(QModelIndex(), 2, 1, model.index(0, 0, a), 0));
    EXPECT_FALSE(model.moveRows(QModelIndex(), 0, 1, QModelIndex(), 9));

    // A removal of an index without item changes nothing.
    model.removeItem(model.indexWithoutItem());
    EXPECT_EQ(shape(model), QStringLiteral("B,C,A(a1,D,a2)"));
    model.removeItem(model.index(1, 0));
    EXPECT_EQ(shape(model), QStringLiteral("B,A(a1,D,a2)"));
    model.insertItem(QModelIndex(), 1, {{AbstractDatabaseModel::IdRole, "N"}, {AbstractDatabaseModel::DisplayRole, "N"}});
    EXPECT_EQ(shape(model), QStringLiteral("B,N,A(a1,D,a2)"));

    // A refresh brings the worker's tree back by id, B keeping its persistent index.
    model.show(tree({{"A", {{"a1"}, {"a2"}}}, {"B"}, {"C"}}));
    // N and the D below A are not in the worker's tree and go, while C, removed above, comes back.
    // A is put before B, which therefore ends at row 1.
    EXPECT_EQ(shape(model), QStringLiteral("A(a1,a2),B,C"));
    EXPECT_EQ(b.row(), 1);
    EXPECT_EQ(b.data(AbstractDatabaseModel::IdRole).toString(), QStringLiteral("B"));

    // Both under the first top-level row, or not.
    const QModelIndex topA = model.index(0, 0);
    EXPECT_TRUE(model.haveSameTopLevel(model.index(0, 0, topA), model.index(1, 0, topA)));
    // A top-level row belongs to its own branch, so it matches its children; an invalid index
    // matches nothing.
    EXPECT_TRUE(model.haveSameTopLevel(topA, model.index(1, 0, topA)));
    EXPECT_FALSE(model.haveSameTopLevel(topA, model.index(1, 0)));
    EXPECT_FALSE(model.haveSameTopLevel(QModelIndex(), topA));

    // Role names both ways.
    EXPECT_EQ(model.nameOfRole(AbstractDatabaseModel::DevicePathRole), QStringLiteral("devicePath"));
    // An unknown role number gives an empty name, and an unknown name gives 0.
    EXPECT_EQ(model.nameOfRole(4711), QString());
    EXPECT_EQ(model.roleOfName("fetchStatus"), int(AbstractDatabaseModel::FetchStatusRole));
    EXPECT_EQ(model.roleOfName("nothing"), 0);
}

TEST(DatabaseTreeModelTest, AnIndexWithoutItemIsReportedAndTreatedAsUnknown)
{
    TestTreeModel model;
    model.show(tree({{"A", {{"a"}}}}));
    // Row, column and model make this index valid for Qt, but its item pointer is null. Testing
    // isValid() is therefore not enough, and each call below must cope with the missing item.
    const QModelIndex empty = model.indexWithoutItem();
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(model.itemFromIndex(empty), nullptr);
    EXPECT_EQ(model.rowCount(empty), 0);
    EXPECT_FALSE(model.parent(empty).isValid());
    EXPECT_FALSE(model.canLazyLoadMore(empty));
    EXPECT_FALSE(model.setData(empty, "x", 1));
}

TEST(DatabaseTreeModelTest, LazyLoadingOfAnItem)
{
    TestTreeModel model;
    model.show(tree({{"A"}}));
    const QModelIndex a = model.index(0, 0);
    struct Case
    {
        int total;
        unsigned limit, offset;
        bool more;
    };
    // More can be loaded while offset plus limit is below the total: 100 + 100 is less than 250,
    // but 150 + 100 is not. A total of -1 also allows more, since the size is not known yet.
    for (const Case& c : std::vector<Case>{{-1, 100, 0, true},
                                           {100, 100, 0, false},
                                           {250, 100, 100, true},
                                           {250, 100, 150, false},
                                           {0, 100, 0, false}}) {
        Streaming::APIAction action;
        action.total = c.total;
        action.limit = c.limit;
        action.offset = c.offset;
        // A new spy for each case shows that every stored action sends the signal once, even where
        // the answer stays the same, as in the last two cases.
        QSignalSpy more(&model, &AbstractDatabaseModel::canLazyLoadMoreChanged);
        model.setLastLazyLoadAction(action, a);
        EXPECT_EQ(more.count(), 1);
        EXPECT_EQ(model.canLazyLoadMore(a), c.more) << c.total << " " << c.offset;
        EXPECT_EQ(model.lastLazyLoadAction(a).offset, c.offset);
    }
    QSignalSpy loading(&model, &AbstractDatabaseModel::isLazyLoadingChanged);
    model.setIsLazyLoading(true, a);
    // Setting the same state again must not signal a second time.
    model.setIsLazyLoading(true, a);
    EXPECT_EQ(loading.count(), 1);
    EXPECT_TRUE(model.isLazyLoading(a));
    EXPECT_FALSE(model.canLazyLoadMore(a));
}

namespace {

// Lists of the drives' libraries read into a lists model over the real job queue.
class ListsModelTest : public testsupport::LibraryTest
{
protected:
    // Runs once before the first fixture is built, so the translators are registered before a
    // test's state map is made.
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        LibraryTest::SetUp();
        jobs = vey::makeRefcounted<JobController>(map);
    }
    void TearDown() override
    {
        // Jobs read the library's databases, so they are cancelled and the controller is released
        // before the library is torn down.
        jobs->cancelAllJobs();
        jobs.reset();
        LibraryTest::TearDown();
    }

    // Makes the drive's folder, registers it as a device and returns its database, or null if no
    // device came of it; a test checks this before storing lists.
    std::shared_ptr<librarian::Database> drive(const char* name)
    {
        const std::string root = media(name);
        QDir().mkpath(QString::fromStdString(root));
        const auto device = m_librarian->findOrAddDeviceWithDatabases(root, true);
        return device ? device->database(1) : nullptr;
    }
    // A list (and the lists above it) of the type; the last created is returned.
    std::shared_ptr<librarian::List> addList(const std::shared_ptr<librarian::Database>& database, int type,
                                             std::vector<std::string> path, bool isFolder = false)
    {
        auto list = librarian::List::createForDatabase(type, database);
        // The path is followed from the top: {"Sets", "Friday"} puts Friday into the Sets folder
        // already stored and makes no second Sets.
        EXPECT_EQ(librarian::ListPath::resolve(*database, type, path, isFolder, -1, *list), 0);
        return list;
    }
    bool rebuilt(ListsModel& model)
    {
        // The spy is connected before the request, so the signal cannot be missed. The result is
        // false if no update arrives while waitUntil waits.
        QSignalSpy updated(&model, &AbstractDatabaseModel::modelStructureUpdated);
        model.updateModelStructure();
        return waitUntil([&updated] { return updated.count() > 0; });
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<JobController> jobs;
};

} // namespace

TEST_F(ListsModelTest, RolesSourcesAndSubTypes)
{
    // This model is never rebuilt; only its role names are read.
    ListsModel crates(4, true, "Collection", m_librarian, nullptr, jobs.get(), 0);
    const QHash<int, QByteArray> names = crates.roleNames();
    EXPECT_EQ(names.value(6), QByteArray("trackCount"));
    for (const auto& [role, name] : std::vector<std::pair<int, QByteArray>>{
             {7, "uniqueId"}, {8, "typeRole"}, {9, "databaseIdRole"}, {10, "isFolder"}, {11, "order"}})
        EXPECT_EQ(names.value(role), name);
    // The flags do not follow the index in a simple pattern: 5 gives 64 but 7 gives 32, 6 gives 3,
    // and 0, 1, 8 and 9 all give 1. They cannot be worked out by shifting a bit.
    for (const auto& [source, flag] : std::vector<std::pair<unsigned, int>>{
             {0, 1}, {1, 1}, {2, 4}, {3, 8}, {4, 16}, {5, 64}, {6, 3}, {7, 32}, {8, 1}, {9, 1}})
        EXPECT_EQ(ListsModel::sourceFlagOfSourceIndex(source), flag) << source;
    EXPECT_EQ(ListsModel::subTypeOfListType(2), ListsModel::Historylist);
    // The two directions fall back differently: list type 9 becomes a crate, while sub type 7
    // gives list type 0.
    EXPECT_EQ(ListsModel::subTypeOfListType(9), ListsModel::Crate);
    EXPECT_EQ(ListsModel::listTypeOfSubType(ListsModel::Ravudedo), 5);
    EXPECT_EQ(ListsModel::listTypeOfSubType(7), 0);
}

TEST_F(ListsModelTest, ReadsTheListsOfEveryDriveAndMergesLaterReads)
{
    const auto usb1 = drive("usb1");
    const auto usb2 = drive("usb2");
    ASSERT_TRUE(usb1 && usb2);
    addList(usb1, librarian::EListType::Playlist, {"Sets"}, true);
    addList(usb1, librarian::EListType::Playlist, {"Sets", "Friday"});
    addList(usb1, librarian::EListType::Playlist, {"Warm up"});
    // The crate is there to be left out of the playlists tree, and usb2 gets none, so its row in
    // the crates tree has no children.
    addList(usb1, librarian::EListType::Crate, {"House"});
    addList(usb2, librarian::EListType::Playlist, {"Other"});

    ListsModel playlists(1, false, "Playlists", m_librarian, nullptr, jobs.get(), 1);
    QAbstractItemModelTester tester(&playlists, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(rebuilt(playlists));
    EXPECT_FALSE(playlists.fetchingContent());
    EXPECT_EQ(shape(playlists), QStringLiteral("usb1(Sets(Friday),Warm up),usb2(Other)"));
    const QModelIndex drive1 = playlists.indexForDevicePath(QString::fromStdString(media("usb1")));
    ASSERT_TRUE(drive1.isValid());
    // A drive's row has the drive's path as its id, which is what a later read is matched by.
    EXPECT_EQ(drive1.data(AbstractDatabaseModel::IdRole).toString(), QString::fromStdString(media("usb1")));
    const QModelIndex sets = playlists.index(0, 0, drive1);
    EXPECT_TRUE(sets.data(ListsModel::IsFolderRole).toBool());
    EXPECT_EQ(sets.data(ListsModel::TypeRole).toInt(), int(ListsModel::Playlist));
    EXPECT_EQ(sets.data(AbstractDatabaseModel::DevicePathRole).toString(),
              QString::fromStdString(media("usb1")));
    const qint64 unique = sets.data(ListsModel::UniqueIdRole).toLongLong();
    EXPECT_GT(unique, 0);
    // The search covers the whole tree and finds exactly one row, so the number is not repeated on
    // either drive.
    EXPECT_EQ(playlists.indexesWithRoleValue(unique, ListsModel::UniqueIdRole), QModelIndexList{sets});
    // The last child of usb1 is Warm up in row 1, after the folder.
    EXPECT_EQ(playlists.getOrderingOfLastChild(drive1),
              playlists.index(1, 0, drive1).data(ListsModel::OrderRole));

    // A second read merges: the rows the views hold stay, new lists come in.
    const QPersistentModelIndex held(sets);
    addList(usb1, librarian::EListType::Playlist, {"Sets", "Saturday"});
    ASSERT_TRUE(rebuilt(playlists));
    EXPECT_EQ(shape(playlists), QStringLiteral("usb1(Sets(Friday,Saturday),Warm up),usb2(Other)"));
    // Saturday was added below the folder, but the folder's row itself was kept and not replaced.
    EXPECT_EQ(QModelIndex(held), playlists.index(0, 0, drive1));

    // The crates tree shows every drive's crates together first.
    ListsModel crates(4, true, "Collection", m_librarian, nullptr, jobs.get(), 0);
    ASSERT_TRUE(rebuilt(crates));
    // House appears twice, once among the crates of all drives and once below its own drive.
    EXPECT_EQ(shape(crates), QStringLiteral("Collection(House),usb1(House),usb2"));
    EXPECT_EQ(crates.index(0, 0).data(AbstractDatabaseModel::IdRole).toString(),
              QStringLiteral("®©Collection©®"));
}

TEST_F(ListsModelTest, TwoQuickRebuildsApplyOnlyTheSecond)
{
    const auto usb1 = drive("usb1");
    addList(usb1, librarian::EListType::Historylist, {"History 1"});
    ListsModel history(2, false, "History", m_librarian, nullptr, jobs.get(), 1);
    QSignalSpy fetching(&history, &AbstractDatabaseModel::fetchingContentChanged);
    QSignalSpy updated(&history, &AbstractDatabaseModel::modelStructureUpdated);
    history.updateModelStructure();
    // Asked for again before the first reply could be applied, so the first reading is out of date
    // when it comes back.
    history.updateModelStructure();
    ASSERT_TRUE(waitUntil([&] { return !history.fetchingContent(); }));
    EXPECT_EQ(fetching.count(), 2);
    // Waiting until no job uses the drive gives the overtaken reading time to finish as well; only
    // then does a count of 1 show that its reply was not applied.
    EXPECT_TRUE(waitUntil([this] { return !jobs->isDriveInUse(QString::fromStdString(media("usb1"))); }));
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(shape(history), QStringLiteral("usb1(History 1)"));

    // Without a job controller no read starts, and the model says it is still waiting.
    ListsModel orphan(2, false, "History", m_librarian, nullptr, nullptr, 1);
    // The request alone sets the fetching state, and with no job to answer it the state is not
    // cleared.
    orphan.updateModelStructure();
    EXPECT_TRUE(orphan.fetchingContent());
}
