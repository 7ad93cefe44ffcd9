// The jobs that keep library tracks right, on real temporary databases: syncing packed copies
// edited on a drive, tag and metadata updates, analysed tempos by path.
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"
#include "engine/tests/fixtures/ReadRecordingFile.h"
#include "library/tests/RecordingLibraryController.h"
#include "library/tests/SilentWav.h"
#include "core/tests/StateTreeTestSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Device.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/tables/CopiedTrack.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/notifier/FutureForward.h"
#include "core/statetree/StateValue.h"
#include "core/util/KeyIndex.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "library/analysis/AnalysisManager.h"
#include "library/analysis/AnalysisQueue.h"
#include "library/import/AlbumArtScaling.h"
#include "library/import/ForeignMarkers.h"
#include "library/import/TrackImportRecord.h"
#include "library/jobs/AnalyzeUnanalyzedFilesJob.h"
#include "library/jobs/CheckForModifiedTracksJob.h"
#include "library/jobs/EmptyDatabaseJob.h"
#include "library/jobs/FileExistsUpdateJob.h"
#include "library/jobs/MetaDataUpdateJob.h"
#include "library/jobs/PopulateMissingAlbumArtJob.h"
#include "library/jobs/ReimportTrackMetadataJob.h"
#include "library/jobs/ResetPlayedTracksJob.h"
#include "library/jobs/UpdateTrackByFilePathJob.h"
#include "library/jobs/UpdateTracksMetadataJob.h"
#include "library/models/DeviceListSource.h"
#include "library/tasks/TrackDataBackgroundCalls.h"
#include "library/trackdata/LibrarianTrackData.h"
#include "library/trackdata/LibrarianTrackDataFactory.h"
#include "library/trackdata/MetadataReading.h"
#include "library/trackdata/SavePerformanceDataJob.h"
#include "network/file/veyFileFactory.h"
#include "network/file/veyFileLocker.h"
#include "translators/MappingTranslators.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>

#include <FLAC/stream_encoder.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include <algorithm>

using namespace librarian;
using jobtest::ProgressRecorder;
using qm25test::MessageCapture;

namespace {

// Silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz) without any tag.
void writeMp3(const QString& path, int frames = 20)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A layer III frame takes 144 * 128000 / 44100 = 417.96 bytes, cut to 417 because the header
    // below sets no padding bit. With another length the next frame would not start where a reader
    // looks for it.
    QByteArray frame(417, '\0');
    // Four header bytes: the sync bits with MPEG-1, layer III and no checksum, then 128 kbit/s at
    // 44.1 kHz without padding, then plain stereo. The zeros that follow leave each frame without
    // coded audio data, which plays as silence.
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    // A frame carries 1152 samples, so the default 20 frames last 23040 / 44100 = 0.52 s. The
    // marker tests ask for 400 frames, 10.4 s, to match tracks whose length they set to 10.
    for (int i = 0; i < frames; ++i)
        file.write(frame);
}

// A second of mono silence in FLAC, without tags.
void writeFlac(const QString& path)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    ASSERT_NE(encoder, nullptr);
    // The encoder takes its settings only before it is initialised; a setter called after
    // init_file would be refused and the file would keep the defaults.
    FLAC__stream_encoder_set_channels(encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(FLAC__stream_encoder_init_file(encoder, name.constData(), nullptr, nullptr),
              FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    // 44100 samples at 44100 Hz are one second. With a single channel, the size of the interleaved
    // buffer is also the sample count per channel that the call expects; two channels would need
    // twice the values for the same count.
    const std::vector<FLAC__int32> silence(44100, 0);
    EXPECT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, silence.data(), unsigned(silence.size())));
    // Finishing writes out the last, partly filled block and completes the header at the front of
    // the file. Its result is checked here because delete reports none.
    EXPECT_TRUE(FLAC__stream_encoder_finish(encoder));
    FLAC__stream_encoder_delete(encoder);
}

// Gives the bytes of a one-coloured picture as an image file of the given format would hold them.
// QBuffer writes straight into the array, so it is complete when save returns. Tests compare these
// bytes, their hash or the decoded size with what a job stores.
QByteArray encodedImage(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A tagged MPEG file with a front cover picture.
void writeTaggedMp3(const QString& path, const QByteArray& picture)
{
    writeMp3(path);
    TagLib::MPEG::File tags(path.toLocal8Bit().constData());
    tags.ID3v2Tag(true)->setTitle("Tagged");
    auto* cover = new TagLib::ID3v2::AttachedPictureFrame;
    cover->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    cover->setMimeType("image/png");
    cover->setPicture(TagLib::ByteVector(picture.constData(), unsigned(picture.size())));
    // The tag takes ownership of the frame, so nothing deletes cover here. Saving must come last:
    // until then the title and the picture are in memory only.
    tags.ID3v2Tag()->addFrame(cover);
    ASSERT_TRUE(tags.save());
}

std::vector<float> progressOf(const ProgressRecorder& recorder)
{
    std::vector<float> values;
    for (const auto& report : recorder.reports())
        values.push_back(report.progress);
    return values;
}

// Collects what loadPerformanceDataAndForward delivers. The slot is private, so the call can only
// come through Qt's meta-object: renaming the slot or changing its parameter type would stop the
// delivery without a compile error. A null row is kept too, since it is one of the results a test
// looks for.
class PerformanceDataReceiver : public QObject
{
    Q_OBJECT
public:
    std::vector<LibrarianPerformanceDataPointer> rows;

private slots:
    void updatePerformanceDataDelayed(LibrarianPerformanceDataPointer row) { rows.push_back(row); }
};

class RenameReceiver : public QObject
{
    Q_OBJECT
public:
    std::vector<ListInformation> results;

private slots:
    void onRenameListByListPathFinished(ListInformation info) { results.push_back(info); }
};

// Two drives, usb1 and usb2, each with its own Library database: m_source is where original tracks
// live, m_drive holds the packed copies. Jobs go through run() on the test's own thread, and many
// tests then drop an object from a cache so that the next read shows what the database really
// holds.
class TrackMaintenanceTest : public testsupport::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QDir().mkpath(QString::fromStdString(media("usb1/Music")));
        QDir().mkpath(QString::fromStdString(media("usb2/Music")));
        // The path only tells which drive's database is meant; no test creates x.mp3.
        m_source = m_librarian->databaseOfType(media("usb1/Music/x.mp3"), EDatabaseType::Library);
        m_drive = m_librarian->databaseOfType(media("usb2/Music/x.mp3"), EDatabaseType::Library);
        ASSERT_NE(m_source, nullptr);
        ASSERT_NE(m_drive, nullptr);
    }

    std::shared_ptr<Track> stored(const std::shared_ptr<Database>& database, const std::string& name,
                                  const std::string& title)
    {
        // Stores a row and then asks the database for its track object. Tests keep that object and
        // read a job's results from it, which works because the jobs change the same shared
        // object. No audio file is written, so a test that needs one creates it under the same
        // name.
        Track track;
        // Paths are stored relative to the database: "../Music/a.mp3" in the first drive's
        // database resolves to usb1/Music/a.mp3 under the media directory.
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
        // m_id is the row number inside one database, while id() is the number the whole library
        // uses. Copy records point at rows, so they take m_id, together with the uuid of the
        // database the source row is in.
        mark.m_trackId.setValue(copy->m_id.value());
        mark.m_uuidOfSourceDatabase.setValue(sourceUuid.empty() ? m_source->connection()->uuid()
                                                                : sourceUuid);
        mark.m_idOfTrackInSourceDatabase.setValue(source->m_id.value());
        EXPECT_EQ(mark.insert(*m_drive->connection()), 0);
        // Flag 6 marks the copy as edited and is what the check looks for; flag 8 marks edited
        // performance data as well. A sync clears both once the source is written.
        copy->m_metaDataIntegerFlag6.setValue(true);
        if (performanceEdited)
            copy->m_metaDataIntegerFlag8.setValue(true);
        EXPECT_EQ(copy->save(), 0);
        return {source, copy};
    }

    std::shared_ptr<Device> driveDevice() { return m_librarian->deviceOfDatabase(*m_drive); }

    static void run(const ThreadWeaver::JobPointer& pointer, ProgressRecorder* recorder = nullptr)
    {
        // A JobPointer holds the general job interface, hence the cast. The recorder must be set
        // before execute, which runs the whole job here and returns when it is done, so tests can
        // check the results on the next line without waiting.
        if (recorder)
            dynamic_cast<Job*>(pointer.data())->setProgressInterface(recorder);
        pointer->execute(pointer, nullptr);
    }

    std::shared_ptr<Database> m_source;
    std::shared_ptr<Database> m_drive;
};

} // namespace

// Takes three edited copies through the check and then the sync: the set of ids the check finds is
// handed to the sync unchanged. A fourth copy names a source database that does not exist, so only
// three ids come out.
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
    // The source starts with a row of its own that is not marked analysed, so m_isAnalyzed turning
    // true can only come from the copy.
    PerformanceData original;
    original.m_id.setValue(sourceA->m_id.value());
    ASSERT_EQ(m_librarian->savePerformanceData(original, m_source), 0);
    m_source->performanceDataCache().erase(sourceA->id());

    // The JobPointer made next owns the job. The plain pointer is kept to read the status and the
    // ids found, and is valid only as long as that JobPointer lives. Other tests follow the same
    // pattern.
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
    // Three tracks move the progress in thirds, and the full value is reported twice at the end.
    // The messages count down from 2 to 0.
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

// One track's failed save does not fail the job: it still ends with success, a message is logged
// and the copy stays flagged. Clearing the flag before the save had worked would lose the edit, as
// no later check would find it.
TEST_F(TrackMaintenanceTest, AFailedWriteBackKeepsTheCopysFlag)
{
    // The title lives in MetaData. Both triggers are needed because a save may insert a row or
    // update one, and either must be refused.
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

TEST_F(TrackMaintenanceTest, CopiesWithoutAReachableSourceAreSkippedAndKeepTheirFlag)
{
    const auto [source, copy] = editedCopy("a.mp3");
    const auto [unreachable, orphan] = editedCopy("orphan.mp3", "no-such-database");
    // Flagged on the drive, but its copy record is gone.
    const std::shared_ptr<Track> unmarked = stored(m_drive, "unmarked.mp3", "Unmarked");
    // The flag alone is not enough: with no CopiedTrack row nothing says which source the track
    // belongs to, so the check leaves it out.
    unmarked->m_metaDataIntegerFlag6.setValue(true);
    ASSERT_EQ(unmarked->save(), 0);

    auto* check = new CheckForModifiedTracksJob(driveDevice(), m_librarian);
    ThreadWeaver::JobPointer checking(check);
    run(checking);
    EXPECT_EQ(check->modifiedTrackIds, (std::set<long long>{copy->id()}));

    // Handed to the sync all the same, they are passed over; the reachable one is synced.
    auto controller = vey::makeRefcounted<RecordingLibraryController>();
    ThreadWeaver::JobPointer sync(new SyncModifiedTracksJob(controller, m_librarian, driveDevice(),
                                                            {copy->id(), orphan->id(), unmarked->id()}));
    ProgressRecorder progress;
    run(sync, &progress);
    EXPECT_EQ(sync->status(), ThreadWeaver::JobInterface::Status_Success);
    // Skipped tracks count in the progress like the synced one: three ids, three steps of a third.
    // An unreachable copy must not end the job, or the copies after it would stay unsynced.
    EXPECT_EQ(progressOf(progress), (std::vector<float>{0.0f, 1.0f / 3, 2.0f / 3, 1.0f, 1.0f}));
    EXPECT_EQ(source->m_title.value(), "New a.mp3");
    EXPECT_FALSE(copy->m_metaDataIntegerFlag6.value());
    EXPECT_EQ(unreachable->m_title.value(), "Old");
    EXPECT_TRUE(orphan->m_metaDataIntegerFlag6.value()) << "offered again once its source is attached";
    EXPECT_TRUE(unmarked->m_metaDataIntegerFlag6.value());
    EXPECT_EQ(unmarked->m_title.value(), "Unmarked");
}

TEST_F(TrackMaintenanceTest, ADriveWithoutAMainDatabaseHasNothingToCheck)
{
    // Uses the device of the file-system database if the library has one, and otherwise a device
    // made here for usb3, where this test creates no database. Either way the check ends with
    // success and an empty set instead of failing.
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

namespace {

// A device list that knows nothing but the hot-plugger a test gives it. deviceNameForPath returns
// no name, so a drive name in the job's message must come from the hot-plugger. A null plugger is
// the case of a list without one.
struct NamingSource : IDeviceListSource, vey::refcounted
{
    vey::refptr<veyDeviceHotPlugger> plugger;
    QStringList mountedDevicePaths() const override { return {}; }
    QStringList corruptedDevicePaths() const override { return {}; }
    QString deviceNameForPath(const QString&) const override { return {}; }
    bool isPathReadOnly(const QString&) const override { return false; }
    bool isDeviceCX700Compatible(const QString&) const override { return false; }
    vey::refptr<veyDeviceHotPlugger> hotPlugger() const override { return plugger; }
};

} // namespace

// Which text stands for the drive in the first message: its path if there is no list, no
// hot-plugger or no name for the mounted drive, its name if there is one, and "(Unknown)" if the
// hot-plugger does not have the path among the mounted ones.
TEST_F(TrackMaintenanceTest, TheCheckNamesTheDriveItChecks)
{
    const QString root = QString::fromStdString(driveDevice()->path());
    enum class Source
    {
        None,
        WithoutHotPlugger,
        Named,
        MountedWithoutName,
        NotMounted,
    };
    const struct
    {
        Source source;
        QString shown;
    } cases[] = {
        {Source::None, root},
        {Source::WithoutHotPlugger, root},
        {Source::Named, QStringLiteral("Party Stick")},
        {Source::MountedWithoutName, root},
        {Source::NotMounted, QStringLiteral("(Unknown)")},
    };
    for (const auto& c : cases) {
        // The job gets a weak reference, so this strong one must live until the job has run;
        // otherwise each case would turn into the one without a list.
        auto source = vey::makeRefcounted<NamingSource>();
        if (c.source != Source::WithoutHotPlugger)
            source->plugger = vey::makeRefcounted<veyDeviceHotPlugger>();
        if (c.source == Source::Named)
            source->plugger->setMountedDevice(root, QStringLiteral("Party Stick"));
        if (c.source == Source::MountedWithoutName)
            source->plugger->setMountedDevice(root, QString());
        auto* check = new CheckForModifiedTracksJob(driveDevice(), m_librarian,
                                                    c.source == Source::None
                                                        ? vey::WeakRef<IDeviceListSource>()
                                                        : vey::WeakRef<IDeviceListSource>(source.get()));
        ThreadWeaver::JobPointer checking(check);
        ProgressRecorder progress;
        run(checking, &progress);
        ASSERT_FALSE(progress.messages().isEmpty());
        EXPECT_EQ(progress.messages().front(), QStringLiteral("Checking %1").arg(c.shown)) << int(c.source);
    }
}

// The tolerance is relative: 0.0005 against 120 is about 0.000004, the same tempo, while 0.01 is
// about 0.00008, another one. Next to zero a relative measure fails, as a value differs from 0 by
// its full size, so 1e-17 needs to pass as equal in another way. The order of the two values and a
// shared negative sign do not matter.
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
    // The row holds "é" as one character, while the jobs get it as "e" plus a combining accent,
    // the form some file systems hand out. The look-up has to match the two forms.
    const std::shared_ptr<Track> track = stored(m_source, "Café.mp3", "T");
    track->m_bpmAnalyzed.setValue(120.0);
    ASSERT_EQ(track->save(), 0);
    const QString composed = QString::fromStdString(media("usb1/Music/Café.mp3"));
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    ASSERT_NE(composed, decomposed);

    // Not analysed: nothing is written, and nothing failed (a deck sets the tempo at every load).
    auto* refused = new UpdateTrackByFilePathJob(m_librarian, decomposed, 121.0);
    ThreadWeaver::JobPointer refusing(refused);
    run(refusing);
    EXPECT_NE(refused->status(), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_EQ(track->m_bpmAnalyzed.value(), 120.0);

    // From here on the track counts as analysed, which is what lets a tempo be stored. The cached
    // row is dropped so that the job has to find the saved one.
    PerformanceData analysed;
    analysed.m_id.setValue(track->m_id.value());
    analysed.m_isAnalyzed.setValue(true);
    ASSERT_EQ(m_librarian->savePerformanceData(analysed, m_source), 0);
    m_source->performanceDataCache().erase(track->id());
    // The order matters: 120.0005 is close enough to 120.0 to leave it, so the second value is
    // still compared with 120.0, and 120.01 is far enough away to replace it.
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
        // The observer must leave the notifier before it is destroyed, or a later notification
        // would call a dead object. The same holds for the other observers in these tests.
        ~Announcements() override { unsubscribeAll(); }
        void on(const TrackNotification::PerformanceDataChanged&) { ++count; }
        int count = 0;
    } announcements;
    m_librarian->notifier()->subscribe<TrackNotification::PerformanceDataChanged>(&announcements,
                                                                                  &Announcements::on);
    ThreadWeaver::JobPointer first(new SavePerformanceDataJob(m_librarian, m_source, row));
    // One pass serves the same row of the same database only.
    const auto& job = static_cast<const SavePerformanceDataJob&>(*first);
    EXPECT_TRUE(job.isSameJob(SavePerformanceDataJob(m_librarian, m_source, row)));
    EXPECT_FALSE(job.isSameJob(SavePerformanceDataJob(m_librarian, m_drive, row)));
    // A copy of the row with equal values does not make the same job: the row is compared as an
    // object, not by its content.
    EXPECT_FALSE(job.isSameJob(
        SavePerformanceDataJob(m_librarian, m_source, std::make_shared<librarian::PerformanceData>(*row))));
    first->execute(first, nullptr);
    EXPECT_EQ(announcements.count, 1);
    ThreadWeaver::JobPointer second(new SavePerformanceDataJob(m_librarian, m_source, row));
    second->execute(second, nullptr);
    EXPECT_EQ(announcements.count, 1) << "the saved row has no changed value left";

    // A refused write ends Failed and is still announced: observers reload what is stored.
    for (const char* sql : {"CREATE TRIGGER refuseInsert BEFORE INSERT ON PerformanceData BEGIN SELECT "
                            "RAISE(ABORT, 'refused'); END",
                            "CREATE TRIGGER refuseUpdate BEFORE UPDATE ON PerformanceData BEGIN SELECT "
                            "RAISE(ABORT, 'refused'); END"})
        ASSERT_EQ(m_source->performanceDataConnection()->executeWithValues(sql, {}), 0);
    // After the first save the row has no changed value, and saving it again would not write.
    // Turning the value back makes a change, so the third job reaches the triggers.
    row->m_isAnalyzed.setValue(false);
    ThreadWeaver::JobPointer third(new SavePerformanceDataJob(m_librarian, m_source, row));
    third->execute(third, nullptr);
    EXPECT_EQ(third->status(), ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_EQ(announcements.count, 2);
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
    // The cached object was made before the copy record existed. It is dropped so that the next
    // look-up builds the track anew and sets m_isInCopiedTrack from the record.
    m_drive->trackCache().erase(copy->id());
    const std::shared_ptr<Track> packed = m_drive->track(copy->id());
    ASSERT_TRUE(packed->m_isInCopiedTrack.value());

    // A target is a track id or a file path, and field is read differently for each: ids take a
    // role, such as 266 for the play order, and paths take a tag field, such as 2 for the title or
    // 14 for the "TPUB" frame.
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
        // The file is opened in a block of its own so that TagLib closes it before the next update
        // writes to it. The frames belong to the file object and may not be used after the block.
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
    // The role is translated into a tag field first, since file targets take no roles.
    EXPECT_EQ(update({wav}, MetaDataUpdateJob::tagFieldOfRole(262), 5),
              ThreadWeaver::JobInterface::Status_Success);
    QFile after(wav);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // Three paths, one missing: the summary names one failure and two successes.
    MessageCapture log;
    // The missing file is the second of three, and the WAV after it is still updated: one failure
    // does not stop the job, but it makes the whole job a failed one.
    EXPECT_EQ(
        update({mp3, QString::fromStdString(media("usb1/Music/gone.mp3")), wav}, 2, QStringLiteral("T")),
        ThreadWeaver::JobInterface::Status_Failed);
    EXPECT_TRUE(log.contains(QStringLiteral("Metadata update, failed for 1 tracks, succeeded for 2 tracks")));
}

// Each of three file kinds meets each of three fields. succeeds is the job's status, and saved
// tells whether the bytes of the file changed. Field 7 writes nothing and succeeds with each kind,
// while field 14 fails on a WAV, so an unchanged file can go with either status.
TEST_F(TrackMaintenanceTest, TheTagWritingTable)
{
    enum class Kind
    {
        Mp3,
        Flac,
        Wav,
    };
    const struct
    {
        Kind kind;
        int field;
        bool succeeds;
        bool saved;
    } cases[] = {
        {Kind::Mp3, 2, true, true},  {Kind::Mp3, 14, true, true},   {Kind::Mp3, 7, true, false},
        {Kind::Flac, 2, true, true}, {Kind::Flac, 14, true, true},  {Kind::Flac, 7, true, false},
        {Kind::Wav, 2, true, true},  {Kind::Wav, 14, false, false}, {Kind::Wav, 7, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Indexed by Kind, so the order must stay the order of the enum. The running number gives
        // each case a file of its own.
        const char* extensions[] = {"mp3", "flac", "wav"};
        const QString path = QString::fromStdString(
            media("usb1/Music/t" + std::to_string(n++) + "." + extensions[int(c.kind)]));
        if (c.kind == Kind::Mp3)
            writeMp3(path);
        else if (c.kind == Kind::Flac)
            writeFlac(path);
        else
            qm25test::writeSilentWav(path);
        const QByteArray before = contentsOf(path);
        auto* job = new MetaDataUpdateJob(std::make_shared<veyFileFactory>(false), m_librarian, {path},
                                          c.field, QStringLiteral("Text é"));
        ThreadWeaver::JobPointer pointer(job);
        pointer->execute(pointer, nullptr);
        const std::string what = path.toStdString() + " field " + std::to_string(c.field);
        EXPECT_EQ(job->status() == ThreadWeaver::JobInterface::Status_Success, c.succeeds) << what;
        EXPECT_EQ(contentsOf(path) != before, c.saved) << what;
        if (!c.saved)
            continue;
        if (c.field == 2) {
            EXPECT_EQ(TagLib::FileRef(QFile::encodeName(path).constData()).tag()->title().to8Bit(true),
                      "Text é")
                << what;
        }
        // On a FLAC file too the value goes into an ID3v2 "TPUB" frame. writeFlac creates no such
        // tag, so the job has to add it.
        if (c.field == 14 && c.kind == Kind::Flac) {
            TagLib::FLAC::File file(QFile::encodeName(path).constData());
            ASSERT_TRUE(file.hasID3v2Tag()) << what;
            EXPECT_EQ(file.ID3v2Tag()->frameListMap()["TPUB"].size(), 1u) << what;
        }
    }
}

TEST_F(TrackMaintenanceTest, AFileLockedElsewhereIsNeitherWrittenNorRead)
{
    const QString mp3 = QString::fromStdString(media("usb1/Music/locked.mp3"));
    writeTaggedMp3(mp3, encodedImage(4, 4, "PNG"));
    const auto factory = std::make_shared<veyFileFactory>(false);
    const auto retitle = [&] {
        auto* job = new MetaDataUpdateJob(factory, m_librarian, {mp3}, 2, QStringLiteral("Retitled"));
        ThreadWeaver::JobPointer pointer(job);
        pointer->execute(pointer, nullptr);
        return job->status();
    };
    // This handle plays the other user of the file: while it holds a lock, the job or the tag
    // reader opens the same file and asks for its own.
    vey::refptr<veyFile> holder = factory->createFile(QFile::encodeName(mp3).constData(), 0);
    const QByteArray before = contentsOf(mp3);
    {
        // Another reader holds the file: the tag write is refused and the file untouched.
        veyFileLocker reading(holder, veyFileLock::SHARED);
        // A tag write needs the file to itself, so even a shared lock stops it. The lock ends with
        // the block, which is why the steps after it start without one.
        EXPECT_EQ(retitle(), ThreadWeaver::JobInterface::Status_Failed);
        EXPECT_EQ(contentsOf(mp3), before);
    }
    {
        // A writer holds it: reading its tags fails with a warning, and the record stays empty.
        veyFileLocker writing(holder, veyFileLock::EXCLUSIVE);
        MessageCapture log;
        TrackMetaData record;
        EXPECT_FALSE(getMetaDataForTrack(mp3.toStdString(), factory, record, -1));
        EXPECT_TRUE(record.title.isNull());
        EXPECT_TRUE(log.contains(QStringLiteral("veyFile locking failed")));
    }
    EXPECT_EQ(retitle(), ThreadWeaver::JobInterface::Status_Success) << "once let go";
    EXPECT_EQ(TagLib::FileRef(QFile::encodeName(mp3).constData()).tag()->title().to8Bit(true), "Retitled");
}

// The key is the value that depends on the case. An analysed track keeps its stored key 5 with or
// without useTagKey. For a track not analysed, useTagKey takes over what the file says, so a file
// without a key gives -1 and one tagged "Am" gives that key's index; without useTagKey the stored
// 5 stays. The title comes from the tags each time, and the rating is kept.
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
            // The "untagged" cases still have a title and lack only the key. The key frame is
            // added without text and gets it through the tag's frame map afterwards; the tag owns
            // the frame.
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
    // The job is already made and the queue is let go before it runs, so the job has to look for
    // the queue at run time and not at construction.
    queue.reset();
    ProgressRecorder lateProgress;
    run(late, &lateProgress);
    EXPECT_EQ(progressOf(lateProgress), (std::vector<float>{0.0f, 1.0f}));
}

// A loaded track's edits live in the deck's track data until a delayed save writes them. The sync
// must first have that data saved; otherwise the source would get the state before the edit.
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
    // The sync is given only the controller, so it has to reach the deck's data through it: the
    // copy's id is among the loaded tracks, and the factory set here is the one that makes the
    // track data below.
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
    // Reads the blob as hex text straight from the database, past the caches, so that two states
    // can be compared as plain strings.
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
    // These drop the test's own references; alive turns null once the data object is really
    // deleted.
    deck.reset();
    factory.reset();
    controller.reset();
    EXPECT_TRUE(qm25test::waitUntil([&] {
        // Objects passed to deleteLater are destroyed only when their event is delivered, so each
        // round of waiting sends those events out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
}

// Four streamed tracks, each with its own reason to stay or go: one is on a deck, one is a plain
// cached track, one refers to a track of the first drive and one belongs to another account. Only
// the second and the third are removed, and the reference takes the track it points to with it.
TEST_F(TrackMaintenanceTest, ClearingAStreamingAccountSparesTheDecksAndOtherAccounts)
{
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    const std::shared_ptr<Database> streaming = m_librarian->fixedDatabase(32);
    ASSERT_TRUE(streaming);
    // Text 17 holds the account that the clearing goes by. With an origin the row becomes a
    // reference: it names the origin's database by uuid and the origin by its row number there.
    const auto streamed = [&](const std::string& path, const std::string& account,
                              const std::shared_ptr<Track>& origin = nullptr) {
        Track track;
        track.m_path.setValue(path);
        track.m_metaDataText17.setValue(account);
        if (origin) {
            track.m_isExternalTrack.setValue(true);
            track.m_uuidOfExternalDatabase.setValue(m_source->connection()->uuid());
            track.m_idTrackInExternalDatabase.setValue(origin->m_id.value());
        }
        EXPECT_EQ(track.store(false, *streaming->connection()), 0);
        return track.id();
    };
    const std::shared_ptr<Track> origin = stored(m_source, "origin.mp3", "Origin");
    const long long onDeck = streamed("/cache/deck2.mp3", "dj@service");
    const long long other = streamed("/cache/other.mp3", "dj@service");
    const long long referenced = streamed("/cache/ref.mp3", "dj@service", origin);
    const long long foreign = streamed("/cache/foreign.mp3", "someone@else");
    const long long originId = origin->id();

    registerMappingTranslators();
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    // The job learns what is playing from the state tree: the number of decks, and each deck's
    // track name, which holds a path. Deck 2 has the path of the first streamed track, so that one
    // is spared.
    map->createProperty(QByteArray("/Configuration/NumberOfDecks"),
                        StateValue::makeIntegerWithDefault(2, 0, 4), true);
    for (int deck = 1; deck <= 2; ++deck)
        map->createProperty(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck).toUtf8(),
                            StateValue::makeString(deck == 2 ? "/cache/deck2.mp3" : ""), true);

    ProgressRecorder progress;
    ThreadWeaver::JobPointer job(new EmptyDatabaseJob({}, m_librarian, map, "dj@service"));
    run(job, &progress);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(progressOf(progress), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_TRUE(streaming->track(onDeck)) << "the account's track on deck 2 keeps playing";
    EXPECT_TRUE(streaming->track(foreign)) << "another account's track stays";
    EXPECT_FALSE(streaming->track(other));
    EXPECT_FALSE(streaming->track(referenced));
    EXPECT_FALSE(m_source->track(originId)) << "a removed reference takes its origin along";

    // Without a library the job fails but still reports 0 and 1, so a display that waits for the
    // full value ends in this case as well.
    ProgressRecorder orphanProgress;
    ThreadWeaver::JobPointer orphan(new EmptyDatabaseJob({}, nullptr, map, "dj@service"));
    run(orphan, &orphanProgress);
    EXPECT_EQ(orphan->status(), ThreadWeaver::JobInterface::Status_Failed) << "no library";
    EXPECT_EQ(progressOf(orphanProgress), (std::vector<float>{0.0f, 1.0f}));
}

// With a batch size of N the list holds N + 1 tracks of the first drive, one of the second and a
// null entry, N + 3 in all. N + 2 are read and reported, and the databases are written in two
// rounds: the full batch of N, then the remaining two.
TEST_F(TrackMaintenanceTest, TagReadsAreWrittenInFullBatchesAndTheLastPartOne)
{
    const QByteArray picture = encodedImage(40, 30, "PNG");
    const QString tagged = QString::fromStdString(media("usb1/Music/tagged.mp3"));
    writeTaggedMp3(tagged, picture);
    // One batch and one more track on the first drive, one track on the second: links to
    // one tagged file keep the fixture small.
    const std::size_t count = UpdateTracksMetadataJob::batchSize + 1;
    std::vector<std::shared_ptr<Track>> tracks;
    {
        Database::Transaction transaction(m_source);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "t" + std::to_string(i) + ".mp3";
            ASSERT_TRUE(QFile::link(tagged, QString::fromStdString(media("usb1/Music/" + name))));
            tracks.push_back(stored(m_source, name, "Stored"));
        }
        transaction.commit();
    }
    ASSERT_TRUE(QFile::link(tagged, QString::fromStdString(media("usb2/Music/d.mp3"))));
    tracks.push_back(stored(m_drive, "d.mp3", "Stored"));
    tracks.push_back(nullptr);

    ProgressRecorder progress;
    ThreadWeaver::JobPointer job(new UpdateTracksMetadataJob(tracks, m_librarian, 0));
    run(job, &progress);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    const std::vector<float> reports = progressOf(progress);
    EXPECT_EQ(reports.size(), count + 1) << "one report per track read; the empty entry is skipped";
    EXPECT_FLOAT_EQ(*std::max_element(reports.begin(), reports.end()), float(count + 1) / float(count + 2))
        << "the empty entry counts among the tracks but gives no result";
    EXPECT_EQ(progress.messages().count("Writing tags info into database"), 2) << "a full batch and the rest";

    // A picture of 40 by 30 is below the size that gets scaled, so the expected hash is that of
    // the very bytes put into the file.
    const std::string hash =
        sha1Hex(reinterpret_cast<const unsigned char*>(picture.constData()), picture.size());
    // The tracks at the edges: the first, the last of the full batch (index N - 1), the first
    // after it (index N) and the one on the other drive. Dropping each from its cache shows that
    // both rounds reached the databases.
    for (const std::shared_ptr<Track>& track :
         {tracks.front(), tracks[count - 2], tracks[count - 1], tracks[count]}) {
        const std::shared_ptr<Database> database = track->database();
        database->trackCache().erase(track->id());
        const std::shared_ptr<Track> reread = database->track(track->id());
        EXPECT_EQ(reread->m_title.value(), "Tagged") << track->m_path.value();
        EXPECT_NE(reread->m_idAlbumArt.value(), -1) << track->m_path.value();
        EXPECT_EQ(track->albumArtHash(), hash);
    }
}

// The files are read in any case: the message comes and the shared track object gets the new
// title. The flags keep the results out of the databases, so memory and database differ until the
// cached track is dropped and read again.
TEST_F(TrackMaintenanceTest, TagReadsWithEveryWriteSkippedLeaveTheDatabasesAlone)
{
    writeTaggedMp3(QString::fromStdString(media("usb1/Music/a.mp3")), QByteArray(64, 'q'));
    const std::shared_ptr<Track> track = stored(m_source, "a.mp3", "Stored");
    ProgressRecorder progress;
    ThreadWeaver::JobPointer job(new UpdateTracksMetadataJob(
        {track}, m_librarian,
        UpdateTracksMetadataJob::SkipAlbumArt | UpdateTracksMetadataJob::SkipPerformanceData |
            UpdateTracksMetadataJob::SkipTrackRows));
    run(job, &progress);
    EXPECT_EQ(progress.messages(), QStringList{"Writing tags info into database"});
    EXPECT_EQ(track->m_title.value(), "Tagged") << "read into the shared track";
    EXPECT_TRUE(track->albumArtHash().empty()) << "pictures left out";
    m_source->trackCache().erase(track->id());
    EXPECT_EQ(m_source->track(track->id())->m_title.value(), "Stored");
}

TEST_F(TrackMaintenanceTest, TheFullReadRecordsWhatItKnowsOfTheFile)
{
    const QString path = QString::fromStdString(media("usb1/Music/Untitled Song.mp3"));
    writeMp3(path);
    const std::shared_ptr<Track> track = stored(m_source, "Untitled Song.mp3", "");
    // The flag says that the file is there. It is set to false first, so that true afterwards can
    // only come from the job.
    track->m_metaDataFlag16.setValue(false);
    ASSERT_EQ(track->save(), 0);
    ThreadWeaver::JobPointer job(new UpdateTracksMetadataJob({track}, m_librarian, 0x1C));
    run(job);
    EXPECT_EQ(track->m_title.value(), "Untitled Song.mp3") << "a file without a title shows its name";
    EXPECT_EQ(track->m_metaDataText13.value(), "mp3");
    EXPECT_EQ(track->m_fileBytes.value(), QFileInfo(path).size());
    EXPECT_FALSE(track->m_dateImported.isNull());
    EXPECT_TRUE(track->m_metaDataFlag16.value()) << "the file was there to be read";
    EXPECT_TRUE(track->m_metaDataIntegerFlag11.value());
    EXPECT_EQ(track->m_path.value(), "../Music/Untitled Song.mp3") << "stored paths stay relative";
}

// A picture is scaled only if both sides exceed 256, and then to fit 256 by 256 with its
// proportions kept: 1000 x 500 becomes 256 x 128. At 1000 x 200 the height is small enough, so
// nothing is done. The result is true in both cases; false means that the bytes could not be taken
// as a picture, and they are left as they came.
TEST(AlbumArtScaling, PicturesLargerOnBothSidesAreStoredAsSmallPngs)
{
    const struct
    {
        int width;
        int height;
        QSize stored; // empty: the bytes stay as they were
    } cases[] = {
        {1000, 1000, {256, 256}},
        {1000, 500, {256, 128}},
        {1000, 200, {}},
        {256, 256, {}},
    };
    for (const auto& c : cases) {
        const QByteArray jpeg = encodedImage(c.width, c.height, "JPEG");
        std::vector<uint8_t> bytes(jpeg.begin(), jpeg.end());
        EXPECT_TRUE(scaleAlbumArt(bytes)) << c.width << "x" << c.height;
        const QByteArray after(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        if (c.stored.isEmpty()) {
            EXPECT_EQ(after, jpeg) << c.width << "x" << c.height;
            continue;
        }
        QImage image;
        ASSERT_TRUE(image.loadFromData(after, "PNG")) << c.width << "x" << c.height;
        EXPECT_EQ(image.size(), c.stored);
    }
    const QByteArray small = encodedImage(40, 30, "PNG");
    std::vector<uint8_t> smallBytes(small.begin(), small.end());
    EXPECT_TRUE(scaleAlbumArt(smallBytes)) << "a small PNG";
    std::vector<uint8_t> noPicture(300, 'p');
    EXPECT_FALSE(scaleAlbumArt(noPicture));
    EXPECT_EQ(noPicture, std::vector<uint8_t>(300, 'p'));
    std::vector<uint8_t> empty;
    EXPECT_FALSE(scaleAlbumArt(empty));
}

// Pads count from 1 in the scheme and from 0 in the list: Color1 is entry 0 and Color8 entry 7.
// The text of Color3 is no colour and the other pads have no property; both give white, so the
// list keeps eight entries and each colour stays at its pad's index. Without a state map the list
// is empty.
TEST(UpdateTracksMetadataJobTest, PadPaletteComesFromTheSchemeWithWhiteForGaps)
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    map->createProperty(QByteArray("/Scheme/ActionPanel/PadPalette/Color1"),
                        StateValue::makeString("#ff0000"), true);
    map->createProperty(QByteArray("/Scheme/ActionPanel/PadPalette/Color3"),
                        StateValue::makeString("no colour"), true);
    map->createProperty(QByteArray("/Scheme/ActionPanel/PadPalette/Color8"),
                        StateValue::makeString("#0000ff"), true);
    const UpdateTracksMetadataJob withScheme({}, nullptr, map, 0);
    QList<QColor> expected;
    for (int pad = 0; pad < 8; ++pad)
        expected.append(QColor(Qt::white));
    expected[0] = QColor(Qt::red);
    expected[7] = QColor(Qt::blue);
    EXPECT_EQ(withScheme.padColours(), expected);
    EXPECT_TRUE(UpdateTracksMetadataJob({}, nullptr, 0).padColours().isEmpty());
    EXPECT_EQ(UpdateTracksMetadataJob::fromUniversalIds(nullptr, {1, 2})->flags(), 0x18);
}

// Batches are of 256: the messages go from 601 to 601 - 256 = 345 and on to 345 - 256 = 89. The
// changed tracks are the 100 without a file, whose flag goes from true to false, and the one on
// the peer, whose flag goes from false to true, so 101 changes are expected.
TEST_F(TrackMaintenanceTest, FileExistenceIsCheckedForEveryTrackAndWrittenInBatches)
{
    // 600 tracks: the last 100 lost their files; one more lives on a peer player that is out
    // of reach and still counts as there.
    std::vector<long long> ids;
    {
        Database::Transaction transaction(m_source);
        for (int i = 0; i < 600; ++i) {
            const std::string name = "f" + std::to_string(i) + ".mp3";
            if (i < 500) {
                QFile file(QString::fromStdString(media("usb1/Music/" + name)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
            Track track;
            track.m_path.setValue("../Music/" + name);
            track.m_metaDataFlag16.setValue(true);
            ASSERT_EQ(track.store(false, *m_source->connection()), 0);
            ids.push_back(track.id());
        }
        Track remote;
        remote.m_path.setValue("/net:/{peer}/Music/far.mp3");
        remote.m_metaDataFlag16.setValue(false);
        ASSERT_EQ(remote.store(false, *m_source->connection()), 0);
        ids.push_back(remote.id());
        transaction.commit();
    }
    const auto collection = TrackCollection::create(m_librarian, 1, false);
    collection->setTrackIds(ids);
    // Reads the flag as stored, past the cache. Inside this test it hides the fixture's function
    // of the same name.
    const auto stored = [&](long long id) {
        m_source->trackCache().erase(id);
        return m_source->track(id)->m_metaDataFlag16.value();
    };

    // Every change is heard, once per track, and the drive's change log names every changed
    // track once, as a rewrite of its row would have.
    struct Changes : vey::Notifier::Observer
    {
        ~Changes() override { unsubscribeAll(); }
        void on(const TrackNotification::Changed& changed) { ids.push_back(changed.id); }
        std::vector<long long> ids;
    } changes;
    m_librarian->notifier()->subscribe<TrackNotification::Changed>(&changes, &Changes::on);
    const auto logged = [&] {
        return testsupport::scalar<long long>(*m_source->connection(), "SELECT COUNT(*) FROM ChangeLog", {});
    };
    const long long loggedBefore = logged();

    ProgressRecorder progress;
    ThreadWeaver::JobPointer job(new FileExistsUpdateJob(m_librarian, collection));
    run(job, &progress);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(progress.messages(),
              (QStringList{"601 files remaining", "345 files remaining", "89 files remaining"}));
    // ids is in the order of storing: 500 to 599 are the lost files and 600 is the peer's track.
    // Both lists are sorted because the order of the notifications is not part of what is checked;
    // a track notified twice would still show as a difference.
    std::vector<long long> changed(ids.begin() + 500, ids.end());
    std::sort(changed.begin(), changed.end());
    std::sort(changes.ids.begin(), changes.ids.end());
    EXPECT_EQ(changes.ids, changed);
    EXPECT_EQ(logged() - loggedBefore, 101);
    changes.unsubscribeAll();
    EXPECT_TRUE(stored(ids[0]));
    EXPECT_TRUE(stored(ids[499]));
    EXPECT_FALSE(stored(ids[500])) << "written with the batch at position 512";
    EXPECT_FALSE(stored(ids[599])) << "written at the end";
    EXPECT_TRUE(stored(ids[600])) << "a peer's file is never looked up";

    // Nothing changed since: nothing is written.
    struct Saves : vey::Notifier::Observer
    {
        ~Saves() override { unsubscribeAll(); }
        void on(const TrackNotification::Changed&) { ++count; }
        int count = 0;
    } saves;
    m_librarian->notifier()->subscribe<TrackNotification::Changed>(&saves, &Saves::on);
    // The same collection again: each flag now agrees with the files, so the job must compare
    // before it writes. Rewriting equal values would wake the observers for nothing.
    ThreadWeaver::JobPointer again(new FileExistsUpdateJob(m_librarian, collection));
    run(again);
    EXPECT_EQ(saves.count, 0);

    // An id no database holds ends the check early; what was gathered is still written.
    QFile::remove(QString::fromStdString(media("usb1/Music/f0.mp3")));
    // The unknown id stands between two known ones. ids[0], gathered before it, is written
    // although the batch is not full, and the job still ends with success.
    collection->setTrackIds({ids[0], 987654321, ids[1]});
    ThreadWeaver::JobPointer broken(new FileExistsUpdateJob(m_librarian, collection));
    run(broken);
    EXPECT_EQ(broken->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_FALSE(stored(ids[0]));
}

// 300 tracks on the first drive and 299 plus the reference on the second make the 600 of the
// messages: 600, 344 and 88 in steps of 256. Indexes 0, 50 and so on up to 250 are played, six on
// each drive, so 12 in all.
TEST_F(TrackMaintenanceTest, ResettingPlayedStateClearsEveryDriveAndCanBeStopped)
{
    // 300 tracks on each drive, every 50th one played; the second drive also refers to a
    // played track of the streaming database, which no drive's collection holds.
    const auto fill = [&](const std::shared_ptr<Database>& database, int count) {
        std::vector<long long> ids;
        Database::Transaction transaction(database);
        for (int i = 0; i < count; ++i) {
            Track track;
            track.m_path.setValue("../Music/p" + std::to_string(i) + ".mp3");
            if (i % 50 == 0)
                track.m_metaDataInteger10.setValue(7);
            EXPECT_EQ(track.store(false, *database->connection()), 0);
            ids.push_back(track.id());
        }
        transaction.commit();
        return ids;
    };
    const std::vector<long long> first = fill(m_source, 300);
    const std::vector<long long> second = fill(m_drive, 299);
    m_librarian->addDefaultDevice(media("internal") + "/Halcyon Library");
    const std::shared_ptr<Database> streaming = m_librarian->fixedDatabase(EDatabaseType::Streaming);
    ASSERT_NE(streaming, nullptr);
    const long long target = fill(streaming, 1).front();
    Track external;
    external.m_path.setValue("../Music/ref.mp3");
    external.m_isExternalTrack.setValue(true);
    external.m_uuidOfExternalDatabase.setValue(streaming->connection()->uuid());
    // id() is valid across the library, but a reference stores the row number inside the other
    // database, so the id is converted first.
    external.m_idTrackInExternalDatabase.setValue(streaming->localTrackId(target));
    ASSERT_EQ(external.store(false, *m_drive->connection()), 0);
    const auto played = [&](const std::shared_ptr<Database>& database, long long id) {
        database->trackCache().erase(id);
        return database->track(id)->isPlayed();
    };
    const auto playedOnDrives = [&] {
        int count = 0;
        for (const auto& [database, ids] : {std::pair(m_source, first), std::pair(m_drive, second)})
            for (std::size_t i = 0; i < ids.size(); i += 50)
                count += played(database, ids[i]) ? 1 : 0;
        return count;
    };
    ASSERT_EQ(playedOnDrives(), 12);
    ASSERT_TRUE(played(streaming, target));

    // A stop asked while the job runs ends it at the next check; the rest stays marked.
    struct StopAtSecondBatch : ProgressRecorder
    {
        // The job runs on this thread, so the stop is requested in the middle of its own report.
        // The base class is called first to keep the message in the record.
        void setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message) override
        {
            ProgressRecorder::setProgressMessage(job, message);
            if (message == "344 files remaining")
                dynamic_cast<Job*>(job.data())->requestAbort();
        }
    } stopping;
    ThreadWeaver::JobPointer stopped(new ResetPlayedTracksJob(m_librarian));
    run(stopped, &stopping);
    EXPECT_EQ(stopped->status(), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_EQ(stopping.messages(),
              (QStringList{"Resetting played state...", "600 files remaining", "344 files remaining"}));
    const int left = playedOnDrives();
    // The first batch is cleared and the rest is not, so some marks must be gone and some left.
    // Just the bounds are checked, so the test does not depend on the order in which the drives
    // are gone through.
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 12);

    ProgressRecorder progress;
    ThreadWeaver::JobPointer job(new ResetPlayedTracksJob(m_librarian));
    run(job, &progress);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(progress.messages(), (QStringList{"Resetting played state...", "600 files remaining",
                                                "344 files remaining", "88 files remaining"}));
    EXPECT_EQ(progressOf(progress), (std::vector<float>{-1.0f, 0.0f, 256.0f / 600, 512.0f / 600}));
    EXPECT_EQ(playedOnDrives(), 0);
    EXPECT_FALSE(played(streaming, target)) << "a referenced track is cleared in its own database";
}

TEST_F(TrackMaintenanceTest, APerformanceDataRowIsLoadedOffThreadAndHandedToTheTrackData)
{
    const std::shared_ptr<Track> track = stored(m_source, "a.mp3", "T");
    PerformanceDataReceiver receiver;
    veyUtils::future::loadPerformanceDataAndForward(m_librarian, track->id(), &receiver);
    ASSERT_TRUE(qm25test::waitUntil([&] { return receiver.rows.size() == 1; }));
    ASSERT_TRUE(receiver.rows[0]) << "a track without a row gets an empty one";
    EXPECT_EQ(receiver.rows[0]->m_id.value(), track->m_id.value());

    // A library that is gone must still lead to a call, with a null row, or the receiver would
    // wait for an answer that never comes. Receivers therefore have to test the row.
    veyUtils::future::loadPerformanceDataAndForward(std::weak_ptr<Librarian>(), track->id(), &receiver);
    ASSERT_TRUE(qm25test::waitUntil([&] { return receiver.rows.size() == 2; }));
    EXPECT_FALSE(receiver.rows[1]) << "the library is gone";
}

TEST_F(TrackMaintenanceTest, AListIsRenamedByItsPathWithTheListsBelowIt)
{
    for (const std::vector<std::string>& path :
         {std::vector<std::string>{"Folder", "Set"}, std::vector<std::string>{"Folder", "Set", "Inner"}}) {
        List list;
        ASSERT_EQ(ListPath::resolve(*m_source, EListType::Playlist, path, false, -1, list), 0);
    }
    const QString root = QString::fromStdString(m_librarian->deviceOfDatabase(*m_source)->path());
    const auto exists = [&](const std::vector<std::string>& path) {
        List found;
        return List::findByPath(*m_source->connection(), EListType::Playlist, path, found) == 0;
    };

    // Refusals change nothing.
    const struct
    {
        QStringList path;
        QString device;
        QString title;
    } refused[] = {
        {{"Folder", "Nowhere"}, root, "Gig"},
        {{"Folder", "Set"}, root, "Gig;Night"},
        {{"Folder", "Set"}, root, ""},
        {{"Folder", "Set"}, "/media/none", "Gig"},
        {{}, root, "Gig"},
    };
    // Five refusals: a list that does not exist, a title with a semicolon, no title, a device the
    // library does not know and no path. Each differs from a valid call at one point only, so the
    // refusal can be put down to that point.
    for (const auto& r : refused)
        EXPECT_FALSE(libraryTasks::renameListByListPath(m_librarian, r.path, r.device, r.title,
                                                        EListType::Playlist, true)
                         .success)
            << r.path.join('/').toStdString() << " " << r.title.toStdString();
    EXPECT_TRUE(exists({"Folder", "Set", "Inner"}));

    RenameReceiver receiver;
    // Must be the normalised signature: the parameter type without a name or extra spaces.
    // indexOfMethod compares the text and gives -1 if no method matches, and there would then be
    // no valid method to hand to the forwarder.
    const char signature[] = "onRenameListByListPathFinished(ListInformation)";
    auto* forwarder = new veyUtils::future::FutureForward<ListInformation>(
        &receiver, receiver.metaObject()->method(receiver.metaObject()->indexOfMethod(signature)), signature);
    veyUtils::future::renameListAndWatch(m_librarian, {"Folder", "Set"}, root, "Gig", EListType::Playlist,
                                         forwarder);
    ASSERT_TRUE(qm25test::waitUntil([&] { return receiver.results.size() == 1; }));
    const ListInformation& info = receiver.results.front();
    EXPECT_TRUE(info.success);
    EXPECT_EQ(info.rootPath, root);
    EXPECT_EQ(info.entries, (QStringList{"Folder", "Set"})) << "the old path, for the views to find";
    EXPECT_EQ(info.listName, "Gig");
    EXPECT_TRUE(exists({"Folder", "Gig"}));
    EXPECT_TRUE(exists({"Folder", "Gig", "Inner"}));
    EXPECT_FALSE(exists({"Folder", "Set"}));
}

namespace {

// The bits of a float as an integer, the form in which the grid body takes its numbers: 0.5f gives
// 0x3F000000. memcpy copies the bytes without breaking the aliasing rules, as a pointer cast
// would.
uint32_t floatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Adds body as a general object frame. The description is the name by which one such frame is told
// from another, so it has to be exact. The tag takes ownership of the frame.
void addObject(TagLib::ID3v2::Tag* tag, const char* description, const QByteArray& body)
{
    auto* frame = new TagLib::ID3v2::GeneralEncapsulatedObjectFrame;
    frame->setMimeType("application/octet-stream");
    frame->setDescription(description);
    frame->setObject(TagLib::ByteVector(body.constData(), unsigned(body.size())));
    tag->addFrame(frame);
}

} // namespace

// The tempo tag says 127.6 and the grid 120, so the checks can tell where a value came from: m_bpm
// and m_bpmAnalyzed follow the text frame, and the stored grid follows the grid frame. The stored
// title stays, since the marker update does not touch it.
TEST_F(TrackMaintenanceTest, TheMarkerUpdateFillsWhatIsMissingAndImportsCueMarkers)
{
    const QString path = QString::fromStdString(media("usb1/Music/marked.mp3"));
    writeMp3(path, 400);
    {
        TagLib::MPEG::File file(path.toLocal8Bit().constData());
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        for (const auto& [id, text] : {std::make_pair("TBPM", "127.6"), std::make_pair("TKEY", "Am")}) {
            auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
            frame->setText(text);
            tag->addFrame(frame);
        }
        // Nine loops, for slots 0 to 8, each starting at slot * 1000 ms and ending 500 ms later.
        // The pads go from 0 to 7, so the last loop has no pad. The colour given here is one that
        // no pad has, which shows later whose colour was stored.
        QVector<ForeignLoop> loops;
        for (uint32_t slot = 0; slot <= 8; ++slot)
            loops.append({1000 * slot + 500, slot, 1000 * slot, 0x0000FF, ""});
        addObject(tag, "Any Markers2",
                  foreignMarkers2Frame(
                      foreignMarkers2Payload({{3, 250, 0x00FF00, ""}, {9, 100, 0, "Gone"}}, loops)));
        // The grid starts at 0.5 s and runs for 16 beats up to 8.5 s: 8 s for 16 beats is 0.5 s a
        // beat, which is the 120 BPM given with the last marker.
        addObject(tag, "Any BeatGrid",
                  foreignBeatGridBody({{{floatWord(0.5f), 16}}, floatWord(8.5f), floatWord(120.0f)}));
        ASSERT_TRUE(file.save());
    }
    const std::shared_ptr<Track> track = stored(m_source, "marked.mp3", "Marked");
    track->setLength(10);
    ASSERT_EQ(track->save(), 0);
    ASSERT_TRUE(track->m_bpm.isNull());

    registerMappingTranslators();
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    // Each pad's red part is its own number, so a loop's colour tells which pad it came from.
    for (int pad = 1; pad <= 8; ++pad)
        map->createProperty(QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(pad).toUtf8(),
                            StateValue::makeString(QColor::fromRgb(pad, 0, 0).name().toUtf8().constData()),
                            true);
    const int flags = UpdateTracksMetadataJob::MarkerUpdate | UpdateTracksMetadataJob::MarkerUpdateToo |
                      UpdateTracksMetadataJob::SkipAlbumArt;
    ThreadWeaver::JobPointer job(new UpdateTracksMetadataJob({track}, m_librarian, map, flags));
    run(job);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);

    EXPECT_EQ(track->m_bpm.value(), 128) << "rounded in the marker update";
    EXPECT_DOUBLE_EQ(track->m_bpmAnalyzed.value(), 127.6);
    EXPECT_EQ(track->m_key.value(), veyKeys::keyIndexFromName("Am"));
    EXPECT_EQ(track->m_title.value(), "Marked") << "other values are the full update's";

    m_source->performanceDataCache().erase(track->id());
    const std::shared_ptr<PerformanceData> row = m_source->performanceData(track->id());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->m_hasSeratoValues.value());
    CueData cues;
    // Quick cues and the beat grid are stored compressed and are unpacked before reading. The
    // loops below are stored as they are and go straight to deserialize.
    cues.deserialize(qUncompress(QByteArray(reinterpret_cast<const char*>(row->m_quickCues.valueRef().data()),
                                            int(row->m_quickCues.valueRef().size()))));
    // Slot 3 is pad 4, hence the name. Positions in the tags are milliseconds and stored ones are
    // samples: 250 ms * 44.1 = 11025.
    EXPECT_EQ(cues.quickCueName(3), "Cue 4");
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(3), 250 * 44.1);
    // -1 is the position of a slot without a cue.
    EXPECT_EQ(cues.quickCuePosition(0), -1.0) << "slot 9 is out of range and skipped";
    LoopData loops;
    loops.deserialize(row->m_loops.valueRef());
    for (uint32_t slot = 0; slot < 8; ++slot) {
        EXPECT_TRUE(loops.isFilled(slot)) << slot;
        EXPECT_EQ(loops.color(slot), QColor::fromRgb(int(slot) + 1, 0, 0)) << "pad colour " << slot + 1;
        EXPECT_EQ(loops.name(slot), "Loop " + std::to_string(slot + 1));
    }
    EXPECT_DOUBLE_EQ(loops.loopIn(2), 2000 * 44.1);
    ASSERT_FALSE(row->m_beatData.isNull());
    const vey::refptr<BeatGrid> grid = BeatGrid::deserialize(
        qUncompress(QByteArray(reinterpret_cast<const char*>(row->m_beatData.valueRef().data()),
                               int(row->m_beatData.valueRef().size()))));
    ASSERT_TRUE(grid);
    EXPECT_NEAR(grid->bpm(), 120.0, 0.01);
    ASSERT_GE(grid->anchors.anchors.size(), 3u);
    EXPECT_LT(grid->anchors.anchors.front().samplePosition, 0.0) << "the first anchor lies before the track";
}

// Stored cues give way only when the marker update runs on a file that brings cues; then the set
// from the tags takes over. Loops are judged apart from cues: in the third case the cues change,
// yet the loops stay because the tags have none.
TEST_F(TrackMaintenanceTest, ARefreshKeepsStoredCuesAndLoopsTheTagsDoNotCarry)
{
    // The DJ's own cue in slot 2 and loop in slot 1.
    CueData ownCues;
    ownCues.setQuickCuePosition(2, 4410.0);
    ownCues.setQuickCueName(2, "Drop");
    LoopData ownLoops;
    ownLoops.setLoopRegion(1, 1000.0, 5000.0, true);
    // The blobs are built in the form the database stores, cues compressed and loops not, so that
    // the test can compare the stored bytes afterwards with ==.
    const auto cueBlob = librarian::blobOf(qCompress(ownCues.serialize(), -1));
    const auto loopBlob = loopDataToRecords(ownLoops);

    const struct
    {
        const char* name;
        int flags;
        bool tagCues;
        bool cuesKept;
    } cases[] = {
        {"full refresh, file without markers", UpdateTracksMetadataJob::SkipAlbumArt, false, true},
        {"marker refresh, file without markers",
         UpdateTracksMetadataJob::MarkerUpdate | UpdateTracksMetadataJob::SkipAlbumArt, false, true},
        {"marker refresh, file with cues only",
         UpdateTracksMetadataJob::MarkerUpdate | UpdateTracksMetadataJob::SkipAlbumArt, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "kept" + std::to_string(n++) + ".mp3";
        const QString path = QString::fromStdString(media("usb1/Music/" + name));
        writeMp3(path, 400);
        if (c.tagCues) {
            TagLib::MPEG::File file(path.toLocal8Bit().constData());
            addObject(file.ID3v2Tag(true), "Any Markers2",
                      foreignMarkers2Frame(foreignMarkers2Payload({{5, 250, 0x00FF00, ""}}, {})));
            ASSERT_TRUE(file.save());
        }
        const std::shared_ptr<Track> track = stored(m_source, name, "Kept");
        track->setLength(10);
        ASSERT_EQ(track->save(), 0);
        std::shared_ptr<PerformanceData> row = m_librarian->performanceData(track->id());
        ASSERT_TRUE(row);
        row->m_quickCues.setValue(cueBlob);
        row->m_loops.setValue(loopBlob);
        ASSERT_EQ(m_librarian->savePerformanceData(*row, m_source), 0);

        ThreadWeaver::JobPointer job(new UpdateTracksMetadataJob({track}, m_librarian, c.flags));
        run(job);
        ASSERT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);

        m_source->performanceDataCache().erase(track->id());
        row = m_source->performanceData(track->id());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->m_quickCues.valueRef() == cueBlob, c.cuesKept);
        EXPECT_EQ(row->m_loops.valueRef(), loopBlob) << "the tags carry no loops";
        EXPECT_EQ(row->m_hasSeratoValues.value(), c.tagCues);
        if (!c.cuesKept) {
            CueData cues;
            cues.deserialize(
                qUncompress(QByteArray(reinterpret_cast<const char*>(row->m_quickCues.valueRef().data()),
                                       int(row->m_quickCues.valueRef().size()))));
            EXPECT_DOUBLE_EQ(cues.quickCuePosition(5), 250 * 44.1) << "the tags' set, asked for";
        }
    }
}

TEST_F(TrackMaintenanceTest, TracksWithoutAlbumArtOnEveryDriveGetTheirPictures)
{
    // Sets the art reference by SQL, past the track object, and then drops that object from the
    // cache, since it would still show the old reference.
    const auto markMissing = [](const std::shared_ptr<Database>& database,
                                const std::shared_ptr<Track>& track, const ValueVariant& art) {
        ASSERT_EQ(database->connection()->executeWithValues("UPDATE Track SET idAlbumArt = ? WHERE id = ?",
                                                            {art, track->m_id.value()}),
                  0);
        database->trackCache().erase(track->id());
    };
    const QByteArray picture = encodedImage(64, 64, "PNG");
    std::vector<long long> missing;
    for (const auto& [database, name] :
         {std::make_pair(m_source, "a.mp3"), std::make_pair(m_drive, "b.mp3")}) {
        writeTaggedMp3(
            QString::fromStdString(media(database == m_source ? "usb1/Music/" : "usb2/Music/") + name),
            picture);
        const std::shared_ptr<Track> track = stored(database, name, name);
        // Reference 1 is the entry that marks missing art. Each drive gets one such track, with a
        // file that has a picture, so the job has something to find on both.
        markMissing(database, track, ValueVariant(1LL));
        missing.push_back(track->id());
    }
    // New tracks start as missing their art; one that has art of its own is left alone.
    ASSERT_EQ(m_source->connection()->executeWithValues(
                  "INSERT INTO AlbumArt (id, hash, albumArt) VALUES (2, 'own', NULL)", {}),
              0);
    const std::shared_ptr<Track> withArt = stored(m_source, "art.mp3", "Has art");
    markMissing(m_source, withArt, ValueVariant(2LL));

    std::vector<std::shared_ptr<Track>> found;
    // The search looks at one database at a time, so just the first drive's track is found; the
    // track that refers to entry 2 has art and is left out.
    ASSERT_EQ(PopulateMissingAlbumArtJob::findTracksWithoutAlbumArt(m_source, found), 0);
    ASSERT_EQ(found.size(), 1u) << "only the reference that marks missing art";
    EXPECT_EQ(found.front()->id(), missing.front());
    EXPECT_EQ(PopulateMissingAlbumArtJob::findTracksWithoutAlbumArt(nullptr, found), 22);

    ProgressRecorder progress;
    ThreadWeaver::JobPointer job(new PopulateMissingAlbumArtJob(m_librarian));
    run(job, &progress);
    EXPECT_EQ(job->status(), ThreadWeaver::JobInterface::Status_Success);
    for (const long long id : missing) {
        // Both drives are checked through the library-wide id. The reference must be neither null
        // nor still 1; the test does not ask which number the new entry got.
        const std::shared_ptr<Track> track = m_librarian->track(id);
        ASSERT_TRUE(track);
        EXPECT_FALSE(track->m_idAlbumArt.isNull() || track->m_idAlbumArt.value() == 1)
            << "drive " << (id == missing.front() ? 1 : 2);
    }
    EXPECT_EQ(m_librarian->track(withArt->id())->m_idAlbumArt.value(), 2);
    EXPECT_TRUE(progress.messages().contains("Processing Album Art"));

    // Nothing left to look for: no metadata job at all.
    ProgressRecorder idle;
    ThreadWeaver::JobPointer again(new PopulateMissingAlbumArtJob(m_librarian));
    run(again, &idle);
    EXPECT_EQ(again->status(), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_TRUE(idle.messages().isEmpty());
}

// Filling a track from its file: the picture is taken with the standard set only, and the
// album-art address names the track's own id whether or not the file has a picture.
TEST_F(TrackMaintenanceTest, ATrackFilledFromItsFileNamesItsOwnIdAsItsAlbumArt)
{
    const QString withPicture = QString::fromStdString(media("usb1/Music/cover.mp3"));
    writeTaggedMp3(withPicture, encodedImage(40, 30, "PNG"));
    const QString plain = QString::fromStdString(media("usb1/Music/plain.mp3"));
    writeMp3(plain);
    const auto files = std::make_shared<veyFileFactory>(false);
    // The file with a picture is read both ways: only the reading without extended takes the
    // picture in. The third case is a file that has none.
    for (const auto& [path, extended, picture] :
         {std::make_tuple(withPicture, false, true), std::make_tuple(withPicture, true, false),
          std::make_tuple(plain, false, false)}) {
        Track track;
        // The old address names track 7. It must be replaced by one with the id set here, so the
        // id has to be in place before the tags are read.
        track.m_id.setValue(42);
        track.m_metaDataText9.setValue("image://tessel/7/oldhash");
        ASSERT_TRUE(readTagsIntoNewTrack(track, path, extended, files)) << path.toStdString();
        EXPECT_EQ(track.m_path.value(), path.toStdString());
        EXPECT_EQ(track.m_metaDataText9.value(), "image://tessel/42") << path.toStdString() << extended;
        EXPECT_EQ(!track.albumArtData().empty(), picture) << path.toStdString() << extended;
    }
}

TEST_F(TrackMaintenanceTest, TagBytesReachTheReaderUnchanged)
{
    // A PNG picture opens with CR LF: any text-mode reading shows in it.
    const QByteArray png = encodedImage(40, 30, "PNG");
    const QString path = QString::fromStdString(media("usb1/Music/crlf.mp3"));
    writeTaggedMp3(path, png);
    // Reads the file with TagLib alone first. If that fails, the fixture is at fault; only after
    // it can a difference be put down to the file layer. The frames belong to direct, so it must
    // outlive their use.
    TagLib::MPEG::File direct(QFile::encodeName(path).constData());
    auto frames = direct.ID3v2Tag()->frameListMap()["APIC"];
    auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frames.front());
    ASSERT_EQ(QByteArray(pic->picture().data(), int(pic->picture().size())), png) << "the fixture";
    TrackMetaData tags;
    ASSERT_TRUE(getMetaDataForTrack(path.toStdString(), std::make_shared<veyFileFactory>(false), tags, -1));
    EXPECT_EQ(tags.artwork, png) << "through the file layer";
}

TEST_F(TrackMaintenanceTest, AHugePictureIsNeitherTakenInNorKeptAndTheOtherTagsStillAre)
{
    // Three sizes around two limits. 1 MB is kept. 12 MB is read but is above the limit for album
    // art, so it is dropped with a message. 50 MB is more than the 16 MB a single read may take,
    // so the frame is skipped unread and no message comes. The other tags are read each time.
    struct Case
    {
        const char* name;
        int pictureBytes;
        bool pictureKept;
        // A frame past the largest read is not read at all.
        bool refusedAsTooLarge;
    };
    const std::vector<Case> cases = {
        {"a cover", 1024 * 1024, true, false},
        {"a cover past the album-art limit", 12 * 1024 * 1024, false, true},
        {"a picture frame of 50 MB", 50 * 1024 * 1024, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(media("usb1/Music/cover.mp3"));
        writeTaggedMp3(path, QByteArray(c.pictureBytes, 'p'));
        qm25test::MessageCapture log;
        const auto files = std::make_shared<fixtures::ReadRecordingFactory>();
        TrackMetaData tags;
        ASSERT_TRUE(getMetaDataForTrack(path.toStdString(), files, tags, -1));
        EXPECT_EQ(tags.title, "Tagged");
        // These two come from the MPEG frames behind the tag, so they show that the reader got
        // past a tag of 50 MB and still found the audio.
        EXPECT_EQ(tags.sampleRate, "44100");
        EXPECT_EQ(tags.bitrate, "128");
        EXPECT_EQ(tags.artwork.size(), c.pictureKept ? c.pictureBytes : 0);
        EXPECT_EQ(log.contains("album artwork is too large"), c.refusedAsTooLarge);
        EXPECT_LE(files->record->largestRead.load(), 16 * 1024 * 1024) << "what the reader takes in at once";
    }
}

// Every comment frame of a file reaches the record, in order; the label and the remixer come
// from the fields other programs write them to when the usual one is missing.
TEST_F(TrackMaintenanceTest, AllCommentsAndTheLabelAndRemixerUnderTheirOtherNamesAreRead)
{
    const QString mp3 = QString::fromStdString(media("usb1/Music/comments.mp3"));
    writeMp3(mp3);
    {
        TagLib::MPEG::File tags(QFile::encodeName(mp3).constData());
        for (const char* text : {"A", "B"}) {
            auto* comment = new TagLib::ID3v2::CommentsFrame;
            comment->setText(text);
            tags.ID3v2Tag(true)->addFrame(comment);
        }
        ASSERT_TRUE(tags.save());
    }
    const auto files = std::make_shared<veyFileFactory>(false);
    TrackMetaData fromMp3;
    ASSERT_TRUE(getMetaDataForTrack(mp3.toStdString(), files, fromMp3, -1));
    EXPECT_EQ(fromMp3.comment, "A; B");

    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> fields;
        const char* label;
        const char* remixer;
    };
    // For the label, LABEL comes before PUBLISHER, and PUBLISHER before ORGANIZATION. Where a case
    // gives two fields, the one to win is written first, so a reader that just kept the last one
    // found would fail.
    const std::vector<Case> cases = {
        {"publisher before organization", {{"PUBLISHER", "P"}, {"ORGANIZATION", "O"}}, "P", ""},
        {"organization alone", {{"ORGANIZATION", "O"}}, "O", ""},
        {"label before both", {{"LABEL", "L"}, {"PUBLISHER", "P"}}, "L", ""},
        {"mix artist", {{"MIXARTIST", "M"}}, "", "M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString flac = QString::fromStdString(media("usb1/Music/fields.flac"));
        QFile::remove(flac);
        writeFlac(flac);
        {
            TagLib::FLAC::File tags(QFile::encodeName(flac).constData());
            for (const auto& [field, value] : c.fields)
                tags.xiphComment(true)->addField(field, value);
            ASSERT_TRUE(tags.save());
        }
        TrackMetaData record;
        ASSERT_TRUE(getMetaDataForTrack(flac.toStdString(), files, record, -1));
        EXPECT_EQ(record.label, QString::fromLatin1(c.label));
        EXPECT_EQ(record.remixer, QString::fromLatin1(c.remixer));
    }
}

#include "TrackMaintenanceJobsTest.moc"
