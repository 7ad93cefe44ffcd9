#include "timestretch/RubberBandKit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

ElastiqueKit::~ElastiqueKit() = default;

namespace {

using RubberBand::RubberBandStretcher;

class RubberBandKit final : public ElastiqueKit
{
public:
    static constexpr int BlockFrames = 2048;
    // Rubber Band asks for as little as one hop; fed that little, the reader's drift correction
    // over-reacts to its block-to-block jitter.
    static constexpr size_t FeedFrames = 1024;

    RubberBandKit(int channels, float sampleRate)
        : m_channels(channels), m_stretcher(size_t(sampleRate), size_t(channels),
                                            RubberBandStretcher::OptionProcessRealTime |
                                                RubberBandStretcher::OptionPitchHighConsistency |
                                                RubberBandStretcher::OptionEngineFaster),
          m_silence(BlockFrames, 0.0f), m_discard(size_t(channels) * BlockFrames),
          m_silencePointers(channels), m_discardPointers(channels)
    {
        m_stretcher.setMaxProcessSize(BlockFrames);
        m_pad = double(m_stretcher.getPreferredStartPad());
        for (int c = 0; c < channels; ++c) {
            m_silencePointers[size_t(c)] = m_silence.data();
            m_discardPointers[size_t(c)] = m_discard.data() + size_t(c) * BlockFrames;
        }
    }

    int framesPerBlock() const override { return BlockFrames; }

    void setFactors(float stretch, float pitch) override
    {
        m_stretcher.setTimeRatio(stretch);
        m_stretcher.setPitchScale(pitch);
        m_stretch = stretch > 0.0f ? double(stretch) : 1.0;
    }

    int inputFramesNeeded() override
    {
        return int(std::clamp<size_t>(m_stretcher.getSamplesRequired(), FeedFrames, BlockFrames));
    }

    int preFramesNeeded() override
    {
        return int(std::min<size_t>(m_stretcher.getPreferredStartPad(), BlockFrames));
    }

    int preProcess(const float* const* input, int frames, float* const* output, int outputCapacity) override
    {
        feed(input, frames);
        return processedOutput(output, outputCapacity);
    }

    int processData(const float* const* input, int frames) override
    {
        feed(input, frames);
        return 0;
    }

    int processingSteps() override { return 0; }
    int processStep() override { return 0; }

    int processedOutput(float* const* output, int outputCapacity) override
    {
        // The stretcher's latency: output before it belongs to the silent pad.
        while (m_toDiscard > 0) {
            const int ready = m_stretcher.available();
            if (ready <= 0)
                return 0;
            const int n = std::min({ready, m_toDiscard, BlockFrames});
            m_stretcher.retrieve(m_discardPointers.data(), size_t(n));
            m_toDiscard -= n;
        }
        const int ready = std::max(0, m_stretcher.available());
        const int n = std::min(ready, outputCapacity);
        if (n > 0)
            m_stretcher.retrieve(output, size_t(n));
        // The input that this output stands for, at the ratio it was made with.
        m_emerged += double(n) / m_stretch;
        return n;
    }

    // Rubber Band holds back about a window of what it is fed; the input that has come out
    // is what the reader's drift correction compares with the output it placed.
    int64_t consumedInput() const override
    {
        return int64_t(m_emerged - (lagAt(1.0 / m_stretch) - m_lagAtReset));
    }

    void reset() override
    {
        m_stretcher.reset();
        m_emerged = 0.0;
        m_padPending = true;
    }

private:
    // How much later (slower) or earlier (faster) than its output count says the content
    // comes out at speed v, in input frames (measured with R2 in real-time mode, in units of
    // the start pad).
    double lagAt(double v) const
    {
        return m_pad * (0.969 * (v - 1.0) + 0.45 * (1.0 - 1.0 / v) + 0.34 * (v - 1.0) * (v - 1.0) / v);
    }

    void feed(const float* const* input, int frames)
    {
        if (m_padPending) {
            // A silent pad then dropping the start delay lines output frame 0 up with
            // the first real input frame.
            m_padPending = false;
            size_t pad = m_stretcher.getPreferredStartPad();
            const double latency = double(m_stretcher.getStartDelay()) * 11.0 / 8.0;
            m_toDiscard = std::max(0, int(std::lround(latency + (double(pad) - latency) * m_stretch)));
            m_lagAtReset = lagAt(1.0 / m_stretch);
            while (pad > 0) {
                const size_t n = std::min<size_t>(pad, BlockFrames);
                m_stretcher.process(m_silencePointers.data(), n, false);
                pad -= n;
            }
        }
        if (frames > 0)
            m_stretcher.process(input, size_t(frames), false);
    }

    int m_channels;
    RubberBandStretcher m_stretcher;
    std::vector<float> m_silence;
    std::vector<float> m_discard;
    std::vector<const float*> m_silencePointers;
    std::vector<float*> m_discardPointers;
    double m_emerged = 0.0;
    double m_pad = 0.0;
    double m_lagAtReset = 0.0;
    double m_stretch = 1.0;
    int m_toDiscard = 0;
    bool m_padPending = true;
};

} // namespace

int createRubberBandKit(std::unique_ptr<ElastiqueKit>& kit, int channels, float sampleRate, int /*mode*/,
                        float /*minimumCombinedFactor*/)
{
    if (channels < 1 || !(sampleRate > 0.0f))
        return -1;
    try {
        kit = std::make_unique<RubberBandKit>(channels, sampleRate);
    } catch (const std::exception&) {
        return -2;
    }
    return 0;
}
