#include "engine/mixer/Mixer.h"

#include "engine/nodes/AudioDelegate.h"

#include "core/util/LoggingCategories.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------
// Channel threads

namespace {

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The hand-over sleeps and wakes on the atomics themselves.
void futexWait(std::atomic<int32_t>& word, int32_t expected)
{
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<int32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<int32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free,
              "a futex word");

} // namespace

MixerChannelThread::MixerChannelThread(int cpu, std::atomic<int>* failures,
                                       const std::atomic<pthread_t>* renderThread)
    : m_cpu(cpu), m_failures(failures), m_renderThread(renderThread)
{
    m_renderers.push_back(std::make_shared<MixerChannelRenderer>());
    storePriority(Priority);
    setKind(Kind);
}

MixerChannelThread::~MixerChannelThread()
{
    shutDown();
    m_renderers.clear();
}

void MixerChannelThread::shutDown()
{
    if (!hasThreadObject())
        return;
    m_stopFlag.store(true);
    m_posts.fetch_add(1);
    futexWake(m_posts);
    stop();
}

void MixerChannelThread::post()
{
    MixerChannelRenderer& job = renderer();
    job.state.store(MixerChannelRenderer::Posted, std::memory_order_release);
    m_posts.fetch_add(1, std::memory_order_release);
    futexWake(m_posts);
}

bool MixerChannelThread::takeOver()
{
    MixerChannelRenderer& job = renderer();
    int32_t expected = MixerChannelRenderer::Posted;
    if (!job.state.compare_exchange_strong(expected, MixerChannelRenderer::Taken, std::memory_order_acquire))
        return false;
    render(job);
    job.state.store(MixerChannelRenderer::Idle, std::memory_order_relaxed);
    return true;
}

bool MixerChannelThread::collect(int64_t spinNs)
{
    // The thread has not come for it: it is rendered here, now, rather than waited for.
    if (takeOver())
        return true;
    MixerChannelRenderer& job = renderer();
    // Taken by the thread: a short spin covers most of its work, then sleep until it is done.
    const int64_t until = nowNs() + spinNs;
    while (job.state.load(std::memory_order_acquire) == MixerChannelRenderer::Taken && nowNs() < until)
        cpuRelax();
    if (job.state.load(std::memory_order_acquire) == MixerChannelRenderer::Taken) {
        job.awaited.store(1);
        while (job.state.load() == MixerChannelRenderer::Taken)
            futexWait(job.state, MixerChannelRenderer::Taken);
        job.awaited.store(0, std::memory_order_relaxed);
    }
    job.state.store(MixerChannelRenderer::Idle, std::memory_order_relaxed);
    return false;
}

void MixerChannelThread::render(MixerChannelRenderer& job)
{
    if (!job.left || !job.right || !job.chain)
        return;
    float* pair[2] = {job.left, job.right};
    float** outputs = job.own ? job.own : pair;
    int context = 0;
    try {
        job.chain->process(0, nullptr, 2, outputs, int(job.frames), &context, nullptr);
    } catch (...) {
        m_failures->fetch_add(1, std::memory_order_relaxed);
    }
}

void MixerChannelThread::followRenderThread()
{
    const pthread_t audio = m_renderThread->load(std::memory_order_relaxed);
    if (audio == pthread_t() || pthread_equal(audio, m_followed) || m_followFailed || !vey::realtimeEnabled())
        return;
    m_followed = audio;
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(audio, &policy, &param) != 0 || (policy != SCHED_FIFO && policy != SCHED_RR))
        return;
    if (pthread_setschedparam(pthread_self(), policy, &param) != 0) {
        m_followFailed = true;
        qCWarning(lcEngine) << "A mixer channel thread cannot take the audio thread's priority"
                            << param.sched_priority;
    }
}

void MixerChannelThread::run()
{
    vey::flushDenormals();
    setCpuAffinity(m_cpu);
    setPriority(0, Priority);
    int32_t seen = m_posts.load();
    for (;;) {
        if (m_stopFlag.load() || isStopRequested())
            return;
        const int32_t posts = m_posts.load(std::memory_order_acquire);
        if (posts == seen) {
            futexWait(m_posts, posts);
            continue;
        }
        seen = posts;
        if (m_stopFlag.load() || isStopRequested())
            return;
        for (const auto& renderer : m_renderers)
            tryRender(*renderer);
        // Then the jobs of threads that have not come for theirs: each is taken by whichever
        // thread is running, this one, the audio thread or its own.
        for (MixerChannelRenderer* job : m_otherJobs)
            tryRender(*job);
        followRenderThread();
    }
}

bool MixerChannelThread::tryRender(MixerChannelRenderer& job)
{
    int32_t expected = MixerChannelRenderer::Posted;
    if (!job.state.compare_exchange_strong(expected, MixerChannelRenderer::Taken, std::memory_order_acquire))
        return false; // not posted, or already taken by another thread
    job.takenAt = nowNs();
    render(job);
    job.renderNs = nowNs() - job.takenAt;
    job.state.store(MixerChannelRenderer::Done);
    if (job.awaited.load())
        futexWake(job.state);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Mixer

namespace {

template <class C> vey::refptr<C> makeChain()
{
    auto chain = vey::makeRefcounted<C>();
    chain->setOwnDelegate(vey::makeRefcounted<vey::AudioDelegate>().get());
    return chain;
}

} // namespace

Mixer::Mixer(unsigned channelCount)
{
    if (channelCount > MaxChannels) {
        qCWarning(lcEngine) << "The mixer has" << channelCount << "channels; only" << MaxChannels
                            << "are rendered";
        channelCount = MaxChannels;
    }
    for (auto& info : m_streamInfos) {
        info = std::make_unique<wzStreamInfo>();
        info->setInputChannels(6);
        info->setOutputChannels(6);
    }
    m_cue = makeChain<CueChannel>();
    m_zone = makeChain<ZoneChannel>();
    m_main = makeChain<MainChannel>();
    m_output = makeChain<OutputChannel>();
    m_output->addInputDelegate(m_main->ownDelegate());
    m_preview = makeChain<PreviewChannel>();
    m_headphone = makeChain<HeadphoneChannel>();
    m_recorder = makeChain<ChannelRecorder>();
    for (unsigned i = 0; i < channelCount; ++i) {
        auto channel = makeChain<MixerChannel>();
        m_main->addInputDelegate(channel->ownDelegate());
        m_channels.push_back(channel);
    }
    for (unsigned k = 0; k + 1 < channelCount; ++k) {
        m_threads[k] = std::make_unique<MixerChannelThread>(int(2 - k), &m_failures, &m_renderThread);
        m_threads[k]->renderer().chain = m_channels[k + 1];
    }
    // Each thread looks at the others' jobs from the next one on, so that two threads that wake
    // together do not both go for the same job.
    const unsigned threads = channelCount > 0 ? channelCount - 1 : 0;
    for (unsigned k = 0; k < threads; ++k) {
        std::vector<MixerChannelRenderer*> others;
        for (unsigned j = 1; j < threads; ++j)
            others.push_back(&m_threads[(k + j) % threads]->renderer());
        m_threads[k]->setOtherJobs(std::move(others));
    }
    for (unsigned k = 0; k < threads; ++k)
        m_threads[k]->start();
}

Mixer::~Mixer()
{
    for (auto& thread : m_threads)
        if (thread)
            thread->shutDown();
    for (size_t k = m_threads.size(); k-- > 0;)
        m_threads[k].reset();
}

void Mixer::selectInternal(bool internal)
{
    if (internal)
        setVariant(InternalThreaded);
    else
        setVariant(m_channels.size() < 2 ? External : ExternalThreaded);
}

void Mixer::setSampleRate(double rate, unsigned largestBlock)
{
    const unsigned block = std::max(1024u, largestBlock);
    if (!m_firstRate && double(m_streamInfos[0]->sampleRate()) == rate && block <= m_capacity.load())
        return;
    for (auto& info : m_streamInfos) {
        info->setSampleRate(float(rate));
        info->setBlockSize(int(block));
    }
    for (size_t i = 0; i < m_channels.size(); ++i)
        m_channels[i]->setStreamInfo(m_streamInfos[i].get());
    m_main->setStreamInfo(m_streamInfos[MainInfo].get());
    m_recorder->setStreamInfo(m_streamInfos[RecorderInfo].get());
    m_output->setStreamInfo(m_streamInfos[OutputInfo].get());
    m_cue->setStreamInfo(m_streamInfos[CueInfo].get());
    m_zone->setStreamInfo(m_streamInfos[ZoneInfo].get());
    m_preview->setStreamInfo(m_streamInfos[PreviewInfo].get());
    m_headphone->setStreamInfo(m_streamInfos[HeadphoneInfo].get());
    m_capacity.store(block);
    m_firstRate = false;
}

void Mixer::renderChain(vey::DspChain& chain, float** inputs, float** outputs, unsigned frames)
{
    int context = 0;
    try {
        chain.process(inputs ? 2 : 0, inputs, 2, outputs, int(frames), &context, nullptr);
    } catch (...) {
        m_failures.fetch_add(1, std::memory_order_relaxed);
    }
}

void Mixer::renderOwn(vey::DspChain& chain, unsigned frames)
{
    renderChain(chain, nullptr, chain.ownDelegate()->buffer().channels(), frames);
}

void Mixer::addInto(const ChannelPair& pair, vey::DspChain& chain, unsigned frames, bool monoHalf)
{
    const float* left = chain.ownDelegate()->buffer().channel(0);
    const float* right = chain.ownDelegate()->buffer().channel(1);
    if (monoHalf && pair[0] == pair[1]) {
        for (unsigned f = 0; f < frames; ++f)
            pair[0][f] += 0.5f * left[f] + 0.5f * right[f];
        return;
    }
    for (unsigned f = 0; f < frames; ++f) {
        pair[0][f] += left[f];
        pair[1][f] += right[f];
    }
}

ChannelPair Mixer::offset(const ChannelPair& pair, unsigned frames)
{
    return {pair[0] ? pair[0] + frames : nullptr, pair[1] ? pair[1] + frames : nullptr};
}

void Mixer::render(const ChannelPair& main, const ChannelPair* channelOutputs, const ChannelPair& headphone,
                   const ChannelPair& zone, const ChannelPair& record, const ChannelPair& secondInput,
                   unsigned frames)
{
    // Blocks longer than the buffers render in sub-blocks: nothing grows on the audio thread.
    const unsigned capacity = std::max(1u, m_capacity.load());
    const Variant variant = this->variant();
    for (unsigned done = 0; done < frames;) {
        const unsigned n = std::min(capacity, frames - done);
        const ChannelPair* outputs = nullptr;
        if (channelOutputs) {
            for (size_t i = 0; i < m_channels.size(); ++i)
                m_chunkOutputs[i] = offset(channelOutputs[i], done);
            outputs = m_chunkOutputs.data();
        }
        const ChannelPair m = offset(main, done), h = offset(headphone, done), z = offset(zone, done),
                          r = offset(record, done), s = offset(secondInput, done);
        switch (variant) {
        case Internal:
            renderInternal(m, outputs, h, z, r, s, n);
            break;
        case InternalThreaded:
            renderInternalThreaded(m, outputs, h, z, r, s, n);
            break;
        case External:
            renderExternal(m, outputs, h, z, r, s, n);
            break;
        case ExternalThreaded:
            renderExternalThreaded(m, outputs, h, z, r, s, n);
            break;
        }
        done += n;
    }
}

void Mixer::renderInternal(const ChannelPair& main, const ChannelPair*, const ChannelPair& headphone,
                           const ChannelPair& zone, const ChannelPair&, const ChannelPair&, unsigned frames)
{
    for (const auto& channel : m_channels)
        renderOwn(*channel, frames);
    renderOwn(*m_main, frames);
    renderOwn(*m_output, frames);
    if (present(main)) {
        addInto(main, *m_output, frames, true);
        float* recordInput[2] = {main[0], main[1]};
        renderChain(*m_recorder, recordInput, m_recorder->ownDelegate()->buffer().channels(), frames);
    }
    if (present(zone)) {
        renderOwn(*m_zone, frames);
        addInto(zone, *m_zone, frames, false);
    }
    if (present(headphone)) {
        renderChain(*m_headphone, m_main->ownDelegate()->buffer().channels(),
                    m_headphone->ownDelegate()->buffer().channels(), frames);
        addInto(headphone, *m_headphone, frames, false);
    }
}

void Mixer::renderInternalThreaded(const ChannelPair& main, const ChannelPair*, const ChannelPair& headphone,
                                   const ChannelPair& zone, const ChannelPair& record, const ChannelPair&,
                                   unsigned frames)
{
    if (present(record)) {
        float* recordInput[2] = {record[0], record[1]};
        renderChain(*m_recorder, recordInput, m_recorder->ownDelegate()->buffer().channels(), frames);
        if (!main[0])
            return;
    }
    renderChannelsThreaded(nullptr, frames);
    if (present(zone)) {
        renderOwn(*m_zone, frames);
        addInto(zone, *m_zone, frames, false);
    }
    renderOwn(*m_main, frames);
    renderOwn(*m_output, frames);
    if (present(main))
        addInto(main, *m_output, frames, false);
    if (present(headphone)) {
        renderChain(*m_headphone, m_main->ownDelegate()->buffer().channels(),
                    m_headphone->ownDelegate()->buffer().channels(), frames);
        addInto(headphone, *m_headphone, frames, false);
    }
}

void Mixer::renderExternal(const ChannelPair&, const ChannelPair* channelOutputs,
                           const ChannelPair& headphone, const ChannelPair& zone, const ChannelPair& record,
                           const ChannelPair& secondInput, unsigned frames)
{
    if (channelOutputs) {
        for (size_t i = 0; i < m_channels.size(); ++i) {
            if (!present(channelOutputs[i]))
                continue;
            float* out[2] = {channelOutputs[i][0], channelOutputs[i][1]};
            renderChain(*m_channels[i], nullptr, out, frames);
        }
    }
    renderOwn(*m_preview, frames);
    // The preview goes to its channel's pair only when that pair exists.
    const unsigned previewIndex = m_previewIndex.load();
    if (channelOutputs && previewIndex < m_channels.size() && present(channelOutputs[previewIndex]))
        addInto(channelOutputs[previewIndex], *m_preview, frames, false);
    if (present(zone)) {
        float* out[2] = {zone[0], zone[1]};
        renderChain(*m_zone, nullptr, out, frames);
    }
    if (present(headphone)) {
        float* in[2] = {secondInput[0], secondInput[1]};
        float* out[2] = {headphone[0], headphone[1]};
        renderChain(*m_cue, present(secondInput) ? in : nullptr, out, frames);
    }
    if (present(record)) {
        float* in[2] = {record[0], record[1]};
        renderChain(*m_output, in, m_output->ownDelegate()->buffer().channels(), frames);
    }
}

void Mixer::renderExternalThreaded(const ChannelPair&, const ChannelPair* channelOutputs, const ChannelPair&,
                                   const ChannelPair& zone, const ChannelPair& record, const ChannelPair&,
                                   unsigned frames)
{
    if (present(record)) {
        float* recordInput[2] = {record[0], record[1]};
        renderChain(*m_recorder, recordInput, m_recorder->ownDelegate()->buffer().channels(), frames);
    }
    if (!channelOutputs)
        return;
    renderChannelsThreaded(channelOutputs, frames);
    renderOwn(*m_preview, frames);
    const unsigned previewIndex = m_previewIndex.load();
    if (previewIndex < m_channels.size() && present(channelOutputs[previewIndex]))
        addInto(channelOutputs[previewIndex], *m_preview, frames, false);
    if (present(zone)) {
        float* out[2] = {zone[0], zone[1]};
        renderChain(*m_zone, nullptr, out, frames);
    }
}

namespace {

// A smoothed time that one preempted block does not throw: a sample counts for at most four
// times the estimate (and a little).
void smooth(double& estimate, double sample)
{
    estimate += (std::min(sample, 4.0 * estimate + 20000.0) - estimate) / 8.0;
}

} // namespace

void Mixer::renderTimed(vey::DspChain& chain, float** outputs, unsigned frames, size_t channel)
{
    const int64_t start = nowNs();
    renderChain(chain, nullptr, outputs, frames);
    smooth(m_renderCost[channel], double(nowNs() - start));
}

void Mixer::renderChannelsThreaded(const ChannelPair* targets, unsigned frames)
{
    if (m_channels.empty())
        return;
    const pthread_t self = pthread_self();
    if (!pthread_equal(self, m_renderThread.load(std::memory_order_relaxed)))
        m_renderThread.store(self, std::memory_order_relaxed);
    // A channel is handed to its thread when it takes longer than the thread needs to come for
    // it; else the audio thread renders it after channel 0, which costs less than waking a
    // thread. Now and then one goes over anyway, so that the lateness stays measured.
    const size_t n = m_channels.size();
    const bool probe = ++m_blocksSinceHandOver >= ProbeInterval;
    std::array<bool, MaxChannels> handed{};
    std::array<int64_t, MaxChannels> postedAt{};
    size_t costliest = 1;
    for (size_t i = 2; i < n; ++i)
        if (m_renderCost[i] > m_renderCost[costliest])
            costliest = i;
    for (size_t i = 1; i < n; ++i) {
        MixerChannelRenderer& job = m_threads[i - 1]->renderer();
        job.own = targets ? nullptr : m_channels[i]->ownDelegate()->buffer().channels();
        job.left = targets ? targets[i][0] : job.own[0];
        job.right = targets ? targets[i][1] : job.own[1];
        job.frames = frames;
        if (!present({job.left, job.right}))
            continue;
        if (m_renderCost[i] <= m_handOverLatency + m_wakeCost && !(probe && i == costliest))
            continue;
        postedAt[i] = nowNs();
        m_threads[i - 1]->post();
        smooth(m_wakeCost, double(nowNs() - postedAt[i]));
        handed[i] = true;
        m_blocksSinceHandOver = 0;
    }
    if (targets) {
        if (present(targets[0])) {
            float* out[2] = {targets[0][0], targets[0][1]};
            renderTimed(*m_channels[0], out, frames, 0);
        }
    } else {
        renderTimed(*m_channels[0], m_channels[0]->ownDelegate()->buffer().channels(), frames, 0);
    }
    for (size_t i = 1; i < n; ++i) {
        MixerChannelRenderer& job = m_threads[i - 1]->renderer();
        if (handed[i] || !present({job.left, job.right}))
            continue;
        float* pair[2] = {job.left, job.right};
        renderTimed(*m_channels[i], job.own ? job.own : pair, frames, i);
    }
    // Before it waits for any channel, the audio thread renders those whose thread has not come
    // for them yet, the last woken first: a channel thread that wakes late then finds its block
    // done instead of the audio thread spinning on an earlier one while this one still waits.
    std::array<bool, MaxChannels> takenHere{};
    for (size_t i = n; i-- > 1;) {
        if (!handed[i])
            continue;
        const int64_t takenAt = nowNs();
        if (!m_threads[i - 1]->takeOver())
            continue;
        takenHere[i] = true;
        const double late = double(takenAt - postedAt[i]);
        if (late > m_handOverLatency)
            smooth(m_handOverLatency, late);
        smooth(m_renderCost[i], double(nowNs() - takenAt));
    }
    // The spin covers what the slowest handed channel usually takes; beyond it the audio thread
    // sleeps until it is woken.
    int64_t spin = 0;
    for (size_t i = 1; i < n; ++i)
        if (handed[i] && !takenHere[i])
            spin = std::max(spin, int64_t(2.0 * m_renderCost[i]) + MinimumSpinNs);
    for (size_t i = 1; i < n; ++i) {
        if (!handed[i] || takenHere[i])
            continue;
        MixerChannelThread& thread = *m_threads[i - 1];
        const int64_t collectedAt = nowNs();
        if (thread.collect(spin)) {
            // Not come for it by now: at least this late, which says something only when it is
            // later than thought.
            const double late = double(collectedAt - postedAt[i]);
            if (late > m_handOverLatency)
                smooth(m_handOverLatency, late);
            smooth(m_renderCost[i], double(nowNs() - collectedAt));
        } else {
            const MixerChannelRenderer& job = thread.renderer();
            smooth(m_handOverLatency, double(job.takenAt - postedAt[i]));
            smooth(m_renderCost[i], double(job.renderNs));
        }
    }
}
