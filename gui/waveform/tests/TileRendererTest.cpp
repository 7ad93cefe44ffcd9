/*
 * Checks a tile renderer from the outside: its bounded job queue, cancelling, the CPUs its threads
 * take and what becomes of jobs left over at shutdown. The tests about jobs queue them before
 * start(), so nothing drains the queue until the test chooses. After that they poll with
 * waitUntil, since the work happens on another thread.
 */
#include "gui/waveform/TileRenderer.h"

#include "core/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

TileRenderer::TileParameters smallTile()
{
    TileRenderer::TileParameters p;
    p.width = 16;
    p.height = 10.0;
    for (QColor& c : p.colours)
        c = QColor(200, 100, 50, 255);
    return p;
}

QImage row(uint32_t pixel)
{
    // As wide as the tile of smallTile(). fill() stores the raw 32-bit value, so 0xff808080 sets
    // all four bytes of each pixel.
    QImage image(16, 1, QImage::Format_ARGB32);
    image.fill(pixel);
    return image;
}

TEST(TileRenderer, RingHoldsAtMost1024JobsAndAWaitingProducerGoesOnOnceOneIsTaken)
{
    TileRenderer renderer(nullptr);
    const QImage r = row(0xff808080u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(renderer.tryAddJob(r, r, smallTile())) << i;
    EXPECT_EQ(renderer.queuedJobs(), 1024);
    EXPECT_FALSE(renderer.tryAddJob(r, r, smallTile()));

    std::atomic<bool> added{false};
    vey::refptr<TileRenderer::Job> last;
    std::thread producer([&] {
        last = renderer.addJob(r, r, smallTile());
        added = true;
    });
    EXPECT_FALSE(added.load());
    renderer.start(3);
    EXPECT_TRUE(qm25test::waitUntil([&] { return added.load(); }, std::chrono::seconds(60)));
    // Joining first makes the producer's write to last visible before it is read here.
    producer.join();
    EXPECT_TRUE(qm25test::waitUntil([&] { return last->isDone(); }, std::chrono::seconds(60)));
    renderer.stop();
}

TEST(TileRenderer, CancelledJobIsNeverDone)
{
    TileRenderer renderer(nullptr);
    const QImage r = row(0xffffffffu);
    auto cancelled = renderer.addJob(r, r, smallTile());
    cancelled->cancel();
    // Queued behind the cancelled job: its completion is taken as the sign that the other one has
    // been passed over.
    auto kept = renderer.addJob(r, r, smallTile());
    renderer.start(3);
    ASSERT_TRUE(qm25test::waitUntil([&] { return kept->isDone(); }));
    EXPECT_EQ(cancelled->done.load(), 0);
    EXPECT_TRUE(cancelled->result.isNull());
    EXPECT_EQ(kept->result.size(), QSize(16, 10));
    EXPECT_EQ(kept->result.format(), QImage::Format_ARGB32_Premultiplied);
    // A tile of full bands is opaque in its middle row.
    EXPECT_GT(qAlpha(kept->result.pixel(8, 5)), 200);
    renderer.stop();
}

TEST(TileRenderer, RendererThreadsPinToCpusTwoThreeZeroTwo)
{
    EXPECT_EQ(TileRenderer::cpuForStart(1), 2);
    EXPECT_EQ(TileRenderer::cpuForStart(2), 3);
    EXPECT_EQ(TileRenderer::cpuForStart(3), 0);
    EXPECT_EQ(TileRenderer::cpuForStart(4), 2);
    // Four renderers started one after the other follow the process-wide count; CPU 1 is never
    // taken.
    std::vector<std::unique_ptr<TileRenderer>> renderers;
    std::vector<int> cpus;
    for (int i = 0; i < 4; ++i) {
        renderers.push_back(std::make_unique<TileRenderer>(nullptr));
        TileRenderer& r = *renderers.back();
        r.start(3);
        ASSERT_TRUE(qm25test::waitUntil([&] { return r.cpu() >= 0; }));
        cpus.push_back(r.cpu());
    }
    // Indexed by the previous CPU, because earlier tests in the process have moved the count and
    // the first CPU is not fixed. Starting at 3, the run must be 3, 0, 2, 3.
    const int next[4] = {2, -1, 3, 0}; // the CPU after 0, 2 and 3
    for (size_t i = 1; i < cpus.size(); ++i)
        EXPECT_EQ(cpus[i], next[cpus[i - 1]]) << i;
    EXPECT_EQ(std::count(cpus.begin(), cpus.end(), 1), 0);
    for (auto& r : renderers)
        r->stop();
}

TEST(TileRenderer, StopReleasesQueuedJobsUnrendered)
{
    vey::refptr<TileRenderer::Job> job;
    {
        TileRenderer renderer(nullptr);
        job = renderer.addJob(row(0xffffffffu), row(0u), smallTile());
    }
    EXPECT_EQ(job->done.load(), 0);
    // Only the test's own reference is left, so the destroyed renderer has dropped the one in its
    // queue.
    EXPECT_EQ(job->refCount(), 1);
}

} // namespace
