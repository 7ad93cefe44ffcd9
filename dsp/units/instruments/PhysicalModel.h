#pragma once

#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>

class X7ContentCache;
class X7ContentItem;
class Sample;

// Fixed-length float buffers that the audio thread takes and gives back without allocating.
// The control side (idle, stream set-up) makes them and hands new ones over through a single
// slot; the cache owns every buffer it made and frees them all on a length change and at the
// end, never on the audio thread.
class RealtimeBufferCache
{
public:
    struct Node
    {
        Node* chain = nullptr;    // the owning chain
        Node* nextFree = nullptr; // the free list or the hand-over list
        int length = 0;
        float* data = nullptr;
    };
    static constexpr int Reserve = 8;

    RealtimeBufferCache() = default;
    virtual ~RealtimeBufferCache();
    RealtimeBufferCache(const RealtimeBufferCache&) = delete;
    RealtimeBufferCache& operator=(const RealtimeBufferCache&) = delete;

    // Control side, with the audio side stopped: every buffer free again, remade on a new length.
    void rebuild(int length);
    // Control side: makes the buffers the audio side asked for, when the hand-over slot is free.
    void topUp();
    // Audio side: a buffer or null; asks for one more when the reserve runs low.
    Node* take();
    void give(Node* node);

    int bufferLength() const { return m_length; }
    int allocated() const { return m_allocated; }
    int available() const { return m_available.load(std::memory_order_relaxed); }
    int demand() const { return m_demand.load(std::memory_order_relaxed); }

private:
    void freeAll();

    int m_length = 0;
    int m_allocated = 0;
    std::atomic<int> m_available{0};
    std::atomic<int> m_demand{0};
    Node* m_all = nullptr;
    std::atomic<Node*> m_fresh{nullptr};
    Node* m_free = nullptr;
};

// A plucked string per note: a recirculating delay line with a fractional-delay allpass and a
// one-pole damping filter, excited by a sample of the loaded sample map.
class PhysicalModel : public wzDSP, public X7VoiceUser
{
public:
    static constexpr int ContentIndex = 3;

    explicit PhysicalModel(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~PhysicalModel() override;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;
    void detachVoice(X7Voice* voice) override;
    void releaseVoice(X7Voice* voice, float* outValues) override;
    void releaseAllVoices() override;
    // Control side: tops the buffer cache up and lets go of content no voice plays any more.
    void idle();

    // Takes one reference to item; false when the item is no sample map, or when a replaced
    // item still sounds (the new one is then released). Control side only.
    bool installContent(X7ContentItem* item, const char* name);
    RealtimeBufferCache& cache() { return m_cache; }

    struct Voice
    {
        float amplitude, amplitudeFactor;
        RealtimeBufferCache::Node* buffer;
        int32_t write, read;
        float gate, allpassState, allpassCoefficient, previousInput, lowpass, damping, noiseScale;
        int32_t changes;
        float frequency;
        const X7ContentItem* item;
        const Sample* sample;
        int32_t position, end, loopLength;
        float fraction, step;
        float previous[2], next[2];
    };

private:
    void tune(Voice& d);
    void advanceReader(Voice& d);
    void releaseRetired();
    bool plays(const X7ContentItem* item) const;

    X7ContentCache* m_contentCache = nullptr;
    RealtimeBufferCache m_cache;
    X7RandomSource m_random{0x57121A6Eu};
    float m_transpose = 0.0f, m_damping = 0.955f, m_stretch = 0.0f;
    int32_t m_changes = 0;
    float m_inverseRate = 1.0f / 44100.0f;

    std::atomic<X7ContentItem*> m_content{nullptr};
    std::atomic<X7ContentItem*> m_retired{nullptr};
    // Set by the audio side once no voice plays the retired item.
    std::atomic<X7ContentItem*> m_retiredUnused{nullptr};
    char* m_name = nullptr;
    int m_nameSize = 0;
};
