/*
 * Plays sample data with linear interpolation through one, two or four read heads, fading from
 * outgoing heads to incoming ones, and evaluates curves made of straight segments. After start,
 * render checks the state, picks the renderLoop for the head count and format, and returns the
 * number of frames written. That can fall short when a fade completes or the data ends, so the
 * caller has to look at ended to tell these apart. CurveMap owns the curve tables; CurveCursor
 * reads them and remembers its segment between reads.
 */
#include "dsp/units/voices/SampleReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<uint32_t> g_badValues{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "counted on the audio thread");

} // namespace

// Only NaN is replaced and counted; an infinity passes. The count orders no other data, so relaxed
// access is enough.
bool SampleReader::checkFiniteValue(float& value)
{
    if (!std::isnan(value))
        return true;
    value = 0.0f;
    g_badValues.fetch_add(1, std::memory_order_relaxed);
    return false;
}

uint32_t SampleReader::badValueCount()
{
    return g_badValues.load(std::memory_order_relaxed);
}

void SampleReader::setCrossfadeShape(float s)
{
    outputScale = floatData ? 0.5f : 1.0f / 65536.0f;
    evenConst = (0.5f + 0.2071f * s) * outputScale;
    oddLinear = (1.5f - 0.5f * s) * outputScale;
    evenSquare = -0.8284f * s * outputScale;
    oddCube = (2.0f * s - 2.0f) * outputScale;
}

// The incoming heads become the outgoing ones. The phase loses 1 for the finished fade and also d,
// because the next renderLoop adds d again on entry: 0.51 with d = 0.02 becomes -0.51, then -0.49.
void SampleReader::finishCrossfade(float d)
{
    outStep = inStep;
    outHead1 = inHead1;
    outHead2 = inHead2;
    outFrac1 = inFrac1;
    outFrac2 = inFrac2;
    outGain1 = inGain1;
    outGain2 = inGain2;
    phase = phase - (d + 1.0f);
    entryCheck = true;
}

// loopLength counts frames and step counts samples per frame with a sign, so one formula serves
// both directions. In stereo with a loop of 100 frames, a forward head at 1998 goes to 1798 and a
// backward one at 0 goes to 200. Without a loop the reader ends.
bool SampleReader::wrapHead(int32_t& head, int32_t step)
{
    if (loopLength != 0) {
        head = std::max(0, head - loopLength * step);
        return true;
    }
    ended = true;
    return false;
}

// Clears all earlier state. The shape is set last because its scale depends on whether floatData
// is set.
void SampleReader::start(const float* data, int32_t channelCount, int32_t frames, int32_t loopFrames)
{
    *this = SampleReader{};
    floatData = data;
    channels = channelCount;
    end = frames;
    loopLength = loopFrames;
    outStep = inStep = channelCount;
    setCrossfadeShape(0.0f);
}

namespace {

template <bool Float> inline float sampleAt(const SampleReader& r, int32_t i)
{
    return Float ? r.floatData[i] : float(r.int16Data[i]);
}

// One head: interpolated value at its position (counted twice, hence the output scale of one
// half), then an advance in two half steps so that a loop wrap can fall inside the frame.
template <bool Float, bool Stereo> struct Head
{
    // frac runs in the direction of step, so the second point is the one the head reaches next,
    // forward or backward. Stereo data is interleaved, with the right sample one after the left.
    static inline void read(const SampleReader& r, int32_t head, float frac, int32_t step, float& l,
                            float& rr)
    {
        const float a = sampleAt<Float>(r, head);
        const float b = sampleAt<Float>(r, head + step);
        l = 2.0f * (a + (b - a) * frac);
        if (Stereo) {
            const float c = sampleAt<Float>(r, head + 1);
            const float d = sampleAt<Float>(r, head + step + 1);
            rr = 2.0f * (c + (d - c) * frac);
        } else {
            rr = l;
        }
    }
    // With frac 0.5 and x = 2.5, the first half step of 1.25 moves one frame and leaves 0.75, the
    // second moves two and leaves 0. The terminal is tested for equality after each single move,
    // so heads must sit on whole frames and step must be able to land on it exactly.
    static inline bool advance(SampleReader& r, int32_t& head, float& frac, int32_t step, int32_t terminal,
                               float half)
    {
        for (int k = 0; k < 2; ++k) {
            frac += half;
            while (frac >= 1.0f) {
                frac -= 1.0f;
                head += step;
                if (head == terminal && !r.wrapHead(head, step))
                    return false;
            }
        }
        return true;
    }
};

} // namespace

template <int Heads, bool Float, bool Stereo>
int SampleReader::renderLoop(float* outL, float* outR, int n, float x)
{
    using H = Head<Float, Stereo>;
    // Interpolation reads one step beyond the head, so a forward head must leave the last frame,
    // and a backward one the first, before it is read.
    const int32_t outTerminal = outStep >= 1 ? channels * (end - 1) : 0;
    const int32_t inTerminal = inStep >= 1 ? channels * (end - 1) : 0;
    const float half = x * 0.5f;
    const float dPhase = rate * x;
    // The phase moves before the first frame. If that completes the fade, nothing is written and 0
    // is returned without ended being set.
    if (Heads > 1) {
        phase += dPhase;
        if (phase >= 0.5f) {
            finishCrossfade(dPhase);
            return 0;
        }
    }
    for (int i = 0; i < n; ++i) {
        float l = 0, r = 0;
        float o1l, o1r;
        H::read(*this, outHead1, outFrac1, outStep, o1l, o1r);
        if (Heads == 1) {
            l = o1l * outputScale * outGain1;
            r = o1r * outputScale * outGain1;
        } else {
            const float h = phase;
            const float e = evenConst + evenSquare * h * h;
            const float o = (oddLinear + oddCube * h * h) * h;
            float i1l, i1r;
            H::read(*this, inHead1, inFrac1, inStep, i1l, i1r);
            float outL0 = outGain1 * o1l, outR0 = outGain1 * o1r;
            float inL0 = inGain1 * i1l, inR0 = inGain1 * i1r;
            if (Heads == 4) {
                float a, b;
                H::read(*this, outHead2, outFrac2, outStep, a, b);
                outL0 += outGain2 * a;
                outR0 += outGain2 * b;
                H::read(*this, inHead2, inFrac2, inStep, a, b);
                inL0 += inGain2 * a;
                inR0 += inGain2 * b;
            }
            l = (e - o) * outL0 + (e + o) * inL0;
            r = (e - o) * outR0 + (e + o) * inR0;
        }
        outL[i] = l;
        if (Stereo)
            outR[i] = r;

        // Frame i is already written when a head runs out, so it counts in the result.
        if (!H::advance(*this, outHead1, outFrac1, outStep, outTerminal, half))
            return i + 1;
        if (Heads > 1 && !H::advance(*this, inHead1, inFrac1, inStep, inTerminal, half))
            return i + 1;
        if (Heads == 4) {
            if (!H::advance(*this, outHead2, outFrac2, outStep, outTerminal, half) ||
                !H::advance(*this, inHead2, inFrac2, inStep, inTerminal, half))
                return i + 1;
        }
        if (Heads > 1) {
            // The phase step after the last frame is left to the next call, which makes it on
            // entry; doing it here too would count it twice.
            if (i + 1 == n)
                return n;
            phase += dPhase;
            if (phase >= 0.5f) {
                finishCrossfade(dPhase);
                return i + 1;
            }
        }
    }
    return n;
}

int SampleReader::render(float* outL, float* outR, int frames, float x)
{
    if (frames <= 0 || ended || end < 2 || (!floatData && !int16Data))
        return 0;
    if (entryCheck) {
        const int32_t term = channels * (end - 1);
        auto past = [term](int32_t step, int32_t a, int32_t b) {
            return step >= 1 ? (a >= term || b >= term) : (a <= 0 || b <= 0);
        };
        // The incoming heads are checked only if a fade is moving or the second incoming head has
        // a gain; otherwise they may rest past the end without stopping the reader.
        if (past(outStep, outHead1, outHead2) ||
            ((rate != 0 || inGain2 != 0) && past(inStep, inHead1, inHead2))) {
            ended = true;
            return 0;
        }
    }
    // A bad head or phase restarts this reader's crossfade from its heads; a bad step holds
    // it still.
    const bool fine = checkFiniteValue(outFrac1) & checkFiniteValue(inFrac1) & checkFiniteValue(phase) &
                      checkFiniteValue(rate);
    // The tests above are joined with & rather than &&, so one bad value does not keep the others
    // from being checked and replaced.
    if (!fine)
        phase = -0.5f;
    checkFiniteValue(x);
    // One step below -0.5 is allowed, since finishCrossfade leaves the phase there for the entry
    // step to make up.
    if (phase < -0.5f - rate * x)
        phase = -0.5f - rate * x;
    const bool stereo = channels == 2;
    const bool isFloat = floatData != nullptr;
    // With no second heads and a rate of 0, the single outgoing head plays at its own gain and the
    // phase is not used.
    const int heads = (outGain2 == 0 && inGain2 == 0) ? (rate == 0 ? 1 : 2) : 4;
#define QM25_READER_CASE(H, F, S)                                                                            \
    if (heads == H && isFloat == F && stereo == S)                                                           \
        return renderLoop<H, F, S>(outL, outR, frames, x);
    QM25_READER_CASE(1, true, true)
    QM25_READER_CASE(1, true, false)
    QM25_READER_CASE(1, false, true)
    QM25_READER_CASE(1, false, false)
    QM25_READER_CASE(2, true, true)
    QM25_READER_CASE(2, true, false)
    QM25_READER_CASE(2, false, true)
    QM25_READER_CASE(2, false, false)
    QM25_READER_CASE(4, true, true)
    QM25_READER_CASE(4, true, false)
    QM25_READER_CASE(4, false, true)
    QM25_READER_CASE(4, false, false)
#undef QM25_READER_CASE
    return 0;
}

CurveMap::CurveMap(float defaultValue) : m_default(defaultValue)
{
    assign(nullptr, 0);
}

CurveMap::~CurveMap()
{
    delete[] m_table;
    delete[] m_previous;
}

// A table is 8 bytes a point, and the first point's position field holds the point count, its real
// position being 0. If that count does not match the size, each word is byte-swapped and tested
// again, so both byte orders are accepted. A refused table leaves the current one in place.
bool CurveMap::assign(const void* data, unsigned size)
{
    Point* copy = nullptr;
    if (!data || size == 0) {
        copy = new Point[1];
        copy[0] = {1, m_default};
    } else {
        if (size % 8 != 0 || size < 8 || size > MaxBytes)
            return false;
        const unsigned n = size / 8;
        copy = new Point[n];
        std::memcpy(copy, data, size);
        if (copy[0].position != int32_t(n)) {
            auto* w = reinterpret_cast<uint32_t*>(copy);
            for (unsigned i = 0; i < n * 2; ++i) {
                const uint32_t v = w[i];
                w[i] = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
            }
            if (copy[0].position != int32_t(n)) {
                delete[] copy;
                return false;
            }
        }
    }
    // The replaced table lives until the next successful assign, so a pointer taken just before
    // the swap stays valid for that long.
    delete[] m_previous;
    m_previous = m_table;
    m_table = copy;
    return true;
}

CurveCursor::CurveCursor(const CurveMap& map) : m_map(map)
{
    const CurveMap::Point* t = map.table();
    if (t && t[0].position >= 2 && t[1].position != 0)
        m_slope = (t[1].value - t[0].value) / float(t[1].position);
}

// The curve is flat after the last point, and two points at one position get slope 0 instead of a
// division by zero.
void CurveCursor::recompute(const CurveMap::Point* t, int last)
{
    const int i = m_segment;
    const int32_t p0 = i == 0 ? 0 : t[i].position;
    if (i < last && t[i + 1].position > p0)
        m_slope = (t[i + 1].value - t[i].value) / float(t[i + 1].position - p0);
    else
        m_slope = 0;
}

// The search walks from the segment of the last read, so nearby reads cost little. For values 1, 3
// and 0 at positions 0, 10 and 20, x = 15 lands in segment 1 with slope -0.3 and gives 3 - 1.5 =
// 1.5.
float CurveCursor::valueAt(double x)
{
    const CurveMap::Point* t = m_map.table();
    const int last = t[0].position - 1;
    auto pos = [t](int i) { return i == 0 ? 0.0 : double(t[i].position); };
    // A shorter table may have been assigned since the last read; at or past the last point
    // the curve is flat, whatever slope was cached for the old table.
    if (m_segment >= last) {
        m_segment = last;
        m_slope = 0;
    }
    // Another table (longer ones too) was assigned since the last read: its own slope counts.
    if (t != m_seen) {
        m_seen = t;
        recompute(t, last);
    }
    if (x >= pos(m_segment)) {
        if (m_segment < last && x > pos(m_segment + 1)) {
            while (m_segment < last && pos(m_segment + 1) < x)
                ++m_segment;
            recompute(t, last);
        }
    } else {
        // A negative x reads as 0, the start of the curve.
        if (x < 0)
            x = 0;
        if (m_segment > 0) {
            while (m_segment > 0 && pos(m_segment) > x)
                --m_segment;
            recompute(t, last);
        }
    }
    return t[m_segment].value + float(x - pos(m_segment)) * m_slope;
}
