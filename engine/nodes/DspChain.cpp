#include "engine/nodes/DspChain.h"

#include "dsp/framework/wzStreamInfo.h"

#include <engine/root/CrossfadeStereo.h>

#include <QThread>

#include <algorithm>
#include <cmath>

namespace vey {

namespace {

void sleepOneSecond()
{
    QThread::sleep(1);
}

std::atomic<DspChain::WaitFunction> g_wait{&sleepOneSecond};

// Marks a published list as being walked by the audio thread for the scope's
// duration, exceptions included.
template <class P> class ReaderMark
{
public:
    explicit ReaderMark(P& published) : m_published(published)
    {
        // The mark counts once the list it names is still current after it was made: a list
        // that stopped being current before may already be written again.
        do {
            m_index = m_published.currentIndex.load();
            m_published.readerIndex.store(m_index);
        } while (m_published.currentIndex.load() != m_index);
    }
    ~ReaderMark() { m_published.readerIndex.store(P::NoReader); }
    ReaderMark(const ReaderMark&) = delete;
    ReaderMark& operator=(const ReaderMark&) = delete;

    uint8_t index() const { return m_index; }

private:
    P& m_published;
    uint8_t m_index;
};

bool sameRate(float a, float b)
{
    const float diff = std::fabs(a - b);
    if (diff < 1.1920929e-7f)
        return true;
    const float larger = std::max(std::fabs(a), std::fabs(b));
    if (diff / larger <= 1e-5f)
        return true;
    return a == b;
}

} // namespace

void DspChain::setWaitFunction(WaitFunction wait)
{
    g_wait.store(wait ? wait : &sleepOneSecond);
}

DspChain::DspChain() : m_scratch(2, 1024)
{
    publish(m_delegates, {});
    publish(m_nodes, {});
}

DspChain::~DspChain() = default;

template <class T> void DspChain::publish(Published<T>& published, std::vector<T> copy)
{
    // The list to overwrite is the one published two edits ago; wait while the audio
    // thread is still inside it. A stopped audio thread marks no list.
    const uint8_t current = published.currentIndex.load();
    while (published.readerIndex.load() == 1 - current)
        g_wait.load()();
    // The replaced references are dropped here, on the control thread; the collector
    // deletes what they kept alive.
    published.lists[1 - current] = std::move(copy);
    published.currentIndex.store(static_cast<uint8_t>(1 - current));
}

bool DspChain::needsStreamInfo(const Dsp& node) const
{
    const wzStreamInfo* own = node.streamInfo();
    if (!own)
        return true;
    if (!sameRate(own->sampleRate(), m_streamInfo->sampleRate()))
        return true;
    return m_streamInfo->blockSize() < own->blockSize();
}

void DspChain::setNode(Dsp* node, unsigned index)
{
    if (index >= m_nodeMaster.size())
        m_nodeMaster.resize(index + 1);
    NodeEntry& entry = m_nodeMaster[index];
    if (entry.node.get() == node)
        return;
    if (node && m_streamInfo && needsStreamInfo(*node))
        node->setStreamInfo(m_streamInfo);
    entry.node = node;

    // Published copies start again from the master's initial state bytes.
    std::vector<NodeEntry> copy(m_nodeMaster);
    publish(m_nodes, std::move(copy));
}

void DspChain::addAudioDelegate(AudioDelegate* delegate)
{
    if (delegate)
        delegate->setStep(m_delegateStep);
    m_delegateMaster.emplace_back(delegate);
    std::vector<refptr<AudioDelegate>> copy(m_delegateMaster);
    publish(m_delegates, std::move(copy));
}

void DspChain::setOwnDelegate(AudioDelegate* delegate)
{
    m_ownDelegate = delegate;
    if (m_ownDelegate)
        m_ownDelegate->setStep(m_delegateStep);
}

bool DspChain::mixAudioDelegates(int outputChannels, float** outputs, int frames)
{
    ReaderMark<Published<refptr<AudioDelegate>>> mark(m_delegates);
    bool mixed = false;
    for (const refptr<AudioDelegate>& delegate : m_delegates.lists[mark.index()])
        if (delegate) {
            delegate->mixInto(outputChannels, outputs, frames);
            mixed = true;
        }
    return mixed;
}

bool DspChain::silent(int outputChannels, float** outputs, int frames)
{
    if (outputChannels < 2 || !outputs)
        return false;
    for (int c = 0; c < 2; ++c) {
        const float* channel = outputs[c];
        if (!channel)
            return false;
        for (int f = 0; f < frames; ++f)
            if (channel[f] != 0.0f)
                return false;
    }
    return true;
}

bool DspChain::isSettled() const
{
    {
        ReaderMark<Published<refptr<AudioDelegate>>> mark(m_delegates);
        for (const refptr<AudioDelegate>& delegate : m_delegates.lists[mark.index()])
            if (delegate)
                return false;
    }
    ReaderMark<Published<NodeEntry>> mark(m_nodes);
    for (const NodeEntry& entry : m_nodes.lists[mark.index()]) {
        const Dsp* const node = entry.node.get();
        if (!node || !node->isActive())
            continue;
        // A bypass that changes still crossfades, and the chain has to run for that.
        if ((node->bypassRequested() ? 1 : 0) != entry.bypassBefore || !node->isSettled())
            return false;
    }
    return true;
}

void DspChain::prepareNode(NodeEntry& entry, Dsp& node)
{
    entry.streamInfoPending = 0;
    node.setStreamInfo(m_streamInfo);
}

void DspChain::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                       int* blockValue, float** extraChannels)
{
    bool cleared = false;
    if (m_clearOwnDelegateBuffer && m_ownDelegate && outputs == m_ownDelegate->buffer().channels()) {
        m_ownDelegate->buffer().clear(frames);
        cleared = true;
    }

    // Nodes may change the block value; the caller's stays as it is.
    int localBlockValue = blockValue ? *blockValue : 0;

    const bool mixed = mixAudioDelegates(outputChannels, outputs, frames);

    const bool noInput = inputChannels == 0 || inputs == nullptr;
    const bool inputUsable = noInput || inputChannels == 1 || inputChannels == 2;
    float* mono[2] = {nullptr, nullptr};
    if (!noInput && inputChannels == 1)
        mono[0] = mono[1] = inputs[0];

    // Whether the signal on the outputs is known to be silence: settled nodes are skipped then.
    // Known at the start for a cleared buffer nothing was mixed into; after a node that ran it is
    // looked at again only when a settled node comes.
    enum Silence
    {
        Unknown,
        Silent,
        Sound,
    };
    Silence silence = cleared && !mixed && noInput ? Silent : Unknown;

    ReaderMark<Published<NodeEntry>> mark(m_nodes);
    bool first = true;
    for (NodeEntry& entry : m_nodes.lists[mark.index()]) {
        // The walked list is not rewritten while this mark is held, so its entry keeps the node
        // alive: no counted reference per node and block, and no last release on this thread.
        Dsp* const node = entry.node.get();
        if (!node)
            continue;

        const bool active = node->isActive();
        if (!node->streamInfo()) {
            prepareNode(entry, *node);
        } else if (active != (entry.activeSeen != 0)) {
            entry.activeSeen = active ? 1 : 0;
            if (active) {
                if (m_streamInfo && needsStreamInfo(*node))
                    prepareNode(entry, *node);
            } else if (entry.streamInfoPending) {
                prepareNode(entry, *node);
            }
        } else if (entry.streamInfoPending) {
            prepareNode(entry, *node);
        }

        // A channel layout the nodes cannot take leaves the mixed delegates alone.
        if (!active || !inputUsable)
            continue;

        entry.bypassNow = node->bypassRequested() ? 1 : 0;
        // The signal is on the outputs unless this is the first node and the chain has an input.
        if (entry.bypassNow == entry.bypassBefore && (noInput || !first) && node->isSettled()) {
            if (silence == Unknown)
                silence = silent(outputChannels, outputs, frames) ? Silent : Sound;
            if (silence == Silent)
                continue;
        }
        float** destination = (entry.bypassNow || entry.bypassBefore) ? m_scratch.channels() : outputs;
        float** nodeInputs = outputs;
        if (first && !noInput)
            nodeInputs = inputChannels == 1 ? mono : inputs;
        node->process(2, nodeInputs, outputChannels, destination, frames, &localBlockValue, extraChannels);
        if (!entry.bypassNow) {
            first = false;
            silence = Unknown;
        }

        if (entry.bypassBefore != entry.bypassNow) {
            if (m_crossfadeBypassChanges && outputChannels >= 2)
                crossfadeStereo(outputs, destination, static_cast<unsigned>(frames), entry.bypassNow != 0);
            // The chain's own bypass request stays untouched, so that a parent chain
            // does not bypass this whole chain for one of its nodes.
            node->setBypassAcknowledged(entry.bypassNow != 0);
            entry.bypassBefore = entry.bypassNow;
        }
    }
}

void DspChain::processEvents()
{
    ReaderMark<Published<NodeEntry>> mark(m_nodes);
    for (NodeEntry& entry : m_nodes.lists[mark.index()])
        if (entry.node)
            entry.node->processEvents();
}

void DspChain::processTempo(int flags, double beatOffset)
{
    ReaderMark<Published<NodeEntry>> mark(m_nodes);
    for (NodeEntry& entry : m_nodes.lists[mark.index()]) {
        // The walked list is not rewritten while this mark is held, so its entry keeps the node
        // alive: no counted reference per node and block, and no last release on this thread.
        Dsp* const node = entry.node.get();
        if (!node)
            continue;
        if (entry.streamInfoPending)
            prepareNode(entry, *node);
        node->processTempo(flags, beatOffset);
    }
}

bool DspChain::setStreamInfo(wzStreamInfo* info)
{
    if (!info)
        return Dsp::setStreamInfo(info);

    m_scratch.setMaxFrames(info->blockSize());
    const float rate = info->sampleRate();
    if (rate > 0.0f)
        m_delegateStep = 32.0f / rate;
    const float blockSize = static_cast<float>(info->blockSize());
    if (blockSize * m_delegateStep > 1.0f)
        m_delegateStep = 1.0f / blockSize;
    if (m_ownDelegate) {
        m_ownDelegate->setStep(m_delegateStep);
        m_ownDelegate->buffer().setMaxFrames(info->blockSize());
    }
    {
        ReaderMark<Published<refptr<AudioDelegate>>> mark(m_delegates);
        for (const refptr<AudioDelegate>& delegate : m_delegates.lists[mark.index()])
            if (delegate)
                delegate->setStep(m_delegateStep);
    }
    {
        ReaderMark<Published<NodeEntry>> mark(m_nodes);
        for (NodeEntry& entry : m_nodes.lists[mark.index()])
            if (entry.node)
                entry.node->setStreamInfo(info);
    }
    m_streamInfo = info;
    return Dsp::setStreamInfo(info);
}

} // namespace vey
