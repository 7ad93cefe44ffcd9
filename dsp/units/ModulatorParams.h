#pragma once

#include <cstddef>
#include <cstdint>

class wzStreamInfo;
class wzParameterType;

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
    void updateRate();

    const wzParameterType* m_rate;
    mutable uint8_t m_record[8 + 8 * MaxPoints] = {};
};

// The weight of a note (or velocity) in a zone {low, high, fade-in slope, fade-out slope}: 0
// outside, rising and falling over the fades, 1 in the middle.
float keyZoneWeight(int value, int low, int high, float fadeInSlope, float fadeOutSlope);

// Reverses n bytes in place (one value's byte order).
void x7ReverseBytes(void* buffer, std::size_t n);
