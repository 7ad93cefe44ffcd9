#pragma once

// One second-order section of the parametric equalisers, with coefficient ramps and state for
// up to five channels, and the output gain stage that ramps the same way. A new design is
// queued and installed at a block boundary, then ramped in over about 20 ms; the poles stay
// put between an active and an inactive set, so switching a band never clicks.
class ParametricEQCore
{
public:
    enum Kind
    {
        FirstOrderLowPass,
        FirstOrderHighPass,
        LowPass,
        HighPass,
        Peak,
        LowShelf,
        HighShelf,
        Off,
    };

    struct Set
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, c1 = 0.0f, c2 = 0.0f;
        bool operator==(const Set& o) const
        {
            return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && c1 == o.c1 && c2 == o.c2;
        }
    };

    // Clears everything and installs "off" at once.
    void setSampleRate(float rate);
    // Cleared, a design replaces every set at once instead of being queued.
    void setInitialised(bool on) { m_initialised = on; }
    // n: frequency as a fraction of half the rate; k: 1/Q.
    void setFilter(int kind, bool on, float n, float k, float gainDb);
    void processStereo(float* left, float* right, int count);
    void processFive(float* const* channels, int count);

    // The designed set and whether it filters, in double precision with the inputs clamped.
    static Set design(int kind, bool on, double n, double k, double gainDb, bool& active);
    // |H| of the last design at a + 1 grid points (fractions of half the rate), the design
    // evaluated as the same filter at twice the rate up to 96 kHz.
    void magnitude(const double* grid, float* out, int a) const;
    static void magnitude(int kind, float n, float k, float gainDb, float rate, const double* grid,
                          float* out, int a);

    bool busy() const { return m_ramping || m_pendingCount != m_appliedCount; }
    bool pendingActive() const { return m_pendingActive; }
    bool active() const { return m_active; }
    bool ramping() const { return m_ramping; }

private:
    template <int Channels> void run(float* const* channels, int count);
    void startRampIfPending();

    double m_state[5][2] = {};
    Set m_current, m_target, m_delta, m_pending;
    bool m_active = false, m_targetActive = false, m_pendingActive = false;
    bool m_ramping = false;
    unsigned m_pendingCount = 0, m_appliedCount = 0;
    float m_r = 0.0f;
    float m_speed = 89.37601f / 44100.0f;
    float m_end = -0.2f;
    bool m_initialised = false;
    float m_rate = 44100.0f;
    int m_kind = Off;
    float m_n = 0.5f, m_k = 1.0f, m_gain = 0.0f;
};

// The output gain of the equalisers: a scalar with the same queue and ramp.
class ParametricEQGain
{
public:
    void reset(float rate);
    void setInitialised(bool on) { m_initialised = on; }
    void setGain(float dB);
    // Copies (through the gain) channels 0..count-1 from inputs to outputs.
    void process(float* const* inputs, float* const* outputs, int channels, int offset, int count);
    bool busy() const { return m_ramping || m_pendingCount != m_appliedCount; }
    float gain() const { return m_current; }

private:
    float m_current = 1.0f, m_target = 1.0f, m_delta = 0.0f, m_pending = 1.0f;
    bool m_active = false, m_targetActive = false, m_pendingActive = false;
    bool m_ramping = false;
    unsigned m_pendingCount = 0, m_appliedCount = 0;
    float m_r = 0.0f;
    float m_speed = 89.37601f / 44100.0f;
    bool m_initialised = false;
};

// The eight sections of the six-band equaliser, in processing order, designed from its 25
// normalised values: shared by the stereo and the surround unit, and by the response curves.
struct ParametricEQBands
{
    static constexpr int Count = 8;
    static constexpr int Parameters = 25;
    struct Band
    {
        int kind;
        bool on;
        float n, k, gain;
    };
    Band bands[Count];
    float outputDb = 0.0f;

    static ParametricEQBands fromValues(const float* v, float rate);
    // dB response over a grid from 20 Hz to min(0.4995 rate, 20 kHz): a + 1 points with a
    // the point count minus one clamped to 10..511.
    void response(float rate, int points, float* out) const;
};
