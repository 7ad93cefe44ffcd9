// Finding or making every level of a list path in one drive database.
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

using namespace librarian;

namespace {

// Collects the titles of lists announced as added, in the order the announcements arrive, so a
// test can check both which levels were made and that a parent was announced before its child. The
// destructor ends the subscription, which leaves the notifier no handler on a dead object.
class ListAdded : public vey::Notifier::Observer
{
public:
    ~ListAdded() override { unsubscribeAll(); }
    void onAdded(const ListNotification::Added& added)
    {
        // An announcement without a list is kept as an empty title, so the size of the vector
        // still counts it.
        titles.push_back(added.list ? added.list->m_title.value() : "");
    }
    std::vector<std::string> titles;
};

class ListPathResolveTest : public testsupport::DriveDatabaseTest
{
protected:
    void SetUp() override
    {
        DriveDatabaseTest::SetUp();
        // A fatal failure inside the base SetUp returns from that function only. Without this
        // check m_librarian would be used although the base never finished setting it up.
        if (HasFatalFailure())
            return;
        m_librarian->notifier()->subscribe<ListNotification::Added>(&m_added, &ListAdded::onAdded);
    }
    // Resolves a playlist path and leaves the last level reached in list. Mind the order of the
    // arguments: this helper takes ordering before folder, ListPath::resolve takes folder before
    // ordering.
    int resolve(const std::vector<std::string>& path, List& list, int ordering = -1, bool folder = false)
    {
        return ListPath::resolve(*m_database, EListType::Playlist, path, folder, ordering, list);
    }
    long long lists() { return count("SELECT COUNT(*) FROM List WHERE type = ?", {EListType::Playlist}); }
    // The ancestors the hierarchy records for the list.
    long long ancestors(long long id)
    {
        // Filters on the child's id alone, not on its type. That is enough here because each test
        // that calls it stores lists of a single kind.
        return count("SELECT COUNT(*) FROM ListHierarchy WHERE listIdChild = ?", {id});
    }
    long long orderingOf(long long id) { return count("SELECT ordering FROM List WHERE id = ?", {id}); }
    long long folderOf(long long id) { return count("SELECT isFolder FROM List WHERE id = ?", {id}); }

    ListAdded m_added;
};

} // namespace

TEST_F(ListPathResolveTest, OneTitleIsATopLevelList)
{
    List list;
    ASSERT_EQ(resolve({"Warm up"}, list), 0);
    const long long id = list.m_id.value();
    EXPECT_EQ(list.m_path.value(), "Warm up;");
    EXPECT_EQ(ancestors(id), 0);
    // A list at the top is stored as its own parent in ListParentList, while ListHierarchy holds
    // no row for it.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM ListParentList WHERE listOriginId = ? AND listParentId = ?", {id, id}),
        1);
    EXPECT_EQ(m_added.titles, std::vector<std::string>{"Warm up"});

    // Found the second time: nothing new.
    List again;
    ASSERT_EQ(resolve({"Warm up"}, again), 0);
    EXPECT_EQ(again.m_id.value(), id);
    EXPECT_EQ(lists(), 1);
    EXPECT_EQ(m_added.titles.size(), 1u);
}

TEST_F(ListPathResolveTest, AThreeLevelPathFromNothing)
{
    List list;
    ASSERT_EQ(resolve({"Sets", "Summer", "Closing"}, list, 7, true), 0);
    EXPECT_EQ(list.m_path.value(), "Sets;Summer;Closing;");
    EXPECT_EQ(lists(), 3);
    List sets, summer;
    ASSERT_EQ(List::findByPath(*m_connection, EListType::Playlist, {"Sets"}, sets), 0);
    ASSERT_EQ(List::findByPath(*m_connection, EListType::Playlist, {"Sets", "Summer"}, summer), 0);
    EXPECT_EQ(ancestors(sets.m_id.value()), 0);
    EXPECT_EQ(ancestors(summer.m_id.value()), 1);
    EXPECT_EQ(ancestors(list.m_id.value()), 2);
    // The caller's ordering reaches the last list only; the folder flag every list.
    EXPECT_EQ(orderingOf(list.m_id.value()), 7);
    EXPECT_NE(orderingOf(summer.m_id.value()), 7);
    for (const long long id : {sets.m_id.value(), summer.m_id.value(), list.m_id.value()})
        EXPECT_EQ(folderOf(id), 1) << id;
    // Parents are announced before their children, since a level can only be attached to one that
    // is already stored.
    EXPECT_EQ(m_added.titles, (std::vector<std::string>{"Sets", "Summer", "Closing"}));
}

TEST_F(ListPathResolveTest, ExistingListsGetTheirMissingHierarchyRows)
{
    List list;
    ASSERT_EQ(resolve({"Sets", "Summer", "Closing"}, list), 0);
    const long long closing = list.m_id.value();
    List summer;
    ASSERT_EQ(List::findByPath(*m_connection, EListType::Playlist, {"Sets", "Summer"}, summer), 0);
    // Every level's rows gone: the walk completes each level before the one below it.
    ASSERT_EQ(m_connection->executeWithValues("DELETE FROM ListHierarchy", {}), 0);
    List again;
    ASSERT_EQ(resolve({"Sets", "Summer", "Closing"}, again), 0);
    EXPECT_EQ(again.m_id.value(), closing);
    EXPECT_EQ(lists(), 3);
    EXPECT_EQ(ancestors(summer.m_id.value()), 1);
    EXPECT_EQ(ancestors(closing), 2);
    List once;
    ASSERT_EQ(resolve({"Sets", "Summer", "Closing"}, once), 0);
    // Sets has no ancestor, Summer has one and Closing two, so the full hierarchy is 0 + 1 + 2 = 3
    // rows. This third call finds them all and must add none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListHierarchy"), 3) << "nothing twice";
}

// As deep as the importers of other programs' files go, and no deeper: a deeper path makes
// nothing and says why.
TEST_F(ListPathResolveTest, PathsAreMadeUpToSixtyFourLevels)
{
    std::vector<std::string> path;
    for (int i = 0; i < 65; ++i)
        path.push_back("Level " + std::to_string(i + 1));
    List deepest;
    // The depth is refused before the first level is written, so 65 levels leave no list at all. A
    // bad title further down a path behaves differently and keeps the levels above it.
    EXPECT_EQ(resolve(path, deepest), error::InvalidListPath);
    EXPECT_EQ(lists(), 0);
    EXPECT_EQ(m_log.count("List path of 65 levels not made: the library keeps at most 64"), 1);

    path.pop_back();
    ASSERT_EQ(resolve(path, deepest), 0);
    EXPECT_EQ(lists(), 64);
    EXPECT_EQ(ancestors(deepest.m_id.value()), 63);
    // Level n has n - 1 ancestors, so 64 levels give 0 + 1 + ... + 63 = 2016 rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListHierarchy"), 64 * 63 / 2);
}

TEST_F(ListPathResolveTest, AFailingLevelKeepsTheLevelsAbove)
{
    List list;
    // The semicolon ends each title in a stored path and so cannot be part of one. Sets is made
    // before the second title is refused, and list is left holding that last good level.
    EXPECT_EQ(resolve({"Sets", "bad;title"}, list), error::InvalidListPath);
    EXPECT_EQ(list.m_path.value(), "Sets;");
    EXPECT_EQ(lists(), 1);
}

TEST_F(ListPathResolveTest, NewTopLevelListsGoAfterTheirSiblings)
{
    List first, second;
    ASSERT_EQ(resolve({"A"}, first), 0);
    ASSERT_EQ(resolve({"B"}, second), 0);
    EXPECT_LT(orderingOf(first.m_id.value()), orderingOf(second.m_id.value()));
    // An explicit place shifts the lists at and after it.
    List front;
    ASSERT_EQ(resolve({"Front"}, front, 1), 0);
    EXPECT_EQ(orderingOf(front.m_id.value()), 1);
    EXPECT_GT(orderingOf(first.m_id.value()), 1);
    EXPECT_GT(orderingOf(second.m_id.value()), orderingOf(first.m_id.value()));
    // An empty path changes nothing.
    List untouched;
    EXPECT_EQ(resolve({}, untouched), 0);
    EXPECT_EQ(lists(), 3);
}

TEST_F(ListPathResolveTest, AddingTracksToACrateByPathMakesTheCrate)
{
    const long long id = testsupport::insertTrackRow(*m_connection, media("usb1/Music/a.mp3"));
    std::shared_ptr<Track> track = m_database->track(m_database->universalTrackId(id));
    ASSERT_NE(track, nullptr);
    // Neither Gigs nor Friday exists yet. Both are made as crates, the entry goes into the last
    // level, and Friday ends with Gigs as its one ancestor.
    ASSERT_EQ(m_librarian->addTracksToList({track}, {"Gigs", "Friday"}, EDatabaseType::Library, -1), 0);
    List friday;
    ASSERT_EQ(List::findByPath(*m_connection, EListType::Crate, {"Gigs", "Friday"}, friday), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListTrackList WHERE listId = ? AND trackId = ?",
                    {friday.m_id.value(), id}),
              1);
    EXPECT_EQ(ancestors(friday.m_id.value()), 1);
}

// A list given a new parent takes the lists below it along: paths, parent links and every
// ancestor link follow; the new parent's missing levels are made. Into itself, below itself or
// onto a taken title nothing changes.
TEST_F(ListPathResolveTest, AListMovedUnderAnotherParentTakesItsListsAlong)
{
    List sets;
    List closing;
    // The argument is filled with the last level, so the variable sets holds the row of Summer,
    // and its id is the one called summer below.
    ASSERT_EQ(resolve({"Sets", "Summer"}, sets, -1, true), 0);
    ASSERT_EQ(resolve({"Sets", "Summer", "Closing"}, closing), 0);
    List taken;
    ASSERT_EQ(resolve({"Old", "Summer"}, taken), 0);
    const long long summer = sets.m_id.value();
    const long long before = lists();

    struct Refused
    {
        std::vector<std::string> parent;
        int code;
    };
    // The first two targets are the list itself and a list below it, which would make a loop. The
    // third already has a child called Summer, so the moved list would get the path Old;Summer; a
    // second time.
    for (const Refused& r : {Refused{{"Sets", "Summer"}, error::InvalidListPath},
                             Refused{{"Sets", "Summer", "Closing"}, error::InvalidListPath},
                             Refused{{"Old"}, error::ConstraintViolation}}) {
        EXPECT_EQ(List::moveToParent(*m_database, EListType::Playlist, {"Sets", "Summer"}, r.parent), r.code);
        EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE path = 'Sets;Summer;Closing;'", {}), 1);
    }
    // A list that is not there gives the code of an empty result, not an invalid path.
    EXPECT_EQ(List::moveToParent(*m_database, EListType::Playlist, {"Nowhere"}, {}), error::Done);

    ASSERT_EQ(List::moveToParent(*m_database, EListType::Playlist, {"Sets", "Summer"}, {"Archive", "2025"}),
              0);
    EXPECT_EQ(lists(), before + 2) << "the two levels of the new parent are made";
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE path = 'Archive;2025;Summer;Closing;'", {}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE path LIKE 'Sets;Summer;%'", {}), 0);
    // Closing had two ancestors, Sets and Summer, before the move. Losing Sets and gaining Archive
    // and 2025 makes 2 - 1 + 2 = 3.
    EXPECT_EQ(ancestors(closing.m_id.value()), 3) << "Summer, 2025 and Archive";
    EXPECT_EQ(ancestors(summer), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListHierarchy WHERE listIdChild = ? AND listId = ?",
                    {closing.m_id.value(), sets.m_id.value()}),
              1)
        << "Closing stays below Summer";
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListParentList l JOIN List p ON p.id = l.listParentId "
                    "WHERE l.listOriginId = ? AND p.path = 'Archive;2025;'",
                    {summer}),
              1);

    // Back to the top level: its own parent, no ancestors.
    ASSERT_EQ(List::moveToParent(*m_database, EListType::Playlist, {"Archive", "2025", "Summer"}, {}), 0);
    EXPECT_EQ(ancestors(summer), 0);
    EXPECT_EQ(ancestors(closing.m_id.value()), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ListParentList WHERE listOriginId = ? AND listParentId = ?",
                    {summer, summer}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM List WHERE path = 'Summer;Closing;'", {}), 1);
}
