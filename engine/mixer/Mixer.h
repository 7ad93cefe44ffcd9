#pragma once

#include "dsp/DspChain.h"
#include "dsp/wzStreamInfo.h"
#include "root/TesselEngine.h"

#include "thread/Thread.h"

#include <QSemaphore>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The chains of the mixer; each only names its role.
class MixerChannel : public vey::DspChain
{
public:
    // Mirrors the channel's "Line" switch.
    std::atomic<uint8_t> line{0};
};
class CueChannel : public vey::DspChain
{
};
class ZoneChannel : public vey::DspChain
{
};
class MainChannel : public vey::DspChain
{
};
class OutputChannel : public vey::DspChain
{
};
class PreviewChannel : public vey::DspChain
{
};
class HeadphoneChannel : public vey::DspChain
{
};
// Records what it is given (the recording itself comes with the recorder's own step).
class ChannelRecorder : public vey::DspChain
{
};

// One channel thread's job: a chain and where it renders.
struct MixerChannelRenderer
{
    vey::refptr<vey::DspChain> chain;
    float* left = nullptr;
    float* right = nullptr;
    unsigned frames = 0;
    // The chain's own buffer table when it renders into its own delegate (so that the chain
    // clears it first), else null.
    float** own = nullptr;
    // Counted on each hand-over (release) and read after the semaphore (acquire): the job and
    // everything written before it travel with the semaphores, also for tools that cannot see
    // into them.
    std::atomic<unsigned> handedOver{0};
    std::atomic<unsigned> returned{0};
};

// Renders one mixer channel per block, handed over and back with two semaphores.
class MixerChannelThread : public vey::Thread
{
public:
    static constexpr int Priority = 11;
    // The kind the process's thread initializer sees for a channel thread.
    static constexpr int Kind = 11;

    // A throw while rendering counts into `failures`; the block is still handed back.
    MixerChannelThread(int cpu, QSemaphore* start, QSemaphore* done, std::atomic<int>* failures);
    ~MixerChannelThread() override;

    MixerChannelRenderer& renderer() { return *m_renderers.front(); }
    // Sets the stop flag and wakes the thread so that it leaves, then joins it.
    void shutDown();

protected:
    void run() override;

private:
    int m_cpu;
    QSemaphore* m_start;
    QSemaphore* m_done;
    std::atomic<int>* m_failures;
    std::atomic<bool> m_stopFlag{false};
    std::vector<std::shared_ptr<MixerChannelRenderer>> m_renderers;
};

// Turns the engine's channel signals into the device outputs once per block: one chain per
// mixer channel and the cue, zone, main, output, preview and headphone chains. Channels 1 to
// N-1 render on channel threads while the audio thread renders channel 0.
class Mixer : public vey::refcounted
{
public:
    static constexpr unsigned MaxChannels = 4;
    enum StreamInfoIndex
    {
        MainInfo = 4,
        RecorderInfo = 5,
        OutputInfo = 6,
        CueInfo = 7,
        ZoneInfo = 8,
        PreviewInfo = 9,
        HeadphoneInfo = 10,
        StreamInfoCount = 11,
    };
    enum Variant
    {
        Internal,
        InternalThreaded,
        External,
        ExternalThreaded,
    };

    // More than four channels are clamped to four (three thread slots, four stream entries).
    explicit Mixer(unsigned channelCount);
    ~Mixer() override;

    // Control side: the render variant.
    void setVariant(Variant variant) { m_variant.store(variant); }
    Variant variant() const { return Variant(m_variant.load()); }
    void selectInternal(bool internal);
    // Control side: rate and the longest block the host will hand over. Chains and buffers are
    // sized here, never on the audio thread; longer blocks render in sub-blocks.
    void setSampleRate(double rate, unsigned largestBlock = 1024);
    void setPreviewChannelIndex(unsigned index) { m_previewIndex.store(index); }

    // Audio thread.
    void render(const ChannelPair& main, const ChannelPair* channelOutputs, const ChannelPair& headphone,
                const ChannelPair& zone, const ChannelPair& record, const ChannelPair& secondInput,
                unsigned frames);

    void renderInternal(const ChannelPair& main, const ChannelPair* channelOutputs,
                        const ChannelPair& headphone, const ChannelPair& zone, const ChannelPair& record,
                        const ChannelPair& secondInput, unsigned frames);
    void renderInternalThreaded(const ChannelPair& main, const ChannelPair* channelOutputs,
                                const ChannelPair& headphone, const ChannelPair& zone,
                                const ChannelPair& record, const ChannelPair& secondInput, unsigned frames);
    void renderExternal(const ChannelPair& main, const ChannelPair* channelOutputs,
                        const ChannelPair& headphone, const ChannelPair& zone, const ChannelPair& record,
                        const ChannelPair& secondInput, unsigned frames);
    void renderExternalThreaded(const ChannelPair& main, const ChannelPair* channelOutputs,
                                const ChannelPair& headphone, const ChannelPair& zone,
                                const ChannelPair& record, const ChannelPair& secondInput, unsigned frames);

    unsigned channelCount() const { return unsigned(m_channels.size()); }
    MixerChannel& channel(unsigned i) const { return *m_channels[i]; }
    CueChannel& cue() const { return *m_cue; }
    ZoneChannel& zone() const { return *m_zone; }
    MainChannel& main() const { return *m_main; }
    OutputChannel& output() const { return *m_output; }
    PreviewChannel& preview() const { return *m_preview; }
    HeadphoneChannel& headphone() const { return *m_headphone; }
    ChannelRecorder& recorder() const { return *m_recorder; }
    const wzStreamInfo& streamInfo(int index) const { return *m_streamInfos[size_t(index)]; }
    unsigned capacity() const { return m_capacity.load(); }
    // Chains that threw since the last call (each caught where it ran, so that the blocks
    // handed to the channel threads always come back). Audio thread.
    int takeFailures() { return m_failures.exchange(0, std::memory_order_relaxed); }
    unsigned threadCount() const
    {
        return unsigned(
            std::count_if(m_threads.begin(), m_threads.end(), [](const auto& t) { return bool(t); }));
    }

private:
    static bool present(const ChannelPair& pair) { return pair[0] && pair[1]; }
    void renderChain(vey::DspChain& chain, float** inputs, float** outputs, unsigned frames);
    void renderOwn(vey::DspChain& chain, unsigned frames);
    static void addInto(const ChannelPair& pair, vey::DspChain& chain, unsigned frames, bool monoHalf);
    static ChannelPair offset(const ChannelPair& pair, unsigned frames);

    std::atomic<int> m_variant{Internal};
    bool m_firstRate = true;
    std::vector<vey::refptr<MixerChannel>> m_channels;
    vey::refptr<CueChannel> m_cue;
    vey::refptr<ZoneChannel> m_zone;
    vey::refptr<MainChannel> m_main;
    vey::refptr<OutputChannel> m_output;
    vey::refptr<PreviewChannel> m_preview;
    vey::refptr<HeadphoneChannel> m_headphone;
    vey::refptr<ChannelRecorder> m_recorder;
    std::array<std::unique_ptr<wzStreamInfo>, StreamInfoCount> m_streamInfos;
    std::array<QSemaphore, MaxChannels - 1> m_startSemaphores;
    std::array<QSemaphore, MaxChannels - 1> m_doneSemaphores;
    std::array<std::unique_ptr<MixerChannelThread>, MaxChannels - 1> m_threads;
    std::atomic<unsigned> m_previewIndex{0};
    std::atomic<unsigned> m_capacity{1024};
    std::atomic<int> m_failures{0};
    std::array<ChannelPair, MaxChannels> m_chunkOutputs{};
};
