/*
 * Applies one effect at a time to a stereo signal. ChannelDJFx::process serves the event bus, then
 * passes the block in pieces to the current one of two processors. A processor scales the input by
 * one ramp into its send buffers, lets the installed kernel render them in place, and brings them
 * back through a second ramp: added to the input in the space processor, cross-faded with it in
 * the other. A new effect first fades that mix to zero; then step installs its kernel and applies
 * the settings gathered meanwhile. Kernels share rings, as a processor runs one at a time.
 */
#include "engine/mixer/ChannelDJFx.h"

#include "engine/cores/SpaceReverb.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

using namespace DJFxInterface;

// Mapped directly, with every page made resident by the kernel here: the kernels fill a ring
// frame by frame on the audio thread, where each page met for the first time would fault and be
// zeroed in the middle of a block. The memory is the rings' whole size from the start.
DJFxRing::DJFxRing()
{
    const size_t bytes = size_t(Frames) * sizeof(float);
    for (float*& d : m_data) {
        void* p =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        // A constructor that throws gets no destructor call, so the channels mapped before the
        // failure are released here.
        if (p == MAP_FAILED) {
            for (float*& done : m_data)
                if (done)
                    munmap(done, bytes);
            throw std::bad_alloc();
        }
        d = static_cast<float*>(p);
    }
}

DJFxRing::~DJFxRing()
{
    for (float* d : m_data)
        if (d)
            munmap(d, size_t(Frames) * sizeof(float));
}

void DJFxRing::clear()
{
    // Only the count of written frames goes back to zero; the samples stay in memory. That keeps
    // clearing cheap enough for an effect switch in the middle of audio.
    m_written = 0;
}

namespace {

int clampLength(int length)
{
    // A read position is the write index minus the length. Both 0 and Frames would land on the
    // write index itself, the frame not written yet, so the range stops one short at each end.
    return std::clamp(length, 1, DJFxRing::Frames - 1);
}

// Echo, Delay and Hall Echo: one delay line; Echo and Hall feed back, Delay repeats once and,
// while idle, keeps recording so that it speaks at once when turned on.
class DelayKernel : public DJFxKernel
{
public:
    DelayKernel(DJFxRing& ring, bool feedback, SpaceReverb* hall)
        : m_ring(ring), m_feedbackOn(feedback), m_hall(hall)
    {
    }
    // Reads the frame m_length back before writing the new one, and leaves only the delayed sound
    // in the buffer; the processor mixes the dry signal back in. With feedback 0.45 a click
    // returns at 1, 0.45, 0.2025 and so on; without feedback it returns once.
    void render(float** b, int n) override
    {
        for (int i = 0; i < n; ++i) {
            const int read = DJFxRing::wrap(int64_t(m_ring.writeIndex()) - m_length);
            const float dl = m_ring.read(0, read), dr = m_ring.read(1, read);
            const float fb = m_feedbackOn ? m_feedback : 0.0f;
            m_ring.write(b[0][i] + fb * dl, b[1][i] + fb * dr);
            b[0][i] = dl;
            b[1][i] = dr;
        }
        if (m_hall)
            m_hall->process(b, b, unsigned(n));
    }
    void record(float** b, int n) override
    {
        for (int i = 0; i < n; ++i)
            m_ring.write(b[0][i], b[1][i]);
    }
    void clear() override { m_ring.clear(); }
    void setAmount(float v) override
    {
        // The feedback tops out at 0.9, so the repeats die away even at full amount. An amount of
        // 0.5 gives 0.45, the starting value.
        m_feedback = 0.9f * std::clamp(v, 0.0f, 1.0f);
        if (m_hall)
            m_hall->decay.setTarget(0.3f + 0.6f * std::clamp(v, 0.0f, 1.0f));
    }
    void setRate(float tempo, float beats) override
    {
        m_length = clampLength(samples(periodMs(tempo, beats)));
    }
    int length() const { return m_length; }
    int reachFrames() const override { return m_length; }

private:
    DJFxRing& m_ring;
    bool m_feedbackOn;
    SpaceReverb* m_hall;
    float m_feedback = 0.45f;
    int m_length = 33075; // 3/4 beat at 60 BPM until the first rate
};

class PingPongKernel : public DJFxKernel
{
public:
    // The two rings are written in step, one frame each per sample, so the write index of the
    // first serves for reading both. Each uses just its channel 0.
    PingPongKernel(DJFxRing& a, DJFxRing& b) : m_a(a), m_b(b) {}
    void render(float** b, int n) override
    {
        for (int i = 0; i < n; ++i) {
            // A mono click of 1 comes back on the left after one length at 1, on the right after
            // two at 0.6, and on the left again after three at 0.36. Both rings must be read
            // before either is written, as each write needs the other side's old sample.
            const int read = DJFxRing::wrap(int64_t(m_a.writeIndex()) - m_length);
            const float da = m_a.read(0, read), db = m_b.read(0, read);
            const float mono = 0.5f * (b[0][i] + b[1][i]);
            // Each side feeds the other, so repeats alternate left and right.
            m_a.write(mono + 0.6f * db, 0.0f);
            m_b.write(0.6f * da, 0.0f);
            // At balance 0.5 both sides have full gain; moving away lowers one side only. Amount 1
            // gives balance 0, so left 1 and right 0; amount 0 gives the reverse.
            b[0][i] = std::min(1.0f, 2.0f - 2.0f * m_balance) * da;
            b[1][i] = std::min(1.0f, 2.0f * m_balance) * db;
        }
    }
    void record(float** b, int n) override
    {
        for (int i = 0; i < n; ++i) {
            m_a.write(0.5f * (b[0][i] + b[1][i]), 0.0f);
            // Silence goes into the second ring to keep its write index level with the first.
            m_b.write(0.0f, 0.0f);
        }
    }
    void clear() override
    {
        m_a.clear();
        m_b.clear();
    }
    void setAmount(float v) override { m_balance = 1.0f - std::clamp(v, 0.0f, 1.0f); }
    void setRate(float tempo, float beats) override
    {
        m_length = clampLength(samples(periodMs(tempo, beats)));
    }

private:
    DJFxRing& m_a;
    DJFxRing& m_b;
    float m_balance = 0.5f;
    int m_length = 33075;
};

class GateKernel : public DJFxKernel
{
public:
    void render(float** b, int n) override
    {
        for (int i = 0; i < n; ++i) {
            const float g = gain(m_phase);
            b[0][i] *= g;
            b[1][i] *= g;
            m_phase += m_increment;
            if (m_phase > 1.0f)
                m_phase -= 1.0f;
        }
    }
    // The gate opens at the moment the effect is turned on, not wherever the last run left it.
    void start() override { m_phase = 0.0f; }
    void setRate(float tempo, float beats) override
    {
        m_increment = float(1.0 / (double(periodMs(tempo, beats)) * 0.001 * fs));
    }
    // Open for the first half of the period, shut for most of the second, with ramps of a fortieth
    // of a period between to avoid clicks. The ramps meet the flat parts: at 0.5 the fall gives
    // 0.025 * 40 = 1, and at 1.0 the rise gives 1 again.
    static float gain(float phase)
    {
        if (phase < 0.5f)
            return 1.0f;
        if (phase < 0.525f)
            return (0.525f - phase) * 40.0f;
        if (phase > 0.975f)
            return (phase - 0.975f) * 40.0f;
        return 0.0f;
    }

private:
    float m_phase = 0.0f;
    float m_increment = 1.0f / 22050.0f;
};

// One cosine cycle over phases 0 to 64, interpolated linearly. The 65th entry repeats the first,
// so that a phase between 63 and 64 has a right-hand neighbour.
float cosineTable(float phase)
{
    static const auto table = [] {
        std::array<float, 65> t{};
        for (int k = 0; k < 64; ++k)
            t[size_t(k)] = float(std::cos(2.0 * M_PI * k / 64.0));
        t[64] = 1.0f;
        return t;
    }();
    const int k = std::clamp(int(phase), 0, 63);
    const float f = phase - float(k);
    return table[size_t(k)] + (table[size_t(k) + 1] - table[size_t(k)]) * f;
}

class FlangerKernel : public DJFxKernel
{
public:
    static constexpr int MinDelay = 22;
    static constexpr int MaxDelay = 106;
    explicit FlangerKernel(DJFxRing& ring) : m_ring(ring) {}
    void render(float** b, int n) override
    {
        for (int i = 0; i < n; ++i) {
            const float lfo = cosineTable(m_phase);
            m_phase += m_increment;
            if (m_phase >= 64.0f)
                m_phase -= 64.0f;
            // The delay and the input gain move together. At lfo 1 the delay is 22 frames and the
            // gain 0.4; at lfo 0 they are 64 and 0.7; at lfo -1 they are 106 and 1.0.
            const float a = 0.7f - 0.3f * lfo;
            const int dn = MinDelay + int(0.5f * (1.0f - lfo) * float(MaxDelay - MinDelay));
            const int w = m_ring.writeIndex();
            const int older = DJFxRing::wrap(int64_t(w) - dn - 1), newer = DJFxRing::wrap(int64_t(w) - dn);
            float out[2];
            for (int c = 0; c < 2; ++c) {
                const float o = m_ring.read(c, older);
                const float delayed = o + (m_ring.read(c, newer) - o) * m_fraction;
                out[c] = 0.85f * delayed + a * b[c][i];
            }
            m_fraction += float(dn) / float(m_delay);
            m_delay = dn;
            while (m_fraction > 1.0f) {
                m_fraction -= 1.0f;
                m_delay += 1;
            }
            // The ring takes the output, not the input, which makes the delay recirculate; the
            // factor 0.85 on the delayed part keeps that loop decaying.
            m_ring.write(out[0], out[1]);
            b[0][i] = out[0];
            b[1][i] = out[1];
        }
    }
    void start() override
    {
        m_phase = 0.0f;
        m_delay = MinDelay;
    }
    void setRate(float tempo, float beats) override
    {
        m_increment = float(64.0 / (double(periodMs(tempo, beats)) * 0.001 * fs));
    }
    int delay() const { return m_delay; }

private:
    DJFxRing& m_ring;
    float m_phase = 0.0f;
    float m_increment = 64.0f / 88200.0f;
    int m_delay = MinDelay;
    float m_fraction = 0.0f;
};

// The triangle of an LFO phase, 1 at the ends and 0 in the middle.
float triangle(float phase)
{
    return phase < 0.5f ? 1.0f - 2.0f * phase : 2.0f * phase - 1.0f;
}

class LfoKernel : public DJFxKernel
{
public:
    // Phase 0 is the top of the triangle, so each run starts its sweep from the highest value.
    void start() override { m_phase = 0.0f; }
    void setRate(float tempo, float beats) override
    {
        m_increment = float(1.0 / (double(periodMs(tempo, beats)) * 0.001 * fs));
    }

protected:
    // Gives the triangle at the current phase and then steps it. It must be called once per frame,
    // not once per channel, or the sweep would run at twice its rate and the two sides would drift
    // apart.
    float advance()
    {
        const float t = triangle(m_phase);
        m_phase += m_increment;
        if (m_phase > 1.0f)
            m_phase -= 1.0f;
        return t;
    }
    float m_phase = 0.0f;
    float m_increment = 1.0f / 88200.0f;
};

class FilterLfoKernel : public LfoKernel
{
public:
    void render(float** b, int n) override
    {
        const float cmin = 0.021370968f, cmax = 0.5622221f;
        for (int i = 0; i < n; ++i) {
            const float x = advance();
            const float t2 = x * x;
            // The curve keeps the ends, 0 to cmin and 1 to cmax, but stays low for longer in
            // between: x = 0.5 gives t2 = 0.25, a weight of about 0.109 and a coefficient of about
            // 0.081.
            const float c = cmin + t2 * t2 * (2.0f - t2) * (cmax - cmin);
            for (int ch = 0; ch < 2; ++ch) {
                const float in = b[ch][i];
                float sum = 0.0f;
                // The low-pass runs twice on the same input sample and the two results are
                // averaged. Halving the step this way lets the coefficient go higher before the
                // filter turns unstable.
                for (int pass = 0; pass < 2; ++pass) {
                    m_low[ch] += c * m_band[ch];
                    m_band[ch] += c * (in - m_low[ch] - m_q * m_band[ch]);
                    sum += m_low[ch];
                }
                b[ch][i] = 0.5f * sum;
            }
        }
    }
    void setAmount(float resonance) override
    {
        // m_q is damping, so a smaller value resonates more: about 0.875 at amount 0, 0.362 at
        // 0.5, which is the starting value, and 0.109 at 1. It never reaches zero, where the
        // filter would ring on without end.
        m_q = 2.0f * (1.0f - std::pow(0.1f + 0.7f * std::clamp(resonance, 0.0f, 1.0f), 0.25f));
    }
    void clear() override { m_low[0] = m_low[1] = m_band[0] = m_band[1] = 0.0f; }

private:
    float m_low[2] = {}, m_band[2] = {};
    float m_q = 0.3619275f;
};

class PhaserKernel : public LfoKernel
{
public:
    void render(float** b, int n) override
    {
        for (int i = 0; i < n; ++i) {
            const float t = advance();
            // The sweep runs from 400 Hz at t = 0 to 4000 Hz at t = 1, and is at 1750 Hz for t =
            // 0.5. From it comes k, the one coefficient all six stages share.
            const float f = 400.0f + 3600.0f * t * t * (2.0f - t);
            const float w = 2.0f * f / fs;
            const float k = (1.0f - w) / (1.0f + w);
            const float a = 1.0f - 0.4f * t;
            for (int ch = 0; ch < 2; ++ch) {
                // The last stage's output of the previous frame feeds back into the first.
                // All-pass stages change phase but not level, so the loop gain is 0.89 and the
                // sound decays. The input gain a drops to 0.6 at the top of the sweep.
                float x = a * b[ch][i] + 0.89f * m_last[ch];
                for (float& s : m_stage[ch]) {
                    const float y = s - k * x;
                    s = x + k * y;
                    x = y;
                }
                m_last[ch] = x;
                b[ch][i] = x;
            }
        }
    }
    void clear() override
    {
        for (int ch = 0; ch < 2; ++ch) {
            m_last[ch] = 0.0f;
            for (float& s : m_stage[ch])
                s = 0.0f;
        }
    }

private:
    float m_stage[2][6] = {};
    float m_last[2] = {};
};

class CrushKernel : public DJFxKernel
{
public:
    void render(float** b, int n) override
    {
        for (int i = 0; i < n; ++i) {
            // While the window fills, the input is summed and the last average is held at the
            // output. The frame after that publishes the new average and is not summed itself, so
            // a window of 32 gives a new value every 33 frames.
            if (m_counter < m_window) {
                for (int c = 0; c < 2; ++c) {
                    m_sum[c] += double(quantise(toFixed(b[c][i])));
                    b[c][i] = m_held[c];
                }
                ++m_counter;
            } else {
                for (int c = 0; c < 2; ++c) {
                    m_held[c] = float(double(quantise(int64_t(m_sum[c] / m_window))) * 0x1p-32);
                    b[c][i] = m_held[c];
                    m_sum[c] = 0.0;
                }
                m_counter = 0;
            }
        }
    }
    void setAmount(float v) override
    {
        static const int windows[4] = {8, 16, 32, 64};
        // The factor just below one keeps amount 1 inside the last quarter: 3.99996 floors to 3, a
        // window of 64. Amount 0.5 floors to 1, a window of 16.
        m_window = windows[std::clamp(int(std::floor(v * 0.99999f * 4.0f)), 0, 3)];
        m_sum[0] = m_sum[1] = 0.0;
    }
    int window() const { return m_window; }

private:
    // 32-bit fixed point: full scale is ±0.5, louder samples saturate.
    static int64_t toFixed(float s)
    {
        const double v = double(s) * 4294967296.0;
        return int64_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
    }
    // The top eight bits; truncates toward zero.
    static int64_t quantise(int64_t v)
    {
        // Masking the magnitude keeps both signs symmetric. One step is 1/256 of a sample value:
        // 0.1 is 25.6 steps and comes out as 25, about 0.0977. The 64-bit type leaves room to
        // negate INT32_MIN.
        const int64_t mask = int64_t(0xFF000000u);
        return v >= 0 ? (v & mask) : -((-v) & mask);
    }
    int m_window = 32;
    int m_counter = 0;
    double m_sum[2] = {};
    float m_held[2] = {};
};

// Roll and Beat Break: the stretch that starts when the effect starts, looped; Beat Break
// cuts the end of each pass.
class RollKernel : public DJFxKernel
{
public:
    RollKernel(DJFxRing& ring, bool breaks) : m_ring(ring), m_breaks(breaks) {}
    void render(float** b, int n) override
    {
        for (int i = 0; i < n; ++i) {
            if (!m_active) {
                m_ring.write(b[0][i], b[1][i]);
                continue;
            }
            // During the first pass the live input is recorded and read back in the same frame, so
            // it sounds unchanged. Then writing stops, which protects the loop from being
            // overwritten. If the length grows later, recording resumes right behind the part
            // already held, as the write index has not moved.
            if (m_written < m_length) {
                m_ring.write(b[0][i], b[1][i]);
                ++m_written;
            }
            const int read = DJFxRing::wrap(int64_t(m_start) + m_position);
            float g = 1.0f;
            if (m_breaks && m_position >= m_fadePoint)
                g = 0.0f;
            b[0][i] = m_ring.read(0, read) * g;
            b[1][i] = m_ring.read(1, read) * g;
            if (++m_position >= m_length)
                m_position = 0;
        }
    }
    void record(float** b, int n) override
    {
        for (int i = 0; i < n; ++i)
            m_ring.write(b[0][i], b[1][i]);
    }
    void start() override
    {
        m_active = true;
        m_start = m_ring.writeIndex();
        m_position = 0;
        m_written = 0;
    }
    // The processor calls this after its fade has ended, so the loop keeps playing while it fades.
    void stop() override { m_active = false; }
    void setRate(float tempo, float beats) override
    {
        const float p = periodMs(tempo, beats);
        // Rounding down to a multiple of eight lets the Beat Break cut fall on exactly half: 22050
        // becomes 22048, with silence from frame 11024.
        m_length = clampLength(m_breaks ? (samples(p) & ~7) : samples(p));
        m_fadePoint = m_breaks ? std::max(1, m_length / 2) : m_length;
        // A shorter length can leave the play position outside the loop; it then restarts at the
        // beginning.
        if (m_position >= m_length)
            m_position = 0;
    }

private:
    DJFxRing& m_ring;
    bool m_breaks;
    bool m_active = false;
    int m_start = 0;
    int m_position = 0;
    int m_written = 0;
    int m_length = 33075;
    int m_fadePoint = 33075;
};

// Plays the sound from before the start backwards, over and over. m_i counts the steps back in the
// current pass and m_j those of the pass being faded out; m_x is the weight of the new pass, and 0
// means that no fade is running.
class ReverseRollKernel : public DJFxKernel
{
public:
    explicit ReverseRollKernel(DJFxRing& ring) : m_ring(ring) {}
    void render(float** b, int n) override
    {
        const DJFxRing& ring = m_ring;
        auto l = [&ring](int index) { return ring.read(0, index); };
        auto r = [&ring](int index) { return ring.read(1, index); };
        for (int i = 0; i < n; ++i) {
            m_ring.write(b[0][i], b[1][i]);
            const int rp = DJFxRing::wrap(int64_t(m_start) - m_i);
            ++m_i;
            if (m_x == 0.0f) {
                b[0][i] = l(rp);
                b[1][i] = r(rp);
                if (m_i >= m_length) {
                    // The old pass keeps running backwards past its end while the new one starts
                    // again at m_start. With length 33072, the frame 33072 back is blended with
                    // the newest one.
                    m_j = m_i;
                    m_i = 0;
                    m_x = m_step;
                }
            } else {
                const int q = DJFxRing::wrap(int64_t(m_start) - m_j);
                ++m_j;
                b[0][i] = l(q) + (l(rp) - l(q)) * m_x;
                b[1][i] = r(q) + (r(rp) - r(q)) * m_x;
                // The weight climbs by 1/256 per frame, so a fade lasts 256 frames and its last
                // one has weight 1; the next step passes 1 and resets it to 0.
                m_x = m_x + m_step > 1.0f ? 0.0f : m_x + m_step;
                if (m_i >= m_length) {
                    m_j = m_i;
                    m_i = 0;
                    m_x = m_step;
                }
            }
        }
    }
    // This effect plays what came before it was turned on, so the ring has to be filled while it
    // is idle.
    void record(float** b, int n) override
    {
        for (int i = 0; i < n; ++i)
            m_ring.write(b[0][i], b[1][i]);
    }
    void start() override
    {
        m_j = 0;
        m_x = 0.0f;
        // One frame back: the newest frame written, not the oldest.
        m_start = DJFxRing::wrap(int64_t(m_ring.writeIndex()) - 1);
        m_i = 0;
    }
    void setRate(float tempo, float beats) override
    {
        m_length = clampLength(samples(periodMs(tempo, beats)) & ~7);
        if (m_i >= m_length) {
            m_j = 0;
            m_x += m_step;
        }
    }

private:
    DJFxRing& m_ring;
    int m_start = 0;
    int m_i = 0, m_j = 0;
    float m_x = 0.0f;
    float m_step = 1.0f / 256.0f;
    int m_length = 33072;
};

class ReverbKernel : public DJFxKernel
{
public:
    explicit ReverbKernel(SpaceReverb& reverb) : m_reverb(reverb) {}
    void render(float** b, int n) override { m_reverb.process(b, b, unsigned(n)); }
    // Setting the unchanged sample rate again is how this kernel resets its reverb.
    void clear() override { m_reverb.setSampleRate(fs); }
    void setAmount(float v) override { m_reverb.decay.setTarget(0.3f + 0.6f * std::clamp(v, 0.0f, 1.0f)); }
    void setSampleRate(float sampleRate) override
    {
        DJFxKernel::setSampleRate(sampleRate);
        m_reverb.setSampleRate(sampleRate);
    }

private:
    SpaceReverb& m_reverb;
};

std::unique_ptr<SpaceReverb> makeReverb()
{
    auto r = std::make_unique<SpaceReverb>();
    r->predelay = 0;
    r->directGain = 0.575f;
    r->inputDiffusion = 0.46f;
    r->sectionDiffusion = 0.55f;
    r->c1 = 0.9958066f;
    r->c2 = 0.9979033f;
    r->c3 = -0.0041934f;
    r->c4 = -0.3458931f;
    r->c5 = 0.6713489f;
    r->c6 = 0.3270535f;
    // The same decay that an amount of 0.5 sets: 0.3 + 0.6 * 0.5.
    r->decay.resetTo(0.6f);
    r->setSampleRate(44100.0f);
    return r;
}

// The reverbs live beside the kernels that use them.
struct HallEchoKernel : DelayKernel
{
    // The base is constructed before the member, so it takes the raw pointer while r still owns
    // the reverb. Moving r then changes the owner but not the address, and the pointer stays good.
    explicit HallEchoKernel(DJFxRing& ring, std::unique_ptr<SpaceReverb> r)
        : DelayKernel(ring, true, r.get()), reverb(std::move(r))
    {
    }
    void clear() override
    {
        DelayKernel::clear();
        reverb->setSampleRate(fs);
    }
    void setSampleRate(float sampleRate) override
    {
        DJFxKernel::setSampleRate(sampleRate);
        reverb->setSampleRate(sampleRate);
    }
    std::unique_ptr<SpaceReverb> reverb;
};

struct OwnedReverbKernel : ReverbKernel
{
    // As above, the reference is taken before the move and stays bound to the same reverb.
    explicit OwnedReverbKernel(std::unique_ptr<SpaceReverb> r) : ReverbKernel(*r), reverb(std::move(r)) {}
    std::unique_ptr<SpaceReverb> reverb;
};

} // namespace

DJFxProcessor::DJFxProcessor(bool space) : m_space(space)
{
    // The echo kernels share m_delay; Flanger, Roll, RevRoll and BeatBreak share m_history. What
    // one kernel leaves in a ring is there for the next unless the ring is cleared at the switch.
    m_delay = std::make_unique<DJFxRing>();
    m_history = std::make_unique<DJFxRing>();
    m_kernels[Echo] = std::make_unique<DelayKernel>(*m_delay, true, nullptr);
    m_kernels[Delay] = std::make_unique<DelayKernel>(*m_delay, false, nullptr);
    m_kernels[HallEcho] = std::make_unique<HallEchoKernel>(*m_delay, makeReverb());
    if (!space) {
        m_pingA = std::make_unique<DJFxRing>();
        m_pingB = std::make_unique<DJFxRing>();
        m_kernels[PingPong] = std::make_unique<PingPongKernel>(*m_pingA, *m_pingB);
    } else {
        // Step never sends PingPong to the space processor, so a plain kernel fills the slot and
        // two rings are saved. No slot may stay null, as setSampleRate calls through all of them.
        m_kernels[PingPong] = std::make_unique<DJFxKernel>();
    }
    m_kernels[AutoGate] = std::make_unique<GateKernel>();
    m_kernels[Flanger] = std::make_unique<FlangerKernel>(*m_history);
    m_kernels[FilterLfo] = std::make_unique<FilterLfoKernel>();
    m_kernels[Phaser] = std::make_unique<PhaserKernel>();
    m_kernels[BitCrush] = std::make_unique<CrushKernel>();
    m_kernels[Roll] = std::make_unique<RollKernel>(*m_history, false);
    m_kernels[RevRoll] = std::make_unique<ReverseRollKernel>(*m_history);
    m_kernels[BeatBreak] = std::make_unique<RollKernel>(*m_history, true);
    m_kernels[Reverb] = std::make_unique<OwnedReverbKernel>(makeReverb());
    m_ops.type = HallEcho;
    m_ops.kernel = m_kernels[HallEcho].get();
    m_input.resetTo(0.0f);
    m_mix.resetTo(0.0f);
    prepare(1024);
}

DJFxProcessor::~DJFxProcessor() = default;

int DJFxProcessor::flangerDelay() const
{
    // The cast holds because the constructor puts a FlangerKernel in this slot and nothing
    // replaces it.
    return static_cast<const FlangerKernel*>(m_kernels[Flanger].get())->delay();
}

void DJFxProcessor::setSampleRate(float sampleRate)
{
    m_input.prepare(sampleRate);
    m_mix.prepare(sampleRate);
    for (auto& k : m_kernels)
        k->setSampleRate(sampleRate);
}

// The buffers only grow, and growing allocates and drops their contents, so this belongs before
// audio runs. A block handed to process must not exceed the capacity.
void DJFxProcessor::prepare(int frames)
{
    if (frames <= m_capacity)
        return;
    for (auto& s : m_send)
        s.reset(new float[size_t(frames)]());
    m_capacity = frames;
}

void DJFxProcessor::install(int type)
{
    // Stops and clears the kernel that leaves, not the one that enters. Both ramps then start from
    // zero in Idle, so the new effect is silent until turnOn and a mix target arrive. When a
    // switch goes to the other processor, the one left behind keeps its state until its own next
    // install.
    m_ops.kernel->stop();
    m_ops.kernel->clear();
    m_quietFrames = 0;
    m_tailDone = false;
    m_ops.type = std::clamp(type, 0, int(FxTypeCount) - 1);
    m_ops.kernel = m_kernels[m_ops.type].get();
    m_input.resetTo(0.0f);
    m_mix.resetTo(0.0f);
    m_mode = Idle;
}

void DJFxProcessor::turnOn()
{
    m_input.setTarget(1.0f);
    m_mode = Active;
    m_ops.kernel->start();
}

void DJFxProcessor::beginFadeOut()
{
    // The ramp faded here is the one process tests, so Finishing lasts exactly as long as this
    // fade.
    watched().setTarget(0.0f);
    m_mode = Finishing;
}

void DJFxProcessor::process(float** io, int frames)
{
    if (m_mode == Idle) {
        renderIdle(io, frames);
        return;
    }
    // Any active block restarts the measuring of the tail, so an old silence cannot cut off a new
    // one.
    m_quietFrames = 0;
    m_tailDone = false;
    renderActive(io, frames);
    // Tested after rendering, so the end of the fade still passes through the kernel before it is
    // stopped.
    if (m_mode == Finishing && watched().isSettled()) {
        m_ops.kernel->stop();
        m_mode = Idle;
    }
}

void DJFxProcessor::renderActive(float** io, int frames)
{
    float* send[2] = {m_send[0].get(), m_send[1].get()};
    for (int i = 0; i < frames; ++i) {
        m_input.invokeCallback();
        const float g = m_input.value();
        send[0][i] = io[0][i] * g;
        send[1][i] = io[1][i] * g;
    }
    m_ops.kernel->render(send, frames);
    for (int i = 0; i < frames; ++i) {
        m_mix.invokeCallback();
        const float m = m_mix.value();
        // With a dry sample of 1, a silent kernel and a mix of 0.25, the space processor leaves 1
        // while the other gives 0.75.
        for (int c = 0; c < 2; ++c)
            io[c][i] = m_space ? io[c][i] + send[c][i] * m : io[c][i] + (send[c][i] - io[c][i]) * m;
    }
}

void DJFxProcessor::renderIdle(float** io, int frames)
{
    if (m_space) {
        if (m_tailDone) {
            // Nothing is heard of the effect: the input is the output. A mix set meanwhile
            // holds at once, as it would have glided over silence.
            if (!m_mix.isSettled())
                m_mix.resetTo(m_mix.target());
            return;
        }
        // Turned off, a space effect still runs in full, so that its echoes and reverb ring out
        // over the dry signal.
        renderActive(io, frames);
        noteTail(frames);
        return;
    }
    float* send[2] = {m_send[0].get(), m_send[1].get()};
    // Here the output stays the plain input. The ramps still move, and the kernel only records, so
    // that effects which need past sound have it ready when turned on.
    for (int i = 0; i < frames; ++i) {
        m_input.invokeCallback();
        m_mix.invokeCallback();
        const float g = m_input.value();
        send[0][i] = io[0][i] * g;
        send[1][i] = io[1][i] * g;
    }
    m_ops.kernel->record(send, frames);
}

void DJFxProcessor::noteTail(int frames)
{
    // Below a 24-bit step: what is left is lost in any output.
    constexpr float Quiet = 1.0e-7f;
    // As long as the input ramp is open or moving, new sound can enter the kernel, and silence at
    // its output proves nothing.
    if (!m_input.isSettled() || m_input.value() != 0.0f) {
        m_quietFrames = 0;
        return;
    }
    // The peak is taken from the kernel's output before the mix, so a mix of zero does not pass
    // for a finished tail. This relies on renderActive having just filled the send buffers.
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            peak = std::max(peak, std::abs(m_send[c][i]));
    if (peak > Quiet) {
        m_quietFrames = 0;
        return;
    }
    // Two repeats can be a whole delay length apart with silence between them, so one quiet block
    // is not enough. At 44100 Hz and a length of 33075 frames, more than 77175 quiet frames in a
    // row are needed.
    m_quietFrames += frames;
    // A second beyond the delay line's reach covers the reverbs' own memory.
    if (m_quietFrames > int64_t(m_ops.kernel->reachFrames()) + int64_t(m_input.sampleRate())) {
        m_ops.kernel->clear();
        m_tailDone = true;
    }
}

// ---------------------------------------------------------------------------------------------

ChannelDJFx::ChannelDJFx(std::shared_ptr<EventManager> bus) : m_bus(std::move(bus))
{
    m_bus->subscribeAudioSide(this, handlers());
}

ChannelDJFx::~ChannelDJFx()
{
    m_bus->unsubscribeAudioSide(this, handlers());
}

bool ChannelDJFx::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = vey::Dsp::setStreamInfo(info);
    if (sampleRate() > 0.0f) {
        m_blend.setSampleRate(sampleRate());
        m_space.setSampleRate(sampleRate());
    }
    return ok;
}

void ChannelDJFx::prepare(float sampleRate, int maxFrames)
{
    if (sampleRate > 0.0f) {
        m_blend.setSampleRate(sampleRate);
        m_space.setSampleRate(sampleRate);
    }
    m_blend.prepare(maxFrames);
    m_space.prepare(maxFrames);
}

void ChannelDJFx::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                          int*, float**)
{
    // The bus is served before the channel check, so events are taken even from a block that is
    // then left alone. Handlers and rendering thus follow each other in one call and share
    // m_pending without a lock.
    m_bus->tryDispatch();
    if (outputChannels < 2 || inputChannels < 2 || frames < 0)
        return;
    for (int c = 0; c < 2; ++c)
        if (outputs[c] != inputs[c])
            std::memcpy(outputs[c], inputs[c], size_t(frames) * sizeof(float));
    // Pieces fit the smaller of the two send buffers, because a switch can change the processor
    // between pieces. With room for 1024, a block of 2500 runs as 1024, 1024 and 452. The
    // constructor's prepare keeps this above zero, without which the loop would not end.
    const int piece = std::min(m_blend.blockCapacity(), m_space.blockCapacity());
    int done = 0;
    do {
        const int n = std::min(piece, frames - done);
        float* io[2] = {outputs[0] + done, outputs[1] + done};
        step(io, n);
        done += n;
    } while (done < frames);
}

void ChannelDJFx::step(float** io, int frames)
{
    m_current->process(io, frames);
    // The old effect must have faded out before it is replaced, or the change would click. The
    // switch falls on the end of a piece, so the new effect is first heard in the next one.
    if (!m_switching || !m_current->mixRamp().isSettled())
        return;
    const int t = m_requested;
    // Effects that leave a tail over the dry signal go to the space processor; those that replace
    // the signal go to the other.
    m_current = (t == Echo || t == HallEcho || t == Reverb) ? static_cast<DJFxProcessor*>(&m_space)
                                                            : static_cast<DJFxProcessor*>(&m_blend);
    m_current->install(t);
    m_switching = false;
    // Rate and amount come before turnOn, so that the kernel starts with its new length, and the
    // mix comes last to rise from zero. Settings that did not arrive during the switch are not
    // carried over: without a mix event the effect stays silent, and without a rate the kernel
    // keeps its own last one.
    Pending p = m_pending;
    m_pending = Pending();
    if (p.rate)
        m_current->operations().kernel->setRate(p.tempo, p.beats);
    if (p.amount)
        m_current->operations().kernel->setAmount(p.amountValue);
    if (p.on == 1)
        m_current->turnOn();
    if (p.mix)
        m_current->mixRamp().setTarget(p.mixValue);
}

void ChannelDJFx::effectChange(const ChannelDJFxEvents::EffectChange& e)
{
    m_requested = std::clamp(e.value, 0, int(FxTypeCount) - 1);
    // A second change during the fade replaces the requested type but keeps the settings gathered
    // so far: Roll, then a rate, then Echo gives Echo that rate. Asking for the effect already
    // running also fades it out and installs it anew.
    m_current->mixRamp().setTarget(0.0f);
    if (!m_switching)
        m_pending = Pending();
    m_switching = true;
}

void ChannelDJFx::amountChange(const ChannelDJFxEvents::AmountChange& e)
{
    // During a switch the value is meant for the coming effect, so it waits instead of changing
    // the one fading out. The last value wins.
    if (m_switching) {
        m_pending.amount = true;
        m_pending.amountValue = e.value;
        return;
    }
    m_current->operations().kernel->setAmount(e.value);
}

// The negated comparisons also turn away NaN, which would pass a plain test for zero or less. A
// rejected event leaves a pending rate as it was.
void ChannelDJFx::rateChange(const ChannelDJFxEvents::RateChange& e)
{
    // A stopped deck has no tempo: the effect keeps its lengths.
    if (!(e.tempo > 0.0f) || !(e.beats > 0.0f) || !std::isfinite(e.tempo))
        return;
    if (m_switching) {
        m_pending.rate = true;
        m_pending.tempo = e.tempo;
        m_pending.beats = e.beats;
        return;
    }
    m_current->operations().kernel->setRate(e.tempo, e.beats);
}

void ChannelDJFx::mixChange(const ChannelDJFxEvents::MixChange& e)
{
    const float mix = std::clamp(e.value, 0.0f, 1.0f);
    // The ramp is busy fading the old effect to zero. A new target now would let it settle at an
    // audible level, and step would swap the kernels there.
    if (m_switching) {
        m_pending.mix = true;
        m_pending.mixValue = mix;
        return;
    }
    m_current->mixRamp().setTarget(mix);
}

void ChannelDJFx::turnOn(const ChannelDJFxEvents::TurnOn&)
{
    if (m_switching)
        m_pending.on = 1;
    else
        m_current->turnOn();
}

void ChannelDJFx::turnOff(const ChannelDJFxEvents::TurnOff&)
{
    if (!m_switching) {
        m_current->beginFadeOut();
        return;
    }
    // The switch's own fade silences the old effect already.
    m_pending.on = 0;
}
