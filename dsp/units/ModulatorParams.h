#pragma once

#include <cstddef>
#include <cstdint>

class wzStreamInfo;
class wzParameterType;
class X7RandomSource;

// One voice's run through a modulator's shape: where it is, the segment's value and slope (per
// unit of shape position), its own random time and level, and its delay/fade state. Plain
// data, so it can live in a pool voice's block.
struct ModulatorVoice
{
    double position = 0.0;
    int32_t segment = 0;
    float value = 0.0f;
    float slope = 0.0f;
    double segmentRate = 0.0;
    float timeFactor = 1.0f;
    float levelFactor = 1.0f;
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
};

// One modulator's description (a tempo-syncable breakpoint LFO or envelope): its shape, its
// ten parameters and its clock. Owners are the patch (two global modulators) and the synths.
// Every change bumps changeCount, by which voices and observers know to read it again.
class ModulatorParams
{
public:
    static constexpr int MaxPoints = 33;
    // The smallest shape record: the header and two points.
    static constexpr int MinimumShapeSize = 24;

    struct Header
    {
        uint8_t version;
        uint8_t byteOrder;
        uint8_t mode;
        uint8_t points;
        uint8_t options[4];
    };
    struct Point
    {
        float x;
        float y;
    };

    // `rate` maps a normalised rate, delay or fade to Hz (the patch's LFO-rate type).
    explicit ModulatorParams(const wzParameterType* rate = nullptr);
    virtual ~ModulatorParams() = default;

    // A shape record {version 1, byte order, mode, count, 4 options, count x {x, y}}; anything
    // shorter than 24 bytes or of another version installs the default triangle. Counts above
    // 33 are capped, and never more points than the record holds are read.
    void setShape(const void* record, int size);
    void setDefaultShape();
    // The stored record: header and the points in use.
    const void* shape(int& size) const;
    // Index 0..9 (on, mode, sync, rate, step mode, delay, fade, random time, level, phase).
    void setParameter(int index, float x);
    void setStreamInfo(wzStreamInfo* stream, float a);
    // Moves the clock on by n samples at beat b; returns the new phase.
    double advance(int n, double beat);
    // A note starts the voice: its random factors, start position by the step mode (a
    // retrigger restarts a key-triggered modulator from 0), start segment and fade.
    void startVoice(ModulatorVoice& voice, bool retrigger, X7RandomSource& random);
    // Moves to the next segment (looping to the first with fresh random factors at the end).
    void stepVoice(ModulatorVoice& voice, X7RandomSource& random) const;

    int32_t changeCount = 0;
    float a = 1.0f;
    float inverseA = 1.0f;
    float timeStep = 0.0f;
    float inverseRate = 0.0f;
    Header header{};
    Point points[MaxPoints] = {};
    bool optionA = false;
    bool optionB = false;
    bool sync = false;
    float rateValue = 0.5f;
    int32_t stepMode = 0;
    float delayRate = 0.0f;
    float attackFactor = 1.0f;
    float randomTime = 0.0f;
    float randomLevel = 0.0f;
    float randomPhase = 0.0f;
    wzStreamInfo* stream = nullptr;
    double phase = 0.0;
    double increment = 0.0;
    double frequencyOverA = 0.0;
    double cyclesPerSample = 0.0;
    double syncMultiplier = 0.25;
    double syncPhase = 0.0;

private:
    float rateHz(float x) const;
    void randomFactors(ModulatorVoice& voice, X7RandomSource& random) const;
    void enterSegment(ModulatorVoice& voice, int segment) const;
    void updateRate();

    const wzParameterType* m_rate;
    mutable uint8_t m_record[8 + 8 * MaxPoints] = {};
};

// The weight of a note (or velocity) in a zone {low, high, fade-in slope, fade-out slope}: 0
// outside, rising and falling over the fades, 1 in the middle.
float keyZoneWeight(int value, int low, int high, float fadeInSlope, float fadeOutSlope);

// Reverses n bytes in place (one value's byte order).
void x7ReverseBytes(void* buffer, std::size_t n);
