// Collection requests, the cache of complete results with its search refinement, and the job
// that fills a collection.
#include "library/tests/CollectionTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/controllers/TrackCollectionCache.h"
#include "library/jobs/CollectionJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"

#include <gtest/gtest.h>

#include <numeric>

using librarian::TrackCollection;
using Lookup = TrackCollectionCache::Lookup;

namespace {

class CollectionCacheTest : public testsupport::LibraryTest
{
protected:
    // Makes a collection of the ids 1 to count; the tracks need not exist in the library.
    // setTrackIds() leaves it complete, while insertRows() leaves it as a job would that has not
    // finished.
    std::shared_ptr<TrackCollection> filled(std::size_t count, bool complete = true)
    {
        auto collection = TrackCollection::create(m_librarian, 1, false);
        std::vector<long long> ids(count);
        std::iota(ids.begin(), ids.end(), 1);
        if (complete)
            collection->setTrackIds(std::move(ids));
        else
            collection->insertRows(ids, true);
        return collection;
    }
    // Requests from here differ in nothing but the search text and the target, so a test that
    // wants another key changes a field itself.
    CollectionJob::Settings request(const QString& search, std::shared_ptr<TrackCollection> result = nullptr)
    {
        CollectionJob::Settings settings;
        settings.collectionType = 1;
        settings.databaseType = 1;
        settings.searchText = search;
        settings.targetCollection = std::move(result);
        settings.librarian = m_librarian;
        return settings;
    }
};

} // namespace

TEST_F(CollectionCacheTest, RequestsAreValidAndEqualByWhatTheyAsk)
{
    CollectionJob::Settings none;
    EXPECT_FALSE(none.isValid());
    CollectionJob::Settings typed;
    typed.collectionType = 0x10;
    EXPECT_FALSE(typed.isValid()) << "a type alone names no rows";
    // 0 counts as a real list id, so an unset id has to be a different value.
    typed.listId = 0;
    EXPECT_TRUE(typed.isValid());

    // lookup() writes the collections it finds into the request. If they took part in equality or
    // the hash, a bare request would not find the entry stored with its target.
    CollectionJob::Settings a = request("x", filled(1));
    CollectionJob::Settings b = request("x", filled(2));
    b.sourceCollection = filled(3);
    EXPECT_EQ(a, b) << "collections take no part";
    EXPECT_EQ(qHash(a), qHash(b));
    b.sorting = {{1, 1}};
    EXPECT_NE(a, b);
    // Starts again from a, so the filter is the one difference left.
    b = a;
    b.filters[3].insert(librarian::ValueVariant(std::string("House")));
    EXPECT_NE(a, b);
}

TEST_F(CollectionCacheTest, LookupHitsRefinesAndEvicts)
{
    TrackCollectionCache cache(1000000);
    CollectionJob::Settings asked = request("ab");
    EXPECT_EQ(cache.lookup(asked), Lookup::Miss);

    const auto searchedA = filled(5);
    ASSERT_TRUE(cache.insert(request("a", searchedA)));
    asked = request("a");
    EXPECT_EQ(cache.lookup(asked), Lookup::Hit);
    EXPECT_EQ(asked.targetCollection, searchedA);

    // "abc" has no entry and neither has "ab"; the lookup shortens the text until it reaches "a".
    // The result comes back as the source to search in, and the target stays empty for the caller
    // to fill.
    asked = request("abc");
    EXPECT_EQ(cache.lookup(asked), Lookup::Refine) << "a longer text searches within the shorter one";
    EXPECT_EQ(asked.sourceCollection, searchedA);
    EXPECT_FALSE(asked.targetCollection);

    CollectionJob::Settings otherList = request("a");
    otherList.listId = 7;
    EXPECT_EQ(cache.lookup(otherList), Lookup::Miss);

    // An unsearched complete result refines any search of the same rows.
    const auto all = filled(9);
    cache.clear();
    ASSERT_TRUE(cache.insert(request("", all)));
    asked = request("zz");
    EXPECT_EQ(cache.lookup(asked), Lookup::Refine);
    EXPECT_EQ(asked.sourceCollection, all);

    // An entry whose collection never completed goes, without trying shorter texts.
    cache.clear();
    ASSERT_TRUE(cache.insert(request("", all)));
    ASSERT_TRUE(cache.insert(request("q", filled(3, false))));
    // The entry for "" could serve as a source, so Miss and not Refine shows that the lookup
    // stopped at the incomplete entry. It also removed that entry, which leaves one.
    asked = request("q");
    EXPECT_EQ(cache.lookup(asked), Lookup::Miss);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_FALSE(asked.sourceCollection);
}

TEST_F(CollectionCacheTest, CostIsTracksPlusOverhead)
{
    TrackCollectionCache cache(1000000);
    // An entry costs its tracks plus 256: 999744 + 256 is exactly the limit of 1000000, and one
    // track more is refused without pushing out what is there.
    EXPECT_TRUE(cache.insert(request("fits", filled(999744))));
    EXPECT_EQ(cache.totalCost(), 1000000);
    EXPECT_FALSE(cache.insert(request("too big", filled(999745))));
    EXPECT_EQ(cache.count(), 1);

    // Least recently used entries make room.
    TrackCollectionCache small(3 * 256 + 30);
    // Ten tracks cost 266, and the limit of 798 holds exactly three such entries.
    ASSERT_TRUE(small.insert(request("1", filled(10))));
    ASSERT_TRUE(small.insert(request("2", filled(10))));
    // The hit counts as a use, so "2" is now the oldest and has to make room when "4" comes in.
    CollectionJob::Settings first = request("1");
    EXPECT_EQ(small.lookup(first), Lookup::Hit);
    ASSERT_TRUE(small.insert(request("3", filled(10))));
    ASSERT_TRUE(small.insert(request("4", filled(10))));
    CollectionJob::Settings second = request("2");
    EXPECT_EQ(small.lookup(second), Lookup::Miss) << "the entry used longest ago went";
    first = request("1");
    EXPECT_EQ(small.lookup(first), Lookup::Hit);
}

TEST_F(CollectionCacheTest, JobFillsTheTargetFromTheLibrary)
{
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    const auto database = m_librarian->databaseOfType(media("internal") + "/Halcyon Library", 1);
    ASSERT_TRUE(database);
    collectiontest::storeTitles(database, {"Deep Blue", "Blue Monday", "Red"});
    // The job gets a copy of the settings, but the copy shares the target collection, so the rows
    // it adds are seen through the pointer returned here.
    const auto run = [this](const QString& search, std::shared_ptr<TrackCollection> source) {
        CollectionJob::Settings settings = request(search, TrackCollection::create(m_librarian, 1, false));
        settings.searchColumns = {0};
        settings.sourceCollection = std::move(source);
        auto job = QSharedPointer<CollectionJob>::create(settings);
        // Runs the job on this thread without a queue, so its status is final on the next line.
        job->blockingExecute();
        EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success) << search.toStdString();
        return settings.targetCollection;
    };
    const auto all = run("", nullptr);
    EXPECT_EQ(all->count(), 3u);
    EXPECT_TRUE(all->isComplete());
    const auto blue = run("blue", nullptr);
    EXPECT_EQ(blue->count(), 2u);
    // Searches within the two "blue" rows, and "Blue Monday" is the one that matches.
    const auto refined = run("blue mon", blue);
    EXPECT_EQ(refined->count(), 1u);

    CollectionJob::Settings gone = request("", TrackCollection::create(m_librarian, 1, false));
    auto aborted = QSharedPointer<CollectionJob>::create(gone);
    // The abort is asked for before the job starts; it then ends as aborted and not as a success
    // with an empty list.
    aborted->requestAbort();
    aborted->blockingExecute();
    EXPECT_EQ(aborted->status(), ThreadWeaver::JobInterface::Status_Aborted);
}
