#include "dsp/units/effects/VacuumDelay.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzStreamInfo.h>
#include <dsp/types/UnitParameterTypes.h>

#include <cmath>
#include <cstring>

namespace {

enum Row
{
    Mode,
    Sync,
    Time,
    Feedback,
    LowCut,
    HighCut,
    Mix,
};

constexpr float kDenormalGuard = 1e-8f;
constexpr float kBufferSeconds = 8.0f;

} // namespace

const wzParameterTypeString
    VacuumDelay::Divisions("32|16T|32D|16|8T|16D|8|4T|8D|1|2T|4D|2/4|5/8|3/4|7/8|4/4|5/4|6/4|8/4");

const double VacuumDelay::DivisionBeats[20] = {0.25,      1.0 / 3.0, 0.375, 0.5,       2.0 / 3.0, 0.75, 1.0,
                                               4.0 / 3.0, 1.5,       2.0,   8.0 / 3.0, 3.0,       4.0,  5.0,
                                               6.0,       7.0,       8.0,   10.0,      12.0,      16.0};

VacuumDelay::VacuumDelay(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row2(UnitTables::VacuumDelay, Time, &Divisions)
{
    installUnitTable(*this, UnitTables::VacuumDelay);
    // Sized here, off the audio thread, so that the set-up of the first block only clears it.
    if (streamInfo && streamInfo->sampleRate() > 0.0f)
        m_buffer.resizeAndClear(2 * static_cast<int>(kBufferSeconds * streamInfo->sampleRate()));
}

const wzParameterDescription* VacuumDelay::parameterInfo(int index)
{
    if (index == Time && totalCount() > Time)
        return m_row2.show(value(Sync) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

void VacuumDelay::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < totalCount()) {
        const bool wasSynced = m_sync.load(std::memory_order_relaxed);
        apply(index);
        if (index == Sync && wasSynced != m_sync.load(std::memory_order_relaxed))
            if (wzObserver* o = observer())
                o->notify(this, 2, Time, getParameterValue(Time), 0, 0);
    } else {
        m_changes.fetch_add(1, std::memory_order_release);
    }
}

void VacuumDelay::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case Mode:
        m_pingPong.store(x > 0.5f, std::memory_order_relaxed);
        m_crossTarget.store(x > 0.5f ? 0.0f : 0.5f, std::memory_order_relaxed);
        applyTime();
        break;
    case Sync:
        m_sync.store(x >= 0.5f, std::memory_order_relaxed);
        applyTime();
        break;
    case Time:
        applyTime();
        break;
    case Feedback: {
        const float f = 0.98f * (1.0f - (1.0f - x) * (1.0f - x));
        m_feedbackTarget.store(f, std::memory_order_relaxed);
        m_feedbackBTarget.store(f, std::memory_order_relaxed);
        break;
    }
    case LowCut:
        m_lowCut.store(onePoleCoefficient(20.0f * std::exp(3.912023f * x) / m_fs), std::memory_order_relaxed);
        break;
    case HighCut:
        m_highCut.store(x > 0.99f ? 1.0f : onePoleCoefficient(1000.0f * std::exp(2.9957323f * x) / m_fs),
                        std::memory_order_relaxed);
        break;
    case Mix:
        m_wetTarget.store(x * x, std::memory_order_relaxed);
        m_dryTarget.store(1.0f - x * x, std::memory_order_relaxed);
        break;
    default:
        break;
    }
    m_changes.fetch_add(1, std::memory_order_release);
}

void VacuumDelay::applyTime()
{
    const float v = value(Time);
    const int n = m_buffer.length();
    double d;
    if (m_sync.load(std::memory_order_relaxed)) {
        const int i = Divisions.toIndex(v);
        const double spb = streamInfo() ? streamInfo()->samplesPerBeat() : 22050.0;
        d = spb * DivisionBeats[i < 0 ? 0 : i > 19 ? 19 : i];
    } else {
        d = (1.0 + 7999.0 * static_cast<double>(v) * v) * 0.001 * m_fs;
    }
    // A tempo of nothing or of infinity must not stall the halving or point outside the ring.
    if (!(d >= 2.0) || !std::isfinite(d))
        d = 2.0;
    while (n > 0 && 2.0 * std::floor(d) > n)
        d *= 0.5;
    const int whole = static_cast<int>(std::floor(d));
    const int m = 2 * (whole / 2) - 1;
    int a = m_pingPong.load(std::memory_order_relaxed) ? 2 * whole : m;
    int b = m;
    if (n > 0) {
        a = a < 1 ? 1 : a > n ? n : a;
        b = b < 1 ? 1 : b > n ? n : b;
    }
    m_offA.store(a, std::memory_order_relaxed);
    m_offB.store(b, std::memory_order_relaxed);
}

bool VacuumDelay::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    m_HA = m_HB = m_LA = m_LB = 0.0f;
    if (!info)
        return true;
    m_needsSetup = false;
    m_fs = sampleRate();
    m_u = 0;
    m_buffer.resizeAndClear(2 * static_cast<int>(kBufferSeconds * m_fs));
    m_k = smoothingStep();
    for (int i = 0; i < totalCount(); ++i)
        apply(i);
    m_wet = m_wetTarget.load(std::memory_order_relaxed);
    m_dry = m_dryTarget.load(std::memory_order_relaxed);
    m_feedback = m_feedbackTarget.load(std::memory_order_relaxed);
    m_feedbackB = m_feedbackBTarget.load(std::memory_order_relaxed);
    m_cross = m_crossTarget.load(std::memory_order_relaxed);
    m_prevA = m_xfA = m_offA.load(std::memory_order_relaxed);
    m_prevB = m_xfB = m_offB.load(std::memory_order_relaxed);
    m_applied = m_changes.load(std::memory_order_acquire);
    m_c = 0.0f;
    m_fadeIn = 0.0f;
    return true;
}

void VacuumDelay::tempoChanged(unsigned)
{
    if (m_sync.load(std::memory_order_relaxed)) {
        applyTime();
        m_changes.fetch_add(1, std::memory_order_release);
    }
}

bool VacuumDelay::processMidi(const X7MidiEvent* event, int)
{
    if (event && event->bytes[0] == 0xB0 && event->bytes[1] == 0x78) {
        stopTail();
        m_HA = m_HB = m_LA = m_LB = 0.0f;
    }
    return true;
}

int VacuumDelay::wrap(int index) const
{
    const int n = m_buffer.length();
    if (index < 0)
        index += n;
    else if (index >= n)
        index -= n;
    return index;
}

float VacuumDelay::filterA(float s)
{
    m_HA += m_h * (s - m_HA);
    m_LA += m_l * (m_HA - m_LA);
    return m_HA - m_LA;
}

float VacuumDelay::filterB(float s)
{
    m_HB += m_h * (s - m_HB);
    m_LB += m_l * (m_HB - m_LB);
    return m_HB - m_LB;
}

void VacuumDelay::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    const int changes = m_changes.load(std::memory_order_acquire);
    const bool pending = changes != m_applied || m_c != 0.0f;
    const Tail tail = beginTail(frames, flags, pending);
    if (tail == Tail::Skip)
        return;
    if (m_needsSetup && streamInfo())
        setStreamInfo(streamInfo());
    float* inL = inputs[0] + offset;
    float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    if (m_buffer.empty()) {
        // No stream yet: nothing to delay, the dry signal passes.
        if (outL != inL)
            std::memcpy(outL, inL, sizeof(float) * static_cast<std::size_t>(frames));
        if (outR != inR)
            std::memcpy(outR, inR, sizeof(float) * static_cast<std::size_t>(frames));
        return;
    }
    m_h = m_highCut.load(std::memory_order_relaxed);
    m_l = m_lowCut.load(std::memory_order_relaxed);
    m_blockPingPong = m_pingPong.load(std::memory_order_relaxed);
    if (pending)
        renderCrossfade(inL, inR, outL, outR, frames);
    else
        renderSteady(inL, inR, outL, outR, frames);
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
    if (tail == Tail::Ramp)
        *flags &= ~OutputSilent;
}

void VacuumDelay::renderSteady(float* inL, float* inR, float* outL, float* outR, int n)
{
    float d = (1.0f - m_fadeIn) * smoothingStep();
    if (std::fabs(d) < 1e-6f) {
        m_fadeIn = 1.0f;
        d = 0.0f;
    }
    float* buf = m_buffer.data();
    const int len = m_buffer.length();
    const bool pingPong = m_blockPingPong;
    const int shiftB = pingPong ? 0 : 1;
    const bool longerA = m_prevB < m_prevA;
    const float wet = m_wet, dry = m_dry, fbA = m_feedback, fbB = m_feedbackB, x = m_cross;
    float g = m_fadeIn;
    int u = m_u;
    for (int i = 0; i < n; ++i) {
        g += d;
        const float yA = filterA(buf[wrap(u - m_prevA)]);
        const float yB = filterB(buf[wrap(u - m_prevB + shiftB)]);
        const float l = inL[i];
        const float r = inR[i];
        if (pingPong) {
            const float f = longerA ? yA : yB;
            const float w = g * ((l + r) * 0.5f + fbA * f) + kDenormalGuard;
            buf[u] = w;
            buf[u + 1] = w;
            outL[i] = dry * l + wet * (yA - x * (yA - yB));
            outR[i] = dry * r + wet * (yB + x * (yA - yB));
        } else {
            buf[u] = g * (l + fbA * yA) + kDenormalGuard;
            buf[u + 1] = g * (r + fbB * yB) + kDenormalGuard;
            outL[i] = dry * l + wet * yA;
            outR[i] = dry * r + wet * yB;
        }
        u += 2;
        if (u >= len)
            u = 0;
    }
    m_u = u;
    m_fadeIn = d == 0.0f ? 1.0f : g;
}

void VacuumDelay::renderCrossfade(float* inL, float* inR, float* outL, float* outR, int n)
{
    float s = m_k;
    if (m_c + static_cast<float>(n) * s > 1.0f)
        s = (1.0f - m_c) / static_cast<float>(n);
    if (m_c == 0.0f) {
        // Later changes wait for the next crossfade; this one takes the offsets as they are now.
        m_applied = m_changes.load(std::memory_order_acquire);
        m_xfA = m_offA.load(std::memory_order_relaxed);
        m_xfB = m_offB.load(std::memory_order_relaxed);
    }
    const float share = s / (1.0f - m_c);
    const float wetT = m_wetTarget.load(std::memory_order_relaxed);
    const float dryT = m_dryTarget.load(std::memory_order_relaxed);
    const float fbT = m_feedbackTarget.load(std::memory_order_relaxed);
    const float crossT = m_crossTarget.load(std::memory_order_relaxed);
    const float incWet = (wetT - m_wet) * share;
    const float incDry = (dryT - m_dry) * share;
    const float incFb = (fbT - m_feedback) * share;
    const float incCross = (crossT - m_cross) * share;

    float d = (1.0f - m_fadeIn) * smoothingStep();
    if (std::fabs(d) < 1e-6f) {
        m_fadeIn = 1.0f;
        d = 0.0f;
    }
    float* buf = m_buffer.data();
    const int len = m_buffer.length();
    const bool pingPong = m_blockPingPong;
    const int shiftB = pingPong ? 0 : 1;
    const bool oldLongerA = m_prevB < m_prevA;
    const bool newLongerA = m_xfB < m_xfA;
    float g = m_fadeIn;
    float c = m_c;
    int u = m_u;
    for (int i = 0; i < n; ++i) {
        g += d;
        c += s;
        m_wet += incWet;
        m_dry += incDry;
        m_feedback += incFb;
        m_cross += incCross;
        const float oldA = buf[wrap(u - m_prevA)];
        const float newA = buf[wrap(u - m_xfA)];
        const float oldB = buf[wrap(u - m_prevB + shiftB)];
        const float newB = buf[wrap(u - m_xfB + shiftB)];
        const float yA = filterA(oldA + c * (newA - oldA));
        const float yB = filterB(oldB + c * (newB - oldB));
        const float l = inL[i];
        const float r = inR[i];
        if (pingPong) {
            const float fOld = oldLongerA ? yA : yB;
            const float fNew = newLongerA ? yA : yB;
            const float f = fOld + c * (fNew - fOld);
            const float w = g * ((l + r) * 0.5f + m_feedback * f) + kDenormalGuard;
            buf[u] = w;
            buf[u + 1] = w;
            outL[i] = m_dry * l + m_wet * (yA - m_cross * (yA - yB));
            outR[i] = m_dry * r + m_wet * (yB + m_cross * (yA - yB));
        } else {
            buf[u] = g * (l + m_feedback * yA) + kDenormalGuard;
            buf[u + 1] = g * (r + m_feedbackB * yB) + kDenormalGuard;
            outL[i] = m_dry * l + m_wet * yA;
            outR[i] = m_dry * r + m_wet * yB;
        }
        u += 2;
        if (u >= len)
            u = 0;
    }
    m_u = u;
    m_c = c;
    m_fadeIn = d == 0.0f ? 1.0f : g;
    m_feedbackB = m_feedbackBTarget.load(std::memory_order_relaxed);
    if (m_c > 0.99f) {
        m_wet = wetT;
        m_dry = dryT;
        m_feedback = fbT;
        m_cross = crossT;
        m_prevA = m_xfA;
        m_prevB = m_xfB;
        m_c = 0.0f;
    }
}
