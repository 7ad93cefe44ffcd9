// The controllers that import other DJ programs' libraries: where the library file is taken
// from, when an import starts, the bounded wait for a file or for the start-up, and what
// the end of an import reports.
#include "library/tests/JobTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"

#include "library/controllers/ITunesController.h"
#include "library/controllers/RekordBoxController.h"
#include "library/controllers/SeratoController.h"
#include "library/controllers/TraktorController.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "library/jobs/JobEndBeacon.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StringTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using jobtest::waitUntil;
using namespace std::chrono_literals;

namespace {

// Counts the tries of a waiting import.
class CountingRekordBox : public RekordBoxController
{
public:
    using RekordBoxController::RekordBoxController;
    // Goes up once per timer try, not per request: fileChanged on its own leaves it at 0.
    int tries = 0;

protected:
    // The base implementation still has to run after the count, because it looks for the file and
    // gives up at the bound. Without that call the wait would end neither in an import nor in
    // databaseFileNotFound.
    void retryFileImport() override
    {
        ++tries;
        RekordBoxController::retryFileImport();
    }
};

// Gives each test its own state map, "Client" node and job queue. The controllers under test read
// their paths from the preferences in that map and show their work as nodes under "/Jobs" in the
// same map, so a test sets a path, makes a request and reads the outcome without a user interface.
class IntegrationControllerTest : public testsupport::LibraryTest
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The path preferences have to exist before setPath is used, since it looks the property
        // up and writes to it without a check. They start empty, which the controllers take as no
        // library chosen.
        for (const char* path : {"/Client/Preferences/RekordBoxXmlPath", "/Client/Preferences/TraktorNmlPath",
                                 "/Client/Preferences/ITunesLibraryXmlPath"})
            map->createProperty(QByteArray(path), StateValue::makeStringValue(""), true);
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        jobs = vey::makeRefcounted<JobController>(map);
    }
    void TearDown() override
    {
        // Jobs are cancelled while the queue and the "Client" node still exist. The queue is then
        // released before the node, and both before the base fixture takes down what they were
        // built on.
        jobs->cancelAllJobs();
        jobs.reset();
        client.reset();
        LibraryTest::TearDown();
    }

    // Fits the controllers whose constructor takes these six arguments. SeratoController takes one
    // more and is built by hand in its test.
    template <class T> vey::refptr<T> make()
    {
        auto controller =
            vey::makeRefcounted<T>(client.get(), map, m_librarian, nullptr, jobs.get(), nullptr);
        // Three tries 5 ms apart let a missing file be given up after about 15 ms, so a test can
        // sit out the whole wait. A test that needs a longer wait sets its own bound afterwards.
        controller->setFileImportRetries(5ms, 3);
        return controller;
    }
    void setPath(const char* preference, const QString& path)
    {
        translatorCast<StringTranslator>(map->findProperty(QByteArray(preference)))->setString(path);
    }
    // Creates an empty file below the media folder and returns its path. The folder is made first,
    // because opening a file for writing does not create missing folders. Empty is enough to start
    // an import, though not to let it succeed.
    QString file(const QString& name)
    {
        const QString path = QString::fromStdString(media(name.toStdString()));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        return path;
    }
    // The display names of the jobs queued so far, in order.
    QStringList jobNames()
    {
        // Counts up from Job_1 and stops at the first number without a node, so a gap hides what
        // follows: with Job_1 gone and Job_2 still there the result is empty.
        QStringList names;
        for (int job = 1; map->hasProperty(QStringLiteral("/Jobs/Job_%1/Name").arg(job).toUtf8()); ++job)
            names << translatorOf(map->findProperty(QStringLiteral("/Jobs/Job_%1/Name").arg(job)).get())
                         ->string();
        return names;
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<JobController> jobs;
};

} // namespace

TEST_F(IntegrationControllerTest, AWaitingImportIsTriedOnATimerAndGivenUpAfterItsBound)
{
    const QString missing = QString::fromStdString(media("rb/missing.xml"));
    setPath("/Client/Preferences/RekordBoxXmlPath", missing);
    auto controller = make<CountingRekordBox>();
    // Ready from the start, so the missing file is the one thing left to wait for.
    controller->setReady(true);
    QSignalSpy notFound(controller.get(), &RekordBoxController::databaseFileNotFound);
    jobtest::MessageCapture messages;

    controller->fileChanged(missing);
    EXPECT_EQ(controller->tries, 0) << "the next try waits for the timer";
    // The timer needs the event loop, which runs inside waitUntil. With the bound of 3 the count
    // goes 0, 1, 2, 3, and then the signal comes once, with no job queued.
    ASSERT_TRUE(waitUntil([&] { return notFound.count() == 1; }));
    EXPECT_EQ(controller->tries, 3);
    EXPECT_EQ(notFound.at(0).at(0).toString(), QDir::toNativeSeparators(missing));
    EXPECT_TRUE(messages.contains("given up"));
    EXPECT_TRUE(jobNames().isEmpty());

    // A later request waits again, and imports the file once it is there.
    controller->fileChanged(missing);
    // The file appears before the event loop runs again, so the first try of this second wait
    // already finds it. The import starting at all shows that giving up earlier did not use up the
    // tries for good.
    file("rb/missing.xml");
    ASSERT_TRUE(waitUntil([&] { return jobNames() == QStringList{"Import Rekordbox Library"}; }));
    EXPECT_EQ(notFound.count(), 1);
}

TEST_F(IntegrationControllerTest, AnImportRequestedBeforeTheStartUpCompletesStartsOnceItHas)
{
    setPath("/Client/Preferences/TraktorNmlPath", file("tr/collection.nml"));
    auto controller = make<TraktorController>();
    // The default of 3 tries could run out before setReady is called. With 1000 tries of 5 ms the
    // request stays alive for about five seconds.
    controller->setFileImportRetries(5ms, 1000);
    controller->updateDatabase();
    QCoreApplication::processEvents();
    EXPECT_TRUE(jobNames().isEmpty()) << "not ready";
    controller->setReady(true);
    ASSERT_TRUE(waitUntil([&] { return jobNames() == QStringList{"Import Traktor Library"}; }));
    EXPECT_EQ(translatorOf(map->findProperty(QByteArray("/Jobs/Job_1/Icon")).get())->string(),
              "UpdateTraktor");
}

TEST_F(IntegrationControllerTest, TheLibraryFileComesFromThePreference)
{
    struct Case
    {
        const char* what;
        QString path;
        // Used just for being empty or not: a filled value means that one job is expected.
        QString found;
        QString notFound;
    };
    const QString nml = file("tr/collection.nml");
    // The detour through ".." shows that the path is cleaned before it is reported:
    // "tr/../tr/gone.nml" has to arrive as "tr/gone.nml".
    const QString missing = QString::fromStdString(media("tr/../tr/gone.nml"));
    for (const Case& c :
         {Case{"no path", QString(), QString(), QString()},
          Case{"a missing file", missing, QString(), QDir::toNativeSeparators(QDir::cleanPath(missing))},
          Case{"the file, cleaned", QString::fromStdString(media("tr/x/../collection.nml")), nml,
               QString()}}) {
        setPath("/Client/Preferences/TraktorNmlPath", c.path);
        auto controller = make<TraktorController>();
        controller->setReady(true);
        QSignalSpy notFound(controller.get(), &TraktorController::databaseFileNotFound);
        // Cleaning works on the text alone. The folder "x" is not created by the test, yet
        // "tr/x/../collection.nml" becomes "tr/collection.nml" and the file is found.
        EXPECT_EQ(controller->libraryFilePath(), c.path.isEmpty() ? QString() : QDir::cleanPath(c.path))
            << c.what;
        controller->updateDatabase();
        QCoreApplication::processEvents();
        // An empty path is passed over silently, with neither signal nor job, while a path without
        // a file is reported once.
        EXPECT_EQ(notFound.count(), c.notFound.isEmpty() ? 0 : 1) << c.what;
        if (!c.notFound.isEmpty()) {
            EXPECT_EQ(notFound.at(0).at(0).toString(), c.notFound) << c.what;
        }
        EXPECT_EQ(jobNames().size(), c.found.isEmpty() ? 0 : 1) << c.what;
        // Ends this turn's job and controller before the next turn writes another path into the
        // shared preference. Only the last case queues a job, so jobNames can count from Job_1.
        jobs->cancelAllJobs();
        controller->detach(true);
    }
}

TEST_F(IntegrationControllerTest, TheITunesFileIsImportedOnAChangeOfPathAndFoundInItsFolder)
{
    auto controller = make<ITunesControllerXml>();
    controller->setReady(true);
    EXPECT_TRUE(controller->property("needsLibraryXmlPath").toBool());
    const QString folder = QString::fromStdString(media("itunes"));
    // The one file in the folder. Neither path set below exists, so an import can start only by
    // falling back to this name.
    file("itunes/iTunes Library.xml");
    setPath("/Client/Preferences/ITunesLibraryXmlPath", folder + "/Old Library.xml");
    QCoreApplication::processEvents();
    EXPECT_TRUE(jobNames().isEmpty()) << "the first path set does not import";

    // The second write replaces one path by another, unlike the first, which filled an empty
    // preference. Only such a replacement starts an import by itself.
    setPath("/Client/Preferences/ITunesLibraryXmlPath", folder + "/Renamed.xml");
    ASSERT_TRUE(waitUntil([&] { return jobNames() == QStringList{"Import iTunes Library"}; }))
        << "a missing file gives way to the library file of its folder";
}

TEST_F(IntegrationControllerTest, AnImportShowsWhileItRunsAndAFailedOneIsReported)
{
    setPath("/Client/Preferences/ITunesLibraryXmlPath", file("itunes/Library.xml"));
    auto controller = make<ITunesControllerXml>();
    controller->setReady(true);
    QSignalSpy updating(controller.get(), &IntegrationController::isUpdatingDatabaseChanged);
    QSignalSpy failed(controller.get(), &ITunesController::databaseParseFailed);
    controller->interruptDatabaseUpdate(); // nothing registered: nothing happens
    controller->onDatabaseParseFailed();
    EXPECT_EQ(failed.count(), 0);

    controller->updateDatabase();
    // Two changes make one run: true at the start, false at the end.
    ASSERT_TRUE(waitUntil([&] { return updating.count() == 2; }));
    EXPECT_EQ(updating.at(0).at(0).toBool(), true);
    EXPECT_EQ(updating.at(1).at(0).toBool(), false);
    EXPECT_FALSE(controller->updateJob()) << "the registration goes with the end";
    // The same call was silent before the import. Now that a failed run lies behind it, it emits
    // the signal.
    controller->onDatabaseParseFailed();
    EXPECT_EQ(failed.count(), 1) << "an empty file is no library: the import failed";

    // The second start finds the flag already set, so the count goes from 2 to 3 and not to 4.
    controller->onDatabaseParseStarted();
    controller->onDatabaseParseStarted();
    EXPECT_EQ(updating.count(), 3);
}

TEST_F(IntegrationControllerTest, TheSeratoUpdateWaitsForTheStartUpAndStopsOnRequest)
{
    auto controller = vey::makeRefcounted<SeratoController>(client.get(), map, m_librarian, nullptr, nullptr,
                                                            jobs.get(), nullptr);
    controller->updateDatabase();
    EXPECT_TRUE(jobNames().isEmpty()) << "not ready";
    controller->setReady(true);
    // A suspended queue keeps the update waiting, so that it can be replaced and stopped before it
    // begins.
    jobs->jobQueue()->suspend();
    controller->updateDatabase();
    ASSERT_EQ(jobNames(), QStringList{"Import Serato Library"});
    ASSERT_TRUE(controller->updateJob());
    {
        // A second request replaces the waiting run.
        const auto waiting = controller->updateJob();
        // The shared pointer keeps the first beacon alive after the controller has moved on to the
        // next one, so the spy can still see its end.
        QSignalSpy first(waiting.data(), &JobEndBeacon::done);
        controller->updateDatabase();
        EXPECT_EQ(first.count(), 1);
        ASSERT_TRUE(controller->updateJob());
        EXPECT_NE(controller->updateJob(), waiting);
    }
    QSignalSpy ended(controller->updateJob().data(), &JobEndBeacon::done);
    const auto stop =
        translatorCast<TwoStateTranslator>(map->findProperty(QByteArray("/Client/Serato/StopRefreshing")));
    ASSERT_TRUE(stop);
    // The switch works within this call: the beacon reports the end before any event is processed,
    // and the switch has already fallen back to off, ready for the next request.
    stop->toggleOn();
    EXPECT_EQ(ended.count(), 1) << "the waiting update left the queue";
    EXPECT_FALSE(stop->state());
    jobs->jobQueue()->resume();
    controller->detach(true);
}
