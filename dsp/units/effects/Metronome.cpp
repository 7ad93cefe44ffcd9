/*
 * Adds a decaying square-wave click to the output on the beats of the transport. Each block works
 * out from the stream's beat position whether a beat falls inside it, lets the previous click ring
 * up to that point and starts a new one there. The click's value and countdown persist between
 * blocks, so a tail carries on across them. Parameter changes are flagged by the setter and
 * applied at the start of the next block.
 */
#include "dsp/units/effects/Metronome.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7PatchServices.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>

namespace {
enum Row
{
    On,
    Level,
    Decay,
    Pitch,
    Accent,
    AccentPitch,
    OutputBus,
    Rows
};
constexpr uint32_t kPlay = 0x706c6179; // 'play'
} // namespace

Metronome::Metronome(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Metronome);
    if (X7PatchServices* services = x7ServicesOf(parent)) {
        m_context = services->renderContext();
        m_playTarget = services->playTarget();
    }
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void Metronome::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case On:
    case Level: {
        m_on = value(On) >= 0.5f;
        const float l = value(Level);
        m_level = m_on ? l * l : 0.0f;
        break;
    }
    case Decay:
        // The decay rate runs from about 1097 per second at 0 down to about 12 at 1.
        m_decay = std::exp(-inverseSampleRate() * std::exp(7.0f - 4.5f * x));
        break;
    case Pitch:
    case AccentPitch: {
        // Both rows recompute both periods because the accent period derives from the plain one.
        // The period counts samples between sign flips: Pitch 0 at 48000 Hz gives 192. AccentPitch
        // at 1 divides it by four.
        const float pitch = 250.0f * std::exp(2.7725887f * value(Pitch));
        m_period = fs / pitch;
        m_accentPeriod = m_period * std::exp(-1.3863f * value(AccentPitch));
        break;
    }
    case Accent:
        m_accent = 0.7f * x;
        break;
    case OutputBus: {
        const int b = static_cast<int>(std::floor(16.0f * x + 0.5f));
        m_bus = b < 0 ? 0 : b > 16 ? 16 : b;
        break;
    }
    default:
        break;
    }
}

void Metronome::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows)
        noteParameterChange();
}

bool Metronome::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    for (int i = 0; i < Rows; ++i)
        apply(i);
    // Makes a metronome that is on report itself again after a stream change.
    m_reported = false;
    m_click = 0.0f;
    return true;
}

void Metronome::render(float* l, float* r, int n)
{
    for (int i = 0; i < n; ++i) {
        m_countdown -= 1.0f;
        if (m_countdown < 0.0f) {
            // Adding rather than reloading keeps the fraction: a half period of 44.1 flips after
            // 45 samples, then after 44.
            m_countdown += m_halfPeriod;
            m_click = -m_click * m_decay;
        } else {
            m_click *= m_decay;
        }
        l[i] += m_click;
        r[i] += m_click;
    }
}

void Metronome::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    // Comes before the level check, because switching off sets the level to 0 and would otherwise
    // go unreported.
    if (m_on != m_reported && parentDsp()) {
        m_reported = m_on;
        if (m_playTarget) {
            const uint8_t state = m_reported ? 1 : 0;
            m_playTarget->setChunk(kPlay, &state, 1);
        }
    }
    if (m_level < 1e-4f) {
        m_click = 0.0f;
        return;
    }
    float* l = nullptr;
    float* r = nullptr;
    // Bus 0, or no render context, means the unit's own outputs.
    const bool ownBuffers = !(m_bus != 0 && m_context);
    if (!ownBuffers) {
        float** bus = m_context->outputBus(m_bus - 1, 2);
        if (!bus || !bus[0] || !bus[1])
            return;
        l = bus[0] + offset;
        r = bus[1] + offset;
    } else {
        if (!outputs[0] || !outputs[1])
            return;
        l = outputs[0] + offset;
        r = outputs[1] + offset;
    }
    const wzStreamInfo* s = streamInfo();
    if (!s)
        return;
    const double bpb = s->barLength();
    const double spb = s->samplesPerBeat();
    // Position in half beats, taken one sample early so that a beat on the block's first sample
    // still counts as ahead.
    const double h = 2.0 * (s->beatPosition() - s->startBeat() - s->beatsPerSample());
    const double fl = std::floor(h);
    const long long C = static_cast<long long>(fl) + 1;
    const double f = h - fl;
    long long t = static_cast<long long>(std::floor(2.0 * bpb + 0.5));
    if (t < 1)
        t = 1;
    const double F = std::floor((1.0 - f) * 0.5 * spb);
    // A bar of 4 beats has t = 8 and skips odd half beats; a bar of 3.5 has t = 7 and clicks on
    // every half beat.
    const bool offBeat = (t % 2 == 0) && (C % 2 != 0);
    bool rendered = false;
    // F can equal frames: the click is then set up here and first sounds in the next block, which
    // no longer finds this beat ahead.
    if (!offBeat && F <= frames && F >= 0.0) {
        const int first = static_cast<int>(F);
        if (first > 0 && std::fabs(m_click) > 1e-4f) {
            render(l, r, first);
            rendered = true;
        }
        long long bar = C % t;
        if (bar < 0)
            bar += t;
        if (bar == 0) {
            m_halfPeriod = m_countdown = m_accentPeriod;
            m_click = (1.0f + m_accent) * m_level;
        } else {
            m_halfPeriod = m_countdown = m_period;
            m_click = (1.0f - m_accent) * m_level;
        }
        if (std::fabs(m_click) > 1e-4f && first < frames) {
            render(l + first, r + first, frames - first);
            rendered = true;
        }
    } else if (std::fabs(m_click) > 1e-4f) {
        render(l, r, frames);
        rendered = true;
    }
    // The silent flag describes the unit's own outputs, so a click sent to an auxiliary bus leaves
    // it alone.
    if (rendered && ownBuffers)
        *flags &= ~OutputSilent;
}
