#pragma once

#include "dsp/content/X7ContentCache.h"
#include "dsp/units/X7Synth.h"

#include <atomic>
#include <cstdint>

class X7ContentItem;
class Sample;

// The multi-sample player: one content item (a sample or a key/velocity map) named by the
// "Content" text; each note plays its zone's sample with linear interpolation, an optional
// loop and a four-stage resonant low pass per channel, under the synthesiser base's
// envelopes and gains.
class Sampler : public X7Synth
{
public:
    static constexpr int ContentIndex = ParameterCount - 1;
    // Replaced content waiting for its last voice; more replacements in one go keep the
    // newest ones and release the rest on the control side at once.
    static constexpr int PendingCapacity = 8;

    explicit Sampler(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~Sampler() override;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;

    // Control side: makes item (one reference taken over) the current content under name; the
    // item it replaces is released once its last voice has ended.
    bool installContent(X7ContentItem* item, const char* name);
    X7ContentItem* content() const { return m_content.load(std::memory_order_acquire); }
    int pendingReleases() const;

    struct Reader
    {
        const Sample* sample;
        int32_t position, end, loopLength;
        float fraction;
        float previous[2], current[2];
        bool moving;
    };
    struct Voice
    {
        VoiceCore core;
        X7ContentItem* item;
        Reader reader;
        Ladder filter[2];
        float coefficient, feedback;
        float lastTap;
    };

protected:
    X7Voice* noteOn(const uint8_t* event, bool glide) override;

private:
    void releasePending();
    bool plays(const X7ContentItem* item) const;

    std::atomic<X7ContentItem*> m_content{nullptr};
    char* m_name = nullptr;
    int m_nameSize = 0;
    X7ContentCache* m_cache = nullptr;
    struct Pending
    {
        std::atomic<X7ContentItem*> item{nullptr};
        X7ContentReleaseQueue::Node* node = nullptr;
        std::atomic<bool> done{false};
    };
    Pending m_pending[PendingCapacity];
    float m_detune = 0.5f;
};
