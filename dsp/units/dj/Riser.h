#pragma once

#include <cstdint>

// One channel of the riser synthesiser: noise, a sweep oscillator and a three-oscillator chord,
// each sent straight out or through the main multimode filter and the distortion, scaled by the
// master gain. Every level, frequency, shape and modulation amount is a curve: a start value
// moving to an end value over the riser position along a shaped curve, with an LFO on top. The
// left voice evaluates the curves for both channels; the right voice reuses its record.
class Riser
{
public:
    enum Group
    {
        NoiseGain,
        SweepGain,
        SweepFreq,
        SweepOscShape,
        ChordGain,
        FilterFreq,
        FilterReso,
        Pan,
        ChordOscShape,
        ChordFilterFreq,
        MasterGain,
        NoiseShape,
        NoiseTune,
        LfoRate,
        LfoDepth,
        Lfo2Depth,
        EffectMix,
        Distortion,
        Groups
    };
    enum OscMode
    {
        SawSync,
        SawXMod,
        SawMulti,
        SquareSync,
        SquareXMod,
        SquarePWM,
        SquareMulti,
    };
    enum LfoShape
    {
        Sine,
        Tri,
        Saw,
        Square,
        Pump,
    };

    struct Curve
    {
        float start = 0.0f;
        float end = 1.0f;
        float shape = 0.5f;
        float depth = 0.0f;
        int lfo = 0;
        // Derived from the shape.
        float k1 = 0.2f, k2 = 0.2f, l1 = 0.18232156f, l2 = 0.18232156f;
        void prepare();
        float travel(double p) const;
    };

    // What both voices read of the noise samples: the fourteen samples (interleaved float), the
    // shared read position and its step.
    struct NoiseBank
    {
        const float* data[14] = {};
        int frames[14] = {};
        int channels[14] = {};
        bool ready = false;
        int firstFrames = 0;
        float rate = 44100.0f;
        double position = 0.0;
    };

    struct Lfo
    {
        int shape = Sine;
        double phase = 0.0;
        float depth = 0.0f;
        float output = 0.0f;
        static constexpr float Width = 0.1f;
        float value() const;
        void advance(float rate);
        void setBeatPhase(double beat, double periodBeats);
        void restart();
    };

    struct Oscillator
    {
        int mode = -1;
        int pendingMode = SawMulti;
        double phase[7] = {};
        double freq[7] = {};
        double slaveFreq = 0.0;
        double ratio = 1.0;
        double switchPoint = 0.5;
        double levelOffset = 0.0;
        double f = 0.001;
        float level = -0.5f;
        float signs[7] = {};
        float ring[16] = {};
        int ringIndex = 0;
        int counter = 0;
        void step(float height, double since);
        float render(double frequency, float shape);
        void derive(double frequency, float shape);
    };

    struct Ladder
    {
        int mode = 0;
        int appliedMode = -1;
        float c[5] = {0, 0, 0, 0, 1};
        float a = 0.01f, t = 0.01f;
        float n = 0.042f;
        float env = 0.0f, s1 = 0.0f, s2 = 0.0f;
        float y[4] = {}, xPrev[4] = {};
        float limit = 200.0f / 44100.0f;
        int counter = 0;
        // What a sample's coefficients come to: the same in both channels, whose ladders see
        // the same cutoffs from the same start, so the right channel takes the left's.
        struct Shared
        {
            float q = 0.0f, g = 0.5f, keep = 0.0f, base = 0.0f, n = 0.042f, b = 0.001f;
        };
        void reset(float sampleRate);
        float process(float input, float cutoff, float resonance);
        // compute: derive the sample's coefficients into shared, else take them from it.
        float process(float input, float cutoff, float resonance, Shared& shared, bool compute);
    };

    struct Dist
    {
        int mode = -1;
        int pendingMode = 0;
        float offset = 0.0f, pL = 0.0f, pH = 0.0f, p40 = 0.0f;
        bool mask = true;
        float drive = 0.0f, dry = 4.0f, rectifier = 0.0f, holdRate = 1.0f;
        float xPrev = 0.0f, y1 = 0.0f, uPrev = 0.0f, y2 = 0.0f, sPrev = 0.0f, z = 0.0f;
        float holdPhase = 0.0f, held = 0.0f;
        int counter = 0;
        float sampleRate = 44100.0f;
        void setup(float rate);
        float process(float x, float amount);
    };

    // The curve values of one sample, shared by both channels.
    struct Values
    {
        float v[Groups] = {};
        Ladder::Shared chordLadder, mainLadder;
    };

    explicit Riser(int channel);
    virtual ~Riser();
    Riser(const Riser&) = delete;
    Riser& operator=(const Riser&) = delete;

    // Voices alive now (the exp table is shared by all).
    static int liveCount();
    // exp(x) for 0 <= x from the shared table.
    static float tableExp(float x);
    static float pumpCurve(double p);

    // Nothing happens when the rate is the current one.
    void resetForRate(float sampleRate);
    // One sample; the left voice (first) evaluates values, the right one reuses them.
    float render(Values& values, bool first, NoiseBank& noise);
    // At a riser start.
    void restart(int filterMode, bool chordFollows);
    // At the start of every block: oscillator and filter settings are derived at its first
    // sample.
    void beginBlock();
    // One curve value at the voice's position, with the LFO output l; travel: the curve's
    // shaped travel d at that position.
    float curveValue(int group, float l) const
    {
        return curveValue(group, l, curves[group].travel(position));
    }
    float curveValue(int group, float l, float travel) const;
    // Curves that travel alike (same shape and direction) share one evaluation per sample;
    // called whenever starts, ends or shapes change.
    void findTwins();

    double position = 0.0;
    int channel;
    Curve curves[Groups];
    int twin[Groups];
    Lfo lfoA, lfoB;
    Oscillator sweepOsc;
    Oscillator chordOscs[3];
    double chordFreq[3] = {};
    float chordRatio[3] = {1, 1, 1};
    bool chordOn[3] = {};
    bool chordFollowsSweep = false;
    Ladder chordFilter, mainFilter;
    int filterMode = 0;
    bool noiseToFilter = true, sweepToFilter = false, chordToFilter = false;
    float noiseOffset = 0.5f, sweepOffset = 0.5f, chordOffset = 0.5f;
    // Sweep start and end in Hz while the sweep shows notes, else 0.
    bool sweepNotes = false;
    Dist dist;
    float sampleRate = 0.0f;
    float noiseTuneRatio = 1.0f;
};
