/*
 * Runs an output gain and a chain of filter sections over the signal, and computes response curves
 * for a display. Setters only note that something changed; process takes the note at a block
 * start, and designAll turns all values into section settings that the sections then ramp to by
 * themselves. The curves are worked out from parameter values through the same ParametricEQBands
 * mapping, so they need no access to the running sections.
 */
#include "dsp/units/effects/ParametricEQ.h"

#include "dsp/patch/X7Patch.h"

#include <dsp/types/UnitParameterTypes.h>

#include <algorithm>
#include <cstring>

namespace {
// The wider ranges of a band in "Bell" form.
wzParameterTypeCutBoost bellGain(18.0f);
// This range and the 18 dB above have to agree with the bell branch in
// ParametricEQBands::fromValues, or the display would show other values than are heard.
wzParameterTypeExp bellQ(nullptr, "%.2f", 0.4f, 10.0f);
constexpr int LowType = 6;   // "Shelf|Bell"
constexpr int HighType = 19; // "Shelf|Bell"
// The continuous parameters: the target curve shows the patch's values of these, which a
// modulation or a knob may be moving away from the stored ones.
constexpr int kPatchHeld[] = {0, 3, 4, 5, 8, 9, 10, 12, 13, 14, 16, 17, 18, 21};
} // namespace

ParametricEQ::ParametricEQ(vey::INode* parent, wzStreamInfo* streamInfo)
    : ParametricEQ(parent, streamInfo, UnitTables::ParametricEQ, 2)
{
}

ParametricEQ::ParametricEQ(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& table,
                           int channels)
    : X7Effect(parent, streamInfo), m_lowGain(table, 4, &bellGain), m_lowQ(table, 5, &bellQ),
      m_highGain(table, 17, &bellGain), m_highQ(table, 18, &bellQ), m_channels(channels)
{
    m_gain.reset(44100.0f);
    for (ParametricEQCore& b : m_bands)
        b.setSampleRate(44100.0f);
    installUnitTable(*this, table);
}

// The gain and Q rows of the two outer bands follow their type switch, with the same 0.5 threshold
// that the filter mapping uses.
const wzParameterDescription* ParametricEQ::parameterInfo(int index)
{
    switch (index) {
    case 4:
        return m_lowGain.show(value(LowType) >= 0.5f);
    case 5:
        return m_lowQ.show(value(LowType) >= 0.5f);
    case 17:
        return m_highGain.show(value(HighType) >= 0.5f);
    case 18:
        return m_highQ.show(value(HighType) >= 0.5f);
    default:
        return X7Effect::parameterInfo(index);
    }
}

void ParametricEQ::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < ParametricEQBands::Parameters)
        noteParameterChange();
}

void ParametricEQ::designAll()
{
    float v[ParametricEQBands::Parameters];
    for (int i = 0; i < ParametricEQBands::Parameters; ++i)
        v[i] = value(i);
    const ParametricEQBands b = ParametricEQBands::fromValues(v, sampleRate());
    // Every band is handed over after any change; setFilter drops a design equal to the one
    // already pending, so untouched bands start no ramp.
    for (int i = 0; i < ParametricEQBands::Count; ++i)
        m_bands[i].setFilter(b.bands[i].kind, b.bands[i].on, b.bands[i].n, b.bands[i].k, b.bands[i].gain);
    m_gain.setGain(b.outputDb);
}

bool ParametricEQ::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    m_gain.reset(sampleRate());
    m_gain.setInitialised(false);
    for (ParametricEQCore& b : m_bands) {
        b.setSampleRate(sampleRate());
        // Has to follow setSampleRate, which ends by marking the section initialised. While the
        // mark is down, designAll puts its coefficients straight into force instead of ramping
        // from the old ones.
        b.setInitialised(false);
    }
    // Taken before the values are read, so that a change arriving during the design still counts
    // as pending.
    markParameterChangesTaken();
    designAll();
    m_gain.setInitialised(true);
    for (ParametricEQCore& b : m_bands)
        b.setInitialised(true);
    std::fill(std::begin(m_response), std::end(m_response), 0.0f);
    return true;
}

void ParametricEQ::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    bool busy = parameterChangesPending() || m_gain.busy();
    for (const ParametricEQCore& b : m_bands)
        busy = busy || b.busy();
    const Tail tail = beginTail(frames, flags, busy);
    if (tail == Tail::Skip)
        return;
    if (tail == Tail::Ramp)
        *flags &= ~OutputSilent;
    if (m_channels > 2 && (*flags & InputSilent))
        *flags |= SurroundPairPresent | CentrePresent; // the five channels written count as present
    if (takeParameterChanges())
        designAll();
    // The gain stage also carries the signal from inputs to outputs, so it has to run first; the
    // bands then work in place on the outputs.
    m_gain.process(inputs, outputs, m_channels, offset, frames);
    if (m_channels > 2) {
        float* ch[5] = {outputs[0] + offset, outputs[1] + offset, outputs[2] + offset, outputs[3] + offset,
                        outputs[4] + offset};
        for (ParametricEQCore& b : m_bands)
            b.processFive(ch, frames);
        return;
    }
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    for (ParametricEQCore& b : m_bands)
        b.processStereo(l, r, frames);
}

bool ParametricEQ::setChunk(uint32_t id, const void* data, int size)
{
    if (id != 26 || !data || size < 4)
        return false;
    int32_t n;
    // Copied bytewise because the caller's data need not be aligned for an int32_t.
    std::memcpy(&n, data, 4);
    if (n < 1 || n > 512)
        return false;
    m_points.store(n, std::memory_order_relaxed);
    return true;
}

const void* ParametricEQ::getChunk(uint32_t id, int& size)
{
    // Loaded once, so that the reported size and the curve use the same count even if setChunk
    // stores another meanwhile.
    const int n = m_points.load(std::memory_order_relaxed);
    float v[ParametricEQBands::Parameters];
    for (int i = 0; i < ParametricEQBands::Parameters; ++i)
        v[i] = value(i);
    switch (id) {
    case 26:
        m_pointsReading = n;
        size = 4;
        return &m_pointsReading;
    case 27:
        // Computed from the stored values on the caller's side: the audio side's sections are
        // never read here.
        ParametricEQBands::fromValues(v, sampleRate()).response(sampleRate(), n, m_response);
        size = (n - 1) * 4;
        return m_response;
    case 28: {
        if (m_channels > 2)
            break;
        auto* patch = dynamic_cast<X7Patch*>(parentDsp());
        const int part = patch ? patch->indexOfPart(this) : -1;
        if (part < 0)
            break;
        // Types and on switches keep this unit's own values. A negative reading becomes 0 and one
        // above 1 becomes 1, which keeps the mapping within its ranges.
        for (int i : kPatchHeld) {
            const float x = patch->getPartParameter(part, static_cast<uint32_t>(i));
            v[i] = x >= 0.0f ? std::min(x, 1.0f) : 0.0f;
        }
        ParametricEQBands::fromValues(v, sampleRate()).response(sampleRate(), n, m_targetResponse);
        size = (n - 1) * 4;
        return m_targetResponse;
    }
    default:
        break;
    }
    size = 0;
    return nullptr;
}
