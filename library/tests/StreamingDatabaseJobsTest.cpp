// The streaming database's own jobs: forgetting every downloaded file of a device at start,
// and one file when its deck lets it go.
#include "Librarian/tests/LibrarianTestSupport.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "engine/audiofile/BeatGrid.h"
#include "engine/audiofile/TrackDataChunk.h"
#include "engine/deck/track/CueData.h"
#include "engine/tests/fixtures/AudioFixtures.h"
#include "library/jobs/StreamingAddTrackJob.h"
#include "library/jobs/StreamingResetDatabaseJob.h"
#include "library/jobs/StreamingUnavailableTrackJob.h"
#include "library/models/LibrarianCollectionModel.h"
#include "library/trackdata/WaveformData.h"
#include "streaming/providers/StreamingImageProvider.h"
#include "streaming/tests/LoopbackHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace {

namespace EDatabaseType = librarian::EDatabaseType;

// Runs the streaming jobs one at a time, on the calling thread, against a librarian with a
// streaming and a file-system database, then checks the rows they leave. A test stores tracks or
// lets an add job create them, runs a job to completion, and reads the result back through SQL,
// through the librarian or through a library view. The two database handles are shared by all
// tests' helpers and are set before each body. A row that has lost its file keeps its id but has a
// NULL path and a cleared flag 16, and the download tests rely on that state to get the same row
// back.
class StreamingDatabaseJobsTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the lines below already use its librarian. The
        // default device is then added before the fixed databases are asked for, and a failed
        // assertion here makes the test framework skip the test body, so the tests use both
        // handles without checking them.
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("internal")));
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        streaming = m_librarian->fixedDatabase(EDatabaseType::Streaming);
        files = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
        ASSERT_TRUE(streaming && files);
    }

    // Inserts a track that counts as available: it has a path, and flag 16 is stored as the text
    // "1" in the MetaData row of type 16, which the tests query afterwards. Returns the id of the
    // new row.
    long long store(const std::shared_ptr<librarian::Database>& database, const std::string& path)
    {
        librarian::Track track;
        track.m_path.setValue(path);
        track.m_metaDataFlag16.setValue(true);
        EXPECT_EQ(track.store(false, *database->connection()), 0);
        return track.m_id.value();
    }
    // What the file holds, read past every cache.
    std::vector<std::string> column(const std::shared_ptr<librarian::Database>& database,
                                    const std::string& sql)
    {
        std::vector<std::string> values;
        std::shared_ptr<librarian::StatementInterface> statement;
        EXPECT_EQ(database->connection()->createStatement(sql, statement), 0);
        // The statement stays locked for the whole loop, since stepping to a row and reading its
        // column must not be interleaved with another user of the same statement.
        std::lock_guard<librarian::StatementInterface> hold(*statement);
        // Zero means a row is ready; any other result ends the loop, so a query without rows gives
        // an empty vector.
        while (statement->executeForNextResult() == 0) {
            std::string value;
            statement->readString(0, value);
            values.push_back(value);
        }
        return values;
    }
    // Executes the job in the calling thread, so the status is final when it is read and the
    // database can be queried straight after.
    ThreadWeaver::JobInterface::Status run(Job& job)
    {
        job.blockingExecute();
        return job.status();
    }

    std::shared_ptr<librarian::Database> streaming, files;
};

// Reset keeps the rows and only empties them: both streamed tracks remain with a NULL path and
// flag 16 at "0", while the local track in the other database keeps its path and its "1".
TEST_F(StreamingDatabaseJobsTest, AResetForgetsEveryStreamedFileOfTheDeviceAndOnlyThere)
{
    store(streaming, "/cache/a.flac");
    store(streaming, "/cache/b.flac");
    store(files, media("internal/Music/local.mp3"));

    // The job is given the drive's root, not the library folder below it that was registered in
    // SetUp.
    StreamingResetDatabaseJob reset(m_librarian, media("internal"));
    EXPECT_EQ(run(reset), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(column(streaming, "SELECT CAST(COUNT(*) AS TEXT) FROM Track WHERE path IS NULL"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(column(streaming, "SELECT text FROM MetaData WHERE type = 16"),
              (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(column(files, "SELECT path FROM Track").size(), 1u);
    EXPECT_NE(column(files, "SELECT path FROM Track").front(), "");
    EXPECT_EQ(column(files, "SELECT text FROM MetaData WHERE type = 16"), (std::vector<std::string>{"1"}));
}

TEST_F(StreamingDatabaseJobsTest, AResetWithNothingToResetFailsAndWritesNothing)
{
    // No tracks, no device, a shared player's drive, a drive that is gone.
    StreamingResetDatabaseJob empty(m_librarian, media("internal"));
    EXPECT_EQ(run(empty), ThreadWeaver::JobInterface::Status_Failed);
    StreamingResetDatabaseJob unknown(m_librarian, media("usb9"));
    EXPECT_EQ(run(unknown), ThreadWeaver::JobInterface::Status_Failed);

    m_librarian->addDevice("net://10.0.0.2/usb1", 2);
    StreamingResetDatabaseJob network(m_librarian, "net://10.0.0.2/usb1");
    EXPECT_EQ(run(network), ThreadWeaver::JobInterface::Status_Failed);

    // A track is stored before the drive's folder is deleted, so an empty database can't be the
    // reason for this failure. The path must survive, which shows that the job gives up before
    // writing.
    store(streaming, "/cache/a.flac");
    QDir(QString::fromStdString(media("internal"))).removeRecursively();
    StreamingResetDatabaseJob vanished(m_librarian, media("internal"));
    EXPECT_EQ(run(vanished), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_EQ(column(streaming, "SELECT path FROM Track"), std::vector<std::string>{"/cache/a.flac"});

    // Without a librarian a reset fails, whereas the job for a single discarded file reports
    // success in the same situation.
    StreamingResetDatabaseJob orphan(std::shared_ptr<librarian::Librarian>(), media("internal"));
    EXPECT_EQ(run(orphan), ThreadWeaver::JobInterface::Status_Failed);
}

// The discarded path is stored in both databases, so the test would notice a job that matched by
// path alone and also cleared the local track.
TEST_F(StreamingDatabaseJobsTest, ADiscardedDownloadMarksItsTrackUnavailableAndNothingElse)
{
    store(streaming, "/cache/kept.flac");
    store(streaming, "/cache/gone.flac");
    store(files, "/cache/gone.flac");

    StreamingUnavailableTrackJob job(m_librarian, "/cache/gone.flac");
    EXPECT_EQ(run(job), ThreadWeaver::JobInterface::Status_Success);
    // Ordering by id ties each value to its insertion: the kept track is first and the discarded
    // one second, here and in the flag query below.
    EXPECT_EQ(column(streaming, "SELECT IFNULL(path, 'none') FROM Track ORDER BY id"),
              (std::vector<std::string>{"/cache/kept.flac", "none"}));
    EXPECT_EQ(column(streaming, "SELECT text FROM MetaData WHERE type = 16 ORDER BY id"),
              (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(column(files, "SELECT path FROM Track"), std::vector<std::string>{"/cache/gone.flac"});

    // A second discarded file: the paths the tracks no longer have never clash.
    StreamingUnavailableTrackJob second(m_librarian, "/cache/kept.flac");
    EXPECT_EQ(run(second), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(column(streaming, "SELECT text FROM MetaData WHERE type = 16 ORDER BY id"),
              (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(column(streaming, "SELECT CAST(COUNT(*) AS TEXT) FROM Track WHERE path IS NULL"),
              std::vector<std::string>{"2"});

    // Again, for a file no track holds any more, and without a library: still a success.
    StreamingUnavailableTrackJob again(m_librarian, "/cache/gone.flac");
    EXPECT_EQ(run(again), ThreadWeaver::JobInterface::Status_Success);
    StreamingUnavailableTrackJob orphan(std::shared_ptr<librarian::Librarian>(), "/cache/kept.flac");
    EXPECT_EQ(run(orphan), ThreadWeaver::JobInterface::Status_Success);
}

// A finished download gets its row from the service's record; a second download of the same
// track brings the old row back with the new file, and a row still holding its file is left.
TEST_F(StreamingDatabaseJobsTest, ADownloadedTrackIsAddedOnceAndItsRowReused)
{
    // The last two names are joined by an ampersand and earlier ones by commas; an empty list
    // gives an empty string and a single name is returned without a separator.
    EXPECT_EQ(StreamingAddTrackJob::joinStrings({}), "");
    EXPECT_EQ(StreamingAddTrackJob::joinStrings({"A"}), "A");
    EXPECT_EQ(StreamingAddTrackJob::joinStrings({"A", "B"}), "A & B");
    EXPECT_EQ(StreamingAddTrackJob::joinStrings({"A", "B", "C"}), "A, B & C");

    const QString file = QString::fromStdString(media("internal")) + "/five.flac";
    // The content is only filler, since this test checks the file's size and not its audio. It is
    // closed before the job runs so that all 1234 bytes are on disk when the size is taken.
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write(QByteArray(1234, 'x'));
    bytes.close();
    Streaming::Track record;
    record.title = "Five";
    record.fileType = "flac";
    // Milliseconds: 215499 is stored as a length of 215 whole seconds.
    record.duration = 215499;
    record.streamable = true;
    // Deliberately different from the year in the album's release date, so the check on the row
    // shows which of the two was used.
    record.releaseYear = 1999;
    record.album.title = "Album";
    record.album.releaseDate = "2019-04-01";
    record.artists.resize(2);
    record.artists[0].name = "One";
    record.artists[1].name = "Two";
    record.popularity = 3;
    record.key.camelotNumber = 8;
    record.key.camelotLetter = "A";
    const QString uri = "streaming://TIDAL/Track/5";
    QStringList loads;
    // Runs one add job for the shared record with a given file. The signal is connected without a
    // receiver object, so the lambda is called directly during the emit and the load is already in
    // the list when blockingExecute returns.
    const auto add = [&](const QString& path) {
        StreamingAddTrackJob job(m_librarian, record, path, uri, 2, true, true, "TIDAL", "TIDAL");
        QObject::connect(&job, &StreamingAddTrackJob::trackAddedLoadToDeck,
                         [&](const QString& loaded, int deck, bool play) {
                             // The bool is formatted as a number, so deck 2 with play on becomes
                             // the path followed by "2 1".
                             loads << QStringLiteral("%1 %2 %3").arg(loaded).arg(deck).arg(play);
                         });
        job.blockingExecute();
    };
    add(file);
    EXPECT_EQ(loads, QStringList{file + " 2 1"});
    std::shared_ptr<librarian::Track> row = m_librarian->trackByUriInStreamingDatabase(uri.toStdString());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->m_path.value(), file.toStdString());
    EXPECT_EQ(row->m_artist.value(), "One & Two");
    // The name is made from the record's title and file type, not from the file on disk, which is
    // called five.flac in lower case.
    EXPECT_EQ(row->m_filename.value(), "Five.flac");
    EXPECT_EQ(row->m_year.value(), 2019) << "the release date's year wins";
    EXPECT_EQ(row->m_length.value(), 215);
    EXPECT_EQ(row->m_fileBytes.value(), 1234);
    EXPECT_EQ(row->m_metaDataText17.value(), "TIDAL");
    EXPECT_EQ(row->m_rating.value(), 3);
    EXPECT_EQ(row->m_key.value(), 1) << "8A is A minor";
    const long long id = row->id();
    // Leaves a mark that belongs to the first file only. After the second download it has to be
    // gone, while the id remembered above has to be the same.
    row->m_bitrate.setValue(320);
    ASSERT_EQ(row->save(), 0);

    // Still available: not written again, the deck gets the file it was given.
    add(file);
    EXPECT_EQ(loads.last(), file + " 2 1");
    // The file went away; a new download of the track takes the old row.
    StreamingUnavailableTrackJob gone(m_librarian, file);
    gone.blockingExecute();
    const QString again = QString::fromStdString(media("internal")) + "/five-again.flac";
    QFile::copy(file, again);
    add(again);
    row = m_librarian->trackByUriInStreamingDatabase(uri.toStdString());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id(), id);
    EXPECT_EQ(row->m_path.value(), again.toStdString());
    EXPECT_TRUE(row->m_metaDataFlag16.value());
    EXPECT_EQ(loads.last(), again + " 2 1");
    // One row in total proves that the second download reused the old row instead of inserting
    // another beside it.
    EXPECT_EQ(column(streaming, "SELECT CAST(COUNT(*) AS TEXT) FROM Track"), std::vector<std::string>{"1"});
    EXPECT_EQ(column(streaming, "SELECT IFNULL(CAST(bitrate AS TEXT), 'none') FROM Track"),
              std::vector<std::string>{"none"})
        << "the old file's bit rate does not describe the new one";
}

// The album's artwork is fetched from the service once, scaled into 256 x 256 and stored with
// the row, where a library view finds it; a picture the service does not give leaves none.
TEST_F(StreamingDatabaseJobsTest, ADownloadedTrackShowsItsAlbumArtworkAndAFailedFetchNone)
{
    // Keeps a proxy set in the environment from intercepting requests to the loopback server, so
    // it has to be set before the first fetch.
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // Twice as wide as it is high, so that scaling into the square shows whether the proportions
    // survive: 512 x 256 becomes 256 x 128.
    QImage picture(512, 256, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    LoopbackHttpServer service;
    // Each route answers with the same PNG, even under a .jpg name, so the picture itself can't
    // tell which address was chosen; the recorded request does.
    for (const char* path : {"/a/large.jpg", "/a/wide.jpg", "/a/medium.png", "/a/small.jpg"})
        service.route(path, {200, "OK", {"Content-Type: image/png"}, png.toStdString()});
    service.route("/a/gone.png", {404, "Not Found", {}, "no such picture"});
    // Takes width before height, while Streaming::Image is initialised with the height first and
    // the width last. Swapping them would turn the flat 500 x 200 picture into a tall one.
    const auto image = [&](int width, int height, const char* path) {
        return Streaming::Image{height, service.url(path), width};
    };

    LibrarianCollectionModel view;
    view.setLibrarian(m_librarian);
    struct Case
    {
        const char* what;
        std::vector<Streaming::Image> images;
        const char* fetched; // nullptr: nothing asked for
        bool artwork;
    };
    // The expected choice starts from the first picture and moves to a smaller one only if that
    // still covers 256 in both directions. Of 1000, 500 and 200 the 500 is taken; a 500 x 200
    // picture is too low, so the 1000 stays; a first picture of 200 is used although it is too
    // small.
    const std::vector<Case> cases{
        {"a small first picture is taken",
         {image(200, 200, "/a/small.jpg"), image(100, 100, "/a/x.jpg")},
         "/a/small.jpg",
         true},
        {"the smallest that still fills it",
         {image(1000, 1000, "/a/large.jpg"), image(500, 500, "/a/medium.png"),
          image(200, 200, "/a/small.jpg")},
         "/a/medium.png",
         true},
        {"too flat a second picture",
         {image(1000, 1000, "/a/large.jpg"), image(500, 200, "/a/wide.jpg")},
         "/a/large.jpg",
         true},
        {"a picture the service does not give", {image(640, 640, "/a/gone.png")}, "/a/gone.png", false},
        {"no pictures", {}, nullptr, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Streaming::Track record;
        record.title = "Art";
        record.fileType = "flac";
        record.releaseYear = 1999;
        // Holds no year, so the record's own release year has to be used instead.
        record.album.releaseDate = "soon";
        record.album.images = c.images;
        // The counter gives each case its own address and file, so each one inserts a new row
        // rather than reusing the row and artwork of the case before.
        const QString uri = QStringLiteral("streaming://TIDAL/Track/art%1").arg(++n);
        const QString file = QString::fromStdString(media("internal")) + QStringLiteral("/art%1.flac").arg(n);
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
        bytes.write(QByteArray(64, 'x'));
        bytes.close();
        // The server keeps its record across cases, so the requests are counted from here. The
        // exact count checked after the job also rules out a second fetch and makes the last
        // recorded request the one to compare.
        const std::size_t asked = service.recorded().size();
        StreamingAddTrackJob job(m_librarian, record, file, uri, 1, false, true, "TIDAL", "TIDAL");
        job.blockingExecute();
        const std::shared_ptr<librarian::Track> row =
            m_librarian->trackByUriInStreamingDatabase(uri.toStdString());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->m_year.value(), 1999) << "a release date in words keeps the year";
        ASSERT_EQ(service.recorded().size(), asked + (c.fetched ? 1 : 0));
        if (c.fetched) {
            EXPECT_EQ(service.recorded().back().target, c.fetched);
            const QString cached =
                StreamingImageProvider::cacheFilePath(QString::fromStdString(service.url(c.fetched)));
            // A fetched picture leaves a file in the image cache, and the 404 answer must not
            // leave one.
            EXPECT_EQ(QFile::exists(cached), c.artwork);
        }
        // Asks the view as the user interface would. Without artwork it must return the
        // placeholder, and with artwork an address built from the row's id and the hash of the
        // stored picture.
        const QVariant shown = view.trackData(*row, AbstractCollectionModel::AlbumArt, 0);
        if (!c.artwork) {
            EXPECT_EQ(shown, QVariant(QUrl("qrc:/AlbumArtPlaceholder.png")));
            EXPECT_TRUE(row->albumArtData().empty());
            continue;
        }
        const librarian::Blob art = row->albumArtData();
        const std::string hash = row->albumArtHash();
        // The hash is the SHA-1 of the stored, already scaled bytes, so it has to be renewed
        // whenever those bytes change.
        EXPECT_EQ(hash, librarian::sha1Hex(art.data(), int(art.size())));
        EXPECT_EQ(shown.toString(), QStringLiteral("image://tessel/%1/%2").arg(row->id()).arg(hash.c_str()));
        const QImage stored = QImage::fromData(librarian::bytesOf(art), "PNG");
        EXPECT_EQ(stored.size(), QSize(256, 128)) << "the aspect ratio is kept";
        EXPECT_EQ(QColor(stored.pixel(128, 64)), QColor(Qt::green));
    }
}

// A SoundCloud track analysed at 44.1 kHz comes back as a 48 kHz file: its analysis follows the
// audio to where it now lies, with the grid at the same tempo. A track never analysed, or
// analysed at no rate, is loaded as it is.
TEST_F(StreamingDatabaseJobsTest, ASoundCloudDownloadAtAnotherRateKeepsItsAnalysisInStep)
{
    const QString first = QString::fromStdString(media("internal")) + "/cloud-44.flac";
    const QString again = QString::fromStdString(media("internal")) + "/cloud-48.flac";
    ASSERT_TRUE(fixtures::writeFlac(first, 2, 44100, 44100));
    ASSERT_TRUE(fixtures::writeFlac(again, 2, 48000, 48000));
    Streaming::Track record;
    record.title = "Cloud";
    record.fileType = "flac";
    record.streamable = true;
    // Leaves behind a row without a file: the track is added, its load is checked, and the path is
    // released at once. The returned id therefore belongs to a row that the next download under
    // the same address will take over.
    const auto add = [&](const QString& uri, const QString& path) {
        StreamingAddTrackJob job(m_librarian, record, path, uri, 1, false, true, "SoundCloud", "SoundCloud");
        QString loaded;
        QObject::connect(&job, &StreamingAddTrackJob::trackAddedLoadToDeck,
                         [&](const QString& file, int, bool) { loaded = file; });
        job.blockingExecute();
        EXPECT_EQ(loaded, path);
        StreamingUnavailableTrackJob gone(m_librarian, path);
        gone.blockingExecute();
        return m_librarian->trackByUriInStreamingDatabase(uri.toStdString())->id();
    };
    // The analysis blobs are stored in qCompress form, so whatever is written here has to be read
    // back through uncompressBlob, as the checks further down do.
    const auto compressed = [](const QByteArray& bytes) { return librarian::blobOf(qCompress(bytes)); };

    struct Case
    {
        const char* what;
        // A negative value stands for a performance-data row whose sample rate is 0, which is a
        // different case from having no row.
        double analysedRate; // 0: no performance-data row at all
        bool adapted;
    };
    const std::vector<Case> cases{
        {"analysed at 44.1 kHz", 44100.0, true},
        {"analysed at the file's rate", 48000.0, false},
        {"analysed at no rate", -1.0, false},
        {"never analysed", 0.0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString uri = QStringLiteral("streaming://SoundCloud/Track/%1").arg(++n);
        // The previous case's row lets its file go.
        StreamingUnavailableTrackJob previous(m_librarian, again);
        previous.blockingExecute();
        const long long id = add(uri, first);
        const double rate = c.analysedRate < 0.0 ? 0.0 : c.analysedRate;
        // At 44.1 kHz and 120 BPM a beat lasts 44100 * 60 / 120 = 22050 samples, and beat 0 lies
        // at sample 22050, half a second in. The grid has this rate in all cases, even where the
        // track data says 48 kHz, so the later checks show that the track data's rate decides
        // whether anything is moved.
        vey::refptr<BeatGrid> grid = BeatGrid::create(44100.0, 441000.0, 22050.0, true, 0.0, 120.0);
        CueData cues;
        // Two seconds at 44.1 kHz; the other cues stay unset.
        cues.setQuickCuePosition(2, 88200.0);
        WaveformData overview(WaveformData::OverviewEntrySize);
        overview.scale = 147.0;
        overview.totalEntries = 300;
        // Three bytes for each of the 300 entries; an entry covers 147 samples, the value of
        // scale.
        overview.entries.assign(300 * 3, uint8_t(7));
        if (c.analysedRate != 0.0) {
            const std::shared_ptr<librarian::PerformanceData> analysis = m_librarian->performanceData(id);
            ASSERT_TRUE(analysis);
            TrackDataChunk chunk;
            chunk.sampleRate = rate;
            chunk.lengthInSamples = 441000;
            analysis->m_trackData.setValue(compressed(chunk.serialize()));
            analysis->m_beatData.setValue(compressed(grid->serialize()));
            analysis->m_quickCues.setValue(compressed(cues.serialize()));
            analysis->m_overviewWaveFormData.setValue(compressed(writeWaveform(overview)));
            ASSERT_EQ(m_librarian->savePerformanceData(*analysis, streaming), 0);
        }

        // The download under test: same address, so the row with the analysis is reused, but the
        // file now runs at 48 kHz. The local add is not used because it would release the path
        // again.
        StreamingAddTrackJob job(m_librarian, record, again, uri, 1, false, true, "SoundCloud", "SoundCloud");
        QString loaded;
        QObject::connect(&job, &StreamingAddTrackJob::trackAddedLoadToDeck,
                         [&](const QString& file, int, bool) { loaded = file; });
        job.blockingExecute();
        EXPECT_EQ(loaded, again);
        const std::shared_ptr<librarian::Track> row =
            m_librarian->trackByUriInStreamingDatabase(uri.toStdString());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->id(), id) << "the row is kept";
        const std::shared_ptr<librarian::PerformanceData> after = m_librarian->findPerformanceData(id);
        // Either no performance-data row or one with empty track data is accepted, as long as the
        // job did not invent an analysis.
        if (c.analysedRate == 0.0) {
            EXPECT_TRUE(!after || after->m_trackData.isNull());
            continue;
        }
        ASSERT_TRUE(after);
        const auto bytes = [](const auto& value) {
            return uncompressBlob(librarian::bytesOf(value.valueRef()));
        };
        EXPECT_EQ(TrackDataChunk(bytes(after->m_trackData)).sampleRate, c.adapted ? 48000.0 : rate);
        const vey::refptr<BeatGrid> relaid = BeatGrid::deserialize(bytes(after->m_beatData));
        ASSERT_TRUE(relaid);
        CueData moved;
        moved.deserialize(bytes(after->m_quickCues));
        WaveformData shifted(WaveformData::OverviewEntrySize);
        readOverviewWaveform(shifted, bytes(after->m_overviewWaveFormData));
        // With a matching rate or a rate of 0 nothing may move, so the grid, the cue and the
        // waveform must come back exactly as they were written.
        if (!c.adapted) {
            EXPECT_EQ(relaid->sampleRate, 44100.0);
            EXPECT_EQ(moved.quickCue(2).position, 88200.0);
            EXPECT_EQ(shifted.entryCount(), 300u);
            continue;
        }
        // 48000/44100 and 30 ms (1440 samples) earlier.
        EXPECT_EQ(relaid->sampleRate, 48000.0);
        EXPECT_NEAR(relaid->bpm(), 120.0, 1e-9);
        // 22050 scales to 24000, and taking off 1440 leaves 22560.
        EXPECT_NEAR(relaid->anchors.samplePositionOfBeat(0.0), 22050.0 * 48000.0 / 44100.0 - 1440.0, 1e-6);
        // A beat is now 24000 samples long, so beat 4 lies at 96000 + 24000 - 1440 = 118560.
        // Checking a second beat shows that the spacing was scaled along with the start.
        EXPECT_NEAR(relaid->anchors.samplePositionOfBeat(4.0), 4.0 * 24000.0 + 24000.0 - 1440.0, 1e-6);
        // 88200 becomes 96000 at the new rate, and 94560 after the shift.
        EXPECT_NEAR(moved.quickCue(2).position, 96000.0 - 1440.0, 1e-6);
        // The value -1 marks an unset cue and must be skipped; scaled and shifted like a position
        // it would end up near -1441.
        EXPECT_EQ(moved.quickCue(0).position, -1.0) << "an unset cue stays unset";
        // 147 * 48000 / 44100 = 160, so each entry still covers the same stretch of time.
        EXPECT_DOUBLE_EQ(shifted.scale, 160.0);
        // The shift removes 1440 / 160 = 9 entries from the 300, and the stored total has to agree
        // with the entries that are left.
        EXPECT_EQ(shifted.entryCount(), 291u) << "1440 samples of 160 are nine entries";
        EXPECT_EQ(shifted.totalEntries, 291u);
    }
}

} // namespace
