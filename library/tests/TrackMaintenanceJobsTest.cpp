// The jobs that keep library tracks right, on real temporary databases: syncing packed copies
// edited on a drive, tag and metadata updates, analysed tempos by path.
#include "JobTestSupport.h"
#include "LibrarianTestSupport.h"
#include "RecordingLibraryController.h"
#include "SilentWav.h"

#include "analysis/AnalysisManager.h"
#include "analysis/AnalysisQueue.h"
#include "collection/TrackCollection.h"
#include "deck/track/CueData.h"
#include "file/veyFileFactory.h"
#include "jobs/AnalyzeUnanalyzedFilesJob.h"
#include "jobs/CheckForModifiedTracksJob.h"
#include "jobs/MetaDataUpdateJob.h"
#include "jobs/ReimportTrackMetadataJob.h"
#include "jobs/UpdateTrackByFilePathJob.h"
#include "library/Device.h"
#include "tables/CopiedTrack.h"
#include "tables/PerformanceData.h"
#include "tables/Track.h"
#include "trackdata/LibrarianTrackData.h"
#include "trackdata/LibrarianTrackDataFactory.h"
#include "trackdata/SavePerformanceDataJob.h"
#include "util/KeyIndex.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>

#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using namespace librarian;
using jobtest::ProgressRecorder;
using qm25test::MessageCapture;

namespace {

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz) without any tag.
void writeMp3(const QString& path, int frames = 20)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    for (int i = 0; i < frames; ++i)
        file.write(frame);
}

std::vector<float> progressOf(const ProgressRecorder& recorder)
{
    std::vector<float> values;
    for (const auto& report : recorder.reports())
        values.push_back(report.progress);
    return values;
}

class TrackMaintenanceTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("usb1/Music")));
        QDir().mkpath(QString::fromStdString(media("usb2/Music")));
        m_source = m_librarian->databaseOfType(media("usb1/Music/x.mp3"), EDatabaseType::Library);
        m_drive = m_librarian->databaseOfType(media("usb2/Music/x.mp3"), EDatabaseType::Library);
        ASSERT_NE(m_source, nullptr);
        ASSERT_NE(m_drive, nullptr);
    }

    std::shared_ptr<Track> stored(const std::shared_ptr<Database>& database, const std::string& name,
                                  const std::string& title)
    {
        Track track;
        track.m_path.setValue("../Music/" + name);
        track.m_title.setValue(title);
        EXPECT_EQ(track.store(false, *database->connection()), 0);
        return database->track(track.id());
    }

    // A packed copy on the second drive of a track on the first, edited on the drive.
    std::pair<std::shared_ptr<Track>, std::shared_ptr<Track>>
    editedCopy(const std::string& name, const std::string& sourceUuid = {}, bool performanceEdited = false)
    {
        std::shared_ptr<Track> source = stored(m_source, name, "Old");
        std::shared_ptr<Track> copy = stored(m_drive, name, "New " + name);
        CopiedTrack mark;
        mark.m_trackId.setValue(copy->m_id.value());
        mark.m_uuidOfSourceDatabase.setValue(sourceUuid.empty() ? m_source->connection()->uuid()
                                                                : sourceUuid);
        mark.m_idOfTrackInSourceDatabase.setValue(source->m_id.value());
        EXPECT_EQ(mark.insert(*m_drive->connection()), 0);
        copy->m_metaDataIntegerFlag6.setValue(true);
        if (performanceEdited)
            copy->m_metaDataIntegerFlag8.setValue(true);
        EXPECT_EQ(copy->save(), 0);
        return {source, copy};
    }

    std::shared_ptr<Device> driveDevice() { return m_librarian->deviceOfDatabase(*m_drive); }

    static void run(const ThreadWeaver::JobPointer& pointer, ProgressRecorder* recorder = nullptr)
    {
        if (recorder)
            dynamic_cast<Job*>(pointer.data())->setProgressInterface(recorder);
        pointer->execute(pointer, nullptr);
    }

    std::shared_ptr<Database> m_source;
    std::shared_ptr<Database> m_drive;
};

} // namespace

TEST_F(TrackMaintenanceTest, EditedCopiesAreFoundAndSyncedBackToTheirSources)
{
    const auto [sourceA, copyA] = editedCopy("a.mp3", {}, true);
    const auto [sourceB, copyB] = editedCopy("b.mp3");
    const auto [sourceC, copyC] = editedCopy("c.mp3");
    editedCopy("orphan.mp3", "no-such-database");
    // The drive's analysis of a reaches its source.
    PerformanceData edited;
    edited.m_id.setValue(copyA->m_id.value());
    edited.m_isAnalyzed.setValue(true);
    ASSERT_EQ(m_librarian->savePerformanceData(edited, m_drive), 0);
    m_drive->performanceDataCache().erase(copyA->id());
    PerformanceData original;
    original.m_id.setValue(sourceA->m_id.value());
    ASSERT_EQ(m_librarian->savePerformanceData(original, m_source), 0);
    m_source->performanceDataCache().erase(sourceA->id());

    auto* check = new CheckForModifiedTracksJob(driveDevice(), m_librarian);
    ThreadWeaver::JobPointer checking(check);
    run(checking);
    EXPECT_EQ(check->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(check->modifiedTrackIds, (std::set<long long>{copyA->id(), copyB->id(), copyC->id()}))
        << "a copy whose source database is not open is not offered";

    auto controller = vey::makeRefcounted<RecordingLibraryController>();
    auto* sync = new SyncModifiedTracksJob(controller, m_librarian, driveDevice(), check->modifiedTrackIds);
    ThreadWeaver::JobPointer syncing(sync);
    ProgressRecorder progress;
    run(syncing, &progress);
    EXPECT_EQ(sync->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(progressOf(progress), (std::vector<float>{0.0f, 1.0f / 3, 2.0f / 3, 1.0f, 1.0f}));
    EXPECT_EQ(progress.messages(), (QStringList{"2 remaining", "1 remaining", "0 remaining"}));
    EXPECT_EQ(sourceA->m_title.value(), "New a.mp3");
    EXPECT_EQ(sourceC->m_title.value(), "New c.mp3");
    EXPECT_EQ(sourceA->absolutePath(), media("usb1/Music/a.mp3")) << "the source keeps its own file";
    m_source->performanceDataCache().erase(sourceA->id());
    ASSERT_NE(m_source->performanceData(sourceA->id()), nullptr);
    EXPECT_TRUE(m_source->performanceData(sourceA->id())->m_isAnalyzed.value());
    EXPECT_FALSE(copyA->m_metaDataIntegerFlag6.value());
    EXPECT_FALSE(copyA->m_metaDataIntegerFlag8.value());
    EXPECT_FALSE(copyB->m_metaDataIntegerFlag6.value());

    // Nothing is left to offer.
    auto* again = new CheckForModifiedTracksJob(driveDevice(), m_librarian);
    ThreadWeaver::JobPointer checkingAgain(again);
    run(checkingAgain);
    EXPECT_TRUE(again->modifiedTrackIds.empty());
}

TEST_F(TrackMaintenanceTest, AFailedWriteBackKeepsTheCopysFlag)
{
    const auto [source, copy] = editedCopy("a.mp3");
    // The source's database refuses the new title: its save fails.
    for (const char* sql : {"CREATE TRIGGER refuseInsert BEFORE INSERT ON MetaData BEGIN SELECT RAISE(ABORT, "
                            "'refused'); END",
                            "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON MetaData BEGIN SELECT RAISE(ABORT, "
                            "'refused'); END"})
        ASSERT_EQ(m_source->connection()->executeWithValues(sql, {}), 0);
    MessageCapture log;
    auto controller = vey::makeRefcounted<RecordingLibraryController>();
    auto* sync = new SyncModifiedTracksJob(controller, m_librarian, driveDevice(), {copy->id()});
    ThreadWeaver::JobPointer syncing(sync);
    run(syncing);
    EXPECT_EQ(sync->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_TRUE(copy->m_metaDataIntegerFlag6.value()) << "offered again by the next check";
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to save track:")));
}

TEST_F(TrackMaintenanceTest, ADriveWithoutAMainDatabaseHasNothingToCheck)
{
    auto files = m_librarian->fixedDatabase(EDatabaseType::FileSystem);
    std::shared_ptr<Device> device = files ? m_librarian->deviceOfDatabase(*files) : nullptr;
    if (!device)
        device = std::make_shared<Device>(m_log.logger(), media("usb3"), 0, m_librarian);
    auto* check = new CheckForModifiedTracksJob(device, m_librarian);
    ThreadWeaver::JobPointer checking(check);
    ProgressRecorder progress;
    run(checking, &progress);
    EXPECT_EQ(check->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_TRUE(check->modifiedTrackIds.empty());
    EXPECT_EQ(progress.messages().size(), 1);
    EXPECT_TRUE(progress.messages().front().startsWith("Checking "));
}

TEST(UpdateTrackByFilePathJob, TemposWithinAHundredThousandthAreTheSame)
{
    struct Case
    {
        double stored;
        double given;
        bool same;
    } const cases[] = {
        {120.0, 120.0005, true}, {120.0005, 120.0, true}, {120.0, 120.01, false},
        {0.0, 1e-17, true},      {0.0, 1.0, false},       {-120.0, -120.0005, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateTrackByFilePathJob::sameBpm(c.stored, c.given), c.same) << c.stored << " " << c.given;
}

TEST_F(TrackMaintenanceTest, AnalysedTempoIsStoredByPathOnlyWhenItChanged)
{
    const std::shared_ptr<Track> track = stored(m_source, "Café.mp3", "T");
    track->m_bpmAnalyzed.setValue(120.0);
    ASSERT_EQ(track->save(), 0);
    const QString composed = QString::fromStdString(media("usb1/Music/Café.mp3"));
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    ASSERT_NE(composed, decomposed);

    // Not analysed: nothing is written.
    auto* refused = new UpdateTrackByFilePathJob(m_librarian, decomposed, 121.0);
    ThreadWeaver::JobPointer refusing(refused);
    run(refusing);
    EXPECT_EQ(refused->status(), ThreadWeaver::JobInterface::Status_Failed);

    PerformanceData analysed;
    analysed.m_id.setValue(track->m_id.value());
    analysed.m_isAnalyzed.setValue(true);
    ASSERT_EQ(m_librarian->savePerformanceData(analysed, m_source), 0);
    m_source->performanceDataCache().erase(track->id());
    for (const auto& [bpm, stored] : {std::pair{120.0005, 120.0}, std::pair{120.01, 120.01}}) {
        auto* job = new UpdateTrackByFilePathJob(m_librarian, decomposed, bpm);
        ThreadWeaver::JobPointer pointer(job);
        run(pointer);
        EXPECT_NE(job->status(), ThreadWeaver::JobInterface::Status_Failed);
        EXPECT_EQ(track->m_bpmAnalyzed.value(), stored) << bpm;
    }

    // The look-up finds the same track and refreshes its availability.
    auto* lookup = new GetTrackByFilePathJob(m_librarian, decomposed);
    ThreadWeaver::JobPointer looking(lookup);
    run(looking);
    ASSERT_NE(lookup->track(), nullptr);
    EXPECT_EQ(lookup->track()->id(), track->id());
    EXPECT_FALSE(lookup->track()->m_metaDataFlag16.value()) << "no file behind the track";
}

TEST_F(TrackMaintenanceTest, AnUnchangedPerformanceDataRowIsNeitherWrittenNorAnnounced)
{
    const std::shared_ptr<Track> track = stored(m_source, "a.mp3", "T");
    auto row = m_librarian->performanceData(track->id());
    ASSERT_NE(row, nullptr);
    row->m_isAnalyzed.setValue(true);
    struct Announcements : vey::Notifier::Observer
    {
        ~Announcements() override { unsubscribeAll(); }
        void on(const TrackNotification::PerformanceDataChanged&) { ++count; }
        int count = 0;
    } announcements;
    m_librarian->notifier()->subscribe<TrackNotification::PerformanceDataChanged>(&announcements,
                                                                                  &Announcements::on);
    ThreadWeaver::JobPointer first(new SavePerformanceDataJob(m_librarian, m_source, row));
    first->execute(first, nullptr);
    EXPECT_EQ(announcements.count, 1);
    ThreadWeaver::JobPointer second(new SavePerformanceDataJob(m_librarian, m_source, row));
    second->execute(second, nullptr);
    EXPECT_EQ(announcements.count, 1) << "the saved row has no changed value left";
}

TEST_F(TrackMaintenanceTest, MetadataUpdatesOfTracksAndFiles)
{
    const std::shared_ptr<Track> track = stored(m_source, "a.mp3", "T");
    const std::shared_ptr<Track> copy = stored(m_drive, "b.mp3", "C");
    CopiedTrack mark;
    mark.m_trackId.setValue(copy->m_id.value());
    mark.m_uuidOfSourceDatabase.setValue(m_source->connection()->uuid());
    mark.m_idOfTrackInSourceDatabase.setValue(track->m_id.value());
    ASSERT_EQ(mark.insert(*m_drive->connection()), 0);
    m_drive->trackCache().erase(copy->id());
    const std::shared_ptr<Track> packed = m_drive->track(copy->id());
    ASSERT_TRUE(packed->m_isInCopiedTrack.value());

    const auto update = [&](QList<MetaDataUpdateJob::Track> targets, int field, const QVariant& value) {
        auto* job = new MetaDataUpdateJob(std::make_shared<veyFileFactory>(false), m_librarian, targets,
                                          field, value);
        ThreadWeaver::JobPointer pointer(job);
        pointer->execute(pointer, nullptr);
        return job->status();
    };
    // Database targets: role 266 takes a number, the text of one or nothing.
    EXPECT_EQ(update({qint64(track->id())}, 266, QStringLiteral("7")),
              ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(track->m_playOrder.value(), 7);
    EXPECT_EQ(update({qint64(track->id())}, 266, QStringLiteral("x")),
              ThreadWeaver::JobInterface::Status_Failed)
        << "a failed database target is a failed job";
    EXPECT_EQ(track->m_playOrder.value(), 7);
    EXPECT_EQ(update({qint64(123456)}, 257, QStringLiteral("T")), ThreadWeaver::JobInterface::Status_Failed);
    // Editing a packed copy offers it for synchronisation; other tracks keep their flag.
    EXPECT_EQ(update({qint64(packed->id())}, 257, QStringLiteral("Edited")),
              ThreadWeaver::JobInterface::Status_Success);
    EXPECT_TRUE(packed->m_metaDataIntegerFlag6.value());
    EXPECT_FALSE(track->m_metaDataIntegerFlag6.value());

    // File targets: field 14 on an MP3 without tags adds one UTF-8 "TPUB" frame.
    const QString mp3 = QString::fromStdString(media("usb1/Music/a.mp3"));
    const QString wav = QString::fromStdString(media("usb1/Music/w.wav"));
    writeMp3(mp3);
    qm25test::writeSilentWav(wav);
    EXPECT_EQ(update({mp3}, 14, QStringLiteral("Label é")), ThreadWeaver::JobInterface::Status_Success);
    {
        TagLib::MPEG::File file(mp3.toLocal8Bit().constData());
        ASSERT_TRUE(file.hasID3v2Tag());
        const TagLib::ID3v2::FrameList frames = file.ID3v2Tag()->frameListMap()["TPUB"];
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames.front()->toString().to8Bit(true), "Label é");
        auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->textEncoding(), TagLib::String::UTF8);
    }
    EXPECT_EQ(update({mp3}, 14, QStringLiteral("Other")), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(update({mp3}, 2, QStringLiteral("Song")), ThreadWeaver::JobInterface::Status_Success);
    {
        TagLib::MPEG::File file(mp3.toLocal8Bit().constData());
        EXPECT_EQ(file.ID3v2Tag()->frameListMap()["TPUB"].size(), 1u)
            << "the frame is replaced, not added again";
        ASSERT_TRUE(file.hasID3v1Tag()) << "saved with both tag versions";
        EXPECT_EQ(file.ID3v1Tag()->title().to8Bit(true), "Song");
    }
    // A WAV file has no ID3v2 tag for frames, but a generic tag for the title.
    EXPECT_EQ(update({wav}, 14, QStringLiteral("L")), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_EQ(update({wav}, 2, QStringLiteral("Wave title")), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(TagLib::FileRef(wav.toLocal8Bit().constData()).tag()->title().to8Bit(true), "Wave title");
    // Fields without a tag counterpart (the rating) write nothing and succeed.
    const QByteArray before = [&] {
        QFile f(wav);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_EQ(update({wav}, MetaDataUpdateJob::tagFieldOfRole(262), 5),
              ThreadWeaver::JobInterface::Status_Success);
    QFile after(wav);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // Three paths, one missing: the summary names one failure and two successes.
    MessageCapture log;
    EXPECT_EQ(
        update({mp3, QString::fromStdString(media("usb1/Music/gone.mp3")), wav}, 2, QStringLiteral("T")),
        ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_TRUE(log.contains(QStringLiteral("Metadata update, failed for 1 tracks, succeeded for 2 tracks")));
}

TEST_F(TrackMaintenanceTest, ReimportReadsTagsAgainAndKeepsWhatThePlayerSet)
{
    struct Case
    {
        const char* name;
        bool analysed;
        const char* taggedKey;
        bool useTagKey;
        int expectedKey;
    } const cases[] = {
        {"analysed-untagged.mp3", true, nullptr, true, 5},
        {"analysed-untagged-2.mp3", true, nullptr, false, 5},
        {"plain-untagged.mp3", false, nullptr, true, -1},
        {"plain-untagged-2.mp3", false, nullptr, false, 5},
        {"plain-tagged.mp3", false, "Am", true, veyKeys::keyIndexFromName("Am")},
    };
    for (const Case& c : cases) {
        const QString file = QString::fromStdString(media("usb1/Music/") + c.name);
        writeMp3(file);
        {
            TagLib::MPEG::File tags(file.toLocal8Bit().constData());
            tags.ID3v2Tag(true)->setTitle("Tagged");
            if (c.taggedKey)
                tags.ID3v2Tag()->addFrame(
                    new TagLib::ID3v2::TextIdentificationFrame("TKEY", TagLib::String::UTF8));
            if (c.taggedKey)
                tags.ID3v2Tag()->frameListMap()["TKEY"].front()->setText(c.taggedKey);
            ASSERT_TRUE(tags.save());
        }
        const std::shared_ptr<Track> track = stored(m_source, c.name, "Stored");
        track->m_key.setValue(5);
        track->m_rating.setValue(5);
        track->m_metaDataFlag15.setValue(c.analysed);
        if (c.analysed)
            track->m_bpmAnalyzed.setValue(128.0);
        ASSERT_EQ(track->save(), 0);

        auto* job = new ReimportTrackMetadataJob({track->id()}, m_librarian, c.useTagKey);
        ThreadWeaver::JobPointer pointer(job);
        run(pointer);
        EXPECT_EQ(track->m_title.value(), "Tagged") << c.name;
        EXPECT_EQ(track->m_rating.value(), 5) << c.name;
        EXPECT_EQ(track->m_key.value(), c.expectedKey) << c.name;
        EXPECT_EQ(track->m_bpmAnalyzed.value(), c.analysed ? 128.0 : 0.0) << c.name;
        EXPECT_EQ(track->absolutePath(), file.toStdString()) << c.name;
        EXPECT_EQ(track->m_fileBytes.value(), QFileInfo(file).size()) << c.name;
    }
}

TEST_F(TrackMaintenanceTest, ReimportReportsEachTrackWithAFile)
{
    std::vector<long long> ids;
    for (const char* name : {"a.mp3", "b.mp3", "gone.mp3", "c.mp3"}) {
        if (std::string(name) != "gone.mp3")
            writeMp3(QString::fromStdString(media("usb1/Music/") + name));
        ids.push_back(stored(m_source, name, "T")->id());
    }
    auto* job = new ReimportTrackMetadataJob(ids, m_librarian, true);
    ThreadWeaver::JobPointer pointer(job);
    ProgressRecorder progress;
    run(pointer, &progress);
    EXPECT_EQ(progressOf(progress), (std::vector<float>{0.0f, 0.25f, 0.75f}))
        << "the missing file has no report";
    EXPECT_EQ(progress.messages().filter("remaining"),
              (QStringList{"4 remaining", "3 remaining", "1 remaining"}));
}

TEST_F(TrackMaintenanceTest, TheLibraryWideSearchForUnanalysedTracks)
{
    // A library without devices hands the queue an empty list.
    auto bare = std::make_shared<Librarian>(m_log.logger(), m_factory, 1);
    auto queue = vey::makeRefcounted<AnalysisQueue>(1, nullptr, bare);
    QSignalSpy added(queue.get(), &AnalysisQueue::addTracks);
    ThreadWeaver::JobPointer search(new AnalyzeUnanalyzedFilesJob(bare, queue));
    ProgressRecorder progress;
    run(search, &progress);
    ASSERT_EQ(added.count(), 1);
    EXPECT_TRUE(added.at(0).at(0).value<QVector<int64_t>>().isEmpty());
    EXPECT_EQ(progressOf(progress), (std::vector<float>{0.0f, 1.0f}));

    // With the queue gone only the two progress reports remain.
    ThreadWeaver::JobPointer late(new AnalyzeUnanalyzedFilesJob(bare, queue));
    queue.reset();
    ProgressRecorder lateProgress;
    run(late, &lateProgress);
    EXPECT_EQ(progressOf(lateProgress), (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(TrackMaintenanceTest, ADecksWrittenEditOfACopyIsSavedBeforeTheSync)
{
    const auto [source, copy] = editedCopy("a.mp3", {}, true);
    QFile(QString::fromStdString(copy->absolutePath())).open(QIODevice::WriteOnly);
    for (const auto& [track, database] : {std::pair{copy, m_drive}, std::pair{source, m_source}}) {
        PerformanceData row;
        row.m_id.setValue(track->m_id.value());
        ASSERT_EQ(m_librarian->savePerformanceData(row, database), 0);
        database->performanceDataCache().erase(track->id());
    }
    auto factory = vey::makeRefcounted<LibrarianTrackDataFactory>(
        m_librarian, m_factory, std::make_unique<AnalysisManager>(0, AnalysisManager::Options()), 58.0, 195.0,
        0);
    auto controller = vey::makeRefcounted<RecordingLibraryController>();
    controller->factory = factory;
    controller->loadedTracks = {-1, copy->id()};
    factory->setLibrarianController(controller);
    vey::refptr<ITrackData> deck = factory->createTrackData(QString::fromStdString(copy->absolutePath()));
    auto* data = dynamic_cast<LibrarianTrackData*>(deck.get());
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->performanceData(), nullptr);
    // The deck's edit is in its row, not yet in the drive's file.
    data->cueData()->setQuickCuePosition(2, 4242.0);
    data->writeQuickCues();
    const auto storedCues = [&](const std::shared_ptr<Database>& database, long long row) {
        return testsupport::scalar<std::string>(*database->performanceDataConnection(),
                                                "SELECT hex(quickCues) FROM PerformanceData WHERE id = ?",
                                                {row});
    };
    const std::string before = storedCues(m_drive, copy->m_id.value());

    ThreadWeaver::JobPointer sync(
        new SyncModifiedTracksJob(controller, m_librarian, driveDevice(), {copy->id()}));
    run(sync);
    const std::string written = storedCues(m_drive, copy->m_id.value());
    EXPECT_NE(written, before) << "the deck's track data was saved";
    EXPECT_EQ(storedCues(m_source, source->m_id.value()), written) << "and reached the source";
    // The edit's debounced save holds the deck's data until it has run; it must end before the
    // library and its log do.
    QPointer<LibrarianTrackData> alive(data);
    deck.reset();
    factory.reset();
    controller.reset();
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
}
