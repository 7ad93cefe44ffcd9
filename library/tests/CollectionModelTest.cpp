// The shared role table and flat index of the collection models, and their track-change
// observer.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "core/tests/TestSupport.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "library/models/AbstractCollectionModel.h"
#include "Librarian/tables/Track.h"

#include <gtest/gtest.h>

namespace {

// Exercises what the collection models share: a role table, an index with one level of rows, and
// an observer that turns the library's track notifications into signals. A model with three rows
// and no data makes the abstract base usable without a database. For the observer, listeners add
// what they hear to plain structs, and the test calls the library's notifier directly. No event
// loop runs in between, so the signals must have arrived when notify returns.
class ThreeTracks : public AbstractCollectionModel
{
public:
    // A valid parent has no rows, so rows 0 to 2 exist at the top level only.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
};

struct Received
{
    int tracks = 0;
    std::vector<qint64> ids;
};

Received& listen(CollectionModelTrackChangeObserver& observer, Received& received)
{
    // The lambdas hold a reference to received, so it must outlive the observer's last signal.
    QObject::connect(&observer, &CollectionModelTrackChangeObserver::trackChanged,
                     [&received](const std::shared_ptr<const librarian::Track>& track) {
                         if (track)
                             ++received.tracks;
                     });
    QObject::connect(&observer, &CollectionModelTrackChangeObserver::trackChangedById,
                     [&received](qint64 id) { received.ids.push_back(id); });
    return received;
}

class CollectionObserverTest : public testsupport::LibraryTest
{
};

} // namespace

TEST(CollectionModelTest, RolesAreSharedAndNamed)
{
    const ThreeTracks model;
    const QHash<int, QByteArray> names = model.roleNames();
    EXPECT_EQ(names.size(), 41);
    // DownloadProgress has a number in the enum but no entry among the names.
    EXPECT_FALSE(names.contains(AbstractCollectionModel::DownloadProgress));
    EXPECT_EQ(int(AbstractCollectionModel::DownloadProgress), 291);
    EXPECT_EQ(names.value(265), QByteArray("analyzed"));
    EXPECT_EQ(names.value(AbstractCollectionModel::TrackNumber), QByteArray("track"));
    EXPECT_EQ(names.value(AbstractCollectionModel::HasReleaseInformation),
              QByteArray("hasReleaseInformation"));
    EXPECT_EQ(int(AbstractCollectionModel::End), 299);
}

TEST(CollectionModelTest, TheIndexIsFlat)
{
    const ThreeTracks model;
    struct Case
    {
        int row;
        int column;
        bool valid;
    };
    // With three rows, 2 is the last valid row and 3 the first one past the end; column 0 is the
    // only column.
    for (const Case& c : {Case{0, 0, true}, Case{2, 0, true}, Case{-1, 0, false}, Case{3, 0, false},
                          Case{0, 1, false}, Case{0, -1, false}}) {
        const QModelIndex index = model.index(c.row, c.column);
        EXPECT_EQ(index.isValid(), c.valid) << c.row << "," << c.column;
        if (index.isValid()) {
            EXPECT_EQ(index.internalId(), 0u);
            EXPECT_FALSE(model.parent(index).isValid());
            EXPECT_EQ(model.rowCount(index), 0);
        }
    }
}

TEST_F(CollectionObserverTest, EachObserverHoldsItsOwnSubscription)
{
    const std::shared_ptr<librarian::Librarian>& library = m_librarian;
    Received first;
    Received second;
    auto kept = std::make_unique<CollectionModelTrackChangeObserver>();
    auto dropped = std::make_unique<CollectionModelTrackChangeObserver>();
    listen(*kept, first);
    listen(*dropped, second);
    kept->subscribe(library);
    // Subscribing to the same library again must not double the delivery: one notification with a
    // track still counts 1.
    kept->subscribe(library);
    dropped->subscribe(library);

    librarian::Track track;
    // With a track pointer the change arrives as trackChanged, and id 5 is not listed; without one
    // only the id, 7, is passed on.
    library->notifier()->notify(librarian::TrackNotification::Changed{&track, false, 5});
    library->notifier()->notify(librarian::TrackNotification::Changed{nullptr, false, 7});
    EXPECT_EQ(first.tracks, 1);
    EXPECT_EQ(first.ids, std::vector<qint64>{7});
    EXPECT_EQ(second.tracks, 1);

    // Ending one observer must leave the other's subscription working, so id 8 still arrives.
    dropped.reset();
    library->notifier()->notify(librarian::TrackNotification::Changed{nullptr, false, 8});
    EXPECT_EQ(first.ids, (std::vector<qint64>{7, 8}));
}
