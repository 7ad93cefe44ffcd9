#pragma once

#include "core/refcount/Refcounted.h"
#include "core/thread/Thread.h"

#include <QColor>
#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>

class WaveFormItem;

// Paints waveform tiles on a worker thread of its own. The scene-graph thread queues jobs into a
// single-producer, single-consumer ring and later polls each job's done flag; the renderer never
// calls back and never touches the item.
class TileRenderer : public vey::Thread
{
public:
    static constexpr int RingSlots = 1025;

    // What a tile needs of the item, copied when the job is made.
    struct TileParameters
    {
        int width = 1024;
        double height = 0.0;
        // heightLow, heightMid, heightHigh, colorLow, colorMid, colorHigh.
        std::array<QColor, 6> colours;
    };

    class Job : public vey::refcounted
    {
    public:
        std::atomic<int32_t> done{0};
        std::atomic<int32_t> cancelled{0};
        QImage heights;
        QImage colourMix;
        QImage result;
        TileParameters parameters;

        bool isDone() const { return done.load(std::memory_order_acquire) == 1; }
        void cancel() { cancelled.store(1, std::memory_order_release); }
    };

    // The item may be null (the jobs then carry default parameters unless given).
    explicit TileRenderer(WaveFormItem* item);
    ~TileRenderer() override;

    // Queues copies of both rows with the item's current tile parameters. Waits, yielding, while
    // the ring is full.
    vey::refptr<Job> addJob(const QImage& heights, const QImage& colourMix);
    vey::refptr<Job> addJob(const QImage& heights, const QImage& colourMix, const TileParameters& parameters);
    // The same without waiting: null when the ring is full.
    vey::refptr<Job> tryAddJob(const QImage& heights, const QImage& colourMix,
                               const TileParameters& parameters);

    int queuedJobs() const;
    // The CPU this renderer's thread pinned itself to; -1 before it started.
    int cpu() const { return m_cpu.load(); }
    // The CPU of the n-th renderer thread started in this process (n from 1): 2, 3, 0, 2, 3, 0...
    // CPU 1 is left to others.
    static int cpuForStart(int n);

    // Paints one job into its result (on the calling thread).
    static void render(Job& job);

protected:
    void run() override;

private:
    bool push(const vey::refptr<Job>& job);
    void wake();

    std::array<vey::refptr<Job>, RingSlots> m_ring;
    std::atomic<int32_t> m_write{0};
    std::atomic<int32_t> m_read{0};
    WaveFormItem* m_item;
    std::atomic<int> m_cpu{-1};
    static std::atomic<int32_t> s_starts;
};
