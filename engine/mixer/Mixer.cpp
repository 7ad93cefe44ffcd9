#include "mixer/Mixer.h"

#include "dsp/AudioDelegate.h"

#include "util/LoggingCategories.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Channel threads

MixerChannelThread::MixerChannelThread(int cpu, QSemaphore* start, QSemaphore* done,
                                       std::atomic<int>* failures)
    : m_cpu(cpu), m_start(start), m_done(done), m_failures(failures)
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
    m_start->release();
    stop();
}

void MixerChannelThread::run()
{
    setCpuAffinity(m_cpu);
    setPriority(0, Priority);
    for (;;) {
        if (m_stopFlag.load() || isStopRequested())
            return;
        m_start->acquire();
        if (m_stopFlag.load() || isStopRequested())
            return;
        for (const auto& renderer : m_renderers)
            renderer->handedOver.load(std::memory_order_acquire);
        for (const auto& renderer : m_renderers) {
            if (!renderer->left || !renderer->right || !renderer->chain)
                continue;
            float* pair[2] = {renderer->left, renderer->right};
            float** outputs = renderer->own ? renderer->own : pair;
            int context = 0;
            try {
                renderer->chain->process(0, nullptr, 2, outputs, int(renderer->frames), &context, nullptr);
            } catch (...) {
                m_failures->fetch_add(1, std::memory_order_relaxed);
            }
        }
        for (const auto& renderer : m_renderers)
            renderer->returned.fetch_add(1, std::memory_order_release);
        m_done->release();
    }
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
        m_threads[k] = std::make_unique<MixerChannelThread>(int(2 - k), &m_startSemaphores[k],
                                                            &m_doneSemaphores[k], &m_failures);
        m_threads[k]->renderer().chain = m_channels[k + 1];
        m_threads[k]->start();
    }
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
    const size_t threads = m_channels.empty() ? 0 : m_channels.size() - 1;
    for (size_t i = 1; i <= threads; ++i) {
        MixerChannelRenderer& job = m_threads[i - 1]->renderer();
        job.own = m_channels[i]->ownDelegate()->buffer().channels();
        job.left = job.own[0];
        job.right = job.own[1];
        job.frames = frames;
        job.handedOver.fetch_add(1, std::memory_order_release);
        m_startSemaphores[i - 1].release();
    }
    if (!m_channels.empty())
        renderOwn(*m_channels[0], frames);
    for (size_t i = 0; i < threads; ++i) {
        m_doneSemaphores[i].acquire();
        m_threads[i]->renderer().returned.load(std::memory_order_acquire);
    }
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
    const size_t threads = m_channels.empty() ? 0 : m_channels.size() - 1;
    for (size_t i = 1; i <= threads; ++i) {
        MixerChannelRenderer& job = m_threads[i - 1]->renderer();
        job.own = nullptr;
        job.left = channelOutputs[i][0];
        job.right = channelOutputs[i][1];
        job.frames = frames;
        job.handedOver.fetch_add(1, std::memory_order_release);
        m_startSemaphores[i - 1].release();
    }
    if (!m_channels.empty() && present(channelOutputs[0])) {
        float* out[2] = {channelOutputs[0][0], channelOutputs[0][1]};
        renderChain(*m_channels[0], nullptr, out, frames);
    }
    for (size_t i = 0; i < threads; ++i) {
        m_doneSemaphores[i].acquire();
        m_threads[i]->renderer().returned.load(std::memory_order_acquire);
    }
    renderOwn(*m_preview, frames);
    const unsigned previewIndex = m_previewIndex.load();
    if (previewIndex < m_channels.size() && present(channelOutputs[previewIndex]))
        addInto(channelOutputs[previewIndex], *m_preview, frames, false);
    if (present(zone)) {
        float* out[2] = {zone[0], zone[1]};
        renderChain(*m_zone, nullptr, out, frames);
    }
}
