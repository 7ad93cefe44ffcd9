#pragma once

#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>

class X7ContentCache;
class X7ContentItem;

// An organ from recorded tonewheels: per pitch class a looped table of eight interleaved
// 16-bit wheels (one per octave). Held notes and drawbars weight the 96 wheels; the wheels are
// mixed at the tables' own rate into a ring that a two-half-step resampler reads at the output
// rate with pitch bend. Without content the unit is silent.
class TonewheelOrgan : public wzDSP
{
public:
    static constexpr int ContentIndex = 11;
    static constexpr int Classes = 12, Wheels = 8;
    // Lowest note on wheel 0; wheel k of class c sounds note LowestNote + 12 k + c.
    static constexpr int LowestNote = 24;
    // Header of the content data block: 112 bytes, in 16-bit units.
    static constexpr int HeaderUnits = 56;
    // Ceilings of the bend ratio and of the whole read rate, so that one ring serves any block.
    static constexpr float MaxBend = 4.0f, MaxRate = 16.0f;
    // The key click: a burst of bright noise at each key press, in seconds.
    static constexpr float ClickSeconds = 0.005f, ClickDecaySeconds = 0.001f;

    explicit TonewheelOrgan(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~TonewheelOrgan() override;

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;

    // Takes one reference to item whatever the answer; false (and no content) when its data
    // block is not a complete set of tables. Control side only.
    bool installContent(X7ContentItem* item, const char* name);
    bool hasContent() const { return m_tables.load() != nullptr; }

    // The mixer's weight of one wheel as the last block used it (held notes plus leakage).
    int wheelWeight(int pitchClass, int wheel) const;
    int leakageWeight() const { return m_leakage.load(std::memory_order_relaxed); }
    float bendRatio() const { return m_bend; }

private:
    struct Tables;
    void dropContent();
    void updateWeights();
    bool mixWheels(Tables& t, float* out, int frames);
    void renderSpan(Tables& t, float* l, float* r, int frames, bool& mixed);
    void resetRing();
    void resetClick();
    void startClick(int note);
    bool renderClick(float* l, float* r, int frames);

    X7ContentCache* m_cache = nullptr;
    std::atomic<Tables*> m_tables{nullptr};
    // The tables the audio thread reads at this moment; a replaced set is freed once it is not.
    std::atomic<Tables*> m_inUse{nullptr};

    HeldNotes m_held;
    int32_t m_heldSeen = -1;
    std::atomic<int> m_drawbarLevels[9];
    std::atomic<int> m_drawbarChanges{0};
    int m_drawbarsSeen = -1;
    std::atomic<int> m_leakage{0};
    std::atomic<float> m_clickAmplitude{0.0f};
    // Audio thread: the gain of clicks pressed since the last block, the click sounding now.
    float m_clickPending = 0.0f, m_clickGain = 0.0f, m_clickDecay = 0.0f, m_clickTaper = 0.0f,
          m_clickTaperStep = 0.0f, m_clickLast = 0.0f;
    int m_clickLeft = 0, m_clickLength = 1;
    X7RandomSource m_clickNoise{0xC11C4EE5u};
    int32_t m_weights[Classes][Wheels] = {};

    float m_bend = 1.0f;
    X7SampleBuffer m_ring;
    int m_write = 0, m_read = 0;
    float m_fraction = 0.0f, m_last = 0.0f;
    int m_blockSize = 0;
};
