#pragma once

#include <cstdint>

// The inner loop of every stretching sample voice: up to four read heads in two pairs over
// interleaved data, the outgoing pair fading out while the incoming pair fades in along a
// cubic crossfade whose phase follows the source position. The caller decides where grains
// start, how fast they fade and with which shape; the reader interpolates, loops and blends.
struct SampleReader
{
    int32_t channels = 2;
    int32_t end = 0;        // frames of the playable region
    int32_t loopLength = 0; // 0 = no loop
    int32_t outHead1 = 0, outHead2 = 0, inHead1 = 0, inHead2 = 0;
    float outFrac1 = 0, outFrac2 = 0, inFrac1 = 0, inFrac2 = 0;
    int32_t outStep = 2, inStep = 2;
    float outGain1 = 1, outGain2 = 0, inGain1 = 1, inGain2 = 0;
    float phase = -0.5f;
    float rate = 0.0f;
    bool ended = false;
    bool entryCheck = true;
    const float* floatData = nullptr;
    const int16_t* int16Data = nullptr;
    float evenConst = 0, oddLinear = 0, evenSquare = 0, oddCube = 0;
    float outputScale = 0.5f;

    // Writes up to `frames` frames (overwriting); fewer when the reader ended or a crossfade
    // finished and the caller has to schedule the next one.
    int render(float* outL, float* outR, int frames, float step);
    // 0 = equal-gain S-curve, 1 = equal-power; also picks the output scale for the data type.
    void setCrossfadeShape(float shape);
    void finishCrossfade(float phaseStep);
    // Loop wrap at a terminal index; false (and `ended`) without a loop.
    bool wrapHead(int32_t& head, int32_t step);
    // A NaN here would end the audio thread if thrown and poison the output if kept: it reads
    // as 0 and is counted. True when the value was a number.
    static bool checkFiniteValue(float& value);
    // NaNs met by every reader since the start (read off the audio thread for diagnostics).
    static uint32_t badValueCount();

    // A whole-region forward play from frame 0 at unity gain, ready for render.
    void start(const float* data, int32_t channelCount, int32_t frames, int32_t loopFrames = 0);

private:
    template <int Heads, bool Float, bool Stereo> int renderLoop(float* outL, float* outR, int n, float x);
};

// A breakpoint curve over a sample ({position, value} points; the first point's position holds
// the count). The replaced table stays alive until the next assign so that a cursor on the
// audio thread never reads freed memory.
class CurveMap
{
public:
    struct Point
    {
        int32_t position;
        float value;
    };
    static constexpr unsigned MaxBytes = 8007;

    explicit CurveMap(float defaultValue = 0.5f);
    ~CurveMap();
    CurveMap(const CurveMap&) = delete;
    CurveMap& operator=(const CurveMap&) = delete;

    // Null or empty data installs the one-point default; malformed data is refused and the
    // current table kept.
    bool assign(const void* data, unsigned size);
    const Point* table() const { return m_table; }
    int count() const { return m_table ? m_table[0].position : 0; }

private:
    Point* m_table = nullptr;
    Point* m_previous = nullptr;
    float m_default;
};

// Reads a CurveMap sequentially from the audio thread, caching the segment it is in.
class CurveCursor
{
public:
    explicit CurveCursor(const CurveMap& map);
    float valueAt(double x);

private:
    void recompute(const CurveMap::Point* t, int last);
    const CurveMap& m_map;
    int m_segment = 0;
    float m_slope = 0;
    // The table the slope was taken from: a new one is read afresh.
    const CurveMap::Point* m_seen = nullptr;
};
