#pragma once

#include "dsp/units/dj/SampleReleaseQueue.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/voices/SampleReader.h"
#include "dsp/units/voices/VoiceEnvelope.h"
#include "dsp/units/voices/X7Voice.h"

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class MidiFileWriter;
class Sample;
class X7ContentCache;
struct X7ContentReference;

// One slice as editors and sequencers exchange it (60 bytes, little-endian). Every slice of a
// table plays the unit's one sample, so the stored sample word is 0 on this platform.
struct SliceRecord
{
    float beat;    // from the start of the sliced material
    int32_t cue;   // onset frame
    int32_t start; // first frame played
    int32_t end;   // frame after the last one played
    int32_t rev;   // end of what a tail extension may use
    float tail;    // fraction of the slice that is decay, 0..1
    int32_t tag;   // 0 low, 1 mid, 2 high
    uint8_t mute;
    uint8_t reserved[3];
    float pitch; // 0.5 neutral
    float cutoff;
    float reso;
    float decay;
    float lev; // 0.5 unity
    float pan;
    uint32_t sample;
};
static_assert(sizeof(SliceRecord) == 60, "a slice record is 60 bytes");

// What a sequencer reads of the slice table directly (view chunk, 80 bytes).
struct SliceView
{
    const SliceRecord* slices = nullptr;
    int32_t count = 0;
    int32_t lastTriggered = -1;
    float regionStart = 0.0f, regionEnd = 1.0f;
    int32_t changeCount = 0;
    float quarterBeats = 32.0f;
    float originalTempo = 120.0f;
    int32_t reserved[11] = {};
};
static_assert(sizeof(SliceView) == 80, "the slice view is 80 bytes");

// Plays one loaded sample (typically a drum loop) cut into slices, each slice from its own
// note, so that a sequencer or a keyboard re-arranges the loop. Slices come from the sample's
// beat analysis or from a slice list; an editor splits, joins, crops and re-tempos them.
// Chunks come from the control side; a replaced slice table stays allocated for one more
// replacement and a replaced sample is given back once no voice plays it.
class SlicePlayer : public wzDSP, public X7VoiceUser
{
public:
    enum Param
    {
        Pitch,
        Fine,
        BendRange,
        PitchEnvDepth,
        Polyphony,
        Start,
        Extension,
        FiltOn,
        FiltMode,
        Cutoff,
        Reso,
        FiltAttack,
        FiltHold,
        FiltDecay,
        FiltSustain,
        FiltRelease,
        FiltEnvDepth,
        FiltEnvVel,
        Attack,
        Hold,
        Decay,
        Sustain,
        Release,
        Level,
        VelSens,
        Low,
        Mid,
        High,
        Snap,
        ContentInfo,
        Content,
        SliceInfo,
        OriginalTempo,
        PreviewInSync,
        PreviewLooped,
        UseRootNote,
        ParamCount
    };
    enum Chunk : uint32_t
    {
        PlaySliceChunk = 38,
        PreviewChunk = 39,
        OverviewChunk = 40,
        ExportTo79Chunk = 41,
        ExportChunk = 42,
        RetempoChunk = 43,
        ViewChunk = 44,
        SplitChunk = 45,
        QuarterBeatsChunk = 37,
        TailChunk = 47,
        JoinChunk = 48,
        ReplaceSliceChunk = 49,
        ResliceChunk = 50,
        ReloadChunk = 51,
        CropChunk = 52,
        ExportTagChunk = 0x646d6632,    // 'dmf2'
        ViewTagChunk = 0x736c7677,      // 'slvw'
        CapabilitiesChunk = 0x43414469, // 'CADi'
        ActivityChunk = 0x43414473,     // 'CADs'
        UsedContentChunk = 0x58376c73,  // 'X7ls'
        MissingChunk = 0x58376d73,      // 'X7ms'
        ReplacedChunk = 0x58377372,     // 'X7sr'
        DeletedChunk = 0x58377364,      // 'X7sd'
        SliceCountChunk = 0x6b657972,   // 'keyr'
    };
    static constexpr int MaxSlices = 1000;
    static constexpr int ActivityCount = 14;

    explicit SlicePlayer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~SlicePlayer() override;

    void setContentCache(X7ContentCache* cache) { m_cache = cache; }
    // The flag passed to content loading (quiet for an audition player).
    void setQuietLoading(bool quiet) { m_quietLoad = quiet; }

    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    bool processMidi(const X7MidiEvent* event, int frameOffset) override;
    void setParameterValue(int index, float value) override;
    // The control side: gives back content that process found unused.
    void forwardToObserver() override;
    void idle() { forwardToObserver(); }
    void releaseVoice(X7Voice* voice, float* outValues) override;

    // What tests and editors read.
    int sliceCount() const;
    const SliceRecord* slices() const;
    const Sample* sample() const { return m_sample; }
    const SliceView& view() const;
    int lastTriggered() const { return m_lastTriggered.load(std::memory_order_relaxed); }
    bool previewRunning() const { return m_previewNext >= 0; }
    bool reversed() const { return m_reverse; }
    int pendingReleases() const;
    // The fraction of a region that is decay tail: 0 for a region under three windows.
    static float tailMeasure(const Sample& sample, int32_t start, int32_t end, int32_t window);

    struct Voice;

private:
    static constexpr int ControlStep = 32;

    struct Table
    {
        int32_t count = 0;
        Sample* sample = nullptr;         // what every slice plays (not owned by the table)
        std::vector<SliceRecord> records; // count + 1, the last one closing
    };
    bool loadSample(const std::string& path);
    void dropSample();
    void install(std::vector<SliceRecord> records, int count, Sample* sample);
    bool parseSliceList(const char* text, int size);
    const char* sliceListText(int& size);
    const uint8_t* exportSequence(bool stopAt79, int& size);
    void split(double x);
    void join(double x);
    void crop(double from, double to);
    void retempo();
    void recomputeTail(int index);
    bool contentChanged(uint32_t id, const char* data, int size);
    void fillOverview(int32_t* buffer, int count) const;
    X7ContentReference* contentReference(const std::string& path) const;
    const Table& table() const { return m_tables[m_current.load(std::memory_order_acquire)]; }
    // The table an audio-thread entry (process, midiEvent) reads from start to end.
    Table& audioTable() { return m_tables[m_readIndex]; }
    class ReadScope;
    float totalBeats() const;
    bool classOn(int tag) const;

    void noteOn(const uint8_t* e);
    void noteOff(int note, bool kill);
    void releaseAll();
    void startVoice(SliceRecord& s, const uint8_t* e);
    void previewStep();
    void sendSlice(int note, int velocity, int sliceNumber);
    void renderSegment(float** outputs, int frames, int offset);
    void renderVoice(X7Voice* v, float** outputs, int frames, int offset);
    void controlStep(Voice& d);
    void updatePitchRatio();
    void updateDamping();

    X7ContentCache* m_cache = nullptr;
    bool m_quietLoad = false;

    // Two generations of the table: the one in use and the one replaced last.
    Table m_tables[2];
    std::atomic<int> m_current{0};
    // The table the audio thread reads (-1 none): the control side never rewrites it.
    std::atomic<int> m_reading{-1};
    int m_readIndex = 0, m_readDepth = 0;
    int32_t m_tableChanges = 0;
    std::atomic<int> m_lastTriggered{-1};
    mutable SliceView m_view;

    Sample* m_sample = nullptr;
    std::string m_path, m_pendingPath, m_pendingSlices, m_info;
    SampleReleaseQueue m_releases;

    float m_originalTempo = 120.0f;
    double m_framesPerBeat = 22050.0;
    float m_quarterBeats = 32.0f;
    int32_t m_crossfade = 44;

    // Parameter-derived values.
    int m_transpose = 0;
    float m_pitch = 0.0f, m_bendRange = 12.0f, m_bend = 0.0f, m_bendOffset = 0.0f, m_pitchRatio = 1.0f;
    float m_pitchEnvDepth = 0.0f, m_start = 0.0f, m_extension = 0.0f;
    bool m_filterOn = true;
    int m_filterMode = 0;
    float m_damping = 0.0f, m_targetCutoff = 0.0f, m_cutoff = 0.0f, m_filterEnvDepth = 0.0f;
    float m_level = 0.5f;
    int32_t m_paramChanges = 0;
    EnvelopeParams m_filterEnv, m_ampEnv;
    std::vector<float> m_scratchL, m_scratchR;

    // The preview: the next slice (-1 stopped), frames to the next step (-1 stopped).
    int m_previewNext = -1;
    int64_t m_previewFrames = -1;
    int m_previewVelocity = 100;
    std::atomic<int> m_playRequest{0};    // slice + 1, 0 none
    std::atomic<int> m_previewRequest{0}; // slice + 1, -1 stop, 0 none
    bool m_reverse = false;

    std::atomic<int32_t> m_activity[ActivityCount] = {};
    int32_t m_answer[ActivityCount] = {};
    float m_quarterAnswer = 0.0f;
    std::vector<char> m_text;
    std::vector<uint8_t> m_export;
    X7MidiEvent m_self{};
};

// A SlicePlayer voice's own data, laid over the pool voice's unit bytes.
struct SlicePlayer::Voice
{
    bool cuttable;
    int32_t crossfadeLength;
    int32_t tailFrames;
    int32_t startDelay;
    SlicePlayer* unit;
    Sample* content;
    SampleReader reader;
    int32_t cutWindow;
    int32_t paramStamp;
    float baseRate, rate;
    float cutoffOffset, resoBoost;
    int32_t controlCounter;
    float pre[2], prevPre[2], band[2], low[2], dc[2];
    float preCoeff, freq, damping, hpComp, dcCoeff;
    SuperAnalogEnvelope filterEnv, ampEnv;
    float velocityGain, gain, pan;
    float gainLeft, gainLeftStep, gainRight, gainRightStep;
};
