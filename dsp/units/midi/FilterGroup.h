#pragma once

#include "dsp/patch/X7SendAndOutput.h"
#include "dsp/units/X7MidiPart.h"

struct X7PatchSettings;

// A layer of child parts that gets MIDI only while up to three conditions hold (a key,
// velocity or controller range, the playing speed, a smart knob ...), combined by a logic
// mode; a note's gain is the product of its active conditions' fades. It can hold note-offs
// back under the sustain pedal, play release notes on note-off or key-up, shift the pitch of
// what it passes, and take over an older patch's key and velocity windows.
//
// A condition's range rows show the condition's own units where they are counts: semitones
// for the legato interval, notes held, and keyswitch numbers; other conditions keep their
// percentages.
class FilterGroup : public X7MidiPart
{
public:
    static constexpr int Conditions = 3;
    static constexpr int ConditionStride = 7;
    static constexpr int FirstConditionRow = 1; // then Range Low and Range High
    static constexpr int MaxSounding = 128;
    enum Parameter
    {
        Filtering = 0,
        SendNoteOn = 22,
        NoteOnVelocity = 23,
        HoldTimeToLevel = 24,
        HoldTimeToVelocity = 25,
        HoldTimeKeytrack = 26,
        Octave = 27,
        Transpose = 28,
        FineTune = 29,
        BendRangeUp = 30,
        BendRangeDown = 31,
        Level = 32,
        Pan = 33,
        OutputBus = 34,
    };
    // Condition types, as the "Condition" lists name them.
    enum ConditionType
    {
        KeyCondition,
        VelocityCondition,
        ModWheelCondition,
        SustainCondition,
        SoftPedalCondition,
        SpeedCondition,
        IntervalCondition,
        HeldNotesCondition,
        RandomCondition,
        FirstKnobCondition,
        KeyswitchCondition = 15,
    };
    enum TriggerMode
    {
        OnNoteOn,
        OnNoteOff,
        OnKeyUp,
        WhileConditionA
    };
    struct Condition
    {
        float weight = 0.0f;
        bool active = false;
        int type = 0;
        float low = 0.0f, lowFade = 0.0f, high = 1.0f, highFade = 0.0f;
        int customCC = 0;
        bool ccSeen = false;
        float last = -1.0f;
    };

    explicit FilterGroup(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    bool setChunk(uint32_t id, const void* data, int size) override;
    int midiEvent(const uint8_t* event) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // The gain of one condition for a value in the condition's own units (keys, velocities,
    // seconds, semitones, notes, knob positions).
    static float conditionGain(const Condition& c, float value);
    // A range bound in the condition's own units.
    static float conditionScale(int type, float x);
    // The level and velocity of a release note for a note held t seconds.
    float releaseLevel(int note, double seconds) const;
    int releaseVelocity(int note, int velocity, double seconds) const;

    bool filtering() const { return m_filtering; }
    int combineMode() const { return m_combineMode; }
    int triggerMode() const { return m_triggerMode; }
    int transpose() const { return m_transpose; }
    int soundingCount() const { return m_soundingCount; }
    const Condition& condition(int c) const { return m_conditions[c]; }
    const X7SendAndOutput& router() const { return m_router; }

private:
    struct Sounding
    {
        int note;
        int velocity;
        float weight;
    };
    // Event kinds the conditions read.
    enum Kind
    {
        NoteOnKind,
        NoteOffKind,
        SustainKind,
        SoftKind,
        WheelKind,
        KnobKind,
        KeyswitchKind,
        OtherKind,
        Unclassified
    };
    Kind classify(const uint8_t* event, int& value) const;
    void evaluate(Condition& c, Kind kind, int value, int velocity);
    // The gain the passing conditions give the event, by the combine mode.
    float eventWeight() const;
    bool passes() const;
    void updateCombineMode();
    void passOn(const uint8_t* event, float weight);
    void removeSounding(int note);
    int findSounding(int note) const;
    void applyRouter();
    void applyReceived();

    static constexpr int CountedForms = 3;
    // Per condition, its low and high rows in each counted form; built with the unit and never
    // changed, so a lookup only picks one.
    wzParameterDescription m_ranges[Conditions][2][CountedForms];

    Condition m_conditions[Conditions];
    bool m_filtering = true;
    int m_combineMode = 0;
    int m_triggerMode = OnNoteOn;
    int m_velocitySource = 0;
    float m_levelDecay = 100.0f;
    float m_velocityDecay = 100.0f;
    float m_keytrack = 0.0f;
    bool m_sustainDown = false;
    Sounding m_sounding[MaxSounding] = {};
    int m_soundingCount = 0;
    int m_lastNote = -1;
    double m_holdTime[128];
    double m_sinceNote = 50.0;
    double m_speed[128];
    HeldNotes m_down;
    HeldNotes m_sustained;
    int m_transpose = 0;
    float m_fineTune = 0.0f;
    int m_bendUp = 0;
    int m_bendDown = 0;
    float m_previousWeightA = 0.0f;
    float m_inverseRate = 1.0f / 44100.0f;
    float m_random = 0.0f;
    uint32_t m_seed = 0x2545F491u;
    X7SendAndOutput m_router;
    const X7PatchSettings* m_settings = nullptr;
    float m_knobs[6] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    int m_keyswitch = -2;
    // Settings taken from a patch ('reci'), applied at the next table element.
    float m_received[29] = {};
    bool m_pending = false;
};
