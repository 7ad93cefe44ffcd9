/*
 * Runs an HTTPDownloadManager against a loopback HTTP server and checks both what each job is told
 * and which files are left on disk. Jobs started on the manager report their stages through the
 * Listener's callback, which files them by job id and wakes the waiting test. The fixture's
 * "/track" route holds its body back until server.release(), so a test can act while a transfer is
 * under way; after the release, later requests are served too. A typical test starts jobs, waits
 * for a request or a partial file, cancels or releases, waits for the end, then inspects the
 * stages and the downloads folder.
 */
#include "streaming/tests/LoopbackHttpServer.h"

#include "streaming/http/HTTPDownloadManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <condition_variable>
#include <fstream>

namespace {

// The provider's side: what each job heard, and a way to wait for it.
struct Listener
{
    HTTPDownloadManager* manager = nullptr;
    // The callback writes the three maps under this mutex, so a test that touches a map while jobs
    // may still report has to take it as well.
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::vector<HTTPStatus>> heard;
    std::map<std::string, std::int32_t> attempts;
    // The lengths each job was told the file has.
    std::map<std::string, std::vector<std::uint64_t>> lengths;
    // Becomes true whatever the manager answers: it records that a call back into the manager from
    // within an abort notice returned, rather than deadlocking.
    bool askedBusy = false;

    // The returned function captures this Listener by pointer, and uses manager on an abort, so
    // manager must be set before any job can be cancelled.
    HTTPDownloadManager::Callback callback()
    {
        return [this](const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus stage, std::uint64_t total,
                      std::uint64_t) {
            // The provider's stage-6 handling asks the manager again.
            if (stage == HTTPAborted)
                askedBusy = manager->isDeckBusy(job->deck, std::string()) || true;
            // Locked only after the question to the manager, so this mutex is not held across that
            // call.
            std::lock_guard<std::mutex> lock(mutex);
            heard[job->id].push_back(stage);
            attempts[job->id] = job->attempts;
            if (stage == HTTPContentLength)
                lengths[job->id].push_back(total);
            changed.notify_all();
            return true;
        };
    }
    // Call with the mutex held, as waitEnded does. The test relies on the order of the enum: the
    // final stages are HTTPFailed and those above it, among them HTTPCompleted and HTTPAborted. A
    // job not heard of yet gets an empty list and counts as not ended.
    bool ended(const std::string& id)
    {
        const auto& stages = heard[id];
        return !stages.empty() && stages.back() >= HTTPFailed;
    }
    // Returns false if some job is still running after 10 seconds. It looks at stages already
    // recorded, so an id that ended earlier satisfies it at once.
    bool waitEnded(const std::vector<std::string>& ids)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return ended(id); });
        });
    }
    // Hands out a copy, so the caller can examine it without the lock. It takes the mutex itself
    // and must not be called while that is held.
    std::vector<HTTPStatus> of(const std::string& id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heard[id];
    }
};

// A missing file reads as an empty string, so comparing with a non-empty body also proves that the
// file is there.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// Told once that it was aborted, and nothing after.
bool abortedOnce(const std::vector<HTTPStatus>& stages)
{
    return !stages.empty() && stages.back() == HTTPAborted &&
           std::count(stages.begin(), stages.end(), HTTPAborted) == 1;
}

// Polls for conditions that signal nothing, such as the server's request count or the contents of
// a folder. The predicate is run again every 2 ms until it holds or 10 seconds have passed.
template <typename Predicate> bool waitFor(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct DownloadFixture : ::testing::Test
{
    LoopbackHttpServer server;
    QTemporaryDir folder;
    HTTPDownloadManager manager;
    Listener listener;
    std::string body = std::string(100000, 't');
    std::string path;

    // Files of the downloads folder other than the track itself.
    QStringList leftovers() const
    {
        // Partial files show up here because they carry another name than track.mp4 while the
        // transfer runs.
        QStringList names = QDir(folder.filePath("downloads")).entryList(QDir::Files);
        names.removeAll(QStringLiteral("track.mp4"));
        return names;
    }

    void SetUp() override
    {
        listener.manager = &manager;
        manager.setCallback(listener.callback());
        path = folder.filePath("downloads/track.mp4").toStdString();
        QDir().mkpath(folder.filePath("downloads"));
        LoopbackHttpServer::Route held{200, "OK", {}, body, true, 10000};
        held.holdBody = true;
        server.route("/track", held);
    }
};

} // namespace

TEST_F(DownloadFixture, TwoDecksShareOneTransferAndBothFinish)
{
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/track"));
    // The second deck joins only once the first request has reached the server, so a single
    // request at the end proves that the transfer was shared.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    manager.startDownload("b", Streaming::Track(), path, 1, server.url("/track"));
    // The path given is the one to leave out: deck 1 is busy as seen from another file, but not
    // from the file it is loading. An empty path leaves nothing out.
    EXPECT_TRUE(manager.isDeckBusy(1, folder.filePath("other").toStdString()));
    EXPECT_FALSE(manager.isDeckBusy(1, path));
    server.release();
    ASSERT_TRUE(listener.waitEnded({"a", "b"}));
    EXPECT_EQ(listener.of("a").back(), HTTPCompleted);
    EXPECT_EQ(listener.of("b").back(), HTTPCompleted);
    EXPECT_EQ(server.requestCount(), 1u);
    // The file appears whole, under its own name, only once it is complete.
    EXPECT_EQ(readFile(path), body);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_FALSE(manager.isDeckBusy(1, std::string()));
}

TEST_F(DownloadFixture, CancellingADeckTellsOnlyThatDeck)
{
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/track"));
    manager.startDownload("b", Streaming::Track(), path, 1, server.url("/track"));
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    manager.cancelDownloads(0);
    // Checked without waiting, so cancelDownloads has to tell the job before it returns. The same
    // check after "b" has finished shows that "a" heard nothing more.
    EXPECT_TRUE(abortedOnce(listener.of("a")));
    EXPECT_TRUE(listener.askedBusy);
    server.release();
    ASSERT_TRUE(listener.waitEnded({"b"}));
    EXPECT_EQ(listener.of("b").back(), HTTPCompleted);
    EXPECT_TRUE(abortedOnce(listener.of("a")));
    EXPECT_EQ(readFile(path), body);
}

TEST_F(DownloadFixture, CancellingTheLastDeckStopsTheTransferAndDropsThePartialFile)
{
    manager.startDownload("a", Streaming::Track(), path, 2, server.url("/track"));
    ASSERT_TRUE(waitFor([&] { return !leftovers().isEmpty(); }));
    manager.cancelDownloads(2);
    server.release();
    // The partial file may outlive the cancel call for a moment, hence the polling.
    EXPECT_TRUE(waitFor([&] { return leftovers().isEmpty(); }));
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(abortedOnce(listener.of("a")));
}

TEST_F(DownloadFixture, FailedJobsEndAndMayBeRetried)
{
    // No route is set up for "/gone", so the server has no track to give.
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/gone"));
    ASSERT_TRUE(listener.waitEnded({"a"}));
    EXPECT_EQ(listener.of("a").back(), HTTPFailed);
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(leftovers().isEmpty());

    auto job = std::make_shared<HTTPDownloadJob>();
    job->id = "a";
    job->path = path;
    job->deck = 0;
    job->url = server.url("/track");
    job->attempts = 1;
    server.release();
    {
        std::lock_guard<std::mutex> lock(listener.mutex);
        // The retry reuses the id "a". Without clearing, the HTTPFailed of the first run would
        // satisfy waitEnded before the retry had ended.
        listener.heard.clear();
    }
    manager.retryDownload(job, false);
    ASSERT_TRUE(listener.waitEnded({"a"}));
    EXPECT_EQ(listener.of("a").back(), HTTPCompleted);
    EXPECT_EQ(listener.attempts["a"], 2);
}

TEST_F(DownloadFixture, SimulatedBadNetworkFailsEveryAsker)
{
    manager.setBadNetworkDelay(std::chrono::milliseconds(20));
    // Released first, so that a held body cannot be what keeps the download from completing.
    server.release();
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/track"), 0, false, true);
    ASSERT_TRUE(listener.waitEnded({"a"}));
    EXPECT_EQ(listener.of("a").back(), HTTPFailed);
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(DownloadFixture, CancelAllTellsEveryJob)
{
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/track"));
    // A different path, so the jobs do not share a transfer and the server sees two requests.
    manager.startDownload("b", Streaming::Track(), path + "2", 1, server.url("/track"));
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 2; }));
    manager.cancelAll();
    EXPECT_TRUE(abortedOnce(listener.of("a")));
    EXPECT_TRUE(abortedOnce(listener.of("b")));
    EXPECT_FALSE(manager.isDeckBusy(0, std::string()));
    server.release();
}

// A deck that asks again and again for one track, cancelling each time: only the last transfer
// may write the file, and what it leaves is whole.
TEST_F(DownloadFixture, CancelAndRestartOfOnePathLeavesTheLastTransferItsFile)
{
    server.release();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        for (int restart = 0; restart < 10; ++restart) {
            // Each job gets an id of its own, such as "r3-7", so the stages of cancelled jobs do
            // not mix with those of the job waited for.
            manager.startDownload("r" + std::to_string(round) + "-" + std::to_string(restart),
                                  Streaming::Track(), path, 1, server.url("/track"));
            manager.cancelDownloads(1);
        }
        const std::string last = "last" + std::to_string(round);
        manager.startDownload(last, Streaming::Track(), path, 1, server.url("/track"));
        ASSERT_TRUE(listener.waitEnded({last}));
        ASSERT_EQ(listener.of(last).back(), HTTPCompleted);
        EXPECT_TRUE(readFile(path) == body) << readFile(path).size() << " bytes";
        EXPECT_TRUE(waitFor([&] { return leftovers().isEmpty(); })) << leftovers().join(' ').toStdString();
        // Otherwise the next round could pass on the file left by this one.
        std::remove(path.c_str());
    }
}

// Only an answer of success is a track: a redirect is followed on the web's own protocols, and
// one that leads elsewhere, or none at all, fails the download and leaves no file.
TEST_F(DownloadFixture, ARedirectIsFollowedOnTheWebOrFailsTheDownload)
{
    server.release();
    server.route("/moved", {302, "Found", {"Location: " + server.url("/track")}, "<html>moved</html>"});
    server.route("/to-file", {302, "Found", {"Location: file:///etc/hostname"}, "<html>moved</html>"});
    server.route("/nowhere", {302, "Found", {}, "<html>moved</html>"});
    // Redirects to itself, so the download can only end if the manager gives up following at some
    // point.
    server.route("/loop", {302, "Found", {"Location: " + server.url("/loop")}, "<html>moved</html>"});
    const struct
    {
        const char* route;
        HTTPStatus last;
    } cases[] = {
        {"/moved", HTTPCompleted},
        {"/to-file", HTTPFailed},
        {"/nowhere", HTTPFailed},
        {"/loop", HTTPFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        const std::string id = c.route;
        manager.startDownload(id, Streaming::Track(), path, 0, server.url(c.route));
        ASSERT_TRUE(listener.waitEnded({id}));
        EXPECT_EQ(listener.of(id).back(), c.last);
        if (c.last == HTTPCompleted) {
            EXPECT_TRUE(readFile(path) == body) << readFile(path).size() << " bytes";
            std::lock_guard<std::mutex> lock(listener.mutex);
            // Exactly one length is expected, 100000. Reporting the redirect page as well would
            // put its 18 bytes into the list.
            EXPECT_EQ(listener.lengths[id], std::vector<std::uint64_t>{body.size()})
                << "the file's, not the page's";
        } else
            EXPECT_FALSE(exists(path));
        EXPECT_EQ(leftovers(), QStringList()) << "no partial file stays behind";
        std::remove(path.c_str());
    }
}

// A download has a time of its own, in proportion to its size: a service that drips a file
// fails it with a message that says so, while one that keeps a fair pace brings it in, also
// when the file is far larger than the estimate it was started with.
TEST_F(DownloadFixture, ADownloadTooSlowForItsSizeFailsWithItsReason)
{
    const std::string file(30000, 'f');
    // 1500 bytes every 50 ms bring the 30000 bytes in 20 pieces, about 1 s: within 3.5 s but
    // beyond the 0.6 s of the estimate, so the limit must follow the real size. The drip below
    // needs 200 pieces at 100 ms, about 20 s.
    server.route("/steady", {200, "OK", {}, file, true, 1500, std::chrono::milliseconds(50)});
    server.route("/drip", {200, "OK", {}, file, true, 150, std::chrono::milliseconds(100)});
    // Half a second, and then 10 kB a second: 3.5 s for the file, 0.6 s for the estimate.
    manager.setTimeLimit(std::chrono::milliseconds(500), 10000);
    const struct
    {
        const char* route;
        HTTPStatus last;
    } cases[] = {{"/steady", HTTPCompleted}, {"/drip", HTTPFailed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        // The last argument is the estimated size, 1000 bytes. The returned job is kept because
        // its error text is read after the end.
        const auto job = manager.startDownload(c.route, Streaming::Track(), path, 0, server.url(c.route), 0,
                                               false, false, 1000);
        ASSERT_TRUE(listener.waitEnded({c.route}));
        EXPECT_EQ(listener.of(c.route).back(), c.last);
        if (c.last == HTTPCompleted) {
            EXPECT_TRUE(readFile(path) == file);
            EXPECT_EQ(job->error, "");
        } else {
            EXPECT_FALSE(exists(path));
            EXPECT_EQ(job->error, "Download too slow: not done within 3.5 s for its 30000 bytes");
        }
        EXPECT_TRUE(leftovers().isEmpty());
        std::remove(path.c_str());
    }
}
