#pragma once

#include "engine/cores/ParameterSmoother.h"
#include "engine/deck/events/EventManager.h"
#include "engine/nodes/Dsp.h"

#include <cstdint>
#include <memory>

class SpaceReverb;

namespace DJFxInterface {
// The effect index the control sends; 11 is listed to the user as "Scratch".
enum FxType
{
    Echo,
    Delay,
    HallEcho,
    PingPong,
    AutoGate,
    Flanger,
    FilterLfo,
    Phaser,
    BitCrush,
    Roll,
    RevRoll,
    BeatBreak,
    Reverb,
    FxTypeCount
};
} // namespace DJFxInterface

namespace ChannelDJFxEvents {
struct EffectChange : TemplateEvent<int>
{
    using TemplateEvent::TemplateEvent;
};
struct AmountChange : TemplateEvent<float>
{
    using TemplateEvent::TemplateEvent;
};
struct MixChange : TemplateEvent<float>
{
    using TemplateEvent::TemplateEvent;
};
struct RateChange : Event
{
    RateChange(float t, float b) : tempo(t), beats(b) {}
    float tempo;
    float beats;
};
struct TurnOn : Event
{
};
struct TurnOff : Event
{
};
} // namespace ChannelDJFxEvents

// Stereo history of 1,536,100 frames. Pages come zeroed from the system and are only touched as
// audio is written, so a channel's many rings cost memory only once they have been used.
class DJFxRing
{
public:
    static constexpr int Frames = 1536100;
    DJFxRing();
    ~DJFxRing();
    DJFxRing(const DJFxRing&) = delete;
    DJFxRing& operator=(const DJFxRing&) = delete;

    static int wrap(int64_t index)
    {
        const int64_t m = index % Frames;
        return int(m < 0 ? m + Frames : m);
    }
    float* channel(int c) const { return m_data[c]; }
    void write(float l, float r)
    {
        m_data[0][m_write] = l;
        m_data[1][m_write] = r;
        m_write = m_write + 1 == Frames ? 0 : m_write + 1;
        if (m_written < Frames)
            ++m_written;
    }
    int writeIndex() const { return m_write; }
    // A frame written before the last clear reads as silence.
    float read(int c, int index) const
    {
        int back = m_write - 1 - index;
        if (back < 0)
            back += Frames;
        return back < m_written ? m_data[c][index] : 0.0f;
    }
    // Silences the history at once: a type switch on the audio thread never sweeps 12 MB.
    void clear();

private:
    float* m_data[2] = {nullptr, nullptr};
    int m_write = 0;
    int64_t m_written = 0;
};

// One effect type's state. The operations a type lacks stay empty.
class DJFxKernel
{
public:
    virtual ~DJFxKernel() = default;
    virtual void render(float** /*buffers*/, int /*frames*/) {}
    virtual void record(float** /*buffers*/, int /*frames*/) {}
    virtual void clear() {}
    virtual void start() {}
    virtual void stop() {}
    virtual void setAmount(float /*value*/) {}
    virtual void setRate(float /*tempo*/, float /*beats*/) {}
    virtual void setSampleRate(float sampleRate) { fs = sampleRate; }
    // How far back the kernel's output can reach into what it was fed: the delay lines it
    // repeats from, beside the short memory every kernel has.
    virtual int reachFrames() const { return 0; }

    // Beats at a tempo as milliseconds; lengths in samples round to nearest.
    static float periodMs(float tempo, float beats) { return beats * 60000.0f / tempo; }
    int samples(float ms) const { return int(double(fs) * double(ms) * 0.001 + 0.5); }

    float fs = 44100.0f;
};

// The operation record: the type in use and its kernel.
struct FxOperations
{
    int type = DJFxInterface::HallEcho;
    DJFxKernel* kernel = nullptr;
};

// The wet/dry stage around one effect at a time, with an input ramp (what the effect is fed)
// and a mix ramp (how much of it is heard).
class DJFxProcessor
{
public:
    enum Mode
    {
        Idle,
        Active,
        Finishing
    };
    explicit DJFxProcessor(bool space);
    ~DJFxProcessor();
    DJFxProcessor(const DJFxProcessor&) = delete;
    DJFxProcessor& operator=(const DJFxProcessor&) = delete;

    void setSampleRate(float sampleRate);
    // Control side: the send buffers for blocks up to frames long.
    void prepare(int frames);
    int blockCapacity() const { return m_capacity; }
    void process(float** io, int frames);
    void beginFadeOut();
    void turnOn();
    // Installs a type: the previous one is stopped and cleared first.
    void install(int type);

    bool isSpace() const { return m_space; }
    Mode mode() const { return m_mode; }
    FxOperations& operations() { return m_ops; }
    ParameterSmoother& inputRamp() { return m_input; }
    ParameterSmoother& mixRamp() { return m_mix; }
    DJFxKernel* kernel(int type) const { return m_kernels[type].get(); }
    // The flanger's present delay in frames, for tests and displays.
    int flangerDelay() const;

private:
    void renderActive(float** io, int frames);
    void renderIdle(float** io, int frames);
    // After an idle block of the space processor: whether the tail has died away.
    void noteTail(int frames);
    ParameterSmoother& watched() { return m_space ? m_input : m_mix; }

    bool m_space;
    Mode m_mode = Idle;
    FxOperations m_ops;
    ParameterSmoother m_input, m_mix;
    std::unique_ptr<float[]> m_send[2];
    int m_capacity = 0;
    // Idle, the space processor only plays out its tail; once that has been below hearing for
    // longer than the kernel reaches back, it is cleared and stops running until it is on again.
    int64_t m_quietFrames = 0;
    bool m_tailDone = false;
    std::unique_ptr<DJFxRing> m_delay, m_delayB, m_pingA, m_pingB, m_history;
    std::unique_ptr<DJFxKernel> m_kernels[DJFxInterface::FxTypeCount];
};

class DJFxBlendProcessor : public DJFxProcessor
{
public:
    DJFxBlendProcessor() : DJFxProcessor(false) {}
};

class DJFxSpaceProcessor : public DJFxProcessor
{
public:
    DJFxSpaceProcessor() : DJFxProcessor(true) {}
};

// A channel's beat-synced DJ effect. Its control posts events to the shared bus; they are taken
// at the start of each block, so the audio thread never waits for the control.
class ChannelDJFx : public vey::Dsp
{
public:
    explicit ChannelDJFx(std::shared_ptr<EventManager> bus);
    ~ChannelDJFx() override;

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;
    // Control side: sample rate and the largest block; longer blocks are taken in pieces.
    void prepare(float sampleRate, int maxFrames);

    void effectChange(const ChannelDJFxEvents::EffectChange& e);
    void amountChange(const ChannelDJFxEvents::AmountChange& e);
    void rateChange(const ChannelDJFxEvents::RateChange& e);
    void mixChange(const ChannelDJFxEvents::MixChange& e);
    void turnOn(const ChannelDJFxEvents::TurnOn& e);
    void turnOff(const ChannelDJFxEvents::TurnOff& e);

    DJFxProcessor& current() const { return *m_current; }
    DJFxBlendProcessor& blend() { return m_blend; }
    DJFxSpaceProcessor& space() { return m_space; }
    bool switching() const { return m_switching; }
    EventManager& bus() const { return *m_bus; }

private:
    void step(float** io, int frames);
    static auto handlers()
    {
        return std::make_tuple(&ChannelDJFx::effectChange, &ChannelDJFx::amountChange,
                               &ChannelDJFx::rateChange, &ChannelDJFx::mixChange, &ChannelDJFx::turnOn,
                               &ChannelDJFx::turnOff);
    }

    std::shared_ptr<EventManager> m_bus;
    DJFxBlendProcessor m_blend;
    DJFxSpaceProcessor m_space;
    DJFxProcessor* m_current = &m_space;
    int m_requested = DJFxInterface::HallEcho;
    bool m_switching = false;
    // What arrives while the old effect fades out is for the new one.
    struct Pending
    {
        int on = -1;
        bool mix = false, amount = false, rate = false;
        float mixValue = 0.0f, amountValue = 0.0f, tempo = 0.0f, beats = 0.0f;
    } m_pending;
};
