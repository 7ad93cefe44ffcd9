#pragma once

#include "dsp/units/instruments/DrumPadFx.h"
#include "dsp/units/voices/SampleReader.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DrumModuleRandomizer;
class Sample;
class X7ContentCache;
class X7RenderContext;

// Sixteen pads of two sample layers with three effect slots each. A slot's six parameter rows
// show the label, default and type of the effect chosen in the slot's type row. Each of those
// rows exists once per effect, built on first use and never changed; a lookup only picks the
// one the slot's current effect calls for, so drum modules never show each other's effects
// and no lookup writes a row that another thread reads.
//
// Notes baseKey..baseKey+15 hit the pads; a hit takes a pool voice whose two layers read the
// pad's samples under the pad's hold and release. Samples arrive by chunk from the control
// side and are swapped in with atomic stores; a replaced sample is freed on the control side
// once the audio thread has seen that no voice still reads it.
class DrumModule : public wzDSP, public X7VoiceUser
{
public:
    static constexpr int Pads = 16;
    static constexpr int Layers = 2;
    static constexpr int FirstPadRow = 5;
    static constexpr int PadRows = 81;
    static constexpr int Slots = 3;
    static constexpr int SlotParameters = 6;
    // Offsets inside a pad block: the type row of slot s is at 11 + 8 s, its parameters follow.
    static constexpr int FirstSlotOffset = 11;
    static constexpr int SlotStride = 8;
    static constexpr int FirstLayerOffset = 43;
    static constexpr int LayerRows = 19;
    static constexpr int NumericRows = 1301;
    static constexpr int FirstTextRow = 1301;
    static constexpr int TextRows = 15;
    static constexpr int DeGlitchRow = 1541;
    static constexpr int LengthOnRow = 1542;
    static constexpr int MakeKitRow = 1543;
    static constexpr int ControlStep = 32;
    static constexpr int RetireSlots = 64;

    // Positions inside a pad's text block (layer A; layer B adds 7).
    enum TextItem
    {
        WaveInfo = 0,
        Wave = 1,
        View = 2,
        Name = 3,
        PitchCurve = 4,
        FiltCurve = 5,
        AmpCurve = 6,
        LastPreset = 14
    };

    explicit DrumModule(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~DrumModule() override;

    const wzParameterDescription* parameterInfo(int index) override;
    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using wzDSP::setStreamInfo;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void releaseVoice(X7Voice* voice, float* outValues) override;

    // Row index of a slot's type row (pad 0..15, slot 0..2).
    static int slotTypeRow(int pad, int slot)
    {
        return FirstPadRow + PadRows * pad + FirstSlotOffset + SlotStride * slot;
    }
    static int padRow(int pad, int offset) { return FirstPadRow + PadRows * pad + offset; }
    static int layerRow(int pad, int layer, int j)
    {
        return padRow(pad, FirstLayerOffset + LayerRows * layer + j);
    }
    static int textChunk(int pad, int layer, int item)
    {
        return FirstTextRow + TextRows * pad + (item == LastPreset ? item : 7 * layer + item);
    }

    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    // A value stored as it is, without applying it (the randomizer's restore applies later).
    void storeValue(int index, float value) { wzDSP::setParameterValue(index, value); }
    DrumModuleRandomizer* randomizer() const { return m_randomizer.get(); }
    int baseKey() const { return m_baseKey; }
    int32_t kitChangeCount() const { return m_kitChangeCount; }
    // Voices of this unit now sounding.
    int activeVoices() const;

    class SlotForms;

    struct LayerPlayer
    {
        const Sample* sample;
        double position; // frames
        double increment;
        int32_t first, last; // played frame range, inclusive
        int32_t loopLength;
        int32_t direction;
        float level, decay, gain, pan, gainLeft, gainRight, fade, fadeStep;
        float pitchVelocity;
        // The layer's state-variable filter, per channel, and its coefficients.
        float logCutoff, cutoffOffset, filterVelocity, F, Q, eqCorrection, preCoefficient, filterGain;
        float pre[2], band[2], low[2], previous[2];
        int32_t filterMode; // 0 LP, 1 BP, 2 HP, 3 EQ; LP when the filter is off
        bool filterOn;
        int32_t filterSegment;
        double envelopeTime; // microseconds since the hit
        int32_t pitchSegment, ampSegment;
        bool active;
        // The sample has ended: the filter rings out on silence.
        bool ended;
    };
    struct DrumVoice
    {
        int32_t pad;
        int32_t snapshot;
        int32_t hold;
        int32_t control;
        float rate;
        bool released;
        LayerPlayer layers[Layers];
    };

private:
    struct Layer
    {
        std::atomic<Sample*> sample{nullptr};
        std::string wave; // remembered path of a file that did not load
        std::string info;
        std::string name;
        double viewStart = 0.0, viewEnd = 1.0;
        float start = 0, end = 1, level = 1, velocitySense = 0.9f, pan = 0, pitch = 0;
        float pitchDepth = 0, pitchVelocity = 0;
        float cutoff = 0, filterDepth = 0, filterVelocity = 0;
        int filterMode = 0;
        bool filterOn = true;
        bool reverse = false;
        CurveMap curves[3]; // pitch, filter, amplitude
    };
    struct Pad
    {
        int32_t changes = 0;
        int poly = 1;
        int group = 0;
        float pitch = 0, hold = 0, release = 1, length = 1, rateVelocity = 0, level = 1, pan = 0;
        float cutoff = 0, reso = 0.2f;
        int output = 0;
        float send[2] = {0, 0};
        float mainGain = 0, sendGain[2] = {0, 0}; // as reached by the last block
        // Insert effects, in order; a slot runs while its type is not None and it is on.
        struct Slot
        {
            int type = 0;
            bool on = true;
            bool active = false;
            PadFx fx;
            PadFxState state;
        } fxSlots[Slots];
        // Samples the effects and the mix keep running after the pad's last voice.
        int32_t tail = 0;
        std::string lastPreset;
        Layer layers[Layers];
    };
    struct Retired
    {
        std::atomic<Sample*> sample{nullptr};
        std::atomic<bool> unused{false};
    };

    void applyParameter(int index);
    void configureSlot(int pad, int slot, int type);
    void prepareEffects();
    void runEffects(Pad& pad, float* left, float* right, int n);
    void settleGains(Pad& pad) const;
    void noteOn(const uint8_t* e);
    void noteOff(int note, bool choke);
    void startLayer(DrumVoice& d, int pad, int layer, const uint8_t* e, float velocity);
    float decayFactor(const DrumVoice& d) const;
    void controlStep(LayerPlayer& p, int pad, int layer);
    float renderLayer(LayerPlayer& p, float* left, float* right, int n, DrumVoice& d, int from);
    bool loadWave(int pad, int layer, const char* path);
    void swapSample(Layer& layer, Sample* next);
    void collectRetired();
    void resetKit();
    bool renameSample(const char* from, const char* to);
    bool makeKit(const char* path);
    const char* text(int pad, int position, int& size);

    const SlotForms& m_forms;
    std::unique_ptr<DrumModuleRandomizer> m_randomizer;
    uint8_t m_viewAnswer[56] = {};
    X7ContentCache* m_cache = nullptr;
    X7RenderContext* m_context = nullptr;
    bool m_sendsEnabled = false;
    bool m_separateOutputsEnabled = false;
    Pad m_pads[Pads];
    double m_sampleRate = 44100.0;
    int m_blockSize = 512;
    int m_baseKey = 48;
    float m_globalPitch = 0, m_globalCutoff = 0, m_globalDecay = 1, m_pitchBend = 0;
    uint32_t m_muteMask = 0, m_soloMask = 0;
    bool m_perPadLength = false;
    int32_t m_lastHitPad = -1;
    int32_t m_answer = 0;
    int32_t m_watchedPad = 0;
    int32_t m_status1 = 0, m_status2 = 0;
    float m_statusFloat = 10.0f;
    float m_maxSampleSeconds = 1e11f;
    bool m_ignoreSampleLoops = false;
    bool m_forgetMissingPaths = false;
    std::atomic<int32_t> m_kitChangeCount{0};
    std::atomic<bool> m_stopAll{false};
    std::atomic<int32_t> m_audition{0};
    float m_playPositions[2] = {-1.0f, -1.0f};
    float m_positionsAnswer[2] = {-1.0f, -1.0f};
    std::atomic<uint8_t> m_padStop[Pads] = {};
    std::atomic<int32_t> m_padActivity[Pads] = {};
    std::atomic<int32_t> m_gridActivity[Pads] = {};
    int32_t m_activityAnswer[Pads] = {};
    int32_t m_gridInfo[5] = {4, 2, 3, 4, 3};
    Retired m_retired[RetireSlots];
    std::vector<Sample*> m_overflow;
    std::vector<float> m_scratch;
};
