#pragma once

#include "dsp/framework/wzStreamInfo.h"
#include "engine/mixer/ChannelRecorder.h"
#include "engine/nodes/DspChain.h"
#include "engine/root/TesselEngine.h"

#include "core/thread/Thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <pthread.h>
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
// One channel thread's job: a chain and where it renders, and the hand-over of one block.
struct MixerChannelRenderer
{
    // Idle until the audio thread posts a block; taken by the channel thread or, when that has
    // not come for it yet, by the audio thread itself; done once the chain has rendered.
    enum State : int32_t
    {
        Idle = 0,
        Posted = 1,
        Taken = 2,
        Done = 3,
    };

    vey::refptr<vey::DspChain> chain;
    float* left = nullptr;
    float* right = nullptr;
    unsigned frames = 0;
    // The chain's own buffer table when it renders into its own delegate (so that the chain
    // clears it first), else null.
    float** own = nullptr;
    std::atomic<int32_t> state{Idle};
    // Written by the channel thread before it marks the job done (steady-clock nanoseconds):
    // when it took the job and how long the chain took.
    int64_t takenAt = 0;
    int64_t renderNs = 0;
    // Set while the audio thread sleeps until the job is done, so that the channel thread wakes it.
    std::atomic<int32_t> awaited{0};
};

// Renders one mixer channel per block when the audio thread hands it one. It sleeps between
// blocks; the audio thread wakes it, and waits for its block by spinning for a while and then
// sleeping until it is woken.
class MixerChannelThread : public vey::Thread
{
public:
    static constexpr int Priority = 11;
    // The kind the process's thread initializer sees for a channel thread.
    static constexpr int Kind = 11;

    // A throw while rendering counts into `failures`; the block is still handed back. The thread
    // takes on the real-time scheduling of the thread named in `renderThread` (the thread that
    // hands it its blocks) whenever that changes.
    MixerChannelThread(int cpu, std::atomic<int>* failures, const std::atomic<pthread_t>* renderThread);
    ~MixerChannelThread() override;

    MixerChannelRenderer& renderer() { return *m_renderers.front(); }
    // The jobs of the mixer's other channel threads, set before the thread starts: once its own
    // job is done, a woken thread takes any of theirs that no thread has started, so that a block
    // never waits for a thread the system has not run yet.
    void setOtherJobs(std::vector<MixerChannelRenderer*> jobs) { m_otherJobs = std::move(jobs); }
    // Audio thread: the renderer's fields are set; the block goes to the thread.
    void post();
    // Audio thread, after post: renders the job here when the thread has not come for it yet.
    bool takeOver();
    // Audio thread, after post: the job, rendered by whichever thread came first. False when
    // the channel thread rendered it, true when the caller had to take it.
    bool collect(int64_t spinNs);
    // Sets the stop flag and wakes the thread so that it leaves, then joins it.
    void shutDown();

protected:
    void run() override;

private:
    void render(MixerChannelRenderer& job);
    // Renders the job when no other thread has started it.
    bool tryRender(MixerChannelRenderer& job);
    void followRenderThread();

    int m_cpu;
    std::atomic<int>* m_failures;
    const std::atomic<pthread_t>* m_renderThread;
    pthread_t m_followed{};
    bool m_followFailed = false;
    std::atomic<bool> m_stopFlag{false};
    // Counts the posts; the thread sleeps on it.
    std::atomic<int32_t> m_posts{0};
    std::vector<std::shared_ptr<MixerChannelRenderer>> m_renderers;
    std::vector<MixerChannelRenderer*> m_otherJobs;
};

// Turns the engine's channel signals into the device outputs once per block: one chain per
// mixer channel and the cue, zone, main, output, preview and headphone chains. In the threaded
// variants channels 1 to N-1 render on channel threads while the audio thread renders channel
// 0, each one whose work outweighs handing it over; the others the audio thread renders itself.
class Mixer : public vey::refcounted
{
public:
    static constexpr unsigned MaxChannels = 4;
    // Blocks after which a channel goes to its thread even when it costs less than the hand-over,
    // so that what a hand-over costs stays measured.
    static constexpr unsigned ProbeInterval = 32;
    // The least the audio thread spins for a handed channel before it sleeps until it is woken.
    static constexpr int64_t MinimumSpinNs = 20000;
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
    // Channel thread k (rendering channel k + 1), null where there is none.
    const MixerChannelThread* channelThread(unsigned k) const
    {
        return k < m_threads.size() ? m_threads[k].get() : nullptr;
    }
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
    // Channels 0 to N-1 of a threaded variant: into their own delegates (targets null) or into
    // the channel output pairs.
    void renderChannelsThreaded(const ChannelPair* targets, unsigned frames);
    void renderTimed(vey::DspChain& chain, float** outputs, unsigned frames, size_t channel);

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
    std::array<std::unique_ptr<MixerChannelThread>, MaxChannels - 1> m_threads;
    // What the threaded variants have measured (nanoseconds, smoothed): each channel's render
    // time, how late a woken channel thread takes its block and what waking it costs the audio
    // thread. A channel goes to its thread only when its work outweighs the hand-over.
    std::array<double, MaxChannels> m_renderCost{};
    // Until measured: a thread woken on an idle core.
    double m_handOverLatency = 20000.0;
    double m_wakeCost = 2000.0;
    unsigned m_blocksSinceHandOver = 0;
    std::atomic<pthread_t> m_renderThread{pthread_t()};
    std::atomic<unsigned> m_previewIndex{0};
    std::atomic<unsigned> m_capacity{1024};
    std::atomic<int> m_failures{0};
    std::array<ChannelPair, MaxChannels> m_chunkOutputs{};
};
