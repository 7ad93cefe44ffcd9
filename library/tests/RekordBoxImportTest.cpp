// The import of another DJ program's device export on a drive: the export's change counter,
// which exports are offered for import, and one import at a time with its progress.
#include "library/tests/DeviceExportWriter.h"
#include "library/tests/DriveEjectionFixture.h"
#include "library/tests/JobTestSupport.h"
#include "library/tests/SilentWav.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/notifier/Notifier.h"
#include "core/tests/TestSupport.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "library/import/AlbumArtScaling.h"
#include "library/import/RekordBoxImportJob.h"

#include <QImage>

#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "library/controllers/RekordBoxImportJobController.h"
#include "library/import/RekordboxExportFile.h"
#include "network/exchange/AbstractNetwork.h"
#include "network/file/veyFileFactory.h"
#include "network/nfs/veyNfsRootDirectory.h"

#include <QUrl>

#include <limits>

#include <QDataStream>
#include <QSignalSpy>
#include <QtEndian>

using namespace drivetest;

namespace {

// Writes "PIONEER/rekordbox/export.pdb" below the drive: zero, the page size, then the
// counter at byte 20; a size below 24 cuts the file short.
void writeExport(const QString& drive, quint32 pageSize, qint32 stamp, int size = 4096)
{
    // Opening a file for writing does not create its directories, so the export's folders must
    // exist first.
    QDir(drive).mkpath(QStringLiteral("PIONEER/rekordbox"));
    // The buffer has the full 4096 bytes whatever the size asked for, so the writes at bytes 4 and
    // 20 stay inside it. The size takes effect only when the bytes go to the file.
    QByteArray bytes(4096, '\0');
    qToLittleEndian<quint32>(pageSize, bytes.data() + 4);
    qToLittleEndian<qint32>(stamp, bytes.data() + 20);
    QFile file(drive + QStringLiteral("/PIONEER/rekordbox/export.pdb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The counter fills bytes 20 to 23. With size 22 the file holds the header and half of the
    // counter, and with size 4096 nothing is cut.
    file.write(bytes.left(size));
}

// Two ways to run an import. importThroughController goes through the controller and its job
// queue, so it covers signals, progress and the stored counter. runImport executes the job on the
// test's own thread, so a stop lands at an exact progress message. Both leave their result in the
// drive's library, which column() reads back with plain SQL.
class RekordBoxImportTest : public DriveEjectionTest
{
protected:
    // Looked up through the controller at each call, so after shareOverTheNetwork has replaced
    // that controller the same call reaches the new one's imports. A spy made before the swap
    // watches the old object.
    RekordBoxImportJobController& imports() const { return *controller->rekordBoxImportJobController(); }
    // The stored counter of the drive's last import, written as the import does.
    void storeCounter(const QString& drive, int counter)
    {
        // A failed ASSERT leaves only this helper and not the test that called it. The failure is
        // still recorded, but the test runs on without the counter.
        auto device = m_librarian->deviceForPath(drive.toStdString());
        ASSERT_TRUE(device && device->database(1));
        ASSERT_EQ(
            device->database(1)->connection()->executeWithValues(
                "UPDATE Information SET lastRekordBoxLibraryImportReadCounter = ? WHERE id = 1", {counter}),
            0);
    }
    // The root as the device itself reports it, which is the form the import controller is asked
    // with. A path that belongs to no device gives an empty string instead of a crash.
    QString rootOf(const QString& drive) const
    {
        auto device = m_librarian->deviceForPath(drive.toStdString());
        return device ? QString::fromStdString(device->path()) : QString();
    }
    // Imports the drive's export as the DJ's answer does, to its end; the job's last status.
    bool importThroughController(const QString& root)
    {
        // Takes notifications out of the queued state in which the controller starts, as the GUI
        // does once it is ready.
        imports().setQueueNotifications(false);
        // Both spies must exist before the start, or the first state change could be missed and
        // the wait below would never count two.
        QSignalSpy states(&imports(), &RekordBoxImportJobController::jobStateChanged);
        QSignalSpy finished(&imports(), &RekordBoxImportJobController::finished);
        imports().start(root);
        // One state change marks the start and one the end, so two mean the import is over, well
        // or badly. The condition runs the event loop itself so that queued signals arrive. It is
        // an EXPECT because an ASSERT cannot return from a function with a result.
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return states.count() == 2;
        }));
        // A failed import also reports its two state changes but no finished signal, so this count
        // is what tells success from failure.
        return finished.count() == 1;
    }
    // Runs an import of the drive on this thread, stopped as the DJ would when it reports the
    // message; its last status (and error text).
    ThreadWeaver::JobInterface::Status runImport(const QString& root, const QString& stopAt = QString(),
                                                 QByteArray* error = nullptr)
    {
        // Asks for the abort from inside the progress call. The job runs on this same thread, so
        // the request is in place before the job goes on from that message, and the stop does not
        // depend on timing.
        struct Stopper : ThreadWeaver::ProgressInterface
        {
            RekordBoxImportJob* job = nullptr;
            QString stopAt;
            void setProgress(const ThreadWeaver::JobPointer&, float) override {}
            void setProgressMessage(const ThreadWeaver::JobPointer&, const QString& message) override
            {
                if (message == stopAt)
                    job->requestAbort();
            }
        } stopper;
        auto* import = new RekordBoxImportJob(m_librarian, root, map);
        stopper.job = import;
        stopper.stopAt = stopAt;
        import->setProgressInterface(&stopper);
        // The shared pointer takes ownership of the job, so there is no delete. It is declared
        // after the stopper and therefore destroyed before it, and the job never outlives the
        // progress interface it points to.
        ThreadWeaver::JobPointer job(import);
        // With no worker thread given, the job runs here and has ended when the call returns. The
        // status and error text can be read at once without an event loop.
        job->execute(job, nullptr);
        if (error)
            *error = import->errorText();
        return job->status();
    }
    // One column of the drive library's rows, in the order asked.
    std::vector<std::string> column(const QString& drive, const std::string& sql)
    {
        std::vector<std::string> out;
        auto device = m_librarian->deviceForPath(drive.toStdString());
        // A missing device, library or connection leaves this null, and the code below becomes -1.
        // The caller then gets one row such as "<no statement: -1>", which shows up in a failed
        // comparison and cannot pass for an empty table.
        auto connection = device && device->database(1) ? device->database(1)->connection() : nullptr;
        std::shared_ptr<librarian::StatementInterface> statement;
        const int code = connection ? connection->createStatement(sql, statement) : -1;
        if (code)
            return {"<no statement: " + std::to_string(code) + ">"};
        // Any code but Success ends the loop, the end of the rows included. Only the first column
        // is read, so callers join several values into one text in their SQL.
        while (statement->executeForNextResult() == librarian::error::Success) {
            std::string text;
            statement->readString(0, text);
            out.push_back(text);
        }
        return out;
    }
    // A library controller with a file-sharing service that offers the drive, queueing its jobs
    // with the job controller given (none for null).
    vey::refptr<veyNfs> shareOverTheNetwork(const QUrl& drive, JobController* queue)
    {
        const vey::refptr<veyNfs> nfs = veyNfs::create({}, std::make_shared<veyFileFactory>(false), 1 << 20);
        // The old controller is detached before the pointer is given a new one. The new controller
        // works on the same librarian, so the mounted drives and their libraries carry over.
        controller->detach(true);
        controller = LibrarianController::create(client.get(), map, {}, {}, m_librarian, queue,
                                                 QStringLiteral("Halcyon Library"), 1, {}, nfs);
        controller->attachHotPlugger(plugger);
        // Callers wait until the share's root directory lists the drive before they go on. Without
        // that wait a check for "no longer shared" could pass before the drive was ever shared.
        nfs->mountDirectory(drive, QStringLiteral("USB1"), std::numeric_limits<int64_t>::max());
        return nfs;
    }
};

} // namespace

// Validity depends on the page size alone, while the counter also needs the file to reach past
// byte 23. Whatever keeps the counter from being read gives -1.
TEST(RekordboxExportFile, TheCounterIsReadOnlyFromAnExportsHeaderAndNotPastTheFile)
{
    struct Case
    {
        const char* what;
        quint32 pageSize;
        int size;
        bool valid;
        int stamp;
    };
    // All three files are written with counter 77. The second has it in place but is refused for
    // its page size 8192. The third has the right page size and so counts as valid, but its 22
    // bytes end two bytes into the counter.
    for (const Case& c :
         {Case{"a valid header", 4096, 4096, true, 77}, Case{"another page size", 8192, 4096, false, -1},
          Case{"a file that ends before the counter", 4096, 22, true, -1}}) {
        QTemporaryDir drive;
        writeExport(drive.path(), c.pageSize, 77, c.size);
        EXPECT_EQ(RekordboxExportFile(drive.path()).isValid(), c.valid) << c.what;
        EXPECT_EQ(readRekordboxExportStamp(drive.path()), c.stamp) << c.what;
    }
    QTemporaryDir empty;
    EXPECT_EQ(readRekordboxExportStamp(empty.path()), -1) << "no export";
    EXPECT_TRUE(RekordboxExportFile(empty.path()).exportPath().isEmpty());
    EXPECT_EQ(readRekordboxExportStamp(empty.path() + "/missing"), -1) << "no drive";
}

TEST_F(RekordBoxImportTest, ProgressIsAnnouncedOnlyWhenItChanges)
{
    QSignalSpy progress(&imports(), &RekordBoxImportJobController::progressChanged);
    QSignalSpy message(&imports(), &RekordBoxImportJobController::progressMessageChanged);
    imports().setProgress(0.5);
    imports().setProgress(0.5);
    // 0.5 + 1e-15 is a different double from 0.5, as doubles near 0.5 lie about 1e-16 apart. One
    // signal for the three calls shows that the comparison allows for rounding and is not an exact
    // one.
    imports().setProgress(0.5 + 1e-15);
    EXPECT_EQ(progress.count(), 1);
    EXPECT_DOUBLE_EQ(imports().property("progress").toDouble(), 0.5);
    imports().setProgressMessage("Importing Playlists");
    imports().setProgressMessage("Importing Playlists");
    EXPECT_EQ(message.count(), 1);
    imports().abortRunningJob(); // nothing runs: nothing happens
}

TEST_F(RekordBoxImportTest, DrivesArrivingWhileQueuedAreOfferedInOrderWhenTheirExportChanged)
{
    // Three drives for three answers: this one has an export with counter 5 and no matching
    // import, usb3 has counter 9 both in its export and in its library, and usb1 has no export at
    // all.
    const QString changed = mount("usb2", "USB2");
    const QString same = mount("usb3", "USB3");
    writeExport(rootOf(changed), 4096, 5);
    writeExport(rootOf(same), 4096, 9);
    storeCounter(same, 9);
    EXPECT_TRUE(imports().wasRekordBoxDatabaseImportedBefore(rootOf(same)));
    EXPECT_FALSE(imports().wasRekordBoxDatabaseImportedBefore(rootOf(changed)));

    QSignalSpy requests(&imports(), &RekordBoxImportJobController::requestChanged);
    ASSERT_TRUE(imports().queueNotifications()) << "queued until the GUI is ready";
    // While notifications are queued the call answers false for all three, the changed drive
    // included. False here means "not offered now" and not "unchanged".
    for (const QString& drive : {rootOf(same), rootOf(usb1), rootOf(changed)})
        EXPECT_FALSE(imports().requestImportIfChanged(drive));
    EXPECT_EQ(requests.count(), 0);
    // Releasing the queue sends the held requests before the call returns, in the order the drives
    // came: usb3 drops out because 9 equals 9, then usb1 and usb2 follow.
    imports().setQueueNotifications(false);
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(0).at(0).toString(), rootOf(usb1)) << "no export reads as changed";
    EXPECT_EQ(requests.at(1).at(0).toString(), rootOf(changed));
    // With the queue released the call decides on the spot, and the unchanged drive still gets no
    // request.
    EXPECT_FALSE(imports().requestImportIfChanged(rootOf(same)));
}

TEST_F(RekordBoxImportTest, AnImportRunsAloneShowsItsDriveAndEndsWithNoProgressLeft)
{
    QSignalSpy states(&imports(), &RekordBoxImportJobController::jobStateChanged);
    QSignalSpy finished(&imports(), &RekordBoxImportJobController::finished);
    // A value left over from before, so that the 0.0 checked at the end proves a reset and not
    // merely a value that was never touched.
    imports().setProgress(0.25);
    const QString root = rootOf(usb1);
    imports().start(root);
    // Checked straight after the start with no event processed in between: the drive's name and
    // the job's entry in the map are there as soon as start() returns.
    EXPECT_EQ(imports().currentlyProcessedDeviceName(), QStringLiteral("USB1"));
    EXPECT_FALSE(jobtest::jobNodeNamed(*map, QStringLiteral("RekordBox Import")).isEmpty());
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return states.count() == 2;
    }));
    // Each signal carries whether an import runs and the drive's root, so a listener can match the
    // end to the start.
    EXPECT_EQ(states.at(0), (QVariantList{true, root}));
    EXPECT_EQ(states.at(1), (QVariantList{false, root}));
    EXPECT_EQ(finished.count(), 0) << "a drive without an export: the import ends failed";
    EXPECT_EQ(imports().progress(), 0.0);
    EXPECT_TRUE(imports().progressMessage().isEmpty());
    EXPECT_FALSE(imports().wasRekordBoxDatabaseImportedBefore(root)) << "nothing stored for a failed import";
}

TEST_F(RekordBoxImportTest, TheOtherPlayersDoNotReadADriveWhileItIsImported)
{
    const QString root = rootOf(usb1);
    const QUrl shared = QUrl::fromLocalFile(root);
    const vey::refptr<veyNfs> nfs = shareOverTheNetwork(shared, jobs.get());
    // The mount has to be seen first, since the test goes on to watch the drive disappear from the
    // share.
    ASSERT_TRUE(waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(shared); }));

    // A job ahead of the import keeps it waiting, so the held-back state lasts until the latch
    // opens instead of for the few milliseconds a drive without an export takes to fail.
    auto* holder = new jobtest::TestJob(
        [](jobtest::TestJob& job, const ThreadWeaver::JobPointer&) { job.waitForLatch(); });
    // The holder has to be in the queue before the import starts, or the import could run and fail
    // before the check below sees the drive held back.
    jobs->enqueueJob(holder, QStringLiteral("Holder"), QStringLiteral("Default"), false, true);
    QSignalSpy states(&imports(), &RekordBoxImportJobController::jobStateChanged);
    imports().start(root);
    // The drive leaves the share first and is noted as held back just after.
    EXPECT_TRUE(waitUntil([&] {
        return !nfs->rootDirectory()->isDirectoryMounted(shared) && nfs->blockedShares().value(shared);
    })) << "held back while shared";
    // Lets the holder end, so that the import behind it gets its turn. Without this the wait for
    // the second state change would run out.
    holder->latch.open();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return states.count() == 2;
    }));
    // Failed or not, the import ends by sharing the drive again.
    EXPECT_TRUE(waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(shared); }));
    // The record of held-back drives must be emptied as well as the mount restored, so both are
    // checked.
    EXPECT_TRUE(nfs->blockedShares().isEmpty());
}

TEST_F(RekordBoxImportTest, AnImportThatCannotBeQueuedLeavesTheDriveShared)
{
    const QString root = rootOf(usb1);
    const QUrl shared = QUrl::fromLocalFile(root);
    // The null queue is the point of the test: start() has nowhere to put its job, so no end of a
    // job will ever come to undo a hold on the drive.
    const vey::refptr<veyNfs> nfs = shareOverTheNetwork(shared, nullptr);
    ASSERT_TRUE(waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(shared); }));

    imports().start(root);
    // Gives anything that start() may have posted to the event loop the chance to run, so the
    // checks below do not pass merely by being early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(nfs->rootDirectory()->isDirectoryMounted(shared)) << "no import ends to share it again";
    EXPECT_TRUE(nfs->blockedShares().isEmpty());
}

// An import taken out of the queue before it starts (all jobs cancelled) has no end of its
// own: the drive is shared again all the same.
TEST_F(RekordBoxImportTest, AnImportCancelledBeforeItStartsLeavesTheDriveShared)
{
    const QString root = rootOf(usb1);
    const QUrl shared = QUrl::fromLocalFile(root);
    const vey::refptr<veyNfs> nfs = shareOverTheNetwork(shared, jobs.get());
    ASSERT_TRUE(waitUntil([&] { return nfs->rootDirectory()->isDirectoryMounted(shared); }));

    // The holder waits on its latch ahead of the import, so the import is still queued when
    // everything is cancelled.
    auto* holder = new jobtest::TestJob(
        [](jobtest::TestJob& job, const ThreadWeaver::JobPointer&) { job.waitForLatch(); });
    jobs->enqueueJob(holder, QStringLiteral("Holder"), QStringLiteral("Default"), false, true);
    imports().start(root);
    // The drive must have left the share before the cancel. Otherwise the last wait could be met
    // by the mount from before the import.
    EXPECT_TRUE(waitUntil([&] { return !nfs->rootDirectory()->isDirectoryMounted(shared); }));
    // The cancel's stop request opens the holder's latch; the holder may be gone after it.
    jobs->cancelAllJobs();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return nfs->rootDirectory()->isDirectoryMounted(shared);
    })) << "the cancelled import gives the drive back";
    EXPECT_TRUE(nfs->blockedShares().isEmpty());
}

// The end of a job the controller does not follow is only logged: the one it follows runs on.
TEST_F(RekordBoxImportTest, TheEndOfAForeignJobIsLoggedAndChangesNothing)
{
    qm25test::MessageCapture log;
    // Made before either slot is called, so the zero below covers both the start of the followed
    // job and the end of the foreign one.
    QSignalSpy states(&imports(), &RekordBoxImportJobController::jobStateChanged);
    // Neither job is ever executed. They serve as two distinct pointers, which is what the
    // controller tells a followed job from a foreign one by.
    const ThreadWeaver::JobPointer followed(
        new jobtest::TestJob([](jobtest::TestJob&, const ThreadWeaver::JobPointer&) {}));
    const ThreadWeaver::JobPointer foreign(
        new jobtest::TestJob([](jobtest::TestJob&, const ThreadWeaver::JobPointer&) {}));
    // The slots are called by name, so no job has to run. The direct connection makes each call
    // finish before the next line, and the assert catches a slot name or argument type that no
    // longer matches.
    ASSERT_TRUE(QMetaObject::invokeMethod(&imports(), "onJobStarted", Qt::DirectConnection,
                                          Q_ARG(ThreadWeaver::JobPointer, followed)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&imports(), "onJobFinished", Qt::DirectConnection,
                                          Q_ARG(ThreadWeaver::JobPointer, foreign)));
    EXPECT_EQ(log.count(QStringLiteral("Received finished signal of untracked job")), 1);
    EXPECT_EQ(states.count(), 0) << "no import ended";
    // The log count stays at 1 after this call, so the foreign end did not make the controller
    // forget the job it follows.
    ASSERT_TRUE(QMetaObject::invokeMethod(&imports(), "onJobFinished", Qt::DirectConnection,
                                          Q_ARG(ThreadWeaver::JobPointer, followed)));
    EXPECT_EQ(log.count(QStringLiteral("Received finished signal of untracked job")), 1)
        << "the followed job's end is its own";
}

TEST_F(RekordBoxImportTest, AMigratedDriveAsksForTheImportOfItsChangedExportInsteadOfBeingChosen)
{
    const QString plain = mount("usb2", "USB2");
    writeExport(rootOf(usb1), 4096, 5);
    // The export says 5 and the last import 4, so usb1 has something new. usb2 has no export at
    // all.
    storeCounter(usb1, 4);
    imports().setQueueNotifications(false);
    QSignalSpy requests(&imports(), &RekordBoxImportJobController::requestChanged);
    for (const QString& drive : {usb1, plain}) {
        const auto device = m_librarian->deviceForPath(drive.toStdString());
        ASSERT_NE(device, nullptr);
        // The notification is sent from a second thread, so it has to cross over to the
        // controller's. Joining at once keeps the captured references valid and the order of the
        // two drives fixed.
        std::thread([&] {
            m_librarian->notifier()->notify(librarian::DeviceNotification::Migrated{{device}, true});
        }).join();
    }
    // The wait accepts more than one request, so a surplus one ends it and is then caught by the
    // exact count below instead of by a timeout.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !devices().isMigrating() && requests.count() >= 1;
    }));
    // One more turn of the event loop, so that a late request for the second drive would still be
    // counted.
    QCoreApplication::processEvents();
    // This differs from requestImportIfChanged, which takes a drive without an export as changed.
    // On the way from a migration such a drive is left out.
    ASSERT_EQ(requests.count(), 1) << "a drive without an export is not offered";
    EXPECT_EQ(requests.at(0).at(0).toString(), rootOf(usb1));
}

namespace {

using namespace exporttest;

// The example export with the files it names: the first track's WAV, artwork and analysis
// file with a hot cue and ten memory loops.
ExportWriter exampleExport(const QString& root)
{
    const ExportWriter writer = exampleExportWriter();
    std::vector<AnalysisCue> cues;
    AnalysisCue hot;
    hot.hotCue = 1;
    hot.position = 1000;
    cues.push_back(hot);
    // The loops are written from the last to the first, at 20000 ms down to 2000 ms and each 500
    // ms long. An import that kept the order of the file would fill its slots with the wrong ones.
    for (int loop = 10; loop >= 1; --loop) {
        AnalysisCue memory;
        memory.loop = true;
        memory.position = quint32(loop * 2000);
        memory.loopEnd = quint32(loop * 2000 + 500);
        cues.push_back(memory);
    }
    writeFile(root + "/PIONEER/USBANLZ/P000/0001/ANLZ0000.DAT", analysisFile({cueList(cues, false)}));
    // The folders come first, because neither the WAV nor the image below could be created without
    // them.
    QDir(root).mkpath("Contents");
    QDir(root).mkpath("PIONEER/Artwork");
    qm25test::writeSilentWav(root + "/Contents/a.wav");
    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(Qt::darkCyan);
    art.save(root + "/PIONEER/Artwork/a.png", "PNG");
    return writer;
}

} // namespace

TEST_F(RekordBoxImportTest, AnExportsTracksPlaylistsAndCuesLandInTheDrivesLibrary)
{
    const QString root = rootOf(usb1);
    // The 5 is the export's counter. It comes back as the drive's stored import counter and as the
    // import key of the tracks under /Contents/.
    exampleExport(root).write(root, 5);
    qm25test::MessageCapture log;
    ASSERT_TRUE(importThroughController(root));
    EXPECT_EQ(imports().storedImportCounter(root), 5);
    EXPECT_EQ(log.count("Skipping track because its path leaves the drive:"), 1)
        << "reported, the rest imported";
    // Ten loops meet eight slots. The two left over are both reported with number 8, so the same
    // text is counted twice.
    EXPECT_EQ(log.count("Skipping loop: 8 because only 8 loops are supported"), 2);
    EXPECT_EQ(log.count("404 not found!"), 1);

    const auto a = m_librarian->trackByPath((root + "/Contents/a.wav").toStdString());
    const auto b = m_librarian->trackByPath((root + "/Music/b.wav").toStdString());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_title.value(), "Alpha");
    EXPECT_EQ(a->m_comment.value(), "warm up");
    EXPECT_EQ(a->m_artist.value(), "Someone");
    EXPECT_EQ(a->m_composer.value(), "Someone");
    EXPECT_EQ(a->m_album.value(), "Record");
    EXPECT_EQ(a->m_genre.value(), "House");
    EXPECT_EQ(a->m_label.value(), "Label");
    EXPECT_EQ(a->m_bpm.value(), 128);
    EXPECT_DOUBLE_EQ(a->m_bpmAnalyzed.value(), 128.0);
    EXPECT_EQ(a->m_year.value(), 1999);
    EXPECT_EQ(a->m_rating.value(), 100);
    // The key marks a track as brought by export 5, which lets a later import remove it again.
    // b.wav lies outside /Contents/ and gets 0, so it counts as the drive's own.
    EXPECT_EQ(a->m_pdbImportKey.value(), 5);
    EXPECT_EQ(a->m_fileBytes.value(), QFileInfo(root + "/Contents/a.wav").size());
    EXPECT_EQ(b->m_rating.value(), 60);
    EXPECT_EQ(b->m_pdbImportKey.value(), 0) << "outside /Contents/";
    EXPECT_TRUE(b->m_album.isNull() || b->m_album.value().empty()) << "an album the table lacks";
    EXPECT_TRUE(m_librarian->trackByPath((root + "/../outside.wav").toStdString()) == nullptr);

    QFile png(root + "/PIONEER/Artwork/a.png");
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The library stores the artwork scaled, so the expected hash is taken over the scaled bytes
    // and not over the file. scaleAlbumArt changes the vector in place.
    const QByteArray read = png.readAll();
    std::vector<uint8_t> scaled(read.begin(), read.end());
    ASSERT_TRUE(scaleAlbumArt(scaled));
    EXPECT_EQ(column(usb1, "SELECT hash FROM AlbumArt WHERE hash IS NOT NULL AND hash != ''"),
              (std::vector<std::string>{librarian::sha1Hex(scaled.data(), int(scaled.size()))}));

    const auto data = m_librarian->findPerformanceData(a->id());
    ASSERT_TRUE(data && !data->m_quickCues.isNull());
    EXPECT_TRUE(data->m_hasRekordboxValues.value());
    CueData cues;
    const librarian::Blob& blob = data->m_quickCues.value();
    // The cues are stored compressed in the form qUncompress reads, so they are unpacked before
    // CueData can parse them. The loops further down are compared as plain records.
    cues.deserialize(qUncompress(QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()))));
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(0), 44100.0) << "1000 ms at the row's 44.1 kHz";
    LoopData loops;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        // Milliseconds become samples at 44.1 per millisecond. Slot 0 starts at 2000 * 44.1 =
        // 88200 and ends 500 * 44.1 = 22050 later, at 110250. Slot 7 starts at 16000 ms, so the
        // loops at 18000 and 20000 ms are the two left out.
        const double start = (slot + 1) * 2000 * 44.1;
        loops.setLoopRegion(slot, start, start + 500 * 44.1, true);
        loops.setName(slot, QStringLiteral("Loop %1").arg(slot + 1).toStdString());
        loops.setColor(slot, Qt::white);
    }
    // The whole record is compared as bytes, so the names, the white colour and the active flag
    // must match as well as the positions.
    EXPECT_EQ(data->m_loops.value(), librarian::Blob(loopDataToRecords(loops))) << "the first 8 by position";

    // A semicolon ends each level of a path. The character U+037E in the second title only looks
    // like one, so the title stays a single level.
    EXPECT_EQ(column(usb1, "SELECT path FROM List WHERE type = 1 ORDER BY path"),
              (std::vector<std::string>{"Sets;", "Sets;Warm\u037Eup;"}));
    EXPECT_EQ(column(usb1,
                     "SELECT (SELECT filename FROM Track WHERE Track.id = trackId) FROM ListTrackList WHERE "
                     "listId = (SELECT id FROM List WHERE title LIKE 'Warm%') ORDER BY trackNumber"),
              (std::vector<std::string>{"b.wav", "a.wav"}));
}

TEST_F(RekordBoxImportTest, ANewExportRemovesWhatTheOldOneBroughtAndAStopCommitsNothing)
{
    const QString root = rootOf(usb1);
    ExportTrack kept;
    kept.id = 1;
    kept.path = "/Contents/kept.wav";
    ExportTrack gone = kept;
    gone.id = 2;
    gone.path = "/Contents/gone.wav";
    ExportTrack own = kept;
    own.id = 3;
    own.path = "/Music/own.wav";
    // The same path as gone.wav under another id. The playlist below names id 4 and not 2, so its
    // second entry can be found only if both ids lead to one track.
    ExportTrack twice = gone;
    twice.id = 4; // a damaged export lists a file twice: it is imported once
    ExportWriter first;
    // Table 0 holds the tracks, 7 the playlists and folders, 8 the playlist entries. A playlist
    // row gives its folder, position, id, folder flag and name. An entry row gives its position,
    // track id and playlist id.
    first.table(0, {trackRow(kept), trackRow(gone), trackRow(own), trackRow(twice)});
    first.table(7, {playlistRow(0, 1, 1, false, "Set")});
    first.table(8, {entryRow(1, 1, 1), entryRow(2, 4, 1)});
    first.write(root, 5);
    ASSERT_TRUE(importThroughController(root));
    EXPECT_EQ(column(usb1, "SELECT (SELECT filename FROM Track WHERE Track.id = trackId) FROM ListTrackList "
                           "ORDER BY trackNumber"),
              (std::vector<std::string>{"kept.wav", "gone.wav"}))
        << "the second id of a file listed twice stands for the same track";
    // The second export lists kept.wav alone. gone.wav still has key 5 and goes, kept.wav is
    // stamped 6 and stays, and own.wav stays because it never had a key.
    ExportWriter second;
    second.table(0, {trackRow(kept)});
    second.write(root, 6);
    ASSERT_TRUE(importThroughController(root));
    EXPECT_EQ(column(usb1, "SELECT filename FROM Track ORDER BY filename"),
              (std::vector<std::string>{"kept.wav", "own.wav"}))
        << "tracks of the old state go; the drive's own tracks stay";
    EXPECT_EQ(column(usb1, "SELECT CAST(pdbImportKey AS TEXT) FROM Track WHERE filename = 'kept.wav'"),
              (std::vector<std::string>{"6"}));

    ExportWriter third;
    std::vector<QByteArray> rows;
    // Ids 10 to 149 make 140 tracks, none of them kept.wav. Had this import run to its end,
    // kept.wav would have been removed, so finding it below shows that neither additions nor
    // removals were committed.
    for (quint32 id = 10; id < 150; ++id) {
        ExportTrack track = kept;
        track.id = id;
        track.path = QStringLiteral("/Contents/new%1.wav").arg(id).toUtf8();
        rows.push_back(trackRow(track));
    }
    third.chain(0, rows, 40);
    third.write(root, 7);
    // The DJ stops the import with 10 of its 140 rows left, after the first 128 were written.
    EXPECT_EQ(runImport(root, "10 tracks remaining"), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_EQ(column(usb1, "SELECT filename FROM Track ORDER BY filename"),
              (std::vector<std::string>{"kept.wav", "own.wav"}));
    EXPECT_EQ(imports().storedImportCounter(root), 6) << "an aborted import stores no counter";
}

TEST_F(RekordBoxImportTest, OldImportsGoInGroupsOfFiftyAndAnUnchangedExportRemovesNothing)
{
    const QString root = rootOf(usb1);
    ExportTrack track;
    std::vector<QByteArray> rows;
    // Ids 10 to 129 make 120 tracks, which the next import has to remove in groups of 50, 50 and
    // 20.
    for (quint32 id = 10; id < 130; ++id) {
        track.id = id;
        track.path = QStringLiteral("/Contents/old%1.wav").arg(id).toUtf8();
        rows.push_back(trackRow(track));
    }
    ExportWriter first;
    first.chain(0, rows, 40);
    first.write(root, 8);
    ASSERT_EQ(runImport(root), ThreadWeaver::JobInterface::Status_Success);

    // Records the size of each removal group. The destructor unsubscribes, as the notifier
    // outlives this local object and would otherwise keep a pointer to it.
    struct Removals : vey::Notifier::Observer
    {
        ~Removals() override { unsubscribeAll(); }
        void on(const librarian::TrackNotification::Removed& removed) { sizes.push_back(removed.ids.size()); }
        std::vector<size_t> sizes;
    } removals;
    // Subscribed after the first import, so the recorded sizes belong to the second one and later.
    m_librarian->notifier()->subscribe<librarian::TrackNotification::Removed>(&removals, &Removals::on);
    track.id = 500;
    track.path = "/Contents/kept.wav";
    ExportWriter second;
    second.table(0, {trackRow(track)});
    second.write(root, 9);
    ASSERT_EQ(runImport(root), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(removals.sizes, (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(column(usb1, "SELECT filename FROM Track"), std::vector<std::string>{"kept.wav"});

    // The same export again: every track carries its stamp, nothing is looked for to remove.
    EXPECT_EQ(runImport(root, "Removing Tracks ..."), ThreadWeaver::JobInterface::Status_Success);
    // The run above was set to stop at the removal message and still ended in success, so that
    // message never came. No further group was recorded either.
    EXPECT_EQ(removals.sizes.size(), 3u);
    EXPECT_EQ(column(usb1, "SELECT filename FROM Track"), std::vector<std::string>{"kept.wav"});
}

TEST_F(RekordBoxImportTest, EveryEndBeforeTheCommitFailsOrAbortsAndLeavesTheLibraryAsItWas)
{
    const QString root = rootOf(usb1);
    ExportTrack one;
    one.id = 1;
    one.path = "/Contents/one.wav";
    one.title = "One";
    ExportTrack two = one;
    two.id = 2;
    two.path = "/Contents/two.wav";
    ExportWriter first;
    first.table(0, {trackRow(one), trackRow(two)});
    first.write(root, 5);
    ASSERT_TRUE(importThroughController(root));

    // The next export retitles one, gives it artwork and a cue, drops two and brings three.
    one.title = "One again";
    one.artworkId = 5;
    one.analysisPath = "/PIONEER/USBANLZ/ANLZ0001.DAT";
    AnalysisCue cue;
    cue.hotCue = 1;
    cue.position = 500;
    writeFile(root + "/PIONEER/USBANLZ/ANLZ0001.DAT", analysisFile({cueList({cue}, false)}));
    QDir(root).mkpath("PIONEER/Artwork");
    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(Qt::darkRed);
    art.save(root + "/PIONEER/Artwork/one.png", "PNG");
    ExportTrack three = one;
    // A new track with neither artwork nor an analysis file, so the cases on album art and
    // performance data are brought about by one.wav alone.
    three.id = 3;
    three.path = "/Contents/three.wav";
    three.artworkId = 0;
    three.analysisPath.clear();
    ExportWriter second;
    second.table(0, {trackRow(one), trackRow(three)});
    second.table(13, {idNameRow(5, "/PIONEER/Artwork/one.png")});
    second.table(7, {playlistRow(0, 1, 1, false, "Set")});
    second.table(8, {entryRow(1, 3, 1)});
    second.write(root, 6);

    const auto state = [&] {
        // One text per track, such as "one.wav One 5": file name, title and import key. In SQL,
        // joining with NULL gives NULL, so the IFNULL keeps a track without a matching title from
        // losing its whole row.
        std::vector<std::string> rows = column(
            usb1, "SELECT filename || ' ' || IFNULL((SELECT group_concat(text) FROM MetaData WHERE "
                  "MetaData.id = Track.id AND text LIKE 'One%'), '') || ' ' || pdbImportKey FROM Track "
                  "ORDER BY filename");
        for (const std::string& list : column(usb1, "SELECT path FROM List WHERE type = 1"))
            rows.push_back("list " + list);
        for (const std::string& hash : column(usb1, "SELECT hash FROM AlbumArt WHERE hash != ''"))
            rows.push_back("art " + hash);
        return rows;
    };
    const std::vector<std::string> before = state();
    ASSERT_EQ(before, (std::vector<std::string>{"one.wav One 5", "two.wav One 5"}));
    const auto device = m_librarian->deviceForPath(usb1.toStdString());
    ASSERT_TRUE(device && device->database(1));
    const auto database = device->database(1);

    using Status = ThreadWeaver::JobInterface::Status;
    struct Case
    {
        const char* what;
        const char* trigger; // a failure put in the drive's library for the run
        bool inPerformanceFile;
        const char* stopAt;
        Status status;
    };
    // Each step of the second export reaches one trigger: three.wav is the insert, one.wav brings
    // the artwork, the changed title and the cue, and two.wav is the removal. The stops fall after
    // the first of two tracks, among the playlists and at the removal. Every case can run the same
    // export because the one before it committed nothing.
    for (const Case& c : {
             Case{"the new tracks' bulk add", "BEFORE INSERT ON Track", false, "", Status::Status_Failed},
             Case{"the album art's save", "BEFORE INSERT ON AlbumArt", false, "", Status::Status_Failed},
             Case{"a known track's save", "BEFORE UPDATE ON Track", false, "", Status::Status_Failed},
             Case{"a known track's performance data", "BEFORE UPDATE ON PerformanceData", true, "",
                  Status::Status_Failed},
             Case{"the removal of old imports", "BEFORE DELETE ON Track", false, "", Status::Status_Failed},
             Case{"a stop among the tracks", nullptr, false, "1 tracks remaining", Status::Status_Aborted},
             Case{"a stop among the playlists", nullptr, false, "1 playlist items remaining",
                  Status::Status_Aborted},
             Case{"a stop among the old imports", nullptr, false, "Removing Tracks ...",
                  Status::Status_Aborted},
         }) {
        // The performance data lives in a database file of its own, and the trigger has to be
        // created on the connection that holds its table.
        const auto connection =
            c.inPerformanceFile ? database->performanceDataConnection() : database->connection();
        if (c.trigger)
            ASSERT_EQ(connection->executeWithValues(std::string("CREATE TRIGGER injectedFailure ") +
                                                        c.trigger +
                                                        " BEGIN SELECT RAISE(ABORT, 'injected'); END",
                                                    {}),
                      0)
                << c.what;
        EXPECT_EQ(runImport(root, c.stopAt), c.status) << c.what;
        // Dropped before anything else runs. A trigger left behind would fail the next case too,
        // and the next CREATE TRIGGER would fail on the name already taken.
        if (c.trigger)
            ASSERT_EQ(connection->executeWithValues("DROP TRIGGER injectedFailure", {}), 0) << c.what;
        EXPECT_EQ(state(), before) << c.what << ": nothing of the run is committed";
        EXPECT_EQ(imports().storedImportCounter(root), 5) << c.what;
    }

    // Once nothing is in the way the same export imports whole.
    ASSERT_TRUE(importThroughController(root));
    const std::vector<std::string> after = state();
    // Two tracks, one list and one artwork hash. The fourth row is counted but not compared by its
    // text. two.wav is gone, as the new export no longer lists it.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 3),
              (std::vector<std::string>{"one.wav One again 6", "three.wav One again 6", "list Set;"}));
    EXPECT_EQ(column(usb1, "SELECT (SELECT filename FROM Track WHERE Track.id = trackId) FROM ListTrackList"),
              (std::vector<std::string>{"three.wav"}));
}

TEST_F(RekordBoxImportTest, AFileTheDrivesOtherCollectionHoldsMovesIntoItsLibraryWithTheImport)
{
    const QString root = rootOf(usb1);
    const std::string file = (root + "/Contents/shared.wav").toStdString();
    const auto serato = m_librarian->databaseOfType(file, 8);
    ASSERT_TRUE(serato);
    auto held = std::make_shared<librarian::Track>();
    held->m_path.setValue(file);
    held->m_filename.setValue(std::string("shared.wav"));
    // Puts the file into the drive's other collection, the database of type 8, as a full track of
    // its own. The import then meets a file that is already held elsewhere on the drive.
    ASSERT_EQ(m_librarian->copyTracksToDatabase({{held, std::make_shared<librarian::PerformanceData>()}}, 8,
                                                librarian::DatabaseInterruptor(), 1),
              0);
    const auto isReference = [&] {
        std::shared_ptr<librarian::StatementInterface> statement;
        // Stays -1 when the row cannot be read, so a failed query matches neither 0, a full track,
        // nor 1, a reference.
        int external = -1;
        if (serato->connection()->createStatement("SELECT isExternalTrack FROM Track", statement) == 0 &&
            statement->executeForNextResult() == 0)
            statement->readInt(0, external);
        return external;
    };
    ASSERT_EQ(isReference(), 0);

    ExportTrack shared;
    shared.id = 1;
    shared.path = "/Contents/shared.wav";
    shared.title = "Shared";
    ExportWriter writer;
    writer.table(0, {trackRow(shared)});
    writer.table(7, {playlistRow(0, 1, 1, false, "Set")});
    writer.table(8, {entryRow(1, 1, 1)});
    writer.write(root, 5);

    // The playlists come after the tracks, so at this stop the shared track has already been dealt
    // with. The empty library and the unchanged row show that the move into the library waits for
    // the commit.
    EXPECT_EQ(runImport(root, "Importing Playlists"), ThreadWeaver::JobInterface::Status_Aborted);
    EXPECT_TRUE(column(usb1, "SELECT filename FROM Track").empty());
    EXPECT_EQ(isReference(), 0) << "a stopped import moves nothing";

    ASSERT_TRUE(importThroughController(root));
    EXPECT_EQ(column(usb1, "SELECT filename || ' ' || pdbImportKey FROM Track"),
              (std::vector<std::string>{"shared.wav 5"}));
    // Both sides are checked: the library has gained the track with key 5, and the other
    // collection's row has turned from a full track into a reference.
    EXPECT_EQ(isReference(), 1) << "the collection's row now refers to the library's";
    EXPECT_EQ(column(usb1, "SELECT (SELECT filename FROM Track WHERE Track.id = trackId) FROM ListTrackList"),
              (std::vector<std::string>{"shared.wav"}));
    const auto moved = m_librarian->trackByPath(file);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->m_title.value(), "Shared");
}

// A plugged-in stick may carry an export whose few pages point thousands of rows at one long
// text, or thousands of long texts at overlapping places: the import fails with its reason
// instead of holding gigabytes.
TEST_F(RekordBoxImportTest, AnExportThatNamesFarMoreThanItHoldsFailsWithItsReason)
{
    const QString root = rootOf(usb1);
    // Tracks of their own that all name one analysis file of a megabyte.
    const auto sharedAnalysis = [&root] {
        // 32768 cues make the file large while the export itself stays small. If 300 tracks each
        // kept their own copy of that megabyte, the import would hold some 300 megabytes.
        std::vector<AnalysisCue> cues(1 << 15);
        writeFile(root + "/PIONEER/USBANLZ/ANLZ.DAT", analysisFile({cueList(cues, false)}));
        std::vector<QByteArray> rows;
        for (quint32 id = 1; id <= 300; ++id) {
            ExportTrack track;
            track.id = id;
            track.path = "/Contents/" + QByteArray::number(id) + ".wav";
            track.analysisPath = "/PIONEER/USBANLZ/ANLZ.DAT";
            rows.push_back(trackRow(track));
        }
        ExportWriter writer;
        writer.chain(0, rows, 2);
        return writer.build(5);
    };
    // The bytes come from a function called in the loop, so each export is built at its turn. The
    // last one also writes its analysis file to the drive only then.
    struct Case
    {
        const char* what;
        std::function<QByteArray()> bytes;
    };
    for (const Case& c : {
             Case{"every playlist slot names one row with a long name",
                  [] { return sharedRowsExport(7, 9, false); }},
             Case{"every track slot names a row of long texts of its own",
                  [] { return sharedRowsExport(0, 9, true); }},
             Case{"every track names one large analysis file", sharedAnalysis},
         }) {
        const QByteArray bytes = c.bytes();
        // Guards the premise of the test: the export must be small, so that a failure comes from
        // what it names and not from its own size.
        ASSERT_LT(bytes.size(), 160 * 1024) << c.what;
        writeExportBytes(root, bytes);
        QByteArray error;
        EXPECT_EQ(runImport(root, QString(), &error), ThreadWeaver::JobInterface::Status_Failed) << c.what;
        // The status alone would also fit an export that could not be read, so the reason is
        // checked too.
        EXPECT_TRUE(error.contains("names far more than its file holds"))
            << c.what << ": " << error.constData();
        EXPECT_TRUE(column(usb1, "SELECT path FROM List").empty()) << c.what;
        EXPECT_TRUE(column(usb1, "SELECT filename FROM Track").empty()) << c.what;
    }
}

TEST_F(RekordBoxImportTest, PlaylistsListedBeforeTheirFoldersFindThemAndThoseWithoutAWayUpAreLeftOut)
{
    const QString root = rootOf(usb1);
    ExportTrack track;
    track.id = 11;
    track.path = "/Contents/a.wav";
    ExportWriter writer;
    writer.table(0, {trackRow(track)});
    // Deep (4) lies in Inner (3), which lies in Outer (2), which lies at the top (0), and the rows
    // come in just the reverse order. Loop A (5) and Loop B (6) name each other as folder, so
    // following them upwards never reaches the top. Orphan names folder 99, which has no row.
    writer.table(7, {playlistRow(3, 1, 4, false, "Deep"), playlistRow(2, 2, 3, true, "Inner"),
                     playlistRow(0, 3, 2, true, "Outer"), playlistRow(6, 4, 5, false, "Loop A"),
                     playlistRow(5, 5, 6, false, "Loop B"), playlistRow(99, 6, 7, false, "Orphan")});
    writer.table(8, {entryRow(1, 11, 4)});
    writer.write(root, 5);
    qm25test::MessageCapture log;
    ASSERT_EQ(runImport(root), ThreadWeaver::JobInterface::Status_Success);
    // The three with a way up to the top are created in full, and the other three leave no trace
    // in the list table, not even as top-level playlists.
    EXPECT_EQ(column(usb1, "SELECT path FROM List WHERE type = 1 ORDER BY path"),
              (std::vector<std::string>{"Outer;", "Outer;Inner;", "Outer;Inner;Deep;"}));
    EXPECT_EQ(column(usb1, "SELECT (SELECT path FROM List WHERE List.id = listId) FROM ListTrackList"),
              (std::vector<std::string>{"Outer;Inner;Deep;"}));
    EXPECT_EQ(log.count("Failed to find Librarian playlist for rekord box playlist id"), 3)
        << "the two that name each other and the one whose folder is missing";
}

// Track files, artwork and analysis files are read only on the drive: not past its root, nor
// through a link that leads off it.
TEST_F(RekordBoxImportTest, NothingOffTheDriveIsStoredOrRead)
{
    const QString root = rootOf(usb1);
    QTemporaryDir elsewhere;
    qm25test::writeSilentWav(elsewhere.path() + "/x.wav");
    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(Qt::darkRed);
    art.save(elsewhere.path() + "/art.png", "PNG");
    AnalysisCue cue;
    cue.hotCue = 1;
    writeFile(elsewhere.path() + "/ANLZ.DAT", analysisFile({cueList({cue}, false)}));
    QDir(root).mkpath("Contents");
    // One link leads to a directory off the drive and one, inside Contents, to a single file. Both
    // have paths that begin with the drive's root, so comparing the text of a path would not tell
    // them from files on the drive.
    ASSERT_TRUE(QFile::link(elsewhere.path(), root + "/Linked"));
    ASSERT_TRUE(QFile::link(elsewhere.path() + "/x.wav", root + "/Contents/x.wav"));
    qm25test::writeSilentWav(root + "/Contents/own.wav");

    // The track itself lies on the drive, but its artwork and analysis file are reached through
    // the linked directory. It must be imported without them and not be skipped.
    ExportTrack own;
    own.id = 1;
    own.path = "/Contents/own.wav";
    own.artworkId = 5;
    own.analysisPath = "/Linked/ANLZ.DAT";
    std::vector<QByteArray> rows{trackRow(own)};
    quint32 id = 2;
    // Three ways off the drive: up past the root, through a linked directory, and through a link
    // in place of the file. The target exists behind both links, so a missing file cannot be the
    // reason those two are skipped.
    for (const char* path : {"/../x.wav", "/Linked/x.wav", "/Contents/x.wav"}) {
        ExportTrack off;
        off.id = id++;
        off.path = path;
        rows.push_back(trackRow(off));
    }
    ExportWriter writer;
    writer.table(0, rows);
    writer.table(13, {idNameRow(5, "/Linked/art.png")});
    writer.write(root, 5);

    qm25test::MessageCapture log;
    ASSERT_EQ(runImport(root), ThreadWeaver::JobInterface::Status_Success);
    EXPECT_EQ(column(usb1, "SELECT filename FROM Track"), std::vector<std::string>{"own.wav"});
    // The three tracks are reported one by one and the run still succeeds, so one bad path does
    // not cost the drive its other tracks.
    EXPECT_EQ(log.count("Skipping track because its path leaves the drive:"), 3);
    EXPECT_TRUE(column(usb1, "SELECT hash FROM AlbumArt WHERE hash IS NOT NULL AND hash != ''").empty());
    const auto track = m_librarian->trackByPath((root + "/Contents/own.wav").toStdString());
    ASSERT_TRUE(track);
    const auto data = m_librarian->findPerformanceData(track->id());
    // The file behind the link does hold a hot cue, so reading it would have left quick cues here.
    // Having no performance data at all is accepted as well.
    EXPECT_TRUE(!data || data->m_quickCues.isNull()) << "the analysis file off the drive is not read";
}
