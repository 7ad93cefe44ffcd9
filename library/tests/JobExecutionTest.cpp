/*
 * Runs jobs synchronously through blockingExecute and checks what they leave behind: status, error
 * text, warnings, registered drives or the number of passes. Job bodies are lambdas, except for
 * KeyedJob, whose runOnce counts passes per key in a map that the jobs of a test share. Where
 * requests must arrive during a pass, one job runs on its own thread, opens one latch on entry and
 * waits on another until the test lets it go.
 */
#include "library/tests/JobTestSupport.h"

#include "network/file/veyFileFactory.h"
#include "library/jobs/IdempotentJob.h"
#include "library/jobs/LibrarianJob.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"

#include <boost/exception/exception.hpp>

#include <QTemporaryDir>

#include <map>
#include <stdexcept>
#include <thread>

namespace {

using namespace jobtest;
using ThreadWeaver::JobInterface;
using ThreadWeaver::JobPointer;

// Derives from boost::exception alone, so a handler for std::exception does not match it.
struct BoostFailure : virtual boost::exception
{
};

TEST(JobExecution, EveryExceptionEndsTheJobFailedWithOneWarning)
{
    struct Case
    {
        const char* name;
        std::function<void()> thrower;
        const char* warning;
    } const cases[] = {
        {"std::exception", [] { throw std::runtime_error("disk gone"); },
         "std::exception executing a Job disk gone"},
        {"boost::exception", [] { throw BoostFailure(); }, "boost::exception executing a Job"},
        {"anything else", [] { throw 42; }, "unknown exception executing a Job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        TestJob job([&c](TestJob&, const JobPointer&) { c.thrower(); });
        job.blockingExecute();
        EXPECT_EQ(job.status(), JobInterface::Status_Failed);
        EXPECT_EQ(capture.count(QString::fromLatin1(c.warning)), 1);
        // The phrase is part of all three warnings. A count of 1 here as well means that no second
        // handler logged the same failure under another text.
        EXPECT_EQ(capture.count(QStringLiteral("executing a Job")), 1);
    }
}

TEST(JobExecution, JsonPayload)
{
    TestJob job;
    job.setJsonPayload(QStringLiteral("Re-number track order failed"), QString());
    EXPECT_EQ(job.errorText(), QByteArray(R"({"title":"Re-number track order failed"})"));
    // The second call replaces the first payload, whose empty message left the key out. Quotes
    // come out escaped, and since bytes are compared, the title must also precede the message.
    job.setJsonPayload(QStringLiteral("Packing failed"), QStringLiteral("Drive \"USB\" is full"));
    EXPECT_EQ(job.errorText(), QByteArray(R"({"title":"Packing failed","message":"Drive \"USB\" is full"})"));
}

// A library with two drives; each holds tracks registered under universal ids.
class LibrarianJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The variable and both folders are in place before the Librarian is built.
        qputenv("QM25_SYSROOT", dir.path().toLocal8Bit());
        QDir(dir.path()).mkpath("media");
        QDir(dir.path()).mkpath("tmp");
        library = std::make_shared<librarian::Librarian>([](auto, const auto&, const auto&) {},
                                                         std::make_shared<veyFileFactory>(false), 42);
    }
    void TearDown() override
    {
        // Drops the fixture's hold on the library while the variable is still set; the directory,
        // declared before the library, goes last.
        library.reset();
        qunsetenv("QM25_SYSROOT");
    }
    std::string drive(const char* name) const { return dir.path().toStdString() + "/media/" + name; }
    // The universal id of a new track on the drive.
    long long addTrack(const char* driveName, long long rowId)
    {
        auto database = library->databaseForPathAndType(drive(driveName) + "/a.mp3", 1);
        EXPECT_NE(database, nullptr);
        return database ? database->universalTrackId(rowId) : -1;
    }

    struct Registry : DrivesInUseInterface
    {
        // Keeps duplicates and order, so a drive registered twice shows up as two entries.
        void addDriveInUse(const JobPointer&, const QString& path) override { added << path; }
        void removeDriveInUse(const JobPointer&, const QString&) override {}
        QStringList added;
    };

    QTemporaryDir dir;
    std::shared_ptr<librarian::Librarian> library;
};

TEST_F(LibrarianJobTest, WorkRunsWithTheLibraryUnlessStoppedFirst)
{
    librarian::Librarian* seen = nullptr;
    LibrarianJob job(library, [&seen](librarian::Librarian& l, LibrarianJob&) { seen = &l; });
    job.blockingExecute();
    EXPECT_EQ(seen, library.get());
    EXPECT_EQ(job.status(), JobInterface::Status_Success);

    bool called = false;
    LibrarianJob stopped(library, [&called](librarian::Librarian&, LibrarianJob&) { called = true; });
    // The stop comes before the job starts, so the work is skipped and the job ends Aborted, not
    // Success.
    stopped.requestAbort();
    stopped.blockingExecute();
    EXPECT_FALSE(called);
    EXPECT_EQ(stopped.status(), JobInterface::Status_Aborted);

    LibrarianJob orphan(nullptr, [&called](librarian::Librarian&, LibrarianJob&) { called = true; });
    orphan.blockingExecute();
    EXPECT_FALSE(called);
    EXPECT_EQ(orphan.status(), JobInterface::Status_Failed) << "no library: the work was not done";

    LibrarianJob idle(library);
    idle.blockingExecute();
    EXPECT_EQ(idle.status(), JobInterface::Status_Success);
}

TEST_F(LibrarianJobTest, DevicesOfTracksAreRegisteredOnceEach)
{
    // Row 1 is used on both drives, so the ids must tell a1 and b1 apart.
    const long long a1 = addTrack("usb1", 1);
    const long long a2 = addTrack("usb1", 2);
    const long long b1 = addTrack("usb2", 1);
    // No track is added on usb3, so only reportAttachedDatabases can name it.
    library->addDevice(drive("usb3"), 0);
    Registry registry;

    QStringList reported;
    LibrarianJob job(library, [&](librarian::Librarian&, LibrarianJob& self) {
        // An unknown id is skipped, and a2 and the second a1 add nothing to usb1: five ids give
        // usb1, usb2, in order of first appearance.
        self.reportDevicesOfTracks({a1, 999999, a2, b1, a1});
        reported = registry.added;
        registry.added.clear();
        self.reportAttachedDatabases();
    });
    job.setDrivesInUse(&registry);
    job.blockingExecute();
    const QString usb1 = QString::fromStdString(drive("usb1"));
    const QString usb2 = QString::fromStdString(drive("usb2"));
    const QString usb3 = QString::fromStdString(drive("usb3"));
    EXPECT_EQ(reported, (QStringList{usb1, usb2}));
    // Three entries and three different roots found: each was registered once, in whatever order.
    EXPECT_EQ(registry.added.size(), 3);
    for (const QString& root : {usb1, usb2, usb3})
        EXPECT_TRUE(registry.added.contains(root)) << root.toStdString();

    LibrarianJob unregistered(library, [&](librarian::Librarian&, LibrarianJob& self) {
        self.reportDevicesOfTracks({a1});
        self.reportAttachedDatabases();
    });
    unregistered.blockingExecute(); // no registry: nothing to report to, nothing breaks
    EXPECT_EQ(unregistered.status(), JobInterface::Status_Success);
}

// Equal keys mean the same work. The first pass of "held" jobs waits on the shared latch.
class KeyedJob : public IdempotentJob
{
public:
    KeyedJob(int key, std::map<int, std::atomic<int>>& passes, Latch* hold, std::atomic<int>* inPass)
        : key(key), passes(passes), hold(hold), inPass(inPass)
    {
    }
    bool isSameWorkAs(const IdempotentJob& other) const override
    {
        auto* keyed = dynamic_cast<const KeyedJob*>(&other);
        return keyed && keyed->key == key;
    }
    void runOnce(const JobPointer&, ThreadWeaver::Thread*) override
    {
        // fetch_add returns the old value: anything but 0 means another pass counted here has not
        // ended.
        if (inPass && inPass->fetch_add(1) != 0)
            overlapped = true;
        const int pass = ++passes[key];
        // Opened after the count went up, so whoever waited on it finds this pass counted.
        started.open();
        if (pass == 1 && hold)
            hold->wait();
        // With the default 0 this never matches, as passes count from 1. A throw skips the
        // decrement below, so the failing job is given no inPass.
        if (throwOnPass == pass)
            throw std::runtime_error("pass failed");
        if (inPass)
            inPass->fetch_sub(1);
    }

    const int key;
    std::map<int, std::atomic<int>>& passes;
    Latch* hold;
    std::atomic<int>* inPass;
    Latch started;
    int throwOnPass = 0;
    static inline std::atomic<bool> overlapped{false};
};

TEST(IdempotentJob, RequestsDuringAPassCostOneMorePass)
{
    std::map<int, std::atomic<int>> passes;
    // Creates the entries before any thread starts: inserting into the map from several threads at
    // once would be a data race.
    passes[1];
    passes[2];
    Latch hold;
    std::atomic<int> inPass{0};
    KeyedJob first(1, passes, &hold, &inPass);
    std::thread runner([&] { first.blockingExecute(); });
    ASSERT_TRUE(first.started.wait());

    std::vector<std::unique_ptr<KeyedJob>> requests;
    std::vector<std::unique_ptr<ProgressRecorder>> recorders;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        requests.push_back(std::make_unique<KeyedJob>(1, passes, nullptr, &inPass));
        recorders.push_back(std::make_unique<ProgressRecorder>());
        requests.back()->setProgressInterface(recorders.back().get());
    }
    for (auto& request : requests)
        threads.emplace_back([&request] { request->blockingExecute(); });
    for (auto& thread : threads)
        thread.join(); // they return while the first job still waits
    for (auto& recorder : recorders) {
        // A merged request does no pass itself but still reports full progress, once.
        ASSERT_EQ(recorder->reports().size(), 1u);
        EXPECT_FLOAT_EQ(recorder->reports()[0].progress, 1.0f);
    }
    EXPECT_EQ(passes[1].load(), 1);

    // Gets no inPass, because it is meant to run while the first job is still held.
    KeyedJob other(2, passes, nullptr, nullptr);
    other.blockingExecute();
    EXPECT_EQ(passes[2].load(), 1) << "other work runs at once";

    // The first job ends pass 1 and runs once more for both requests: 1 + 1 = 2, where a pass per
    // request would give 3.
    hold.open();
    runner.join();
    EXPECT_EQ(passes[1].load(), 2) << "exactly one more pass";
    EXPECT_FALSE(KeyedJob::overlapped.load());

    KeyedJob later(1, passes, nullptr, nullptr);
    later.blockingExecute();
    EXPECT_EQ(passes[1].load(), 3) << "the finished job left the running list";
}

TEST(IdempotentJob, AFailedPassLeavesTheRunningList)
{
    std::map<int, std::atomic<int>> passes;
    passes[3];
    {
        // The scope destroys the failed job before the next one asks, so an entry left in the
        // running list would stand for a dead job and keep the count at 1.
        KeyedJob failing(3, passes, nullptr, nullptr);
        failing.throwOnPass = 1;
        failing.blockingExecute();
        EXPECT_EQ(failing.status(), JobInterface::Status_Failed);
    }
    KeyedJob next(3, passes, nullptr, nullptr);
    next.blockingExecute();
    EXPECT_EQ(passes[3].load(), 2) << "not skipped for a job that is gone";
}

} // namespace
