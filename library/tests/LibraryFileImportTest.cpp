// Another DJ program's library file mirrored into the library: the Rekordbox XML file read into
// its database with cues, loops and playlists, re-runs, the files that cannot be read, the
// abort of a run, and the import the preference and the controller start.
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/tests/JobTestSupport.h"
#include "library/tests/LibraryFileFixtures.h"
#include "library/tests/SilentWav.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StringTranslator.h"
#include "core/util/KeyIndex.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "library/controllers/RekordBoxController.h"
#include "library/controllers/TraktorController.h"
#include "library/import/ThirdPartyUpdateJob.h"
#include "network/file/veyFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <map>
#include <set>

using jobtest::waitUntil;
using namespace libraryfiletest;
using librarian::EDatabaseType::Rekordbox;
using namespace std::chrono_literals;

namespace {

// The bytes C3 A9 are the single composed code point for the accented e. A name stored as a plain
// e followed by a combining accent would be a different string, so lookups by this constant would
// miss it.
const QString kAccented = QString::fromUtf8("caf\xc3\xa9.wav");

// The metadata step's jobs: each records what it was given and reports half done.
template <class Import> class Recording : public Import
{
public:
    using Import::Import;
    using TrackPointer = typename Import::TrackPointer;
    // One entry is made per request for a metadata job, so the length of the list tells how many
    // metadata steps a run reached and the order tells which came first.
    struct Step
    {
        int mode;
        std::size_t tracks;
        bool importFlag;
    };
    // Stays empty when a run ends before its metadata step, which the failure tests rely on.
    std::vector<Step> steps;
    // Optional hook that runs inside the metadata job, after its half-done report. It gets the
    // importing job as well as the nested one, so a test can abort the parent at a point where the
    // nested job is certainly running.
    std::function<void(Recording& parent, jobtest::TestJob& job, int mode)> during;
    // Holds the metadata job beyond the end of the run, so that a test can still send reports
    // under its pointer once the import no longer listens to it.
    ThreadWeaver::JobPointer lastMetadataJob;

protected:
    // Replaces the factory method of the import, so no real metadata is read from the files. The
    // import still queues and runs the returned job as its own, which keeps progress forwarding
    // and abort handling under test.
    ThreadWeaver::JobPointer createMetadataJob(std::vector<TrackPointer> tracks,
                                               const std::shared_ptr<librarian::Librarian>& library,
                                               int mode) override
    {
        // The import flag is sampled here, when the job is made. After the run it has been lowered
        // again, so a later look could not show that it was up during the step.
        steps.push_back({mode, tracks.size(), library->importInProgress()});
        // The lambda keeps a bare pointer to this recorder, so the recorder must outlive the run
        // of the nested job. The mode is copied because the argument is gone by the time the job
        // executes.
        lastMetadataJob = ThreadWeaver::JobPointer(
            new jobtest::TestJob([this, mode](jobtest::TestJob& job, const ThreadWeaver::JobPointer& self) {
                job.report(self, 0.5f);
                if (during)
                    during(*this, job, mode);
            }));
        return lastMetadataJob;
    }
};
using RecordingRekordBoxJob = Recording<RekordBoxUpdateJob>;
using RecordingTraktorJob = Recording<TraktorUpdateJob>;

class LibraryFileImportTest : public testsupport::LibraryTest
{
protected:
    // Being static and inherited, this also runs once for each fixture class derived from this
    // one, before that class's first test.
    static void SetUpTestSuite() { registerMappingTranslators(); }
    void SetUp() override
    {
        LibraryTest::SetUp();
        // A custom file factory needs a librarian built around it. The swap comes after the base
        // set-up, which provides the logger, and before the device and databases are set up,
        // because those belong to the librarian instance in use.
        if (files) {
            m_factory = files;
            m_librarian = std::make_shared<librarian::Librarian>(m_log.logger(), m_factory, 42);
        }
        m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
        // The handle is kept for the whole test and reset in the tear-down. Derived fixtures fetch
        // a second handle for their own program and leave this one in place.
        database = m_librarian->fixedDatabase(Rekordbox);
        ASSERT_TRUE(database);
        // Entries of other types are skipped by an import. The iTunes fixture depends on this list
        // when it puts a text file beside the audio files.
        map->createProperty(QByteArray("/Client/SupportedFileTypes"),
                            StateValue::fromQStringList({".wav", ".mp3"}), true);
        // A colour found nowhere else in the tests, so reading #112233 back from a cue or loop
        // proves that the palette supplied it and not the imported file.
        map->createProperty(QByteArray("/Scheme/ActionPanel/PadPalette/Color1"),
                            StateValue::makeString("#112233"), true);
        // Doubles as the folder that replaces @DIR@ in the XML texts, so the locations in the
        // imported files point at the silent files written below.
        music = QString::fromStdString(media("music"));
        QDir().mkpath(music);
        for (const QString& name :
             {QStringLiteral("one.wav"), QStringLiteral("five.wav"), kAccented, QStringLiteral("seven.wav")})
            qm25test::writeSilentWav(music + "/" + name);
    }
    void TearDown() override
    {
        // The database handle is dropped before the base class takes down the librarian it came
        // from. Derived fixtures do the same with their own handle first and then call this.
        database.reset();
        LibraryTest::TearDown();
    }

    // The text is taken by value because the placeholder is replaced in place. The file is closed
    // when the local QFile goes out of scope, so its content is on disk before a job opens the
    // returned path. Writing to an existing name truncates the old content.
    QString writeXml(const QString& name, QByteArray text)
    {
        const QString path = music + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.replace("@DIR@", music.toUtf8()));
        return path;
    }
    QString rekordboxXml(bool withAccent = true)
    {
        QByteArray text(kRekordboxXml);
        if (!withAccent) {
            // Cuts from the start of the element to the end of its line, leaving the line break.
            // This works as long as track 6 takes up a single line of the text.
            const int from = text.indexOf("<TRACK TrackID=\"6\"");
            text.remove(from, text.indexOf('\n', from) - from);
        }
        // The two variants get different names, so writing the shorter one leaves the full file as
        // it was.
        return writeXml(withAccent ? "rb.xml" : "rb-without-6.xml", text);
    }

    // Runs a job on this thread as the queue would, with a recording sink attached.
    int run(ThirdPartyUpdateJob& job)
    {
        // One recorder serves every run of a test and is not cleared in between, so its messages
        // add up over the runs. A check that a text is absent therefore covers all runs so far.
        job.setProgressInterface(&progress);
        // The shared pointer has a deleter that does nothing, because the caller owns the job, on
        // the stack or in a unique_ptr. An ordinary shared pointer would delete it a second time.
        ThreadWeaver::JobPointer self(&job, [](ThreadWeaver::JobInterface*) {});
        // Executes synchronously without a worker thread, so the status read next is the final one
        // and no waiting is needed.
        job.execute(self, nullptr);
        return job.status();
    }
    std::unique_ptr<RecordingRekordBoxJob> job(const QString& path)
    {
        return std::make_unique<RecordingRekordBoxJob>(m_librarian, map, path);
    }

    std::map<std::string, std::shared_ptr<librarian::Track>> tracksByFileName()
    {
        return tracksByFileName(database);
    }
    // The result is keyed by file name alone, so two tracks of the same name in different folders
    // would share one entry. The fixtures use distinct names, which lets the size of the map stand
    // for the number of tracks.
    std::map<std::string, std::shared_ptr<librarian::Track>>
    tracksByFileName(const std::shared_ptr<librarian::Database>& database)
    {
        std::map<std::string, std::shared_ptr<librarian::Track>> tracks;
        std::vector<long long> ids;
        EXPECT_TRUE(database->allTrackIds(ids));
        // An id whose track cannot be loaded adds no entry, so it shows up as a smaller map.
        for (long long id : ids)
            if (auto track = database->track(id))
                tracks[track->m_filename.value()] = track;
        return tracks;
    }
    // Comparing id sets is stricter than comparing counts: a run that removed a track and added it
    // again under a new id would keep the count but change the set.
    std::set<long long> trackIds()
    {
        std::vector<long long> ids;
        EXPECT_TRUE(database->allTrackIds(ids));
        return {ids.begin(), ids.end()};
    }
    // Each playlist's path, "/" for a folder, and the file names of its tracks in order.
    std::map<std::string, std::vector<std::string>> playlists() { return playlists(database); }
    // The left joins keep lists that have no entries. A folder "Folder;" gives one row with a null
    // file name and becomes the key "Folder;/" with an empty vector, while a list of two tracks
    // gives two rows that are appended to one vector.
    std::map<std::string, std::vector<std::string>>
    playlists(const std::shared_ptr<librarian::Database>& database)
    {
        std::map<std::string, std::vector<std::string>> lists;
        const auto connection = database->connection();
        std::shared_ptr<librarian::StatementInterface> statement;
        EXPECT_EQ(connection->createStatement(
                      "SELECT l.path, l.isFolder, t.filename FROM List AS l LEFT JOIN ListTrackList AS e ON "
                      "e.listId = l.id AND e.listType = l.type LEFT JOIN Track AS t ON t.id = e.trackId "
                      "WHERE l.type = 1 ORDER BY l.path, e.trackNumber",
                      statement),
                  0);
        // A result of 0 means that a row is ready; any other value ends the loop, be it the end of
        // the rows or an error. A statement that could not be created leaves the map empty.
        while (statement && statement->executeForNextResult() == 0) {
            std::string path, file;
            bool folder = false;
            statement->readString(0, path);
            statement->readBool(1, folder);
            // Looking the key up creates the entry, so an empty list is still present in the
            // result. Rows arrive sorted by track number, so appending keeps the playing order.
            auto& entry = lists[path + (folder ? "/" : "")];
            bool null = false;
            // The file name is null for a list without entries, and such a row must not add an
            // empty string to the vector.
            if (statement->readCell(2, file, null) == 0 && !null)
                entry.push_back(file);
        }
        return lists;
    }

    // An integration controller over a real job controller, ready to import; it goes with its
    // jobs. The preference names the file to import.
    template <class Controller> struct Controlled
    {
        // Members are destroyed in reverse order: the controller goes first, then the job
        // controller and the client node, and the state map last.
        vey::refptr<TesselStateMap> map;
        QByteArray preference;
        vey::refptr<RefcountedStateNode> client;
        vey::refptr<JobController> jobs;
        vey::refptr<Controller> controller;
        // Jobs are cancelled before the controller is detached, so that an import still running
        // when a test leaves early is told to stop first.
        ~Controlled()
        {
            jobs->cancelAllJobs();
            controller->detach(true);
        }
        // Has to be called before the update is started, since the property is created empty and
        // the controller takes the path of the file from it.
        void nameFile(const QString& path) const
        {
            translatorCast<StringTranslator>(map->findProperty(preference))->setString(path);
        }
    };
    template <class Controller> Controlled<Controller> controlled(const char* preference)
    {
        // The preference property is created before the controller, so it is already in the map
        // when the controller is constructed.
        map->createProperty(QByteArray(preference), StateValue::makeStringValue(""), true);
        auto client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        auto jobs = vey::makeRefcounted<JobController>(map);
        auto controller =
            vey::makeRefcounted<Controller>(client.get(), map, m_librarian, nullptr, jobs.get(), nullptr);
        controller->setReady(true);
        // The object is constructed directly as the caller's variable, without a temporary copy,
        // so the destructor with its cancel and detach runs once, at the end of the test.
        return {map, QByteArray(preference), client, jobs, controller};
    }

    // Jobs and controllers of a test share this map, so the supported types and the palette set up
    // once hold for both ways of starting an import.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    // The library's file factory when a test sets one before the set-up.
    std::shared_ptr<veyFileFactory> files;
    std::shared_ptr<librarian::Database> database;
    QString music;
    jobtest::ProgressRecorder progress;
};

} // namespace

TEST_F(LibraryFileImportTest, ARekordboxFileIsMirroredWithItsCuesLoopsAndPlaylists)
{
    // Capturing starts before the run, because the warnings checked near the end are written while
    // the file is being read.
    jobtest::MessageCapture messages;
    auto import = job(rekordboxXml());
    // The clock is read on both sides of the run, so a date that falls back to the current time
    // can be checked as a range and not as an exact second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(run(*import), ThreadWeaver::JobInterface::Status_Success);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_FALSE(m_librarian->importInProgress());

    // Supported, well-formed, first of their path; the accent composed.
    auto tracks = tracksByFileName();
    // An ASSERT, since the lookups that follow use operator[] on the map and would create and then
    // dereference a null track for a missing name.
    ASSERT_EQ(tracks.size(), 4u);
    ASSERT_TRUE(tracks.count(kAccented.toStdString())) << "the path is stored composed";
    EXPECT_EQ(tracks[kAccented.toStdString()]->m_path.value(), (music + "/" + kAccented).toStdString());

    struct Expected
    {
        const char* file;
        int rating;
        const char* title;
    };
    for (const Expected& e : {Expected{"one.wav", 100, "One"}, Expected{"five.wav", 20, "No rate"},
                              Expected{"seven.wav", 100, "Seven"}}) {
        ASSERT_TRUE(tracks.count(e.file)) << e.file;
        EXPECT_EQ(tracks[e.file]->m_rating.value(), e.rating) << e.file;
        EXPECT_EQ(tracks[e.file]->m_title.value(), e.title) << e.file;
    }
    EXPECT_EQ(tracks[kAccented.toStdString()]->m_rating.value(), 0);
    const auto& one = *tracks["one.wav"];
    EXPECT_EQ(one.m_bpm.value(), 127);
    EXPECT_EQ(one.m_length.value(), 185);
    EXPECT_EQ(one.m_bitrate.value(), 320);
    EXPECT_EQ(one.m_key.value(), veyKeys::keyIndexFromName("Am"));
    EXPECT_EQ(one.m_artist.value(), "Artist 1");
    EXPECT_TRUE(one.m_metaDataFlag16.value()) << "the file is there";
    EXPECT_GE(one.m_dateImported.value(), before) << "no thirtieth of February: now";
    EXPECT_LE(one.m_dateImported.value(), after);
    EXPECT_EQ(tracks["five.wav"]->m_dateImported.value(),
              QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());

    // Cues in samples, the program's default colours replaced by the pad palette.
    const auto data = m_librarian->performanceData(one.id());
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->m_hasRekordboxValues.value());
    ASSERT_FALSE(data->m_quickCues.isNull());
    const librarian::Blob& blob = data->m_quickCues.value();
    CueData cues;
    // The cue blob is compressed and has to go through qUncompress before it can be deserialized,
    // whereas the loop blob is deserialized as it is stored.
    cues.deserialize(qUncompress(QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()))));
    // Positions are stored in samples, not seconds: 66150 is 1.5 seconds at 44100 samples a
    // second.
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(0), 66150.0);
    EXPECT_EQ(cues.quickCueName(0), "Cue 1");
    EXPECT_EQ(cues.quickCueColor(0).rgb(), QColor("#112233").rgb());
    EXPECT_EQ(cues.quickCueName(1), "Drop");
    EXPECT_EQ(cues.quickCueColor(1).rgb(), qRgb(80, 160, 255)) << "a default of pad 1 only on pad 1";
    EXPECT_FALSE(cues.exists(2)) << "a negative start";
    for (uint32_t cue = 3; cue < 8; ++cue)
        EXPECT_FALSE(cues.exists(cue)) << cue;
    LoopData loops;
    ASSERT_FALSE(data->m_loops.isNull());
    loops.deserialize(data->m_loops.value());
    // All eight slots, 0 to 7, are in use, so a further loop has nowhere to go and must not
    // overwrite slot 7. That slot is checked by its end, 3 × 44100 = 132300 samples.
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_TRUE(loops.isFilled(slot)) << slot;
    EXPECT_DOUBLE_EQ(loops.loopIn(0), 44100.0);
    EXPECT_DOUBLE_EQ(loops.loopOut(7), 3 * 44100.0) << "the ninth loop is dropped";
    EXPECT_EQ(loops.name(0), "Loop 1");
    EXPECT_EQ(loops.name(1), "Second");
    EXPECT_EQ(loops.color(0).rgb(), QColor("#112233").rgb());
    const auto noRate = m_librarian->performanceData(tracks["five.wav"]->id());
    // Both outcomes are accepted: no performance record at all, or a record that neither carries
    // the flag nor holds cues.
    EXPECT_TRUE(!noRate || (!noRate->m_hasRekordboxValues.value() && noRate->m_quickCues.isNull()))
        << "no sample rate, no cues";

    // Lists.
    const auto lists = playlists();
    // Every level of a path ends with a semicolon, so the list "ab" inside "Folder" is
    // "Folder;ab;". Repeating a name in the expected vector would mean a repeated entry, as the
    // comparison is by position.
    const std::map<std::string, std::vector<std::string>> expected{
        {"Collection;", {"five.wav", "one.wav", "seven.wav", kAccented.toStdString()}},
        {"Folder;/", {}},
        {"Folder;ab;", {"one.wav", kAccented.toStdString()}},
        {"<no name>;", {}},
        {"After;", {"five.wav"}},
    };
    // Equal sizes together with the lookup of each expected path prove that no additional list was
    // made.
    ASSERT_EQ(lists.size(), expected.size());
    for (const auto& [path, files] : expected) {
        ASSERT_TRUE(lists.count(path)) << path;
        std::vector<std::string> got = lists.at(path);
        std::vector<std::string> want = files;
        // The order within the collection list is not part of the expectation, so both sides are
        // sorted. For the other lists the order is the one in the file and is compared as it is.
        if (path == "Collection;") {
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(got, want) << path;
    }

    for (const char* warning :
         {"Invalid Track element, TrackID not valid x1", "Unsupported track type ",
          "Invalid Node element, unknown type", "Invalid Track element, Key not valid x",
          "Track not found in rekordbox database"})
        EXPECT_TRUE(messages.contains(warning)) << warning;

    // The metadata step: the new tracks, with the import flag up; no refreshed tracks yet.
    ASSERT_EQ(import->steps.size(), 1u);
    // Mode 12 is requested for tracks that are new to the database and mode 15 for tracks that
    // were already there. The database was empty, so a single step with all four tracks is due.
    EXPECT_EQ(import->steps[0].mode, 12);
    EXPECT_EQ(import->steps[0].tracks, 4u);
    EXPECT_TRUE(import->steps[0].importFlag);

    // Reports carry the job's own pointer.
    const QStringList reported = progress.messages();
    // The texts are matched as parts of a message because some messages carry a changing count in
    // front.
    for (const char* text : {"0 tracks remaining", "Adding new tracks to database", "playlists remaining"})
        EXPECT_TRUE(reported.filter(text).size() > 0) << text;
    // The nested metadata job reports under its own pointer. The import has to pass that on under
    // its own, or a listener would see progress for a job it does not know.
    for (const auto& report : progress.reports())
        EXPECT_EQ(report.job, import.get());
}

TEST_F(LibraryFileImportTest, ReRunsKeepWhatIsUnchangedAndRemoveWhatLeftTheFile)
{
    ASSERT_EQ(run(*job(rekordboxXml())), ThreadWeaver::JobInterface::Status_Success);
    // The state after the first import is the reference for the second: same ids, same lists.
    const std::set<long long> first = trackIds();
    const auto listsBefore = playlists();

    auto again = job(rekordboxXml());
    EXPECT_EQ(run(*again), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(trackIds(), first) << "an unchanged file removes and adds nothing";
    EXPECT_EQ(playlists(), listsBefore) << "the same lists rebuilt";
    ASSERT_EQ(again->steps.size(), 1u) << "no new tracks: only the refresh";
    EXPECT_EQ(again->steps[0].mode, 15);
    EXPECT_EQ(again->steps[0].tracks, 4u);
    EXPECT_TRUE(progress.messages().filter("album artworks remaining").size() > 0);
    // Compares whole messages over both runs so far. The third run below does produce exactly this
    // text, which shows that its absence here means something.
    EXPECT_FALSE(progress.messages().contains("Removing any deleted tracks"));

    auto without = job(rekordboxXml(false));
    EXPECT_EQ(run(*without), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_TRUE(progress.messages().contains("Removing any deleted tracks"));
    const auto tracks = tracksByFileName();
    EXPECT_EQ(tracks.size(), 3u);
    EXPECT_FALSE(tracks.count(kAccented.toStdString()));
    // The list itself survives and loses just the entry whose track was removed.
    EXPECT_EQ(playlists().at("Folder;ab;"), std::vector<std::string>{"one.wav"});
}

// The file is read as a stream, step by step: its parts count wherever the file puts them.
TEST_F(LibraryFileImportTest, TracksAndPlaylistsAreFoundWhereverTheFileNestsThem)
{
    // The playlists stand before the collection here, so their keys 2 and 1 name tracks that have
    // not been read yet. They can be resolved only once the whole file is known. One key also sits
    // in an extra GROUP element, and so does one of the tracks.
    const QString path = writeXml("nested.xml", R"(<?xml version="1.0"?><DJ_PLAYLISTS>
  <PLAYLISTS><NOTE/><NODE Type="0" Name="ROOT">
    <NODE Type="1" Name="Set"><GROUP><TRACK Key="2"/></GROUP><TRACK Key="1"/></NODE>
    <OTHER Type="1" Name="Also"><TRACK Key="1"/></OTHER>
  </NODE></PLAYLISTS>
  <COLLECTION Entries="2">
    <TRACK TrackID="1" Name="One" SampleRate="44100" Location="file://localhost@DIR@/one.wav">
      <CUES><POSITION_MARK Start="1.0" Num="0"/></CUES>
    </TRACK>
    <GROUP><TRACK TrackID="2" Name="Five" Location="file://localhost@DIR@/five.wav"/></GROUP>
  </COLLECTION>
</DJ_PLAYLISTS>)");
    ASSERT_EQ(run(*job(path)), ThreadWeaver::JobInterface::Status_Success);
    const auto tracks = tracksByFileName();
    ASSERT_EQ(tracks.size(), 2u);
    const auto data = m_librarian->findPerformanceData(tracks.at("one.wav")->id());
    EXPECT_TRUE(data && !data->m_quickCues.isNull()) << "a mark below the track, however deep";
    const auto lists = playlists();
    // The order is that of the keys in the file, 2 and then 1, regardless of the order of the
    // tracks in the collection.
    EXPECT_EQ(lists.at("Set;"), (std::vector<std::string>{"five.wav", "one.wav"}));
    EXPECT_EQ(lists.at("Also;"), std::vector<std::string>{"one.wav"}) << "any element after the first node";
}

TEST_F(LibraryFileImportTest, AFileThatCannotBeReadFailsAndChangesNothing)
{
    // A good import comes first, so that "unchanged" is checked against a filled database and not
    // against an empty one.
    ASSERT_EQ(run(*job(rekordboxXml())), ThreadWeaver::JobInterface::Status_Success);
    const std::set<long long> ids = trackIds();
    const auto lists = playlists();
    // A folder with the name of an XML file passes the check for existence and fails on opening,
    // which separates the first two messages below.
    QDir().mkpath(music + "/folder.xml");
    struct Case
    {
        const char* what;
        QString path;
        const char* log;
    };
    // The document is well formed apart from its reference to an external entity, so the expected
    // parse error comes from that reference. The run must end there without storing anything.
    const QByteArray entity =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<DJ_PLAYLISTS><COLLECTION Entries=\"0\">&e;</COLLECTION></DJ_PLAYLISTS>";
    QByteArray deep;
    for (int level = 0; level < 300; ++level)
        deep += "<NODE>";
    for (const Case& c : {
             Case{"missing", music + "/gone.xml", "Database file does not exist"},
             Case{"a folder", music + "/folder.xml", "Cannot open database file"},
             Case{"not XML", writeXml("text.xml", "just text"), "Cannot parse database file"},
             Case{"truncated", writeXml("cut.xml", QByteArray(kRekordboxXml).left(900)),
                  "Cannot parse database file"},
             Case{"an external entity", writeXml("entity.xml", entity), "Cannot parse database file"},
             Case{"nested too deep", writeXml("deep.xml", "<DJ_PLAYLISTS><PLAYLISTS>" + deep),
                  "Cannot parse database file"},
         }) {
        // A fresh capture for each case, so that the message of an earlier case cannot satisfy a
        // later one.
        jobtest::MessageCapture messages;
        auto failing = job(c.path);
        EXPECT_EQ(run(*failing), ThreadWeaver::JobInterface::Status_Failed) << c.what;
        EXPECT_TRUE(messages.contains(c.log)) << c.what;
        EXPECT_FALSE(m_librarian->importInProgress()) << c.what;
        // No metadata job was asked for, so the run ended before the step that follows the storing
        // of tracks.
        EXPECT_TRUE(failing->steps.empty()) << c.what;
        EXPECT_EQ(trackIds(), ids) << c.what;
        EXPECT_EQ(playlists(), lists) << c.what;
    }
}

TEST_F(LibraryFileImportTest, AnAbortReachesTheMetadataJobAndLateReportsAreDropped)
{
    // While the metadata job runs: the request reaches it, the run ends Aborted.
    auto import = job(rekordboxXml());
    bool nestedAsked = false;
    import->during = [&nestedAsked](RecordingRekordBoxJob & parent, jobtest::TestJob & nested, int) {
        // Called on the importing job while its nested job is executing. The very next statement
        // reads the nested job's stop flag, so the request must be handed on before requestAbort
        // returns.
        parent.requestAbort();
    nestedAsked = nested.isStopRequested();
};
EXPECT_EQ(run(*import), ThreadWeaver::JobInterface::Status_Aborted);
EXPECT_TRUE(nestedAsked);
EXPECT_FALSE(m_librarian->importInProgress());

// A report of the metadata job after it ended is not passed on.
const std::size_t reports = progress.reports().size();
// Counts are taken after the run has ended. The two calls that follow use the finished job's
// pointer, which the recorder still holds, and must leave both counts as they are.
const int messages = progress.messages().size();
import->setProgress(import->lastMetadataJob, 0.9f);
import->setProgressMessage(import->lastMetadataJob, QStringLiteral("late"));
EXPECT_EQ(progress.reports().size(), reports);
EXPECT_EQ(progress.messages().size(), messages);

// Between the two metadata steps: the second makes no job.
QByteArray more(kRekordboxXml);
// Track 8 is new while the others are known from the run above, so both metadata steps would be
// due: mode 12 for the new track and then mode 15 for the rest. The @DIR@ in the inserted line is
// filled in by writeXml.
more.replace("<TRACK TrackID=\"7\"", "<TRACK TrackID=\"8\" Location=\"file://localhost@DIR@/eight.wav\"/>\n"
                                     "<TRACK TrackID=\"7\"");
qm25test::writeSilentWav(music + "/eight.wav");
auto between = job(writeXml("more.xml", more));
// Aborts during the first step only. Had the import gone on to the second step, the recorder would
// hold two entries instead of one.
between->during = [](RecordingRekordBoxJob& parent, jobtest::TestJob&, int mode) {
    if (mode == 12)
        parent.requestAbort();
};
EXPECT_EQ(run(*between), ThreadWeaver::JobInterface::Status_Aborted);
ASSERT_EQ(between->steps.size(), 1u);
EXPECT_EQ(between->steps[0].mode, 12);
}

TEST_F(LibraryFileImportTest, ThePreferencePathIsImportedThroughTheController)
{
    const auto rekordbox = controlled<RekordBoxController>("/Client/Preferences/RekordBoxXmlPath");
    RekordBoxController* controller = rekordbox.controller.get();
    // The signal comes once when the import starts and once when it ends, so a count of two marks
    // the end. The spy is attached before the update is started so as not to miss the first.
    QSignalSpy updating(controller, &IntegrationController::isUpdatingDatabaseChanged);
    rekordbox.nameFile(rekordboxXml());
    controller->updateDatabase();
    // The import runs through the job queue here and not on this thread, so the test waits for the
    // closing signal before it looks at the database.
    ASSERT_TRUE(waitUntil([&] { return updating.count() == 2; }, 20s));
    EXPECT_FALSE(controller->lastImportFailed());
    EXPECT_EQ(tracksByFileName().size(), 4u);
    EXPECT_EQ(playlists().count("Folder;ab;"), 1u);
    EXPECT_FALSE(m_librarian->importInProgress());
}

namespace {

class TraktorImportTest : public LibraryFileImportTest
{
protected:
    void SetUp() override
    {
        LibraryFileImportTest::SetUp();
        traktor = m_librarian->fixedDatabase(librarian::EDatabaseType::Traktor);
        ASSERT_TRUE(traktor);
        // The two sample rates differ on purpose: a cue time turned into samples with a fixed rate
        // would be wrong for one of the files. The entry for c.wav gets no file, which covers an
        // unknown rate.
        qm25test::writeSilentWav(music + "/a.wav", 44100);
        qm25test::writeSilentWav(music + "/b.wav", 48000);
    }
    void TearDown() override
    {
        // The additional handle goes before the base tear-down, which in turn drops its own handle
        // ahead of the librarian.
        traktor.reset();
        LibraryFileImportTest::TearDown();
    }
    QString nml(const QString& name, QByteArray text = kTraktorNml)
    {
        QString dir = music + "/";
        // The collection format writes a colon after each slash, so a folder /tmp/music/ becomes
        // /:tmp/:music/:. The trailing separator lets a file name follow @DIR@ directly. As the
        // placeholder is filled in here, the replacement inside writeXml finds nothing left to do.
        dir.replace("/", "/:");
        return writeXml(name, text.replace("@DIR@", dir.toUtf8()));
    }
    std::unique_ptr<RecordingTraktorJob> traktorJob(const QString& path)
    {
        return std::make_unique<RecordingTraktorJob>(m_librarian, map, path);
    }
    std::shared_ptr<librarian::Database> traktor;
};

// Reads the compressed cue blob in the same way as the Rekordbox test. The result is owned by the
// caller; used as a temporary, it lives until the end of the full expression, which is enough for
// a single check.
std::unique_ptr<CueData> cuesOf(const librarian::PerformanceData& data)
{
    auto cues = std::make_unique<CueData>();
    const librarian::Blob& blob = data.m_quickCues.value();
    cues->deserialize(qUncompress(QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()))));
    return cues;
}

} // namespace

TEST_F(TraktorImportTest, ACollectionFileIsMirroredWithCuesInSamplesAndItsFolders)
{
    auto import = traktorJob(nml("collection.nml"));
    EXPECT_EQ(run(*import), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_FALSE(import->isVersionUnsupported());
    EXPECT_FALSE(m_librarian->importInProgress());
    auto tracks = tracksByFileName(traktor);
    // Three tracks although only a.wav and b.wav exist on disk: an entry without a file is stored
    // as a track and merely goes without cues.
    ASSERT_EQ(tracks.size(), 3u);

    const auto& a = *tracks["a.wav"];
    // The stored path is an ordinary one again, with the colons of the file's notation taken out.
    EXPECT_EQ(a.m_path.value(), (music + "/a.wav").toStdString());
    EXPECT_EQ(a.m_title.value(), "Alpha");
    EXPECT_EQ(a.m_album.value(), "Album A");
    EXPECT_EQ(a.m_bitrate.value(), 320);
    EXPECT_EQ(a.m_rating.value(), 60);
    EXPECT_EQ(a.m_key.value(), 1);
    // The whole-number tempo is 125 while the analysed one keeps 125.7, so the fraction is cut off
    // and not rounded up to 126.
    EXPECT_EQ(a.m_bpm.value(), 125);
    EXPECT_DOUBLE_EQ(a.m_bpmAnalyzed.value(), 125.7);
    EXPECT_EQ(a.m_length.value(), 200);
    EXPECT_EQ(a.m_dateImported.value(),
              QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch());
    const auto& b = *tracks["b.wav"];
    EXPECT_TRUE(b.m_dateImported.isNull()) << "a date of two parts is not stored";
    EXPECT_TRUE(b.m_key.isNull() || b.m_key.value() < 0) << "24 is no key";
    EXPECT_EQ(b.m_rating.value(), 0);

    const auto aData = m_librarian->performanceData(a.id());
    ASSERT_TRUE(aData && aData->m_hasTraktorValues.value());
    // The owner is kept in a variable because the reference taken next has to stay valid for the
    // checks that follow.
    const auto aCuesRead = cuesOf(*aData);
    const CueData& aCues = *aCuesRead;
    EXPECT_DOUBLE_EQ(aCues.quickCuePosition(0), 1.5 * 44100);
    EXPECT_EQ(aCues.quickCueName(0), "Cue 1");
    EXPECT_EQ(aCues.quickCueColor(0).rgb(), QColor("#112233").rgb());
    for (uint32_t cue = 1; cue < 8; ++cue)
        EXPECT_FALSE(aCues.exists(cue)) << "a loop, hot cue 8 and type 6 add no cue: " << cue;
    LoopData loops;
    loops.deserialize(aData->m_loops.value());
    EXPECT_TRUE(loops.isFilled(1));
    // The loop runs from 1 second to 1.5 seconds: 44100 and 66150 samples at the rate of a.wav. It
    // is stored in slot 1, and slot 1 of the cues stays empty.
    EXPECT_DOUBLE_EQ(loops.loopIn(1), 44100.0);
    EXPECT_DOUBLE_EQ(loops.loopOut(1), 66150.0);
    EXPECT_EQ(loops.name(1), "Groove");
    const auto bData = m_librarian->performanceData(b.id());
    ASSERT_TRUE(bData && !bData->m_quickCues.isNull());
    // One second into a file of 48000 samples a second. With the rate of a.wav the position would
    // have been 44100.
    EXPECT_DOUBLE_EQ(cuesOf(*bData)->quickCuePosition(0), 48000.0) << "the file's own rate";
    EXPECT_EQ(cuesOf(*bData)->quickCueName(0), "Cue 1");
    const auto cData = m_librarian->performanceData(tracks["c.wav"]->id());
    EXPECT_TRUE(!cData || (!cData->m_hasTraktorValues.value() && cData->m_quickCues.isNull()))
        << "no file, no rate: no cues stored as samples";

    // The numeric audio id of (b) is no track id: the playlist holds (b) itself.
    const auto lists = playlists(traktor);
    const std::map<std::string, std::vector<std::string>> expected{{"Sets;/", {}},
                                                                   {"Sets;Warm;", {"a.wav", "b.wav"}}};
    ASSERT_TRUE(lists.count("Collection;"));
    EXPECT_EQ(lists.at("Collection;").size(), 3u);
    for (const auto& [path, files] : expected) {
        ASSERT_TRUE(lists.count(path)) << path;
        EXPECT_EQ(lists.at(path), files) << path;
    }
    EXPECT_FALSE(lists.count("Nothing;")) << "a playlist of unknown tracks is not made";
    ASSERT_EQ(import->steps.size(), 1u);
    EXPECT_EQ(import->steps[0].mode, 12);
    EXPECT_EQ(import->steps[0].tracks, 3u);

    // A re-run of a file without (c) refreshes (a) and (b) and removes (c).
    QByteArray without(kTraktorNml);
    const int from = without.indexOf("<ENTRY TITLE=\"Gamma\">");
    // Removes the whole element, closing tag included; 8 is the length of that tag. The number of
    // bytes is the end position minus the start, so the text stays well formed.
    without.remove(from, without.indexOf("</ENTRY>", from) + 8 - from);
    auto again = traktorJob(nml("without.nml", without));
    EXPECT_EQ(run(*again), ThreadWeaver::JobInterface::Status_Success);
    tracks = tracksByFileName(traktor);
    EXPECT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks["a.wav"]->id(), a.id()) << "refreshed in place";
    ASSERT_EQ(again->steps.size(), 1u);
    // Nothing is new in this file, so the step for new tracks is left out and the refresh is the
    // only one.
    EXPECT_EQ(again->steps[0].mode, 15);
    EXPECT_EQ(playlists(traktor).at("Sets;Warm;"), (std::vector<std::string>{"a.wav", "b.wav"}));
}

TEST_F(TraktorImportTest, EntriesAndPlaylistsAreFoundWhereverTheFileNestsThem)
{
    // The NML element is not the root here, and the playlists come ahead of it, so neither the
    // nesting nor the order of the parts may matter. The playlist names b.wav before a.wav, the
    // reverse of the collection.
    const QString path = nml("nested.nml", R"(<?xml version="1.0"?><WRAP>
<PLAYLISTS><NODE TYPE="FOLDER" NAME="$ROOT"><SUBNODES COUNT="1">
<NODE TYPE="PLAYLIST" NAME="Set"><PLAYLIST><NOTE/><ENTRY><PRIMARYKEY KEY="@DIR@b.wav"/></ENTRY>
<OTHER><PRIMARYKEY KEY="@DIR@a.wav"/></OTHER></PLAYLIST></NODE></SUBNODES></NODE></PLAYLISTS>
<NML VERSION="19"><HEAD COMPANY="www.native-instruments.com" PROGRAM="Traktor"/>
<COLLECTION ENTRIES="2"><NOTE/><ENTRY TITLE="Alpha"><LOCATION DIR="@DIR@" FILE="a.wav" VOLUME=""/>
<INFO GENRE="House"/><INFO GENRE="Second"/></ENTRY>
<OTHER TITLE="Beta"><LOCATION DIR="@DIR@" FILE="b.wav" VOLUME=""/></OTHER></COLLECTION></NML></WRAP>)");
    auto import = traktorJob(path);
    ASSERT_EQ(run(*import), ThreadWeaver::JobInterface::Status_Success);
    const auto tracks = tracksByFileName(traktor);
    ASSERT_EQ(tracks.size(), 2u) << "the first ENTRY and every element after it";
    EXPECT_EQ(tracks.at("a.wav")->m_genre.value(), "House") << "the first INFO";
    EXPECT_EQ(tracks.at("b.wav")->m_title.value(), "Beta");
    EXPECT_EQ(playlists(traktor).at("Set;"), (std::vector<std::string>{"b.wav", "a.wav"}));
}

TEST_F(TraktorImportTest, AnEntryStoredAsAReferenceRefreshesTheTrackItNames)
{
    // (a) lives in another database; the Traktor database keeps a reference to it.
    auto origin = std::make_shared<librarian::Track>();
    origin->m_path.setValue((music + "/a.wav").toStdString());
    origin->m_filename.setValue("a.wav");
    origin->m_title.setValue("Before");
    // Puts the track into the other program's database first, so that the reference made next has
    // something to point at.
    ASSERT_EQ(
        m_librarian->copyTracksToDatabase({{origin, nullptr}}, Rekordbox, librarian::DatabaseInterruptor()),
        0);
    long long referenceRow = -1;
    ASSERT_EQ(m_librarian->createTrackReference(traktor, *origin, referenceRow), 0);
    // The row number counts within one database. It is turned into the id valid across databases,
    // the form in which tracks report their own id, so that the two can be compared after the
    // import.
    const long long reference = traktor->universalTrackId(referenceRow);

    auto import = traktorJob(nml("collection.nml"));
    EXPECT_EQ(run(*import), ThreadWeaver::JobInterface::Status_Success);
    // Looks in the database that holds the real track, not in the one being imported into, since
    // the new title has to arrive there.
    const auto named = tracksByFileName(database).at("a.wav");
    EXPECT_EQ(named->m_title.value(), "Alpha") << "the file's values reach the track itself";
    EXPECT_EQ(named->m_bitrate.value(), 320);
    const auto data = m_librarian->performanceData(named->id());
    ASSERT_TRUE(data && data->m_hasTraktorValues.value());
    EXPECT_DOUBLE_EQ(cuesOf(*data)->quickCuePosition(0), 1.5 * 44100);

    auto tracks = tracksByFileName(traktor);
    ASSERT_EQ(tracks.size(), 3u) << "no second row for (a)";
    EXPECT_EQ(tracks["a.wav"]->id(), reference);
    EXPECT_TRUE(tracks["a.wav"]->m_isExternalTrack.value());
    EXPECT_EQ(tracks["a.wav"]->m_title.value(), "Alpha") << "the reference is written anew from it";
    EXPECT_EQ(playlists(traktor).at("Sets;Warm;"), (std::vector<std::string>{"a.wav", "b.wav"}));
    // Of the three entries b.wav and c.wav are new and a.wav exists through its reference, so this
    // run needs both steps, the refresh coming second.
    ASSERT_EQ(import->steps.size(), 2u);
    EXPECT_EQ(import->steps[1].mode, 15);
    EXPECT_EQ(import->steps[1].tracks, 1u) << "the metadata step refreshes the named track";
}

TEST_F(TraktorImportTest, OnlyARecentCollectionOfTheProgramItselfIsRead)
{
    struct Case
    {
        const char* what;
        QByteArray from, to;
        int versionError; // the version the job reports, -1 for none
        const char* log;
    };
    const QByteArray good(kTraktorNml);
    // Each variant is the good file with one replacement, so a failure can be put down to that one
    // change.
    for (const Case& c : {
             Case{"version 18", "VERSION=\"19\"", "VERSION=\"18\"", 18, nullptr},
             Case{"no NML element", "<NML VERSION=\"19\">", "<OTHER>", 0, nullptr},
             Case{"another program", "PROGRAM=\"Traktor\"", "PROGRAM=\"Traktor Pro\"", -1,
                  "Not an official Native Instruments Traktor NML file. Provided details, Company : "
                  "www.native-instruments.com Program : Traktor Pro"},
             Case{"the company in capitals", "www.native-instruments.com", "WWW.NATIVE-INSTRUMENTS.COM", -1,
                  "Company : WWW.NATIVE-INSTRUMENTS.COM Program : Traktor"},
             Case{"an unclosed tag", "</PLAYLISTS></NML>", "</PLAYLISTS>", -1,
                  "Error reading file contents : "},
         }) {
        QByteArray text = good;
        // The closing tag has to change with the opening one. Otherwise the file would fail as
        // broken XML and not for its missing element.
        if (c.what == std::string("no NML element"))
            text.replace("</NML>", "</OTHER>");
        text.replace(c.from, c.to);
        jobtest::MessageCapture messages;
        auto import = traktorJob(nml("variant.nml", text));
        // Attached before the run, because the signal is emitted while the job executes.
        QSignalSpy versionErrors(import.get(), &TraktorUpdateJob::onVersionError);
        EXPECT_EQ(run(*import), ThreadWeaver::JobInterface::Status_Failed) << c.what;
        EXPECT_EQ(import->isVersionUnsupported(), c.versionError >= 0) << c.what;
        // A refused version is reported once by signal, with the version found or 0 if there is
        // none. The other cases emit no signal and are told by their log text. Being an ASSERT,
        // this also protects the access to the first signal below.
        ASSERT_EQ(versionErrors.count(), c.versionError >= 0 ? 1 : 0) << c.what;
        if (c.versionError >= 0) {
            EXPECT_EQ(versionErrors.at(0).at(0).toInt(), c.versionError) << c.what;
        }
        if (c.log)
            EXPECT_TRUE(messages.contains(c.log)) << c.what;
        EXPECT_TRUE(tracksByFileName(traktor).empty()) << c.what;
        EXPECT_FALSE(m_librarian->importInProgress()) << c.what;
    }
}

TEST_F(TraktorImportTest, ARunWithoutTheLibraryFailsAndSaysSo)
{
    jobtest::MessageCapture messages;
    const QString path = nml("collection.nml");
    // The job refers to the library weakly, so an empty pointer stands for a library that has gone
    // by the time the job runs. Locking it fails, and the run has to end as Failed instead of
    // using it.
    RecordingTraktorJob orphan(std::weak_ptr<librarian::Librarian>(), map, path);
    EXPECT_EQ(run(orphan), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_TRUE(messages.contains(path)) << "the warning names the file";
}

TEST_F(TraktorImportTest, TheControllerSaysAVersionErrorBeforeTheImportEnds)
{
    QByteArray old(kTraktorNml);
    const auto traktorImport = controlled<TraktorController>("/Client/Preferences/TraktorNmlPath");
    TraktorController* controller = traktorImport.controller.get();
    QStringList events;
    // Both signals write into one list, which is what allows their relative order to be checked.
    // Two separate spies would give counts but no order.
    QObject::connect(controller, &TraktorController::versionError, [&events] { events << "versionError"; });
    QObject::connect(controller, &IntegrationController::isUpdatingDatabaseChanged,
                     [&events](bool updating) { events << (updating ? "updating" : "done"); });
    const QString oldFile = nml("old.nml", old.replace("VERSION=\"19\"", "VERSION=\"18\""));
    traktorImport.nameFile(oldFile);
    controller->updateDatabase();
    ASSERT_TRUE(waitUntil([&] { return events.contains("done"); }, 20s));
    // Compares the whole list, so a repeated signal or an error sent after the end would fail as
    // well.
    EXPECT_EQ(events, (QStringList{"updating", "versionError", "done"}));
    EXPECT_TRUE(controller->lastImportFailed());
    // What the screen shows of the failed job: what went wrong, with which file, and the way out.
    const QJsonObject shown = QJsonDocument::fromJson(traktorImport.jobs->jobError()).object();
    EXPECT_EQ(shown.value(QStringLiteral("title")).toString(), QStringLiteral("Import failed"));
    const QString message = shown.value(QStringLiteral("message")).toString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(oldFile))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("older Traktor version"))) << message.toStdString();
}

namespace {

// Holds the reading of one file until the test lets it go, so that a run can be caught midway.
class HeldFileFactory : public veyFileFactory
{
public:
    // The argument is matched against the end of a path, so a name with a leading slash such as
    // "/b.wav" does not also match a file called ab.wav.
    explicit HeldFileFactory(QString held) : m_held(std::move(held)) {}
    // Blocks the thread that asks for the matching file and then opens the file normally, so the
    // import sees a slow file and not a broken one. Other paths pass straight through.
    vey::refptr<veyFile> createFile(const char* path, int options) override
    {
        if (QString::fromUtf8(path).endsWith(m_held)) {
            reached.open();
            // The wait has a limit, so a test that fails before letting go cannot hold the reading
            // thread for good.
            released.wait(20s);
        }
        return veyFileFactory::createFile(path, options);
    }
    // Opened by the reading thread to tell the test that the run has got to the held file; the
    // second latch works in the opposite direction.
    jobtest::Latch reached;
    jobtest::Latch released;

private:
    const QString m_held;
};

class TraktorInterruptTest : public TraktorImportTest
{
protected:
    void SetUp() override
    {
        // Has to come before the base set-up, which builds the librarian from this factory when it
        // is set.
        files = held;
        TraktorImportTest::SetUp();
    }
    void TearDown() override
    {
        // Lets the reading thread go even if the test ended early, so that it is not still waiting
        // while the databases are taken down. After a normal test the latch is open already.
        held->released.open();
        TraktorImportTest::TearDown();
    }
    // Created with the fixture, so it exists when the set-up hands it on. The name belongs to the
    // second entry of the collection, so the first has been read when the run stops.
    std::shared_ptr<HeldFileFactory> held = std::make_shared<HeldFileFactory>(QStringLiteral("/b.wav"));
};

} // namespace

TEST_F(TraktorInterruptTest, AnInterruptedImportEndsAbortedAndStoresNothing)
{
    const auto traktorImport = controlled<TraktorController>("/Client/Preferences/TraktorNmlPath");
    TraktorController* controller = traktorImport.controller.get();
    QSignalSpy updating(controller, &IntegrationController::isUpdatingDatabaseChanged);
    traktorImport.nameFile(nml("collection.nml"));
    controller->updateDatabase();
    // Both conditions matter: the latch shows that the run is in the middle of reading, and the
    // count of one shows that the start was announced and the end was not.
    ASSERT_TRUE(waitUntil([&] { return held->reached.isOpen() && updating.count() == 1; }, 20s))
        << "the run reads the second entry's file";

    // The interruption is requested while the reader is held, and only then is the file released.
    // In the opposite order the run could finish before the request arrived.
    controller->interruptDatabaseUpdate();
    held->released.open();
    ASSERT_TRUE(waitUntil([&] { return updating.count() == 2; }, 20s));
    // An abort is a status of its own and does not count as a failure, and the controller has let
    // go of its job afterwards.
    EXPECT_EQ(controller->lastImportStatus(), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_FALSE(controller->lastImportFailed());
    EXPECT_FALSE(controller->updateJob());
    EXPECT_TRUE(tracksByFileName(traktor).empty()) << "reading stopped before anything was stored";
    EXPECT_TRUE(playlists(traktor).empty());
    EXPECT_FALSE(m_librarian->importInProgress());
}

namespace {

class ITunesImportTest : public LibraryFileImportTest
{
protected:
    void SetUp() override
    {
        LibraryFileImportTest::SetUp();
        iTunes = m_librarian->fixedDatabase(librarian::EDatabaseType::ITunes);
        ASSERT_TRUE(iTunes);
        // The space in the last name appears in the XML as %20, so that track is found only if the
        // location is decoded before the file is looked up.
        for (const char* name : {"it1.wav", "it2.wav", "it 3.wav"})
            qm25test::writeSilentWav(music + "/" + name);
        // This file exists, so it can be left out only because its type is not in the supported
        // list, not because it is absent.
        QFile notes(music + "/notes.txt");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        // Dropped before the base tear-down for the same reason as in the other fixtures: the
        // librarian goes after its handles.
        iTunes.reset();
        LibraryFileImportTest::TearDown();
    }
    std::unique_ptr<Recording<ITunesUpdateJobXml>> iTunesJob(const QString& path)
    {
        return std::make_unique<Recording<ITunesUpdateJobXml>>(m_librarian, map, path);
    }
    std::shared_ptr<librarian::Database> iTunes;
};

} // namespace

TEST_F(ITunesImportTest, AnITunesLibraryIsMirroredWithItsFoldersAndReRunsKeepIt)
{
    jobtest::MessageCapture messages;
    auto import = iTunesJob(writeXml("itunes.xml", kITunesXml));
    EXPECT_EQ(run(*import), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_FALSE(m_librarian->importInProgress());
    auto tracks = tracksByFileName(iTunes);
    ASSERT_EQ(tracks.size(), 3u) << "one track per file, only supported files that are there";
    const auto& first = *tracks["it1.wav"];
    EXPECT_EQ(first.m_title.value(), "First");
    EXPECT_EQ(first.m_length.value(), 185);
    EXPECT_EQ(first.m_rating.value(), 0) << "a computed rating is none";
    // The date is taken as UTC here, unlike the dates without a time in the other two formats,
    // which mean midnight in local time.
    EXPECT_EQ(first.m_dateImported.value(),
              QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
    EXPECT_TRUE(tracks["it2.wav"]->m_rating.isNull() || tracks["it2.wav"]->m_rating.value() == 0);
    EXPECT_TRUE(messages.contains("Rating provided by iTunes Library is unexpected"));
    ASSERT_TRUE(tracks.count("it 3.wav"));

    // The bytes CD BE encode U+037E, a character that looks like a semicolon but is not the one
    // that ends each level of a path, so the name stays a single level. The literal is split
    // because the B after \xBE would otherwise be read as another hex digit.
    const std::string semicolon = "A\xCD\xBE"
                                  "B;";
    const std::map<std::string, std::vector<std::string>> expected{
        {"Crates;/", {}},         {"Crates;Deep;", {"it1.wav"}}, {semicolon, {"it1.wav", "it 3.wav"}},
        {"Music;", {"it 3.wav"}}, {"Orphan;", {"it 3.wav"}},
    };
    const auto lists = playlists(iTunes);
    // The maps are compared whole, so besides the contents this shows that no further list exists,
    // not even a list of the whole collection as in the other two imports.
    EXPECT_EQ(lists, expected);
    ASSERT_EQ(import->steps.size(), 1u);
    EXPECT_EQ(import->steps[0].mode, 12);
    EXPECT_EQ(import->steps[0].tracks, 3u);

    // Unchanged: nothing added or removed, the same lists; without (106) its track goes.
    std::vector<long long> stored;
    ASSERT_TRUE(iTunes->allTrackIds(stored));
    // Copied into a set because the order in which the ids are returned does not matter for the
    // comparison.
    const std::set<long long> ids(stored.begin(), stored.end());
    auto again = iTunesJob(writeXml("itunes.xml", kITunesXml));
    EXPECT_EQ(run(*again), ThreadWeaver::JobInterface::Status_Success);
    std::vector<long long> now;
    ASSERT_TRUE(iTunes->allTrackIds(now));
    EXPECT_EQ(std::set<long long>(now.begin(), now.end()), ids);
    EXPECT_EQ(tracksByFileName(iTunes).size(), 3u);
    EXPECT_EQ(tracksByFileName(iTunes)["it1.wav"]->id(), first.id());
    EXPECT_EQ(playlists(iTunes), expected);
    ASSERT_EQ(again->steps.size(), 1u);
    EXPECT_EQ(again->steps[0].mode, 15);

    QByteArray without(kITunesXml);
    const int from = without.indexOf("<key>106</key>");
    // Removes the key together with its dictionary. The search for the closing tag starts at the
    // file name inside that entry, so it finds the entry's own end; 7 is the length of the tag.
    // Keys and values stay paired.
    without.remove(from, without.indexOf("</dict>", without.indexOf("it%203.wav")) + 7 - from);
    EXPECT_EQ(run(*iTunesJob(writeXml("itunes-without.xml", without))),
              ThreadWeaver::JobInterface::Status_Success);
    tracks = tracksByFileName(iTunes);
    EXPECT_EQ(tracks.size(), 2u);
    EXPECT_FALSE(tracks.count("it 3.wav"));
}

TEST_F(ITunesImportTest, ALibraryThatCannotBeReadFails)
{
    QDir().mkpath(music + "/folder.xml");
    QByteArray array(kITunesXml);
    // Opening and closing tags are both changed, so the XML remains well formed and the run has to
    // fail on the kind of value, not on the syntax.
    array.replace("<key>Tracks</key><dict>", "<key>Tracks</key><array>");
    array.replace("</dict>\n<key>Playlists</key>", "</array>\n<key>Playlists</key>");
    for (const auto& [what, path] : {std::pair<const char*, QString>{"unopenable", music + "/folder.xml"},
                                     {"Tracks not a dict", writeXml("array.xml", array)},
                                     {"not XML", writeXml("cut.xml", QByteArray(kITunesXml).left(700))}}) {
        auto import = iTunesJob(path);
        EXPECT_EQ(run(*import), ThreadWeaver::JobInterface::Status_Failed) << what;
        // Each case starts from an empty database, so any track found here would come from a run
        // that was reported as failed.
        EXPECT_TRUE(tracksByFileName(iTunes).empty()) << what;
        EXPECT_FALSE(m_librarian->importInProgress()) << what;
    }
}
