// The library's track list: role values, edits sent back to the library controller, and rows
// kept right while collections are switched.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "core/tests/TestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/jobs/MetaDataUpdateJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "library/models/LibrarianCollectionModel.h"
#include "Librarian/tables/Track.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using librarian::Track;
using librarian::TrackCollection;

namespace {

// Stands in for the library controller's metadata slot.
class MetaDataSink : public QObject
{
    Q_OBJECT
public:
    struct Update
    {
        QList<MetaDataUpdateJob::Track> tracks;
        int field;
        QVariant value;
    };
    std::vector<Update> updates;

public slots:
    void updateMetaDataInternal(QList<MetaDataUpdateJob::Track> tracks, int field, QVariant value)
    {
        updates.push_back({tracks, field, value});
    }
};

class CollectionModelFixture : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // Reads m_notation at every call, so a test can change the notation midway.
        m_librarian->setKeyNotationCallback([this] { return m_notation.load(); });
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        m_database = m_librarian->databaseOfType(media("usb1/x"), librarian::EDatabaseType::Library);
        ASSERT_TRUE(m_database);
        m_model.setLibrarian(m_librarian);
    }
    void TearDown() override
    {
        // The collection and the database belong to the library, so both are let go before the
        // base class takes it down.
        m_model.setTrackCollection(nullptr);
        m_database.reset();
        LibraryTest::TearDown();
    }

    long long store(const std::string& path, const std::string& title)
    {
        Track track;
        track.m_path.setValue(path);
        track.m_title.setValue(title);
        EXPECT_EQ(track.store(false, *m_database->connection()), 0);
        return track.id();
    }
    // With complete false the collection stays a query that is still filling: the model then goes
    // on showing its old rows until the new ones outgrow them or updateUniqueFilterValues ends the
    // fill. With complete true the model takes it over at once.
    std::shared_ptr<TrackCollection> collection(std::vector<long long> ids, bool complete = true)
    {
        auto result = TrackCollection::create(m_librarian, 1, false);
        if (complete)
            EXPECT_EQ(result->setTrackIds(std::move(ids)), 0);
        else
            result->insertRows(ids, true);
        return result;
    }
    // Ids run from first to first + count - 1, so numbered(4) holds 1000 to 1003. store() is not
    // called for them; they serve tests that look at row counts and signals, not at track data.
    std::shared_ptr<TrackCollection> numbered(int count, int first = 1000, bool complete = true)
    {
        std::vector<long long> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(first + i);
        return collection(ids, complete);
    }

    std::atomic<int> m_notation{0};
    std::shared_ptr<librarian::Database> m_database;
    // Declared before the model, which is given its address, and so destroyed after it.
    MetaDataSink m_sink;
    LibrarianCollectionModel m_model{&m_sink};
};

// Asks for a role of a track built in memory, with no collection or database behind it. Fields
// that fill leaves alone stay unset, which is what the null and unbound cases rest on.
QVariant roleOf(const LibrarianCollectionModel& model, int role, const std::function<void(Track&)>& fill)
{
    Track track;
    fill(track);
    return model.trackData(track, role, 0);
}

} // namespace

TEST_F(CollectionModelFixture, RoleTableFormatsTrackFields)
{
    using M = AbstractCollectionModel;
    struct Case
    {
        const char* what;
        int role;
        std::function<void(Track&)> fill;
        QVariant expected;
    };
    // Several cases sit on a limit: 3599 s is 59 min 59 s, and one second more brings in the hour
    // field. 102400 bytes is 0.098 MB when a MB is 1048576 bytes, shown as 0.1. Keys -1 and 24 lie
    // outside the numbers that have names.
    const std::vector<Case> cases{
        {"just under an hour", M::Length, [](Track& t) { t.m_length.setValue(3599); }, QString("59:59")},
        {"an hour", M::Length, [](Track& t) { t.m_length.setValue(3600); }, QString("1:00:00")},
        {"no length shows one second", M::Length, [](Track& t) { t.m_length.setValue(0); }, QString("0:01")},
        {"length of a drum set", M::Length,
         [](Track& t) {
             t.m_length.setValue(60);
             t.m_trackType.setValue(2);
         },
         QString()},
        {"null length", M::Length, [](Track&) {}, QString()},
        {"analysed tempo rounds half up", M::Bpm, [](Track& t) { t.m_bpmAnalyzed.setValue(127.5); },
         QString("128")},
        {"stored tempo when not analysed", M::Bpm, [](Track& t) { t.m_bpm.setValue(120); }, QString("120")},
        {"no tempo at all", M::Bpm, [](Track&) {}, QString()},
        {"100 kB", M::FileBytes, [](Track& t) { t.m_fileBytes.setValue(102400); }, QString("0.1 MB")},
        {"empty file", M::FileBytes, [](Track& t) { t.m_fileBytes.setValue(0); }, QString("0.0 MB")},
        {"drum set without art", M::AlbumArt, [](Track& t) { t.m_trackType.setValue(2); },
         QUrl("qrc:/AlbumArtPlaceholderDrumSet.png")},
        {"clip set without art", M::AlbumArt, [](Track& t) { t.m_trackType.setValue(3); },
         QUrl("qrc:/AlbumArtPlaceholderClipLaunchSet.png")},
        {"audio track without art", M::AlbumArt, [](Track&) {}, QUrl("qrc:/AlbumArtPlaceholder.png")},
        {"key 1", M::Key, [](Track& t) { t.m_key.setValue(1); }, QString("Am")},
        {"no key", M::Key, [](Track& t) { t.m_key.setValue(-1); }, QString()},
        {"key past the table", M::Key, [](Track& t) { t.m_key.setValue(24); }, QString()},
        {"null title", M::Song, [](Track&) {}, QString()},
        {"title", M::Song, [](Track& t) { t.m_title.setValue("Intro"); }, QString("Intro")},
        {"unbound track", M::TrackId, [](Track&) {}, qint64(-1)},
        {"compatibility unknown", M::IsCx700Compatible, [](Track&) {}, 2},
        {"missing file", M::FileMissing, [](Track& t) { t.m_metaDataFlag16.setValue(false); }, true},
        {"no directory without a database", M::Directory, [](Track& t) { t.m_path.setValue("a/b.mp3"); },
         QString()},
        {"played without the indicator setting", M::PlayedLastSession,
         [](Track& t) { t.m_metaDataInteger10.setValue(3); }, false},
        {"streaming flags", M::IsStreamingTrack, [](Track&) {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roleOf(m_model, c.role, c.fill), c.expected) << c.what;

    // Roles without a value, and numbers that are no role, answer an empty text.
    for (int role : {0, 256, int(M::DownloadProgress), int(M::SpecialFlags), int(M::Release), int(M::Played),
                     int(M::End), 1000})
        EXPECT_EQ(roleOf(m_model, role, [](Track& t) { t.m_metaDataFlag12.setValue(true); }),
                  QVariant(QString()))
            << role;
}

TEST_F(CollectionModelFixture, KeyNamesFollowTheNotation)
{
    // Sets the notation before asking, as the callback from SetUp reads it. The calls below all
    // use key 1, so a difference in the text comes from the notation.
    const auto key = [this](int notation, int number) {
        m_notation = notation;
        return roleOf(m_model, AbstractCollectionModel::Key,
                      [number](Track& t) { t.m_key.setValue(number); });
    };
    EXPECT_NE(key(0, 1), key(3, 1)) << "another notation names the key otherwise";
    EXPECT_NE(key(3, 1).toString(), QString());
    EXPECT_EQ(key(5, 1).toString(), QString()) << "notation 5 shows no key names";
}

TEST_F(CollectionModelFixture, RowsComeFromTheLibrary)
{
    const long long a = store("a.mp3", "Alpha");
    const long long b = store("b.mp3", "Beta");
    // -1 is no track's id. Its row still counts, but has no data.
    m_model.setTrackCollection(collection({a, b, -1}));
    ASSERT_EQ(m_model.rowCount(), 3);
    EXPECT_EQ(m_model.data(m_model.index(0, 0), AbstractCollectionModel::Song).toString(), "Alpha");
    EXPECT_EQ(m_model.data(m_model.index(1, 0), AbstractCollectionModel::Song).toString(), "Beta");
    EXPECT_EQ(m_model.data(m_model.index(0, 0), AbstractCollectionModel::TrackId).toLongLong(), a);
    // The expected text is the cleaned library folder plus the stored relative path, file name
    // included. Without a database the same role is empty, as the role table shows.
    EXPECT_EQ(m_model.data(m_model.index(1, 0), AbstractCollectionModel::Directory).toString(),
              QDir::cleanPath(QString::fromStdString(m_database->libraryFolder()) + "/b.mp3"));
    EXPECT_FALSE(m_model.data(m_model.index(2, 0), AbstractCollectionModel::Song).isValid())
        << "a row whose track cannot be read has no data";

    const QMap<int, QVariant> item = m_model.itemData(m_model.index(1, 0));
    EXPECT_EQ(item.size(), 42);
    EXPECT_EQ(item.value(AbstractCollectionModel::Song).toString(), "Beta");
    EXPECT_TRUE(m_model.itemData(m_model.index(2, 0)).isEmpty());
    // The exact flags, without ItemIsEditable, although setData accepts edits.
    EXPECT_EQ(m_model.flags(m_model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

TEST_F(CollectionModelFixture, KeyEditsGoToDatabaseAndFile)
{
    const long long a = store("a.mp3", "Alpha");
    m_model.setTrackCollection(collection({a}));
    const QModelIndex row = m_model.index(0, 0);
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);

    // No key has this name, so the edit is refused and no update is sent. The model still signals
    // the row, for the Key role alone, so that a view reads the stored key back.
    EXPECT_FALSE(m_model.setData(row, "H#", AbstractCollectionModel::Key));
    ASSERT_EQ(changed.count(), 1) << "the stored key is shown again";
    EXPECT_EQ(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{AbstractCollectionModel::Key});

    // An accepted edit makes two updates, first one for the database that names the track by id,
    // then one for the file that names it by path. Three accepted edits give six.
    EXPECT_TRUE(m_model.setData(row, "Am", AbstractCollectionModel::Key));
    EXPECT_TRUE(m_model.setData(row, "", AbstractCollectionModel::Key));
    EXPECT_TRUE(m_model.setData(row, "Mixed", AbstractCollectionModel::Comment));
    EXPECT_FALSE(m_model.setData(row, QVariant(), AbstractCollectionModel::Comment));
    EXPECT_FALSE(m_model.setData(m_model.index(5, 0), "x", AbstractCollectionModel::Comment));
    // Updates may arrive after setData has returned, hence the wait. The exact size checked next
    // shows that the refused edits sent nothing up to then.
    ASSERT_TRUE(qm25test::waitUntil([this] { return m_sink.updates.size() >= 6; }));

    // A track is named by either id or path; std::get throws on the wrong kind, so these two also
    // check how the update names it.
    const auto byId = [](const MetaDataSink::Update& u) { return std::get<qint64>(u.tracks.value(0)); };
    const auto byPath = [](const MetaDataSink::Update& u) { return std::get<QString>(u.tracks.value(0)); };
    const std::vector<MetaDataSink::Update>& u = m_sink.updates;
    ASSERT_EQ(u.size(), 6u);
    EXPECT_EQ(byId(u[0]), a);
    EXPECT_EQ(u[0].field, 261);
    // The database takes the key as number 1, the file takes its name. An empty text becomes -1
    // for the one and stays an empty text for the other.
    EXPECT_EQ(u[0].value, QVariant(1));
    EXPECT_TRUE(byPath(u[1]).endsWith("a.mp3"));
    EXPECT_EQ(u[1].field, 6);
    EXPECT_EQ(u[1].value, QVariant("Am"));
    EXPECT_EQ(u[2].value, QVariant(-1)) << "an empty key text clears the key";
    EXPECT_EQ(u[3].value, QVariant(QString())) << "and writes an empty tag";
    // The two targets number their fields differently: the comment is 263 in the database and 10
    // in the file, the key 261 and 6.
    EXPECT_EQ(u[4].field, 263);
    EXPECT_EQ(u[5].field, 10);
    EXPECT_EQ(u[5].value, QVariant("Mixed"));
}

TEST_F(CollectionModelFixture, EditsWithoutControllerAreDropped)
{
    LibrarianCollectionModel orphan;
    orphan.setTrackCollection(numbered(1));
    // The edit itself is valid, so setData answers true even though there is nobody to send the
    // update to.
    EXPECT_TRUE(orphan.setData(orphan.index(0, 0), "x", AbstractCollectionModel::Comment));
    orphan.setTrackCollection(nullptr);
}

TEST_F(CollectionModelFixture, SwitchingCollectionsKeepsViewsConsistent)
{
    // Checks the model's signals against its rows through the switches below, and aborts at the
    // first contradiction.
    QAbstractItemModelTester tester(&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy switched(&m_model, &LibrarianCollectionModel::trackCollectionChanged);
    QSignalSpy removed(&m_model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&m_model, &QAbstractItemModel::rowsInserted);

    m_model.setTrackCollection(numbered(10));
    EXPECT_EQ(m_model.rowCount(), 10);
    // From 10 rows to 4, one removal covers rows 4 to 9; from 4 to 7, the insertion starts at row
    // 4.
    m_model.setTrackCollection(numbered(4));
    EXPECT_EQ(m_model.rowCount(), 4);
    ASSERT_EQ(removed.count(), 1) << "exactly the surplus rows go";
    EXPECT_EQ(removed.at(0).at(1).toInt(), 4);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 9);
    m_model.setTrackCollection(numbered(7));
    EXPECT_EQ(m_model.rowCount(), 7);
    EXPECT_EQ(inserted.last().at(1).toInt(), 4);
    EXPECT_EQ(switched.count(), 3);

    // The same query refilling: the old rows stay until the new collection outgrows them.
    const auto refill = numbered(0, 2000, false);
    switched.clear();
    // Still empty and not complete, so the switch is put off: the seven rows stay and
    // trackCollectionChanged is not sent.
    m_model.setTrackCollection(refill);
    EXPECT_EQ(m_model.rowCount(), 7);
    EXPECT_EQ(switched.count(), 0);
    refill->insertRows({2000, 2001, 2002}, true);
    // Delivers whatever the insertion queued; without it the unchanged count would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_model.rowCount(), 7) << "three new rows do not outgrow seven old ones";
    std::vector<long long> more;
    // Nine more ids, 2003 to 2011: 3 + 9 = 12 is more than seven, so now the switch happens.
    for (long long id = 2003; id < 2012; ++id)
        more.push_back(id);
    refill->insertRows(more, true);
    ASSERT_TRUE(qm25test::waitUntil([this] { return m_model.rowCount() == 12; }));
    EXPECT_EQ(switched.count(), 1);
    QSignalSpy complete(&m_model, &LibrarianCollectionModel::trackCollectionComplete);
    // Ends the fill, which the model passes on as trackCollectionComplete. The spy is set up first
    // so as not to miss it.
    refill->updateUniqueFilterValues(true, librarian::DatabaseInterruptor());
    ASSERT_TRUE(qm25test::waitUntil([&complete] { return complete.count() == 1; }));
    EXPECT_EQ(m_model.trackCollection(), refill);

    // A smaller refill that completes while the old rows are shown loses the surplus rows.
    const auto smaller = numbered(0, 3000, false);
    m_model.setTrackCollection(smaller);
    // Two rows cannot outgrow the twelve shown, so only the end of the fill can bring the switch,
    // which drops ten rows.
    smaller->insertRows({3000, 3001}, true);
    smaller->updateUniqueFilterValues(true, librarian::DatabaseInterruptor());
    ASSERT_TRUE(qm25test::waitUntil([this] { return m_model.rowCount() == 2; }));
    EXPECT_EQ(m_model.trackCollection(), smaller);

    // Empty after empty resets.
    QSignalSpy reset(&m_model, &QAbstractItemModel::modelReset);
    // Going from two rows to none removes rows. Going from none to none has no rows to add or
    // remove, so the model resets: two switches, one reset.
    m_model.setTrackCollection(numbered(0));
    m_model.setTrackCollection(numbered(0));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(m_model.rowCount(), 0);
}

TEST_F(CollectionModelFixture, ASupersededQueryThatCompletesLaterDoesNotTakeTheListBack)
{
    m_model.setTrackCollection(numbered(5));
    const auto superseded = numbered(0, 2000, false);
    // The five old rows stay on show while this one fills, and the next switch replaces it before
    // it has finished.
    m_model.setTrackCollection(superseded);
    const auto newest = numbered(0, 3000, false);
    m_model.setTrackCollection(newest);
    // Its completion was reported from the job's thread before the switch and arrives queued.
    superseded->insertRows({2000, 2001, 2002}, true);
    superseded->updateUniqueFilterValues(true, librarian::DatabaseInterruptor());
    // Calls the slot by name through the event loop, as a report from another thread would arrive.
    // It runs in processEvents below, when the model already waits for another collection and has
    // to ignore it.
    QMetaObject::invokeMethod(&m_model, "onTrackCollectionComplete", Qt::QueuedConnection,
                              Q_ARG(LibrarianTrackCollectionPointer, superseded));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_model.trackCollection(), newest);

    QSignalSpy complete(&m_model, &LibrarianCollectionModel::trackCollectionComplete);
    // The ignored report must not have used up the wait: the newest collection still completes,
    // and one row takes the place of five.
    newest->insertRows({3000}, true);
    newest->updateUniqueFilterValues(true, librarian::DatabaseInterruptor());
    ASSERT_TRUE(qm25test::waitUntil([&complete] { return complete.count() == 1; }));
    EXPECT_EQ(m_model.trackCollection(), newest);
    EXPECT_EQ(m_model.rowCount(), 1);
}

TEST_F(CollectionModelFixture, ChangedTrackRepaintsItsRow)
{
    m_model.setTrackCollection(numbered(3));
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
    // Reported from another thread, so the repaint is waited for and not read at once.
    std::thread worker([this] { m_model.onTrackChanged(m_model.trackCollection(), 2, 1); });
    worker.join();
    m_model.onTrackChanged(m_model.trackCollection(), -1, 1);
    ASSERT_TRUE(qm25test::waitUntil([&changed] { return changed.count() == 1; }));
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 2);
}

TEST_F(CollectionModelFixture, EditedTrackRepaintsEveryRowShowingIt)
{
    const long long a = store("a.mp3", "Alpha");
    const long long b = store("b.mp3", "Beta");
    auto shown = TrackCollection::create(m_librarian, 0x10, false);
    shown->insertRows({a, b, a}, true);
    shown->updateUniqueFilterValues(true, librarian::DatabaseInterruptor());
    m_model.setTrackCollection(shown);
    ASSERT_EQ(m_model.rowCount(), 3);
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);

    std::thread poster([&] {
        m_librarian->notifier()->notify(librarian::TrackNotification::Changed{nullptr, false, a});
        m_librarian->notifier()->notify(librarian::TrackNotification::Changed{nullptr, false, 987654});
    });
    poster.join();
    // Track a sits in rows 0 and 2. Its one notification gives two signals, one for each of those
    // rows, and b in row 1 is left alone.
    ASSERT_TRUE(qm25test::waitUntil([&changed] { return changed.count() == 2; }));
    // Gives a signal for the unknown id the chance to arrive before the count is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 2) << "an unknown track repaints nothing";
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 2);
}

// A row read just before the list refills shows the refilled row afterwards, every field of it:
// a row that kept the old track's title beside the new track's tempo read as one track.
TEST_F(CollectionModelFixture, ARowReadBeforeARefillShowsTheRefilledTrack)
{
    const long long harbour = store("harbour.wav", "Harbour");
    const long long late = store("late.mp3", "Late");
    const long long dawn = store("dawn.flac", "Dawn");
    m_model.setTrackCollection(collection({harbour, dawn}));

    // The same query refilled in another order: the old rows are presented, and repainted,
    // until the refill outgrows them.
    const auto refill = collection({}, false);
    m_model.setTrackCollection(refill);
    // This read comes while the old rows are shown, so whatever the model keeps from it belongs to
    // Harbour and must not survive the switch.
    ASSERT_EQ(m_model.data(m_model.index(0, 0), LibrarianCollectionModel::Song).toString(), "Harbour");
    refill->insertRows({late, harbour, dawn}, true);
    ASSERT_TRUE(qm25test::waitUntil([this] { return m_model.rowCount() == 3; }));
    ASSERT_EQ(m_model.trackCollection(), refill);
    // Row 0 now holds Late. Title and id are both compared, because a mix of old and new fields
    // could pass a check of either alone.
    EXPECT_EQ(m_model.data(m_model.index(0, 0), LibrarianCollectionModel::Song).toString(), "Late");
    EXPECT_EQ(m_model.data(m_model.index(0, 0), LibrarianCollectionModel::TrackId).toLongLong(), late);
    EXPECT_EQ(m_model.data(m_model.index(1, 0), LibrarianCollectionModel::Song).toString(), "Harbour");
}

#include "LibrarianCollectionModelTest.moc"
