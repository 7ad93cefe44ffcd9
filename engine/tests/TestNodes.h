/*
 * Scales a stereo signal by a fixed gain, doubling it by default, and leaves evidence of how the
 * node was driven: atomic counters for the calls, the last input pointers and tempo values, and a
 * callback at destruction. The counters may be read from another thread while the node runs; the
 * pointers and tempo fields are plain.
 */
#pragma once

#include <engine/nodes/Dsp.h>

#include <core/refcount/GarbageCollection.h>

#include <atomic>
#include <functional>

namespace enginetest {

// Multiplies its input by a gain into its output; counts what happens to it.
class GainNode : public vey::Dsp
{
public:
    explicit GainNode(float gain = 2.0f) : m_gain(gain) {}
    ~GainNode() override
    {
        magic = 0;
        // Reports false as well when there is no collector instance, because the && then stops
        // before isCurrentThread.
        if (onDestroyed)
            onDestroyed(vey::GarbageCollection::instance() &&
                        vey::GarbageCollection::instance()->isCurrentThread());
    }

    void process(int, float** inputs, int, float** outputs, int frames, int* blockValue, float**) override
    {
        if (magic != Alive)
            deadNodeProcessed().store(true);
        lastInputs[0] = inputs[0];
        lastInputs[1] = inputs[1];
        if (blockValue)
            *blockValue += 1;
        // Runs over two channels whatever channel counts the caller passes, so both arrays need
        // two buffers of at least frames samples.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c][i] * m_gain;
        processed.fetch_add(1);
    }
    void processEvents() override { events.fetch_add(1); }
    void processTempo(int flags, double offset) override
    {
        lastTempoFlags = flags;
        lastTempoOffset = offset;
        tempoCalls.fetch_add(1);
    }
    bool setStreamInfo(wzStreamInfo* info) override
    {
        prepared.fetch_add(1);
        return vey::Dsp::setStreamInfo(info);
    }

    static constexpr int Alive = 0x5eed;
    // Set when a node that was already destroyed is processed.
    static std::atomic<bool>& deadNodeProcessed()
    {
        static std::atomic<bool> seen{false};
        return seen;
    }
    int magic = Alive;
    float* lastInputs[2] = {nullptr, nullptr};
    std::atomic<int> processed{0};
    std::atomic<int> events{0};
    std::atomic<int> tempoCalls{0};
    std::atomic<int> prepared{0};
    int lastTempoFlags = 0;
    double lastTempoOffset = 0.0;
    std::function<void(bool onCollector)> onDestroyed;

private:
    float m_gain;
};

} // namespace enginetest
