#pragma once

#include "engine/nodes/AudioBuffer.h"
#include "engine/nodes/AudioDelegate.h"
#include "engine/nodes/Dsp.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vey {

// Runs a list of nodes in series and mixes a list of delegates into its output.
//
// Both lists are edited on one control thread at a time (setNode, addAudioDelegate)
// in a master copy and published into one of two copies that the audio thread reads;
// an index flip hands the new copy over. The writer only waits (in whole seconds)
// while the audio thread still walks the copy it would overwrite, so the audio
// thread never locks, allocates or frees.
class DspChain : public Dsp
{
public:
    DspChain();
    ~DspChain() override;

    // Puts the node (or null, to remove one) at index; the list grows as needed and
    // never shrinks. Control thread.
    void setNode(Dsp* node, unsigned index);
    // Control thread.
    void addAudioDelegate(AudioDelegate* delegate);
    void addInputDelegate(AudioDelegate* delegate) { addAudioDelegate(delegate); }

    // Audio thread.
    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override;
    void processTempo(int flags, double beatOffset) override;
    // Returns false when no delegate is published, so that the outputs are known to be as they were.
    bool mixAudioDelegates(int outputChannels, float** outputs, int frames);
    // Every active node settled and no delegate to mix: fed silence, the chain gives silence.
    bool isSettled() const override;

    // Prepares buffers and every node; only while the chain's audio step is not
    // running (before audio starts, or from the audio thread itself).
    bool setStreamInfo(wzStreamInfo* info) override;

    // The delegate the chain renders into when its owner gives it no outputs.
    void setOwnDelegate(AudioDelegate* delegate);
    AudioDelegate* ownDelegate() const { return m_ownDelegate.get(); }
    void setCrossfadeBypassChanges(bool on) { m_crossfadeBypassChanges = on; }
    void setClearOwnDelegateBuffer(bool on) { m_clearOwnDelegateBuffer = on; }

    // The writer's wait between two looks at the audio thread; QThread::sleep(1)
    // unless a test replaces it.
    using WaitFunction = void (*)();
    static void setWaitFunction(WaitFunction wait);

    struct NodeEntry
    {
        refptr<Dsp> node;
        uint8_t bypassNow = 0;
        uint8_t activeSeen = 1;
        uint8_t bypassBefore = 0;
        uint8_t streamInfoPending = 0;
    };

    // Read-only views for inspection on the control side.
    const std::vector<NodeEntry>& masterNodes() const { return m_nodeMaster; }
    const std::vector<refptr<AudioDelegate>>& masterDelegates() const { return m_delegateMaster; }

private:
    // Two lists: the audio thread walks the current one while the control thread writes the
    // other and then makes it current.
    template <class T> struct Published
    {
        // The list the audio thread walks, NoReader between its walks.
        static constexpr uint8_t NoReader = 2;
        std::vector<T> lists[2];
        std::atomic<uint8_t> readerIndex{NoReader};
        std::atomic<uint8_t> currentIndex{1};
    };
    template <class T> static void publish(Published<T>& published, std::vector<T> copy);
    // Whether the first two channels of the outputs hold only zeros.
    static bool silent(int outputChannels, float** outputs, int frames);

    // Whether node has to be prepared again before it runs in this chain.
    bool needsStreamInfo(const Dsp& node) const;
    void prepareNode(NodeEntry& entry, Dsp& node);

    AudioBuffer m_scratch;
    std::vector<refptr<AudioDelegate>> m_delegateMaster;
    refptr<AudioDelegate> m_ownDelegate;
    mutable Published<refptr<AudioDelegate>> m_delegates;
    std::vector<NodeEntry> m_nodeMaster;
    mutable Published<NodeEntry> m_nodes;
    float m_delegateStep = 0.0f;
    bool m_crossfadeBypassChanges = true;
    bool m_clearOwnDelegateBuffer = true;
};

} // namespace vey
