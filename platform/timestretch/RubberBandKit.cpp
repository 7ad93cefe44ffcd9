#include "platform/timestretch/RubberBandKit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <vector>

ElastiqueKit::~ElastiqueKit() = default;

namespace {

using RubberBand::RubberBandStretcher;

// Which input the output handed out so far stands for. Rubber Band's real-time engine works
// in chunks: a chunk analyses a window of input from where the previous one started plus its
// input hop, and lays its output window down where the previous one started plus its output
// hop. The window centres line up, so the input at a chunk's start and the output at its start
// are one point of the output-to-input map, whatever ratio the chunk ran at and however the
// engine chose its hops. The ledger keeps those points, as spans between them, until the
// output up to them has been taken. Fixed capacity: it runs on the audio thread.
class ChunkLedger
{
public:
    void clear()
    {
        m_first = m_count = 0;
        m_output = m_input = 0.0;
        m_taken = 0.0;
    }

    // The next chunk starts at this output and input (both counted from the first real frame).
    void mark(double output, double input)
    {
        const double dOut = output - m_output;
        const double dIn = input - m_input;
        if (dOut <= 0.0 && dIn <= 0.0)
            return;
        m_output = std::max(m_output, output);
        m_input = std::max(m_input, input);
        if (dOut <= 0.0 || m_count == Capacity) {
            // Input taken without output yet (or, never in practice, a full ledger): the span
            // before grows, so that the totals stay exact.
            if (m_count == 0) {
                m_spans[m_first] = {0.0, 0.0};
                m_count = 1;
            }
            Span& last = m_spans[(m_first + m_count - 1) % Capacity];
            last.output += std::max(0.0, dOut);
            last.input += std::max(0.0, dIn);
            return;
        }
        m_spans[(m_first + m_count) % Capacity] = {dOut, std::max(0.0, dIn)};
        ++m_count;
    }

    // Output frames taken from the front; they are the input that much further on. Output
    // beyond the last point (not expected: the engine hands out output a start delay after
    // the chunk that made it) goes at `stretch`.
    void take(double outputFrames, double stretch)
    {
        while (outputFrames > 0.0 && m_count > 0) {
            Span& s = m_spans[m_first];
            if (s.output <= outputFrames) {
                m_taken += s.input;
                outputFrames -= s.output;
                m_first = (m_first + 1) % Capacity;
                --m_count;
            } else {
                const double part = s.input * outputFrames / s.output;
                m_taken += part;
                s.input -= part;
                s.output -= outputFrames;
                outputFrames = 0.0;
            }
        }
        if (outputFrames > 0.0) {
            m_taken += outputFrames / stretch;
            m_output += outputFrames;
            m_input += outputFrames / stretch;
        }
    }

    double taken() const { return m_taken; }

private:
    static constexpr int Capacity = 512;
    struct Span
    {
        double output;
        double input;
    };
    Span m_spans[Capacity] = {};
    int m_first = 0;
    int m_count = 0;
    double m_output = 0.0;
    double m_input = 0.0;
    double m_taken = 0.0;
};

class RubberBandKit final : public ElastiqueKit
{
public:
    // Sizes in windows of the stretcher (2048 frames at 44.1 and 48 kHz): a block holds the
    // input that a restart at double speed needs before its first output.
    static constexpr int BlockWindows = 2;
    // Rubber Band asks for as little as one hop; fed that little, the reader's drift correction
    // over-reacts to its block-to-block jitter.
    static constexpr double FeedWindows = 0.5;
    // Output that a restart hands out at once, so that the reader's next feed lands before it
    // has been played.
    static constexpr double LeadWindows = 0.25;
    // Chunks run after one feed at most, and output beyond which they stop: very slow speeds
    // make thousands of output frames per input frame, more than the reader takes per block.
    static constexpr int MaxChunksPerFeed = 512;
    static constexpr int MaxOutputAheadBlocks = 8;

    // Rubber Band's pitch resampler runs only while the key is shifted (it would otherwise take
    // about half the stretcher's time). Its consistent pitch method is the one that changes the
    // pitch without a click, also across the unshifted pitch; but switching it in or out while
    // the stretcher runs clicks, so the method is chosen at a reset, for the pitch the reset
    // gets, and a pitch that needs the other method waits for the reader's restart.
    RubberBandKit(int channels, float sampleRate)
        : m_stretcher(size_t(sampleRate), size_t(channels),
                      RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionPitchHighSpeed |
                          RubberBandStretcher::OptionEngineFaster),
          m_window(double(m_stretcher.getSamplesRequired())), m_blockFrames(int(BlockWindows * m_window)),
          m_channels(channels), m_silence(size_t(m_blockFrames), 0.0f),
          m_discard(size_t(channels) * size_t(m_blockFrames)),
          m_fed(size_t(channels) * size_t(m_blockFrames)), m_silencePointers(size_t(channels)),
          m_discardPointers(size_t(channels)), m_fedPointers(size_t(channels))
    {
        m_stretcher.setMaxProcessSize(size_t(m_blockFrames));
        for (int c = 0; c < channels; ++c) {
            m_silencePointers[size_t(c)] = m_silence.data();
            m_discardPointers[size_t(c)] = m_discard.data() + size_t(c) * size_t(m_blockFrames);
        }
        for (const bool consistent : {true, false}) {
            setConsistentPitch(consistent);
            m_heldOutputFor[consistent ? 1 : 0] = measureHeldOutput();
        }
    }

    int framesPerBlock() const override { return m_blockFrames; }

    void setFactors(float stretch, float pitch) override
    {
        if (m_padPending)
            setConsistentPitch(pitch != 1.0f);
        m_stretcher.setTimeRatio(stretch);
        // A key that needs the other method comes with the restart that brings the method.
        if (takesPitch(pitch))
            m_stretcher.setPitchScale(pitch);
        m_stretch = stretch > 0.0f ? double(stretch) : 1.0;
    }

    bool takesPitch(float pitch) const override { return (pitch != 1.0f) == m_consistentPitch; }

    int inputFramesNeeded() override
    {
        finishFeed();
        return std::clamp(int(m_stretcher.getSamplesRequired()), int(FeedWindows * m_window), m_blockFrames);
    }

    // Output frame y comes out once the chunk that finishes it has its whole window: the
    // window's reach beyond the pad, and the start delay plus y at the ratio.
    int preFramesNeeded() override
    {
        const double reach = std::max(0.0, double(m_stretcher.getSamplesRequired()) -
                                               double(m_stretcher.getPreferredStartPad()));
        const double frames =
            std::ceil((double(m_stretcher.getStartDelay()) + LeadWindows * m_window) / m_stretch) + reach;
        return int(std::clamp(frames, 1.0, double(m_blockFrames)));
    }

    int preProcess(const float* const* input, int frames, float* const* output, int outputCapacity) override
    {
        feed(input, frames);
        return processedOutput(output, outputCapacity);
    }

    // A fed block is kept and handed to the stretcher a chunk's input at a time, one step each,
    // so that the reader spreads the chunks over the playing of the block before it instead of
    // running them all in one audio block.
    int processData(const float* const* input, int frames) override
    {
        finishFeed();
        frames = std::clamp(frames, 0, m_blockFrames);
        for (int c = 0; c < m_channels; ++c) {
            float* to = m_fed.data() + size_t(c) * size_t(m_blockFrames);
            std::copy(input[c], input[c] + frames, to);
        }
        m_fedFrames = frames;
        m_fedOffset = 0;
        const int chunk = std::max(1, int(m_stretcher.getSamplesRequired()));
        m_steps = std::max(1, (frames + chunk - 1) / chunk);
        m_stepsDone = 0;
        return 0;
    }

    int processingSteps() override { return m_steps - m_stepsDone; }

    int processStep() override
    {
        if (m_stepsDone >= m_steps)
            return 0;
        ++m_stepsDone;
        const int left = m_fedFrames - m_fedOffset;
        const int n = m_stepsDone == m_steps
                          ? left
                          : std::min(left, std::max(1, int(m_stretcher.getSamplesRequired())));
        for (int c = 0; c < m_channels; ++c)
            m_fedPointers[size_t(c)] = m_fed.data() + size_t(c) * size_t(m_blockFrames) + m_fedOffset;
        feed(m_fedPointers.data(), n);
        m_fedOffset += n;
        return 0;
    }

    int processedOutput(float* const* output, int outputCapacity) override
    {
        // Collecting finishes the block fed: what it has not stepped through yet runs now.
        finishFeed();
        // What comes out before the start delay is the silent pad's.
        while (m_toDiscard > 0) {
            const int ready = m_stretcher.available();
            if (ready <= 0)
                return 0;
            const int n = std::min({ready, m_toDiscard, m_blockFrames});
            m_stretcher.retrieve(m_discardPointers.data(), size_t(n));
            m_toDiscard -= n;
            m_counted += n;
        }
        const int n = std::min(std::max(0, m_stretcher.available()), std::max(0, outputCapacity));
        if (n > 0) {
            m_stretcher.retrieve(output, size_t(n));
            m_counted += n;
            m_ledger.take(double(n), m_stretch);
        }
        return n;
    }

    // What the stretcher holds back before its first output: its start delay. The kit drops
    // it from the output already, so a player that covers it hears the source there instead
    // of the engine settling in.
    int latency() const override { return int(m_stretcher.getStartDelay()); }

    int64_t consumedInput() const override { return int64_t(std::floor(m_ledger.taken() + 0.5)); }

    void reset() override
    {
        m_stretcher.reset();
        m_ledger.clear();
        m_counted = 0;
        m_fedTotal = 0;
        m_fedFrames = m_fedOffset = m_steps = m_stepsDone = 0;
        m_padPending = true;
    }

private:
    // The stretcher's own figures for the factors now set (the pad in front of the input, the
    // start delay dropped from the output, the window it needs before its first chunk) put
    // output frame 0 on input frame 0 at any ratio; they are taken at the first feed after a
    // reset, once the reader has set the factors.
    void start()
    {
        m_padPending = false;
        m_window = double(m_stretcher.getSamplesRequired());
        m_pad = double(m_stretcher.getPreferredStartPad());
        m_delay = double(m_stretcher.getStartDelay());
        m_toDiscard = int(m_stretcher.getStartDelay());
        size_t pad = m_stretcher.getPreferredStartPad();
        while (pad > 0) {
            const size_t n = std::min(pad, size_t(m_blockFrames));
            m_stretcher.process(m_silencePointers.data(), n, false);
            m_fedTotal += int64_t(n);
            pad -= n;
        }
    }

    void feed(const float* const* input, int frames)
    {
        if (m_padPending)
            start();
        if (frames > 0) {
            m_stretcher.process(input, size_t(frames), false);
            m_fedTotal += frames;
        }
        runChunks();
        // Where the next chunk starts, in input and in output counted from the first real
        // frame: the input it has not taken yet is what it holds short of a window; its output
        // starts after all that has come out and what the pitch resampler still holds. A
        // stretcher that still holds a whole window (at very slow speeds) tells no point.
        const size_t required = m_stretcher.getSamplesRequired();
        if (required == 0)
            return;
        const double held = std::max(0.0, m_window - double(required));
        const double centre = m_window / 2.0;
        const double chunkInput = double(m_fedTotal) - held + centre - m_pad;
        const double chunkOutput = double(m_counted) + double(std::max(0, m_stretcher.available())) +
                                   m_heldOutputFor[m_consistentPitch ? 1 : 0] + centre - m_delay;
        m_ledger.mark(chunkOutput, chunkInput);
    }

    // The real-time engine runs one chunk a call and keeps the rest of a long feed; while it
    // holds a whole window it asks for nothing, so it is run until it does.
    void runChunks()
    {
        for (int i = 0; i < MaxChunksPerFeed && m_stretcher.getSamplesRequired() == 0 &&
                        m_stretcher.available() < MaxOutputAheadBlocks * m_blockFrames;
             ++i)
            m_stretcher.process(m_silencePointers.data(), 0, false);
    }

    void finishFeed()
    {
        while (m_stepsDone < m_steps)
            processStep();
    }

    // Between a reset and the first feed only: switching while the stretcher runs clicks.
    void setConsistentPitch(bool consistent)
    {
        m_consistentPitch = consistent;
        m_stretcher.setPitchOption(consistent ? RubberBandStretcher::OptionPitchHighConsistency
                                              : RubberBandStretcher::OptionPitchHighSpeed);
    }

    // At ratio 1 every chunk's output hop equals its input hop, so the output a chunk start
    // stands at is its input; what the count falls short of that is output the pitch
    // resampler holds back (it holds it, it does not delay it).
    double measureHeldOutput()
    {
        m_stretcher.setTimeRatio(1.0);
        m_stretcher.setPitchScale(1.0);
        m_stretch = 1.0;
        reset();
        start();
        double counted = 0.0;
        for (int i = 0; i < 2; ++i) {
            m_stretcher.process(m_silencePointers.data(), size_t(m_blockFrames), false);
            m_fedTotal += m_blockFrames;
            runChunks();
            for (int ready = m_stretcher.available(); ready > 0; ready = m_stretcher.available())
                counted += double(
                    m_stretcher.retrieve(m_discardPointers.data(), size_t(std::min(ready, m_blockFrames))));
        }
        const double chunkStart = double(m_fedTotal) - (m_window - double(m_stretcher.getSamplesRequired()));
        reset();
        return std::max(0.0, chunkStart - counted);
    }

    RubberBandStretcher m_stretcher;
    // The input the stretcher needs before its first chunk: its analysis window.
    double m_window = 0.0;
    int m_blockFrames;
    int m_channels;
    std::vector<float> m_silence;
    std::vector<float> m_discard;
    // The block fed, channel after channel, and how far its steps have handed it on.
    std::vector<float> m_fed;
    std::vector<const float*> m_silencePointers;
    std::vector<float*> m_discardPointers;
    std::vector<const float*> m_fedPointers;
    int m_fedFrames = 0;
    int m_fedOffset = 0;
    int m_steps = 0;
    int m_stepsDone = 0;
    ChunkLedger m_ledger;
    int64_t m_fedTotal = 0;
    int64_t m_counted = 0;
    double m_pad = 0.0;
    double m_delay = 0.0;
    // Per pitch method: plain, consistent.
    double m_heldOutputFor[2] = {0.0, 0.0};
    double m_stretch = 1.0;
    int m_toDiscard = 0;
    bool m_padPending = true;
    bool m_consistentPitch = false;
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
