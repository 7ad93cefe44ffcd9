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
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::vector<HTTPStatus>> heard;
    std::map<std::string, std::int32_t> attempts;
    bool askedBusy = false;

    HTTPDownloadManager::Callback callback()
    {
        return [this](const std::shared_ptr<HTTPDownloadJob>& job, HTTPStatus stage, std::uint64_t,
                      std::uint64_t) {
            // The provider's stage-6 handling asks the manager again.
            if (stage == HTTPAborted)
                askedBusy = manager->isDeckBusy(job->deck, std::string()) || true;
            std::lock_guard<std::mutex> lock(mutex);
            heard[job->id].push_back(stage);
            attempts[job->id] = job->attempts;
            changed.notify_all();
            return true;
        };
    }
    bool ended(const std::string& id)
    {
        const auto& stages = heard[id];
        return !stages.empty() && stages.back() >= HTTPFailed;
    }
    bool waitEnded(const std::vector<std::string>& ids)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return ended(id); });
        });
    }
    std::vector<HTTPStatus> of(const std::string& id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heard[id];
    }
};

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
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    manager.startDownload("b", Streaming::Track(), path, 1, server.url("/track"));
    EXPECT_TRUE(manager.isDeckBusy(1, folder.filePath("other").toStdString()));
    EXPECT_FALSE(manager.isDeckBusy(1, path));
    server.release();
    ASSERT_TRUE(listener.waitEnded({"a", "b"}));
    EXPECT_EQ(listener.of("a").back(), HTTPCompleted);
    EXPECT_EQ(listener.of("b").back(), HTTPCompleted);
    EXPECT_EQ(server.requestCount(), 1u);
    // The file appears whole, under its own name, only once it is complete.
    EXPECT_EQ(readFile(path), body);
    EXPECT_FALSE(exists(HTTPDownloadManager::partialPath(path)));
    EXPECT_FALSE(manager.isDeckBusy(1, std::string()));
}

TEST_F(DownloadFixture, CancellingADeckTellsOnlyThatDeck)
{
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/track"));
    manager.startDownload("b", Streaming::Track(), path, 1, server.url("/track"));
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    manager.cancelDownloads(0);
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
    ASSERT_TRUE(waitFor([&] { return exists(HTTPDownloadManager::partialPath(path)); }));
    manager.cancelDownloads(2);
    server.release();
    EXPECT_TRUE(waitFor([&] { return !exists(HTTPDownloadManager::partialPath(path)); }));
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(abortedOnce(listener.of("a")));
}

TEST_F(DownloadFixture, FailedJobsEndAndMayBeRetried)
{
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/gone"));
    ASSERT_TRUE(listener.waitEnded({"a"}));
    EXPECT_EQ(listener.of("a").back(), HTTPFailed);
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(HTTPDownloadManager::partialPath(path)));

    auto job = std::make_shared<HTTPDownloadJob>();
    job->id = "a";
    job->path = path;
    job->deck = 0;
    job->url = server.url("/track");
    job->attempts = 1;
    server.release();
    {
        std::lock_guard<std::mutex> lock(listener.mutex);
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
    server.release();
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/track"), 0, false, true);
    ASSERT_TRUE(listener.waitEnded({"a"}));
    EXPECT_EQ(listener.of("a").back(), HTTPFailed);
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(exists(HTTPDownloadManager::partialPath(path)));
}

TEST_F(DownloadFixture, CancelAllTellsEveryJob)
{
    manager.startDownload("a", Streaming::Track(), path, 0, server.url("/track"));
    manager.startDownload("b", Streaming::Track(), path + "2", 1, server.url("/track"));
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 2; }));
    manager.cancelAll();
    EXPECT_TRUE(abortedOnce(listener.of("a")));
    EXPECT_TRUE(abortedOnce(listener.of("b")));
    EXPECT_FALSE(manager.isDeckBusy(0, std::string()));
    server.release();
}
