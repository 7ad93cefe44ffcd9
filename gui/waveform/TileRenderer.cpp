/*
 * Turns two one-pixel-high band rows into a finished tile picture on a background thread. A
 * queuing call copies the rows into a job, puts it into the ring, wakes the thread and returns the
 * same job as the caller's handle. The thread scales the rows, blends the bands and stores the
 * picture before it raises the done flag. The ring works without a lock because the queuing side
 * alone stores m_write and the thread alone stores m_read; the mutex serves just the sleep and the
 * wake-up.
 */
#include "gui/waveform/TileRenderer.h"

#include "gui/waveform/TileBands.h"
#include "gui/waveform/WaveFormItem.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <sched.h>

Q_LOGGING_CATEGORY(lcTileRenderer, "vey.waveform.tilerenderer", QtWarningMsg)

std::atomic<int32_t> TileRenderer::s_starts{0};

TileRenderer::TileRenderer(WaveFormItem* item) : m_item(item) {}

TileRenderer::~TileRenderer()
{
    stop();
}

int TileRenderer::cpuForStart(int n)
{
    const int r = n % 3;
    return r == 0 ? 0 : r + 1;
}

int TileRenderer::queuedJobs() const
{
    const int w = m_write.load(std::memory_order_acquire);
    const int r = m_read.load(std::memory_order_acquire);
    // Adding RingSlots keeps the difference positive once the write index has wrapped: write 3 and
    // read 1020 give (3 - 1020 + 1025) % 1025 = 8. A job being painted still counts, since run()
    // moves m_read on afterwards.
    return (w - r + RingSlots) % RingSlots;
}

bool TileRenderer::push(const vey::refptr<Job>& job)
{
    const int w = m_write.load(std::memory_order_relaxed);
    const int next = (w + 1) % RingSlots;
    // One slot stays empty so that equal indexes can only mean an empty ring: 1025 slots hold 1024
    // jobs.
    if (next == m_read.load(std::memory_order_acquire))
        return false;
    m_ring[size_t(w)] = job;
    // The job is in its slot before this release store, so a thread that acquires the new index
    // also sees the job.
    m_write.store(next, std::memory_order_release);
    return true;
}

void TileRenderer::wake()
{
    // The renderer tests the ring under the mutex before it sleeps; passing through the mutex
    // here makes sure a job queued between its test and its wait is not left waiting.
    {
        std::lock_guard<std::mutex> lock(mutex());
    }
    condition().notify_one();
}

namespace {

// The job owns copies of the rows: the caller's images may be reused before the renderer runs.
vey::refptr<TileRenderer::Job> makeJob(const QImage& heights, const QImage& colourMix,
                                       const TileRenderer::TileParameters& parameters)
{
    auto job = vey::makeRefcounted<TileRenderer::Job>();
    job->heights = heights.copy();
    job->colourMix = colourMix.copy();
    job->parameters = parameters;
    return job;
}

} // namespace

vey::refptr<TileRenderer::Job> TileRenderer::tryAddJob(const QImage& heights, const QImage& colourMix,
                                                       const TileParameters& parameters)
{
    vey::refptr<Job> job = makeJob(heights, colourMix, parameters);
    if (!push(job))
        return nullptr;
    wake();
    return job;
}

vey::refptr<TileRenderer::Job> TileRenderer::addJob(const QImage& heights, const QImage& colourMix,
                                                    const TileParameters& parameters)
{
    vey::refptr<Job> job = makeJob(heights, colourMix, parameters);
    while (!push(job))
        sched_yield();
    wake();
    return job;
}

vey::refptr<TileRenderer::Job> TileRenderer::addJob(const QImage& heights, const QImage& colourMix)
{
    return addJob(heights, colourMix, m_item ? m_item->tileParameters() : TileParameters());
}

void TileRenderer::run()
{
    const int n = s_starts.fetch_add(1) + 1;
    const int cpu = cpuForStart(n);
    m_cpu.store(cpu);
    setCpuAffinity(cpu);
    while (!isStopRequested() && !interruptionRequested()) {
        {
            std::unique_lock<std::mutex> lock(mutex());
            condition().wait(lock, [this] {
                return isStopRequested() ||
                       m_read.load(std::memory_order_relaxed) != m_write.load(std::memory_order_acquire);
            });
        }
        if (isStopRequested())
            break;
        const int r = m_read.load(std::memory_order_relaxed);
        vey::refptr<Job> job = std::move(m_ring[size_t(r)]);
        m_ring[size_t(r)] = nullptr;
        // A cancelled job is dropped without a picture and with done still 0.
        if (job && job->cancelled.load(std::memory_order_acquire) != 1)
            render(*job);
        job = nullptr;
        // Stored last, because push() may refill the slot as soon as the index has moved past it.
        m_read.store((r + 1) % RingSlots, std::memory_order_release);
    }
}

void TileRenderer::render(Job& job)
{
    QElapsedTimer timer;
    timer.start();
    const TileParameters& p = job.parameters;
    const int w = p.width;
    const int canvasWidth = 3 * w;
    const int rows = int(3.0 * p.height);
    const int height = int(p.height);
    // A height of 0.5 gives one canvas row but a tile height of 0. Such a job is marked done with
    // a null result, so done alone does not promise a picture.
    if (w <= 0 || rows <= 0 || height <= 0) {
        job.done.store(1, std::memory_order_release);
        return;
    }
    const QImage heights = job.heights.scaled(canvasWidth, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32);
    const QImage mix = job.colourMix.scaled(canvasWidth, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_ARGB32);
    QImage canvas(canvasWidth, rows, QImage::Format_ARGB32_Premultiplied);
    waveform::BandColourPairs pairs{};
    for (int b = 0; b < 3; ++b) {
        for (int side = 0; side < 2; ++side) {
            // The three height colours come first, then the three mix colours: the mix colour of
            // the mid band is 1 * 3 + 1 = 4.
            const QColor& c = p.colours[size_t(side * 3 + b)];
            pairs.pair[b][side][0] = uint8_t(c.red());
            pairs.pair[b][side][1] = uint8_t(c.green());
            pairs.pair[b][side][2] = uint8_t(c.blue());
            pairs.pair[b][side][3] = uint8_t(c.alpha());
        }
    }
    waveform::blendTileBands(reinterpret_cast<uint32_t*>(canvas.bits()),
                             reinterpret_cast<const uint32_t*>(heights.constBits()),
                             reinterpret_cast<const uint32_t*>(mix.constBits()), pairs, canvasWidth, rows);
    // The canvas is three times the tile in both directions; scaling it down smooths the band
    // edges.
    job.result = canvas.scaled(w, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    job.done.store(1, std::memory_order_release);
    qCDebug(lcTileRenderer) << "Tile rendered in" << timer.elapsed() << "ms";
}
