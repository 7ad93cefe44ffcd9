#include "timestretch/RubberBandKit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <vector>

ElastiqueKit::~ElastiqueKit() = default;

namespace {

using RubberBand::RubberBandStretcher;

class RubberBandKit final : public ElastiqueKit
{
public:
    static constexpr int BlockFrames = 2048;

    RubberBandKit(int channels, float sampleRate)
        : m_channels(channels), m_stretcher(size_t(sampleRate), size_t(channels),
                                            RubberBandStretcher::OptionProcessRealTime |
                                                RubberBandStretcher::OptionPitchHighConsistency |
                                                RubberBandStretcher::OptionEngineFaster),
          m_silence(BlockFrames, 0.0f), m_discard(size_t(channels) * BlockFrames),
          m_silencePointers(channels), m_discardPointers(channels)
    {
        m_stretcher.setMaxProcessSize(BlockFrames);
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
    }

    int inputFramesNeeded() override
    {
        return int(std::min<size_t>(m_stretcher.getSamplesRequired(), BlockFrames));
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
        m_consumed += frames;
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
        return n;
    }

    int64_t consumedInput() const override { return m_consumed; }

    void reset() override
    {
        m_stretcher.reset();
        m_consumed = 0;
        m_padPending = true;
    }

private:
    void feed(const float* const* input, int frames)
    {
        if (m_padPending) {
            // A silent pad then dropping the start delay lines output frame 0 up with
            // the first real input frame.
            m_padPending = false;
            m_toDiscard = int(m_stretcher.getStartDelay());
            size_t pad = m_stretcher.getPreferredStartPad();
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
    int64_t m_consumed = 0;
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
