#pragma once

#include "dsp/units/X7MidiPart.h"

#include <atomic>
#include <cstdint>

class X7ContentCache;

// Replays the slices of a sliced loop, in its own rhythm or in up to four edited variations,
// as slice triggers to the slice-playing instrument below; keys on one side of the split note
// play the loop, keys on the other single slices.
class RexPlayer : public X7MidiPartArp
{
public:
    static constexpr int NumVariations = 4;
    static constexpr int MaxSlices = 92;
    static constexpr int NameSize = 128;
    // Slice k sounds on note k + 24; the record also carries k + 1 here, which the slice
    // player below picks the slice by, whatever note base it maps its keys from.
    static constexpr int FirstSliceNote = 24;
    static constexpr int SliceNumberAt = 36;

    struct Slice
    {
        uint8_t kind[4];
        int32_t word4;
        int32_t word8;
        int32_t word12;
        int32_t word16;
        int32_t word20;
        int32_t word24;
        int32_t word28;
        float position;
        int32_t flags; // bit 0 muted
    };
    struct Variation
    {
        int32_t count;
        float length; // the loop's own length in beats
        Slice slices[MaxSlices];
    };
    static_assert(sizeof(Slice) == 40 && sizeof(Variation) == 3688, "stored variation layout");

    explicit RexPlayer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPartArp::setStreamInfo;
    void tempoChanged(unsigned flags) override;
    int midiEvent(const uint8_t* event) override;
    void dispatchDueEvent(int offset) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    const Variation& variation(int i) const { return m_variations[i]; }
    const Variation& clipboard() const { return m_clipboard; }
    // Where "Import RexFile" loads its loops from; a patch in an instance gives its own.
    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    // Seeds the randomiser, so that a take can be repeated.
    void seedRandomiser(uint32_t seed) { m_editRandom = seed ? seed : 1u; }
    bool running() const { return m_running; }
    double loopLength() const { return m_loopLength; }
    int splitNote() const { return m_splitNote; }
    // A slice's place after quantize and swing.
    double slicePosition(const Slice& s) const;

private:
    void readStream();
    void updateLoopLength();
    void start(int key, int velocity);
    void stop();
    void relocate(double position);
    void locate(double position);
    void queueSlice();
    void playSingle(int key, int velocity);
    double hostPosition() const;
    void buildDisplay();
    bool editStep(const uint8_t* data, int size);
    bool importLoop(const uint8_t* path, int size);
    bool randomise();
    void shuffle(Variation& w, const Variation& from);
    double editRandom();

    Variation m_variations[NumVariations];
    // What each variation was when last loaded (revert), and the copy the screen pastes.
    Variation m_backups[NumVariations];
    Variation m_clipboard;
    X7ContentCache* m_cache = nullptr;
    Variation m_work;
    int m_reorderCounter = 0;
    uint32_t m_editRandom = 0x9E3779B9u;
    float m_ownLength[NumVariations];
    char m_names[NumVariations][NameSize] = {};
    int m_current = 0; // variation
    int m_slice = -1;
    double m_position = 0.0;
    int m_lastNote = 255;
    double m_loopLength = 4.0;
    int m_lengthBars = 0;
    double m_speed = 1.0;
    int m_splitNote = 36;
    float m_keytrack = 1.0f;
    bool m_retrigger = false;
    float m_swingDepth = 0.0f;
    double m_swingUnit = 0.25;
    float m_quantizeDepth = 0.0f;
    double m_quantizeGrid = 0.125;
    int m_hostSync = 0;
    bool m_latch = false;
    bool m_running = false;
    int m_velocity = 127;
    int m_keyOffset = 0;
    HeldNotes m_held;
    uint8_t m_pitch[20] = {PartEvent::kEventSlicePitch, 12, 12, 0};
    double m_sampleRate = 44100.0;
    double m_samplesPerBeat = 22050.0;
    double m_beatsPerSample = 1.0 / 22050.0;
    double m_beatsPerBar = 4.0;
    std::atomic<bool> m_pendingStart{false};
    std::atomic<bool> m_pendingStop{false};
    std::atomic<bool> m_pendingRelocate{false};
    std::atomic<int> m_pendingAudition{-1}; // a step's slice note, sounded at the next block

    alignas(Variation) uint8_t m_chunk[sizeof(Variation)];
    float m_display[2 + 4 * MaxSlices];
    float m_float = 0.0f;
    int32_t m_word = 0;
};
