/*
 * Plays layered samples from drum pads, each with its own filter, decay, effect slots and routing.
 * Parameters pass through applyParameter into pad and layer fields and raise the pad's change
 * counter, which sounding voices compare with their snapshot. A note runs through noteOn and
 * startLayer, after which process renders pad by pad into one shared scratch buffer, applies the
 * effects and adds to sends and outputs. Samples are exchanged atomically: a replaced one waits in
 * m_retired until process finds no voice using it, and a later swapSample releases it.
 */
#include "dsp/units/instruments/DrumModule.h"

#include "dsp/units/instruments/DrumModuleRandomizer.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <dsp/types/UnitParameterTypes.h>

namespace {

// kSlotEntries and the rows built by SlotForms keep pointers to these objects, so they have to
// live as long as the program does.
wzParameterTypeCutBoost cutBoost15(15.0f);
wzParameterTypeExp frequency40To16k("Hz", nullptr, 40.0f, 16000.0f);
wzParameterTypeExp quality("Hz", nullptr, 0.5f, 10.0f);
wzParameterTypeExp frequency20To20k("Hz", nullptr, 20.0f, 20000.0f);
wzParameterTypePercent percent;
wzParameterTypeFloat slope("%+.1f", "dB/oct", -12.0f, 12.0f);
wzParameterTypeBiPercent bipolar;
wzParameterTypeFloat drive("%.1f", "dB", 0.0f, 40.0f);
wzParameterTypeExp shortTime("s", nullptr, 0.00001f, 0.1f);
wzParameterTypeExp releaseTime("s", nullptr, 0.01f, 10.0f);
wzParameterTypeFloat threshold("%+.1f", "dB", -60.0f, 0.0f);
wzParameterTypeLfoRate rate("Hz", 0.01f, 20.0f);
wzParameterTypeFloat amount("%.0f", "%", 0.0f, 200.0f);
wzParameterTypeExp sampleRate("Hz", nullptr, 100.0f, 20000.0f);
wzParameterTypeFloat bits("%.2f", nullptr, 1.0f, 16.0f);

struct SlotEntry
{
    float defaultValue;
    const char* label;
    const wzParameterType* type;
};

// Per effect type of a slot ("None|EQ|Para EQ|Filter|Limiter|Comp|Gate|Autopan|Phaser|Clip|
// Tube|Crush|Ring Mod"), its parameters p1..p6; entries without a type keep the blank row.
const SlotEntry kSlotEntries[13][DrumModule::SlotParameters] = {
    {},
    {{0.5f, "Low", &cutBoost15},
     {0.5f, "High", &cutBoost15},
     {0.5f, "Mid", &cutBoost15},
     {0.5f, "M Freq", &frequency40To16k}},
    {{0.5f, "Gain", &cutBoost15}, {0.5f, "Freq", &frequency40To16k}, {0.5f, "Q", &quality}},
    {{0.5f, "Freq", &frequency20To20k},
     {0.5f, "Reso", &percent},
     {0.0f, "Slope", &slope},
     {0.5f, "Env", &bipolar}},
    {{0.5f, "Drive", &drive},
     {0.5f, "Level", &percent},
     {0.25f, "Attack", &shortTime},
     {0.25f, "Release", &shortTime}},
    {{0.5f, "Drive", &drive},
     {0.5f, "Level", &percent},
     {0.5f, "Attack", &shortTime},
     {0.5f, "Release", &releaseTime}},
    {{0.5f, "Thresh", &threshold},
     {1.0f, "Range", &bipolar},
     {0.01f, "Attack", &shortTime},
     {0.5f, "Release", &releaseTime}},
    {{0.5f, "Rate", &rate}, {0.5f, "Depth", &amount}, {0.0f, "Trem", &amount}, {0.5f, "Width", &amount}},
    {{0.5f, "Rate", &rate}, {0.5f, "Depth", &percent}, {0.5f, "Center", &percent}, {0.5f, "Color", &percent}},
    {{0.5f, "Drive", &drive}, {1.0f, "Tone", &percent}, {0.5f, "Level", &amount}, {0.0f, "Thru", &percent}},
    {{0.5f, "Drive", &drive},
     {1.0f, "Tone", &percent},
     {0.5f, "Level", &amount},
     {0.5f, "X-over", &frequency40To16k}},
    {{0.75f, "Rate", &sampleRate},
     {0.0f, "Random", &percent},
     {0.5f, "Bits", &bits},
     {1.0f, "Mix", &percent}},
    {{0.5f, "Freq", &frequency40To16k},
     {0.0f, "F Mod", &percent},
     {0.0f, "Noise", &percent},
     {1.0f, "Mix", &percent}},
};
// Counts the empty entry at index 0 too, so valid effect types run from 1 to kEffectTypes - 1.
constexpr int kEffectTypes = static_cast<int>(sizeof(kSlotEntries) / sizeof(kSlotEntries[0]));

// For each row of a pad block: slot * 8 + parameter of an effect-slot parameter row, or -1.
struct SlotMap
{
    signed char entries[DrumModule::PadRows];

    SlotMap()
    {
        for (int offset = 0; offset < DrumModule::PadRows; ++offset) {
            // FirstSlotOffset is the type row of the first slot, so its parameters start one row
            // later and the type row itself gives p = -1. Rows ahead of the slots make inSlots
            // negative, which the test below rejects before the remainder matters.
            const int inSlots = offset - DrumModule::FirstSlotOffset;
            const int p = inSlots % DrumModule::SlotStride - 1;
            const bool slotRow = inSlots >= 0 && inSlots < DrumModule::Slots * DrumModule::SlotStride &&
                                 p >= 0 && p < DrumModule::SlotParameters;
            // Packing by 8 lets parameterInfo split the value again: parameter 2 of slot 1 is
            // stored as 10, and 10 / 8 = 1 with 10 % 8 = 2.
            entries[offset] =
                static_cast<signed char>(slotRow ? (inSlots / DrumModule::SlotStride) * 8 + p : -1);
        }
    }
};

const SlotMap kSlotMap;

} // namespace

// Every slot parameter row in the form of every effect type.
class DrumModule::SlotForms
{
public:
    SlotForms()
    {
        const wzUnitTable& table = UnitTables::DrumModule;
        for (int pad = 0; pad < DrumModule::Pads; ++pad)
            for (int slot = 0; slot < DrumModule::Slots; ++slot)
                for (int p = 0; p < DrumModule::SlotParameters; ++p) {
                    const wzParameterDescription& blank =
                        table.rows[DrumModule::slotTypeRow(pad, slot) + 1 + p];
                    for (int effect = 0; effect < kEffectTypes; ++effect) {
                        const SlotEntry& entry = kSlotEntries[effect][p];
                        const bool typed = effect > 0 && entry.type;
                        wzParameterDescription& row = m_rows[pad][slot][p][effect];
                        // Starting from the table's own row keeps all fields other than default,
                        // label and type the same for each effect. Effect 0 and entries without a
                        // type end up with an empty label and a default of 0.5.
                        row = blank;
                        row.defaultValue = typed ? entry.defaultValue : 0.5f;
                        row.label = typed ? entry.label : "";
                        row.type = typed ? entry.type : blank.type;
                    }
                }
    }

    const wzParameterDescription* form(int pad, int slot, int p, int effect) const
    {
        // An effect number outside the table falls back to the blank form instead of indexing past
        // the array.
        return &m_rows[pad][slot][p][effect > 0 && effect < kEffectTypes ? effect : 0];
    }

private:
    wzParameterDescription m_rows[DrumModule::Pads][DrumModule::Slots][DrumModule::SlotParameters]
                                 [kEffectTypes];
};

namespace {

const DrumModule::SlotForms& slotForms()
{
    // Built on the first call and then shared, so the modules all refer to one set of rows; a
    // returned row pointer stays valid when a module goes.
    static const DrumModule::SlotForms forms;
    return forms;
}

} // namespace

namespace {

// Pitch and cutoff are kept as natural logarithms, so offsets from the global, pad and layer
// settings simply add and one exp turns the sum into a factor. kLn2 is one octave in that scale.
constexpr float kLn2 = 0.69314718f;
constexpr float kLn32000 = 10.373491f;
constexpr float kSilent = 0.000001f;
constexpr float kLn2000 = 7.6009024f;

float bipolarSquare(float x)
{
    // A signed square with fine control around the centre. It spans -0.25 to 0.25, so a factor of
    // 8 * kLn2 gives at most 2 * kLn2, two octaves either way.
    return (x - 0.5f) * std::fabs(x - 0.5f);
}

uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

double swapDouble(double d)
{
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    std::reverse(b, b + 8);
    std::memcpy(&d, b, 8);
    return d;
}

// Sample value of one channel at a frame; int16 data stays unscaled (the gains compensate).
inline float frameValue(const Sample* s, int32_t frame, int channel)
{
    // A mono sample answers for both channels by reading channel 0 again. The index is 64 bits
    // wide because frame times channels can exceed 32 bits.
    const int64_t at = int64_t(frame) * s->channels + (channel < s->channels ? channel : 0);
    return s->bitDepth == 16 ? float(s->int16Data()[at]) : s->floatData()[at];
}

// A breakpoint curve's value at x microseconds, linear between points and flat after the last;
// the segment is the caller's cursor, kept from one control step to the next.
float curveValue(const CurveMap::Point* t, double x, int32_t& segment)
{
    // 0.5 is the neutral value for the pitch and filter curves, whose users subtract 0.5.
    if (!t)
        return 0.5f;
    // The first point's position field holds the number of points, not a time, which is why pos(0)
    // is taken as zero.
    const int last = t[0].position - 1;
    auto pos = [t](int i) { return i == 0 ? 0.0 : double(t[i].position); };
    // The curve may have been replaced by a shorter one since the last step, so a cursor past its
    // end starts over.
    if (segment > last || segment < 0)
        segment = 0;
    // Time normally moves forward by one control step, so these loops move the cursor a little
    // instead of searching the whole table. Going back is needed when a new curve has later
    // points.
    while (segment > 0 && pos(segment) > x)
        --segment;
    while (segment < last && pos(segment + 1) <= x)
        ++segment;
    if (segment >= last)
        return t[last].value;
    const double span = pos(segment + 1) - pos(segment);
    // Between a point at 0 with value 0 and one at 1000 with value 1, x = 250 gives f = 0.25 and
    // returns 0.25.
    const double f = span > 0 ? (x - pos(segment)) / span : 1.0;
    return float(t[segment].value + (t[segment + 1].value - t[segment].value) * f);
}

} // namespace

DrumModule::DrumModule(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_forms(slotForms())
{
    installUnitTable(*this, UnitTables::DrumModule);
    if (X7Patch* patch = x7PatchOf(parent)) {
        attachToPatch(&patch->voices());
        m_cache = patch->contentCache();
        m_context = patch->renderContext();
        const X7PatchSettings* settings = &patch->settings();
        m_sendsEnabled = settings->partSendsGain >= 0.5f;
        m_separateOutputsEnabled = settings->partOutputsGain >= 0.5f;
    }
    if (streamInfo && streamInfo->sampleRate() > 0)
        m_sampleRate = streamInfo->sampleRate();
    if (streamInfo && streamInfo->blockSize() > 0)
        m_blockSize = streamInfo->blockSize();
    // Row 39 of each pad reads m_perPadLength, so this switch is applied before the numeric rows.
    applyParameter(LengthOnRow);
    for (int i = 0; i < NumericRows; ++i)
        applyParameter(i);
    // Needs the sample rate, the block size and the slot types, so it follows the parameters.
    prepareEffects();
    // Two channels of twice the block size each; process takes half the vector as the capacity of
    // one channel.
    m_scratch.assign(size_t(2 * 2 * m_blockSize), 0.0f);
    m_randomizer = std::make_unique<DrumModuleRandomizer>(this);
    for (Pad& pad : m_pads)
        settleGains(pad);
}

DrumModule::~DrumModule()
{
    // Voices hold plain pointers into the samples, so they have to go before any sample is
    // released. After that the layers, the retired slots and the overflow list each give up the
    // one reference they hold.
    releaseAllVoices();
    for (Pad& pad : m_pads)
        for (Layer& layer : pad.layers)
            if (Sample* s = layer.sample.exchange(nullptr))
                X7ContentItem::release(s);
    for (Retired& r : m_retired)
        if (Sample* s = r.sample.exchange(nullptr))
            X7ContentItem::release(s);
    for (Sample* s : m_overflow)
        X7ContentItem::release(s);
}

int DrumModule::activeVoices() const
{
    int n = 0;
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        ++n;
    return n;
}

void DrumModule::setParameterValue(int index, float value)
{
    wzDSP::setParameterValue(index, value);
    applyParameter(index);
    // The constructor applies its parameters before the randomiser exists, and the pointer is
    // tested for that same state.
    if (m_randomizer)
        m_randomizer->restart();
}

void DrumModule::applyParameter(int index)
{
    const float x = value(index);
    const wzParameterType* type = UnitTables::DrumModule.rows[index].type;
    if (index >= FirstTextRow) {
        if (index == LengthOnRow) {
            const bool on = x >= 0.5f;
            const bool changed = on != m_perPadLength;
            m_perPadLength = on;
            // Turning the switch changes what row 39 means for each pad, so the lengths are
            // computed again, but only on a real change.
            if (changed)
                for (int p = 0; p < Pads; ++p)
                    applyParameter(padRow(p, 39));
        } else if (index < DeGlitchRow) {
            // Raises the counter of the pad that owns the text row, found by dividing by the rows
            // per pad.
            ++m_pads[(index - FirstTextRow) / TextRows].changes;
        }
        return;
    }
    if (index < FirstPadRow) {
        switch (index) {
        case 0:
            m_baseKey = std::min(127, std::max(0, int(std::lround(x * 127.0f))));
            break;
        case 2:
            // Two octaves down to two octaves up, in natural logarithm units, with x = 0.5 as no
            // change.
            m_globalPitch = 8.0f * kLn2 * bipolarSquare(x);
            break;
        case 3:
            // Zero at x = 1 and falling from there, so the global cutoff can only close the
            // filters, by a factor of up to 2000.
            m_globalCutoff = (x - 1.0f) * kLn2000;
            break;
        case 4:
            // Runs from 0 to 1 with a bend: x = 0.5 gives 0.375.
            m_globalDecay = (x * x + x) * 0.5f;
            break;
        default:
            break;
        }
        // A global setting touches all pads, so sounding voices on any of them have to work out
        // their decay again.
        for (Pad& pad : m_pads)
            ++pad.changes;
        return;
    }
    const int p = (index - FirstPadRow) / PadRows;
    const int k = (index - FirstPadRow) % PadRows;
    Pad& pad = m_pads[p];
    // Voices keep a copy of this counter; a difference makes process compute their decay factor
    // afresh. Raising it for settings that do not affect decay costs one extra computation and
    // nothing else.
    ++pad.changes;
    if (k >= FirstLayerOffset) {
        Layer& layer = pad.layers[(k - FirstLayerOffset) / LayerRows];
        switch ((k - FirstLayerOffset) % LayerRows) {
        case 0:
            layer.start = x;
            break;
        case 3:
            layer.end = x;
            break;
        case 4:
            layer.reverse = x >= 0.5f;
            break;
        case 5:
            layer.pitch = 8.0f * kLn2 * bipolarSquare(x);
            break;
        case 6:
            // The curve contributes -0.5 to 0.5 if its values lie in 0..1, so the full depth of 4
            // * kLn2 reaches two octaves either way.
            layer.pitchDepth = 16.0f * kLn2 * bipolarSquare(x);
            break;
        case 7:
            layer.pitchVelocity = x;
            break;
        case 8:
            // Centred on x = 0.5, and added to the global and pad cutoffs. The ends multiply the
            // frequency or divide it by the square root of 2000, about 45.
            layer.cutoff = (x - 0.5f) * kLn2000;
            break;
        case 9:
            layer.filterDepth = (2.0f * x - 1.0f) * kLn2000;
            break;
        case 10:
            layer.filterVelocity = x;
            break;
        case 11:
            layer.filterOn = x >= 0.5f;
            break;
        case 12:
            layer.filterMode = type ? std::min(3, std::max(0, type->stepIndex(x))) : 0;
            break;
        case 13:
            // Unity gain lies near x = 0.707, and x = 1 doubles the level.
            layer.level = 2.0f * x * x;
            break;
        case 14:
            layer.velocitySense = 2.0f * x - 1.0f;
            break;
        case 17:
            layer.pan = 2.0f * x - 1.0f;
            break;
        default:
            break;
        }
        return;
    }
    // Mute and solo keep one bit per pad in a 32-bit mask, so the shift is only valid for up to 32
    // pads.
    const uint32_t bit = 1u << p;
    switch (k) {
    case 0:
        // At least one voice, because noteOn counts down from this number.
        pad.poly = type ? std::max(1, int(std::lround(type->fromNormalized(x)))) : 1;
        break;
    case 1:
        pad.group = type ? std::min(4, std::max(0, type->stepIndex(x))) : 0;
        break;
    case 2:
        m_muteMask = x >= 0.5f ? (m_muteMask | bit) : (m_muteMask & ~bit);
        break;
    case 3:
        m_soloMask = x >= 0.5f ? (m_soloMask | bit) : (m_soloMask & ~bit);
        break;
    case 4:
        pad.pitch = 8.0f * kLn2 * bipolarSquare(x);
        break;
    case 5:
        // The logarithm of an angular frequency per sample: 40π / rate stands for 20 Hz, and x = 1
        // multiplies it by 2000 to reach 40 kHz. It contains the sample rate, so setStreamInfo has
        // to apply this row again.
        pad.cutoff = x * kLn2000 + float(std::log(40.0 * M_PI / m_sampleRate));
        break;
    case 6:
        pad.reso = x;
        break;
    case 7:
        // Converted to samples here, so it too depends on the stream's rate.
        pad.hold = float(m_sampleRate) * (type ? std::max(0.0f, type->fromNormalized(x)) : 0.0f);
        break;
    case 8:
        pad.release = x;
        break;
    case 9:
        pad.rateVelocity = 2.0f * x - 1.0f;
        break;
    case 34:
        // x = 0.5 is unity gain and x = 1 is four times that.
        pad.level = 4.0f * x * x;
        break;
    case 35:
        pad.pan = 2.0f * x - 1.0f;
        break;
    case 36:
        pad.output = type ? std::min(8, std::max(0, type->stepIndex(x))) : 0;
        break;
    case 37:
    case 38:
        pad.send[k - 37] = x * x;
        break;
    case 39:
        // With the per-pad length switched off the pad plays at full length whatever the row says.
        pad.length = m_perPadLength ? x : 1.0f;
        break;
    default:
        // A slot's block begins one row ahead of its type row: j = 0 is the on switch, 1 the type,
        // and 2 to 5 the four parameters that configureSlot reads.
        if (k >= FirstSlotOffset - 1 && k < FirstSlotOffset - 1 + Slots * SlotStride) {
            const int s = (k - FirstSlotOffset + 1) / SlotStride;
            const int j = (k - FirstSlotOffset + 1) % SlotStride;
            Pad::Slot& slot = pad.fxSlots[s];
            if (j == 0) {
                slot.on = x >= 0.5f;
            } else if (j == 1) {
                slot.type = type ? std::min(kEffectTypes - 1, std::max(0, type->stepIndex(x))) : 0;
                // The settings may have moved while another type was chosen.
                configureSlot(p, s, slot.type);
            } else if (j - 2 < 4) {
                configureSlot(p, s, slot.type);
            }
        }
        break;
    }
}

bool DrumModule::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    // Without an info the earlier rate and block size stay in force.
    if (info) {
        m_sampleRate = info->sampleRate() > 0 ? info->sampleRate() : 44100.0;
        m_blockSize = info->blockSize() > 0 ? info->blockSize() : 512;
    }
    // Sounding layers have increments and coefficients worked out for the old rate, so they cannot
    // continue.
    releaseAllVoices();
    for (auto& g : m_gridActivity)
        g = 0;
    m_scratch.assign(size_t(2 * 2 * m_blockSize), 0.0f);
    // Same order as in the constructor: the length switch, the numeric rows, the effects and then
    // the gains. Cutoff and hold depend on the sample rate, so the rows are applied again even
    // though their values did not change.
    applyParameter(LengthOnRow);
    for (int i = 0; i < NumericRows; ++i)
        applyParameter(i);
    prepareEffects();
    for (Pad& pad : m_pads)
        settleGains(pad);
    return true;
}

// The coefficients of one effect type of a slot from the slot's p1..p4 as they now stand.
void DrumModule::configureSlot(int pad, int slot, int type)
{
    // Type 0 has no coefficients, and the upper bound protects the kSlotEntries lookup below.
    if (type <= 0 || type >= kEffectTypes)
        return;
    const int first = slotTypeRow(pad, slot) + 1;
    float x[4], v[4];
    for (int i = 0; i < 4; ++i) {
        // The effect receives both forms of each setting: x as the normalised value and v mapped
        // to the unit of its type, or the same number where the entry has no type.
        x[i] = value(first + i);
        const wzParameterType* mapping = kSlotEntries[type][i].type;
        v[i] = mapping ? mapping->fromNormalized(x[i]) : x[i];
    }
    m_pads[pad].fxSlots[slot].fx.configure(type, x, v);
}

// Every slot for the stream: all twelve types from the current settings, states fresh.
void DrumModule::prepareEffects()
{
    for (int p = 0; p < Pads; ++p) {
        Pad& pad = m_pads[p];
        // No effect tail survives a change of stream.
        pad.tail = 0;
        for (int s = 0; s < Slots; ++s) {
            Pad::Slot& slot = pad.fxSlots[s];
            slot.fx.prepare(m_sampleRate, m_blockSize);
            for (int type = 1; type < kEffectTypes; ++type)
                configureSlot(p, s, type);
            slot.fx.reset(slot.state, slot.type);
            slot.active = false;
        }
    }
}

void DrumModule::runEffects(Pad& pad, float* left, float* right, int n)
{
    for (Pad::Slot& slot : pad.fxSlots) {
        if (slot.type == PadFx::None || !slot.on) {
            // The reset happens once, when a running slot goes off, so that an old echo or filter
            // state is not heard when it comes back on.
            if (slot.active) {
                slot.active = false;
                slot.fx.reset(slot.state, slot.type);
            }
            continue;
        }
        slot.active = true;
        // The state belongs to the type that last ran; after a change of type it has to be cleared
        // before the new one reads it.
        if (slot.state.type != slot.type)
            slot.fx.reset(slot.state, slot.type);
        // Works in place, so each slot feeds the next one.
        slot.fx.process(slot.state, left, right, n);
    }
}

// An idle pad starts its next hit at its gains, without a ramp from silence.
void DrumModule::settleGains(Pad& pad) const
{
    // These values have to match the targets in process. A pad on a separate output gets zero
    // while separate outputs are off, and an idle pad then starts without a ramp.
    pad.mainGain = pad.output == 0 || m_separateOutputsEnabled ? pad.level : 0.0f;
    for (int send = 0; send < 2; ++send)
        pad.sendGain[send] = m_sendsEnabled ? pad.send[send] : 0.0f;
}

void DrumModule::releaseVoice(X7Voice* voice, float*)
{
    auto* d = voice->unitData<DrumVoice>();
    d->hold = 0;
    // Keeps decayFactor at the fast fade even if a parameter changes later and the decay is
    // computed again.
    d->released = true;
    // 0.95 per control step takes a layer from level 1 to kSilent in about 270 steps, roughly 0.2
    // s at 44100 Hz. The voice stays linked meanwhile, so callers may go on walking the list.
    for (LayerPlayer& l : d->layers)
        l.decay = 0.95f;
}

bool DrumModule::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    const int kind = e[0] & 0xF0;
    switch (kind) {
    case 0x90: {
        // A plain note-on is rewritten as an event of kind 0x10 and handled again, so both kinds
        // share one path, including velocity zero as a note-off.
        uint8_t note[NoteEvent::Bytes];
        NoteEvent::make(note, 0x10, e[1], e[2]);
        return processMidi(x7Event(note), 0);
    }
    case 0x10:
    case 0x60: {
        if (e[2] == 0) {
            noteOff(e[1], false);
            return true;
        }
        // Notes outside the pads return false, which reports the event as not handled.
        const int pad = int(e[1]) - m_baseKey;
        if (pad < 0 || pad >= Pads)
            return false;
        // Noted before the mute test, so a silent pad still reports that it was hit.
        m_lastHitPad = pad;
        // With any solo bit set, only soloed pads sound; mute wins over solo.
        if ((m_muteMask >> pad & 1u) || (m_soloMask && !(m_soloMask >> pad & 1u)))
            return true;
        noteOn(e);
        return true;
    }
    case 0x30:
        // Octaves and fine-tune semitones become a natural logarithm: a transpose of 1 gives 12 *
        // kLn2 / 12 = kLn2, which doubles the speed in renderLayer.
        m_pitchBend = (float(NoteEvent::transpose(e)) * 12.0f + NoteEvent::fineTune(e)) * kLn2 / 12.0f;
        return true;
    case 0xB0:
        if (e[1] == 120 || e[1] == 123)
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                releaseVoice(v, nullptr);
        return true;
    case 0x80:
        noteOff(e[1], e[2] == 128);
        return true;
    default:
        return false;
    }
}

void DrumModule::noteOff(int note, bool choke)
{
    for (X7Voice* v = voices; v; v = v->nextOfUser) {
        if (v->note != note)
            continue;
        if (choke) {
            releaseVoice(v, nullptr);
        } else {
            auto* d = v->unitData<DrumVoice>();
            // Ends the hold and makes the snapshot differ from the pad's counter, so the next
            // process call switches the voice to its release decay. The voice is not cut off here.
            d->hold = 0;
            --d->snapshot;
        }
    }
}

void DrumModule::noteOn(const uint8_t* e)
{
    const int note = e[1];
    const int pad = note - m_baseKey;
    const bool sequenced = e[0] == 0x60;
    Pad& p = m_pads[pad];
    const int velocity = e[2];

    // A countdown for display: velocity 127 gives 9, and each activity query in getChunk takes one
    // off. The minimum of 2 lets soft hits show as well.
    m_padActivity[pad] = velocity / 16 + 2;
    // The first twelve pads map to four columns and three rows, lowest pads in the bottom row: pad
    // 0 goes to cell 8 and pad 11 to cell 3.
    if (pad < 12)
        m_gridActivity[(pad % 4) + 4 * (2 - pad / 4)] = velocity / 16 + 2;

    // Leaves room for the new voice within the pad's limit: with poly at 2 the first matching
    // voice in the list is kept and the others fade; with 1 they all fade.
    int keep = p.poly;
    bool idle = true;
    for (X7Voice* v = voices; v; v = v->nextOfUser) {
        idle = idle && v->unitData<DrumVoice>()->pad != pad;
        if (v->note == note && --keep <= 0)
            releaseVoice(v, nullptr);
    }
    // Done before the voice exists; a pad that still sounds keeps its gains and lets process ramp
    // them.
    if (idle)
        settleGains(p);

    X7Voice* voice = allocateVoice(p.group, nullptr);
    if (!voice)
        return;
    voice->note = note;
    auto* d = voice->unitData<DrumVoice>();
    d->pad = pad;
    d->released = false;
    // One behind the pad's counter, so the first process call computes the decay factor.
    d->snapshot = p.changes - 1;
    d->control = 0;
    float rate = 1.0f;
    if (sequenced) {
        const float w = NoteEvent::floatAt(e, NoteEvent::DecayAt);
        // A decay value of 1 leaves the rate at 1, and 0.5 gives 0.375, the same curve as the
        // global decay.
        rate = (w * w + w) * 0.5f;
    }
    const float a = float(velocity) / 127.0f;
    // Positive settings shorten soft hits: at 1, half velocity halves the rate. Negative ones
    // shorten hard hits: at -1, full velocity brings it to zero. Within 0.01 of the centre
    // velocity has no effect.
    if (p.rateVelocity > 0.01f)
        rate *= 1.0f + p.rateVelocity * (a - 1.0f);
    else if (p.rateVelocity < -0.01f)
        rate *= 1.0f + a * p.rateVelocity;
    d->rate = rate;
    const float scaled = m_globalDecay * p.length * rate;
    // The length factor is squared, so a scale of 0.5 holds for a quarter of the pad's hold time.
    d->hold = int32_t(scaled * scaled * p.hold);
    for (int l = 0; l < Layers; ++l)
        startLayer(*d, pad, l, e, a);
}

void DrumModule::startLayer(DrumVoice& d, int pad, int layerIndex, const uint8_t* e, float a)
{
    const Pad& p = m_pads[pad];
    const Layer& layer = p.layers[layerIndex];
    LayerPlayer& out = d.layers[layerIndex];
    // The player is cleared first, so each early return below leaves an inactive layer instead of
    // one still carrying an earlier note's sample.
    out = LayerPlayer{};
    // Loaded once and used through s from here on, because another sample may be swapped into the
    // layer meanwhile.
    const Sample* s = layer.sample.load();
    if (!s || s->frames <= 0 || s->channels <= 0 || !s->data)
        return;

    const bool sequenced = e[0] == 0x60;
    // Pad and layer pan each run from -1 to 1; half their sum plus 0.5 gives 0..1. Two hard-right
    // settings would reach 1.5, hence the clamp.
    float pan = std::min(1.0f, std::max(0.0f, 0.5f * (p.pan + layer.pan) + 0.5f));
    bool reverse = layer.reverse;
    if (sequenced) {
        const float u = 2.0f * NoteEvent::floatAt(e, NoteEvent::PanAt) - 1.0f;
        // The event's pan covers a share of the distance left to the edge: from 0.5, u = 0.5 leads
        // to 0.75, so the result cannot leave the range.
        pan = u > 0 ? pan + u * (1.0f - pan) : pan + u * pan;
    }
    const float sense = layer.velocitySense;
    const float velocityLevel =
        sense > 0 ? sense * (a * a - 0.05f) + 0.05f : std::max(0.0f, sense * a + 0.7f);
    float gain = NoteEvent::gain(e);
    // Written as a negated comparison so that NaN is caught as well.
    if (!(gain > 0.0f) || !std::isfinite(gain))
        gain = 0.0f;
    // The pan term lifts the centre to 1.4125; split in half that is about 0.706 per side, close
    // to equal power.
    out.level = velocityLevel * gain * (1.0f + 1.65f * pan * (1.0f - pan));

    const double width = layer.viewEnd - layer.viewStart;
    // Start and end are fractions of the view, not of the sample: with a view of 0.5 to 1, a start
    // of 0.5 lies at 0.75 of the sample.
    const double start = layer.viewStart + double(layer.start) * width;
    const double end = layer.viewStart + double(layer.end) * width;
    const double last = double(s->frames - 1);
    out.fade = 1.0f;
    out.fadeStep = 0.0f;
    // Starting past the beginning of the view may hit the wave away from zero, so a quarter of a
    // millisecond of fade-in avoids a click, about 11 samples at 44100 Hz.
    if (start > layer.viewStart) {
        out.fade = out.fadeStep = float(4000.0 / m_sampleRate);
    }
    if (!reverse) {
        out.first = int32_t(start * last);
        out.last = int32_t(end * last);
        // The loop is taken only if the playing range reaches its end; a range that stops earlier
        // plays once. Reverse playback below has no loop.
        if (s->loopLength > 0 && out.last >= s->loopEnd && s->loopEnd > 0) {
            out.last = s->loopEnd;
            out.loopLength = s->loopLength;
        }
        out.direction = 1;
        out.position = out.first;
    } else {
        out.first = int32_t(start * last);
        out.last = int32_t(end * last);
        out.direction = -1;
        out.position = out.last;
    }
    // An empty range leaves active false, so the layer stays silent.
    if (out.last < out.first || end <= start)
        return;
    out.sample = s;
    // Frames per output sample before pitch settings: a 44100 Hz sample on a 48000 Hz stream
    // starts at 0.91875. Bend, pad and layer pitch are multiplied in by renderLayer, so they can
    // move while the note sounds.
    out.increment = double(s->sampleRate) / m_sampleRate *
                    std::exp(double(NoteEvent::transpose(e) + NoteEvent::fineTune(e)) * kLn2 / 12.0);
    // 16-bit data is read unscaled, so its scaling is folded into the gain here.
    out.gain = layer.level * (s->bitDepth == 16 ? 1.0f / 32768.0f : 1.0f);
    out.pan = pan;
    // A setting of 0 gives 1 at any velocity; a setting of 1 gives the velocity itself.
    out.pitchVelocity = 1.0f + layer.pitchVelocity * (a - 1.0f);
    out.filterVelocity = 1.0f + layer.filterVelocity * (a - 1.0f);
    out.cutoffOffset = sequenced ? (NoteEvent::floatAt(e, NoteEvent::CutoffAt) - 1.0f) * kLn2000 : 0.0f;
    // Starts at the target, so the glide in controlStep only follows later changes.
    out.logCutoff = m_globalCutoff + p.cutoff + layer.cutoff;
    out.filterOn = layer.filterOn;
    out.filterMode = layer.filterOn ? layer.filterMode : 0;
    out.envelopeTime = 0.0;
    out.active = true;
    // Run once before the first sample, so that the filter coefficients and the gains are in
    // place. active has to be set first because the smoothing limit looks at it.
    controlStep(out, pad, layerIndex);
}

void DrumModule::controlStep(LayerPlayer& p, int padIndex, int layerIndex)
{
    const Pad& pad = m_pads[padIndex];
    const Layer& layer = pad.layers[layerIndex];
    const float target = m_globalCutoff + pad.cutoff + layer.cutoff;
    // Moves the cutoff towards its target with a time constant of about 1/32 s, so turning a knob
    // does not step audibly.
    p.logCutoff += float(1024.0 / m_sampleRate) * (target - p.logCutoff);
    const float filterCurve = curveValue(layer.curves[1].table(), p.envelopeTime, p.filterSegment);
    const float omega =
        std::exp(p.logCutoff + p.cutoffOffset + layer.filterDepth * p.filterVelocity * (filterCurve - 0.5f));
    // The cubic approximates 2 sin(omega / 2) and the straight line takes over at 2.5, where both
    // give 1.85. With the filter off, 3 is above any limit and is brought down below; in mode 0
    // that ends at F = 1.308 and Q = 0.74 whatever the resonance.
    float F = p.filterOn ? (omega < 2.5f ? omega - 0.0416f * omega * omega * omega : omega - 0.65f) : 3.0f;
    const float r = pad.reso;
    const int mode = p.filterMode;
    // Q is the damping, so more resonance means a smaller number: 1.503 at zero and 0.003 at full.
    // Mode 3 keeps a narrower range, 0.963 down to about 0.187.
    float Q = mode == 3 ? 1.5f * (0.8f - 0.45f * r) * (0.8f - 0.45f * r) + 0.003f
                        : 1.5f * (1.0f - r) * (1.0f - r) + 0.003f;
    // The highest F allowed falls as damping rises, which keeps the recursive filter from running
    // away.
    const float limit = 1.9f - 0.8f * Q;
    p.filterGain = 1.0f;
    if (F > limit) {
        float e = F - limit;
        if (mode == 1 || mode == 2)
            p.filterGain = 1.0f / (e + 1.0f);
        // The further F overshoots, the more Q moves to its settling value, fully so from an
        // excess of 1. The limit is then taken again from the new Q, since the old one no longer
        // applies.
        e = std::min(e, 1.0f);
        const float settle = mode == 0 ? 0.74f : 0.48f;
        Q += (settle - Q) * e;
        F = std::min(F, 1.9f - 0.8f * Q);
    }
    p.F = F;
    p.Q = Q;
    p.eqCorrection = F <= 1.0f ? 4.0f - 4.0f * F : 0.0f;
    float pre = (mode == 0 || mode == 1) ? 1.35f * std::min(F, 1.0f) : 1.35f;
    // A sample read slowly gets a lower coefficient and so more smoothing, which softens the steps
    // of the interpolation. Past the sample's end there is nothing left to interpolate and the
    // limit is dropped.
    if (p.active && !p.ended)
        pre = std::min(pre, float(p.increment)); // twice the half-step increment
    p.preCoefficient = pre;

    const float amp = curveValue(layer.curves[2].table(), p.envelopeTime, p.ampSegment);
    // The amplitude curve is squared, so a curve value of 0.5 gives a quarter of the gain.
    const float g = p.gain * amp * amp * p.filterGain;
    p.gainRight = g * p.pan;
    p.gainLeft = g - g * p.pan;
    // Advanced last, in microseconds, so the call from startLayer reads the curves at time zero.
    // 32 samples at 44100 Hz add about 726.
    p.envelopeTime += ControlStep * 1e6 / m_sampleRate;
}

float DrumModule::decayFactor(const DrumVoice& d) const
{
    if (d.released)
        return 0.95f;
    if (d.hold > 0)
        return 1.0f;
    const Pad& p = m_pads[d.pad];
    const double r = double(p.release) * p.length * m_globalDecay * d.rate;
    // The factor for one control step. The exponent gives a time constant of 1 ms at r = 0 and 32
    // s at r = 1, rising exponentially between them, so equal knob moves feel like equal ratios.
    return float(std::exp(-32000.0 / m_sampleRate * std::exp(-double(kLn32000) * r)));
}

float DrumModule::renderLayer(LayerPlayer& p, float* left, float* right, int n, DrumVoice& d, int from)
{
    if (!p.active || !p.sample)
        return 0.0f;
    const Sample* s = p.sample;
    const Pad& pad = m_pads[d.pad];
    // p has to be an element of d.layers, since its position there picks the layer's settings.
    const Layer& layer = pad.layers[&p - d.layers];
    const float bend = layer.pitchDepth != 0.0f
                           ? layer.pitchDepth * p.pitchVelocity *
                                 (curveValue(layer.curves[0].table(), p.envelopeTime, p.pitchSegment) - 0.5f)
                           : 0.0f;
    // Adding logarithms multiplies the speeds: two settings of kLn2 each give a ratio of 4. It is
    // fixed for the chunk, so pitch curves move in control steps.
    const double ratio = std::exp(double(m_globalPitch + pad.pitch + layer.pitch + m_pitchBend + bend));
    const double step = p.increment * ratio * p.direction;
    // The soft limit of the filter's band, in the units of the sample data.
    const float cubic = s->bitDepth == 16 ? 0.000000000001f : 0.001f;
    for (int i = from; i < from + n; ++i) {
        float in[2] = {0.0f, 0.0f};
        // After the end the filter is fed zeros, so its resonance can ring out.
        if (!p.ended) {
            const int32_t at = int32_t(p.position);
            const float frac = float(p.position - at);
            // The neighbour used for interpolation has to stay inside the playing range: past the
            // end it wraps by one loop length or repeats the last frame, and in reverse it repeats
            // the first.
            int32_t next = at + p.direction;
            if (next > p.last)
                next = p.loopLength > 0 ? next - p.loopLength : p.last;
            if (next < p.first)
                next = p.first;
            const float l0 = frameValue(s, at, 0), l1 = frameValue(s, next, 0);
            const float r0 = frameValue(s, at, 1), r1 = frameValue(s, next, 1);
            // The read sums two interpolated half steps, hence the factor 2.
            in[0] = 2.0f * (l0 + (l1 - l0) * frac);
            in[1] = 2.0f * (r0 + (r1 - r0) * frac);
        }
        float y[2];
        for (int c = 0; c < 2; ++c) {
            const float x = in[c];
            float& pp = p.pre[c];
            // A one-pole smoother ahead of the filter; the tiny constant keeps its state away from
            // slow denormal numbers in silence.
            pp += p.preCoefficient * (x + 0.00000001f - pp);
            const float h = pp + p.previous[c] - p.Q * p.band[c] - p.low[c];
            p.previous[c] = pp;
            float& b = p.band[c];
            b += p.F * h;
            // A cubic term that grows with the signal holds back the resonance. 16-bit values are
            // 32768 times larger, so their factor is about 0.001 / 32768², close to 1e-12.
            b -= b * b * b * cubic;
            p.low[c] += p.F * b;
            switch (p.filterMode) {
            case 1:
                y[c] = b;
                break;
            case 2:
                y[c] = h + (pp - x) * p.eqCorrection;
                break;
            case 3:
                // Twice the smoothed input less the band-pass part leaves a notch.
                y[c] = 2.0f * pp - b;
                break;
            default:
                y[c] = p.low[c];
                break;
            }
        }
        const float xl = y[0], xr = y[1];
        if (p.fade < 1.0f)
            p.fade = std::min(1.0f, p.fade + p.fadeStep);
        left[i] += p.gainLeft * p.level * xl * p.fade;
        right[i] += p.gainRight * p.level * xr * p.fade;
        if (p.ended)
            continue;
        p.position += step;
        // Looping subtracts the length instead of jumping to a fixed frame, which keeps the
        // fractional position and so the pitch.
        if (p.direction > 0 && p.position > double(p.last)) {
            if (p.loopLength > 0)
                p.position -= p.loopLength;
            else
                p.ended = true;
        } else if (p.direction < 0 && p.position < double(p.first)) {
            p.ended = true;
        }
    }
    if (p.ended) {
        // Past its sample a layer lasts while its filter still rings.
        const float ring =
            std::fabs(p.band[0]) + std::fabs(p.low[0]) + std::fabs(p.band[1]) + std::fabs(p.low[1]);
        // 0.3 in 16-bit units is about 0.00001 of full scale, so both formats stop at the same
        // loudness. With the filter off there is no ring to wait for.
        if (!p.filterOn || ring < (s->bitDepth == 16 ? 0.3f : 0.00001f)) {
            p.active = false;
            return 0.0f;
        }
    }
    return p.level;
}

void DrumModule::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    // The pads add into the outputs, so they have to start cleared when the host asks.
    wzDSP::process(inputs, outputs, frames, flags, offset);
    // The flag is set by setChunk and consumed here, so the voice list is changed only while
    // rendering.
    if (m_stopAll.exchange(false))
        releaseAllVoices(); // at once, no fade
    for (int p = 0; p < Pads; ++p)
        if (m_padStop[p].exchange(0))
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                if (v->note == p + m_baseKey)
                    releaseVoice(v, nullptr);

    for (Retired& r : m_retired) {
        // The sample has already left its layer when it gets here, so new notes cannot pick it up
        // and the check for sounding layers is enough. Releasing it is left to collectRetired,
        // which keeps that work out of rendering.
        Sample* s = r.sample.load();
        if (!s || r.unused.load())
            continue;
        bool used = false;
        for (X7Voice* v = voices; v && !used; v = v->nextOfUser)
            for (const LayerPlayer& l : v->unitData<DrumVoice>()->layers)
                used = used || (l.active && l.sample == s);
        if (!used)
            r.unused.store(true);
    }
    // Note in the high byte, velocity in the low one: note 36 at velocity 100 arrives as 9316.
    // Zero means no request.
    if (const int32_t request = m_audition.exchange(0)) {
        uint8_t note[NoteEvent::Bytes];
        NoteEvent::make(note, 0x90, uint8_t((request >> 8) & 0x7f), uint8_t(request & 0xff));
        processMidi(x7Event(note), 0);
    }
    // 2 lies above any fraction of a sample and means nothing found; it is reported as -1. With
    // several voices on the watched pad, the least advanced position is shown for each layer.
    float positions[2] = {2.0f, 2.0f};
    for (X7Voice* v = voices; v; v = v->nextOfUser) {
        const auto* d = v->unitData<DrumVoice>();
        if (d->pad != m_watchedPad)
            continue;
        for (int l = 0; l < Layers; ++l) {
            const LayerPlayer& player = d->layers[l];
            if (player.active && player.sample && player.sample->frames > 0) {
                const float f = float(player.position / double(player.sample->frames));
                if (f > 0.0f)
                    positions[l] = std::min(positions[l], f);
            }
        }
    }
    for (int l = 0; l < Layers; ++l)
        m_playPositions[l] = positions[l] < 2.0f ? positions[l] : -1.0f;
    bool tails = false;
    // A pad without voices may still have effects ringing, so rendering goes on until its tail has
    // run down.
    for (const Pad& pad : m_pads)
        tails = tails || pad.tail > 0;
    if (!outputs || (!voices && !tails))
        return;

    const int capacity = int(m_scratch.size() / 2);
    float* sl = m_scratch.data();
    float* sr = sl + capacity;
    bool sounded = false;
    for (int done = 0; done < frames;) {
        // A block larger than the scratch buffer is rendered in pieces.
        const int n = std::min(capacity, frames - done);
        for (int p = 0; p < Pads; ++p) {
            bool any = false;
            for (X7Voice* v = voices; v;) {
                // Read before the voice may be unlinked and returned below.
                X7Voice* next = v->nextOfUser;
                auto* d = v->unitData<DrumVoice>();
                if (d->pad != p) {
                    v = next;
                    continue;
                }
                any = true;
                // Picks up parameter changes and note-offs, both of which make the two counters
                // differ. During a hold decayFactor answers 1, so the level stands still.
                if (d->snapshot != m_pads[p].changes) {
                    d->snapshot = m_pads[p].changes;
                    const float f = decayFactor(*d);
                    for (LayerPlayer& l : d->layers)
                        l.decay = f;
                }
                // Decay per control step, over the samples after any remaining hold.
                int held = 0;
                if (d->hold > 0) {
                    // held is how far the hold reaches into this piece. With n = 64 and 40 samples
                    // left, the chunk ending at 32 keeps its level and the one ending at 64
                    // decays.
                    held = std::min(d->hold, n);
                    d->hold -= held;
                    if (d->hold == 0) {
                        const float f = decayFactor(*d);
                        for (LayerPlayer& l : d->layers)
                            l.decay = f;
                    }
                }
                float total = 0.0f;
                for (LayerPlayer& l : d->layers) {
                    // Control steps fall every 32 samples of the voice's life.
                    int from = 0;
                    float level = 0.0f;
                    while (from < n && l.active) {
                        const int chunk = std::min(n - from, ControlStep);
                        level = renderLayer(l, sl, sr, chunk, *d, from);
                        controlStep(l, p, int(&l - d->layers));
                        if (from + chunk > held)
                            l.level *= l.decay;
                        if (l.level < kSilent)
                            l.active = false;
                        from += chunk;
                    }
                    total += l.active ? level : 0.0f;
                }
                v->stealScore = v->priority + total;
                // No layer has any level left, so the voice goes back to the pool.
                if (total <= 0.0f && unlinkFromUser(v))
                    returnVoice(v);
                v = next;
            }
            Pad& mix = m_pads[p];
            // Renewed while any voice sounds, so the effects get half a second after the last one.
            if (any)
                mix.tail = int32_t(m_sampleRate * 0.5);
            // No voice wrote to the scratch buffer in this case, so it is still clear for the next
            // pad and can be left as it is.
            if (mix.tail == 0) {
                settleGains(mix);
                continue;
            }
            mix.tail = std::max(0, mix.tail - n);
            runEffects(mix, sl, sr, n);
            // Sends first, then the main output or the pad's output bus, with ramped gains.
            auto addInto = [&](float** bus, float& current, float target, int at) {
                // The ramp covers exactly this piece, so a changed level arrives at its end
                // without a jump.
                const float step = (target - current) / float(n);
                const bool steady = std::fabs(current - target) < 0.0001f;
                if (steady)
                    current = target;
                // With no bus, or with nothing audible to add, the gain moves to its target at
                // once, so a later ramp starts from the right place.
                if (!bus || (steady && target <= 0.0f)) {
                    current = target;
                    return;
                }
                float g = current;
                for (int i = 0; i < n; ++i) {
                    if (!steady)
                        g += step;
                    bus[0][at + i] += sl[i] * g;
                    bus[1][at + i] += sr[i] * g;
                }
                current = target;
            };
            for (int send = 0; send < 2; ++send) {
                const float target = m_sendsEnabled ? mix.send[send] : 0.0f;
                // A send that was just turned down is still called, so it can ramp to zero.
                if (target > 0.0f || mix.sendGain[send] > 0.0f)
                    addInto(m_context ? m_context->sendBus(send + 1, 2) : nullptr, mix.sendGain[send], target,
                            offset + done);
            }
            if (mix.output == 0) {
                float* main[2] = {outputs[0], outputs[1]};
                addInto(main, mix.mainGain, mix.level, offset + done);
                sounded = true;
            } else {
                const float target = m_separateOutputsEnabled ? mix.level : 0.0f;
                // The bus is asked for only when there is something to add or to fade out.
                addInto(m_context && target + mix.mainGain > 0.0f ? m_context->outputBus(mix.output, 2)
                                                                  : nullptr,
                        mix.mainGain, target, offset + done);
            }
            // The pads share this buffer, so it has to be empty before the next one adds to it.
            std::fill(sl, sl + n, 0.0f);
            std::fill(sr, sr + n, 0.0f);
        }
        done += n;
    }
    // Pads on separate outputs write to buses of the context, so they do not clear the silent flag
    // here.
    if (sounded && flags)
        *flags &= ~OutputSilent;
}

void DrumModule::swapSample(Layer& layer, Sample* next)
{
    collectRetired();
    // From here on new notes get the next sample, while voices already sounding may still read the
    // old one, so it cannot be released yet.
    Sample* old = layer.sample.exchange(next);
    if (!old)
        return;
    for (Retired& r : m_retired) {
        Sample* expected = nullptr;
        if (r.sample.load() == nullptr) {
            // Cleared before the sample goes in; a leftover true would let collectRetired release
            // a sample that a voice still plays.
            r.unused.store(false);
            if (r.sample.compare_exchange_strong(expected, old))
                return;
        }
    }
    // Every slot waits on a voice: keep it until the module goes.
    m_overflow.push_back(old);
}

void DrumModule::collectRetired()
{
    for (Retired& r : m_retired)
        if (r.unused.load())
            if (Sample* s = r.sample.exchange(nullptr)) {
                r.unused.store(false);
                X7ContentItem::release(s);
            }
}

bool DrumModule::loadWave(int pad, int layerIndex, const char* path)
{
    Layer& layer = m_pads[pad].layers[layerIndex];
    if (!path || !*path) {
        swapSample(layer, nullptr);
        layer.wave.clear();
        layer.info.clear();
        ++m_kitChangeCount;
        return true;
    }
    X7ContentItem* item = m_cache ? content::load(m_cache, path, true, false) : nullptr;
    if (!item) {
        // The path that failed is kept in wave, where getChunk lists it as missing. It does not
        // replace a path already waiting there.
        if (layer.wave.empty() && !m_forgetMissingPaths)
            layer.wave = path;
        return false;
    }
    Sample* s = item->isSample ? static_cast<Sample*>(item) : nullptr;
    // The loaded item carries a reference, so each refusal from here on has to release it.
    if (!s || !s->data || s->frames <= 0 || s->channels <= 0 || s->sampleRate <= 0 ||
        (s->bitDepth != 16 && s->bitDepth != 32)) {
        X7ContentItem::release(item);
        return false;
    }
    if (double(s->frames) / s->sampleRate > double(m_maxSampleSeconds)) {
        X7ContentItem::release(item);
        return false;
    }
    if (m_ignoreSampleLoops) {
        s->loopLength = 0;
        s->loopEnd = 0;
    }
    // An empty wave tells the other methods that the path comes from the loaded sample.
    layer.wave.clear();
    layer.viewStart = 0.0;
    layer.viewEnd = 1.0;
    char* description = nullptr;
    s->describe(description);
    layer.info = description ? description : "";
    // describe hands over an array that belongs to this method.
    delete[] description;
    // The layer takes over the reference. The swap comes after the view is reset, so a new note
    // does not combine this sample with the old view.
    swapSample(layer, s);
    ++m_kitChangeCount;
    ++m_pads[pad].changes;
    if (wzObserver* o = observer())
        o->notify(this, 5, textChunk(pad, layerIndex, Wave), 0.0f, 0, 0);
    return true;
}

void DrumModule::resetKit()
{
    for (int p = 0; p < Pads; ++p) {
        for (int k = 0; k < PadRows; ++k) {
            const int index = padRow(p, k);
            // Rows are visited in ascending order, so a slot's type is back at its default before
            // its parameters are. parameterInfo then supplies the defaults that belong to that
            // type.
            if (const wzParameterDescription* row = parameterInfo(index))
                setParameterValue(index, row->defaultValue);
        }
        Pad& pad = m_pads[p];
        for (int l = 0; l < Layers; ++l) {
            Layer& layer = pad.layers[l];
            swapSample(layer, nullptr);
            layer.wave.clear();
            layer.info.clear();
            layer.name.clear();
            layer.viewStart = 0.0;
            layer.viewEnd = 1.0;
            for (CurveMap& c : layer.curves)
                c.assign(nullptr, 0);
        }
        pad.lastPreset.clear();
        ++pad.changes;
    }
    ++m_kitChangeCount;
}

bool DrumModule::makeKit(const char* path)
{
    X7ContentItem* item = m_cache && path && *path ? content::load(m_cache, path, false, false) : nullptr;
    Sample* s = item && item->isSample ? static_cast<Sample*>(item) : nullptr;
    // An unusable file still returns true: the request counts as handled and the pads stay as they
    // were.
    if (!s || !s->data || s->frames <= 0 || s->channels <= 0 || (s->bitDepth != 16 && s->bitDepth != 32)) {
        if (item)
            X7ContentItem::release(item);
        return true;
    }
    auto* analysis = dynamic_cast<BeatAnalysis*>(s->findMetadata(0x42337461)); // 'B3ta'
    if (!analysis) {
        const std::vector<float> mono = mixToMono(s->data, s->bitDepth, s->channels, s->frames);
        // The new analysis is built with the existing metadata and becomes the head of the list,
        // so a later call on the same item finds it instead of analysing again.
        analysis = new BeatAnalysis(mono.data(), *s, s->metadata, false);
        s->metadata = analysis;
    }
    const std::string file = path;
    auto place = [&](int pad, double start, double end, const char* name) {
        // Wave first, then view and name: loading a wave resets the view to the whole sample and
        // would undo the slice.
        setChunk(uint32_t(textChunk(pad, 0, Wave)), file.c_str(), int(file.size() + 1));
        uint8_t view[20];
        const int32_t version = 1;
        std::memcpy(view, &start, 8);
        std::memcpy(view + 8, &end, 8);
        std::memcpy(view + 16, &version, 4);
        setChunk(uint32_t(textChunk(pad, 0, View)), view, 20);
        if (name)
            setChunk(uint32_t(textChunk(pad, 0, Name)), name, int(std::strlen(name) + 1));
    };
    const double frames = double(s->frames);
    // Slicing needs more than three slices and at least one second of audio; anything else goes to
    // pad 0 whole.
    if (analysis->sliceCount > 3 && double(s->frames) >= double(s->sampleRate)) {
        static const char* const kNames[4] = {"Kick", "Snare", "Hat", "Open Hat"};
        for (int i = 0; i < 12; ++i) {
            const int slice = analysis->padSlots[i];
            // The first slot without a valid slice ends the kit, so later pads keep what they had.
            if (slice < 0 || slice >= int(analysis->slices.size()))
                break;
            const double start = analysis->slices[size_t(slice)].start;
            // A slice ends where the next one in the sample starts, and the last one runs to the
            // end. With starts at 0 and 22050 in 88200 frames, the first view is 0 to 0.25.
            const double end =
                slice + 1 < int(analysis->slices.size()) ? analysis->slices[size_t(slice) + 1].start : frames;
            char name[16];
            if (i < 4)
                std::snprintf(name, sizeof name, "%s", kNames[i]);
            else
                std::snprintf(name, sizeof name, "Slice %d", i + 1);
            place(i, start / frames, std::max(start, end) / frames, name);
        }
    } else {
        place(0, 0.0, 1.0, nullptr);
    }
    // Gives up only the reference taken here; each pad obtained its own through loadWave.
    X7ContentItem::release(item);
    return true;
}

bool DrumModule::renameSample(const char* from, const char* to)
{
    if (!from)
        return false;
    bool result = false;
    for (int p = 0; p < Pads; ++p)
        for (int l = 0; l < Layers; ++l) {
            Layer& layer = m_pads[p].layers[l];
            const Sample* s = layer.sample.load();
            // Matches both a path still waiting as missing and the path of a loaded sample.
            if (layer.wave != from && !(s && std::strcmp(s->path(), from) == 0))
                continue;
            // loadWave resets the view, so it is saved and put back, and the slice survives the
            // move to another file.
            const double start = layer.viewStart, end = layer.viewEnd;
            if (loadWave(p, l, to))
                result = true;
            layer.viewStart = start;
            layer.viewEnd = end;
        }
    ++m_kitChangeCount;
    return result;
}

bool DrumModule::setChunk(uint32_t id, const void* data, int size)
{
    auto word = [&](int32_t& out) {
        // Shorter or absent data is refused and the target keeps its value.
        if (!data || size < 4)
            return false;
        std::memcpy(&out, data, 4);
        return true;
    };
    switch (id) {
    case 0x58377a7a: // 'X7zz'
        m_stopAll = true;
        return true;
    case 0x50414473: // 'PADs'
        for (auto& a : m_padActivity)
            a = 0;
        return true;
    case 13:
        resetKit();
        return true;
    case 0x58377073: // 'X7ps'
        if (data && size >= int(sizeof(X7PatchSettings))) {
            const auto* settings = static_cast<const X7PatchSettings*>(data);
            m_sendsEnabled = settings->partSendsGain >= 0.5f;
            m_separateOutputsEnabled = settings->partOutputsGain >= 0.5f;
        }
        return true;
    case 18:
        return word(m_watchedPad);
    case 19:
        return word(m_status1);
    case 20:
        return word(m_status2);
    case 23:
        m_ignoreSampleLoops = true;
        return true;
    case 24:
        m_forgetMissingPaths = true;
        return true;
    case 25: {
        if (!data || size < 4)
            return false;
        float seconds;
        std::memcpy(&seconds, data, 4);
        // The negated comparison also refuses NaN.
        if (!(seconds > 0.0f))
            return false;
        m_maxSampleSeconds = seconds;
        return true;
    }
    case 9: {
        // A pad the host wants heard: played at the next block unless one is pending.
        if (!data || size < 4)
            return false;
        const auto* b = static_cast<const uint8_t*>(data);
        int32_t expected = 0;
        // Succeeds only when no request is pending, so a second one that arrives before the next
        // block is dropped.
        m_audition.compare_exchange_strong(expected, int32_t(b[1]) * 256 + b[2]);
        return true;
    }
    case 10:
        return true;
    case 0x58377364:   // 'X7sd'
    case 0x58377372: { // 'X7sr'
        if (!data || size < int(sizeof(const char*)))
            return false;
        const char* const* paths = static_cast<const char* const*>(data);
        // The data is an array of one or two path pointers; with only one, the target is null and
        // loadWave empties the matching layers.
        return renameSample(paths[0], size >= int(2 * sizeof(const char*)) ? paths[1] : nullptr);
    }
    case 26: {
        int32_t pad;
        if (!word(pad) || pad < 0 || pad >= Pads)
            return false;
        // Only a mark is left here; process does the fading, where the voice list may be changed.
        m_padStop[pad] = 1;
        return true;
    }
    default:
        break;
    }
    if (id == uint32_t(MakeKitRow)) {
        const auto* text = static_cast<const char*>(data);
        // strnlen bounds the copy, since the data need not end in a zero byte.
        return makeKit(text && size > 0 ? std::string(text, strnlen(text, size_t(size))).c_str() : nullptr);
    }
    if (id < uint32_t(FirstTextRow) || id >= uint32_t(DeGlitchRow))
        return false;
    // Each pad has seven text rows per layer and then LastPreset: position 9 belongs to layer 1
    // and is item 2.
    const int pad = int(id - FirstTextRow) / TextRows;
    const int position = int(id - FirstTextRow) % TextRows;
    const int layerIndex = position >= 7 && position < 14 ? 1 : 0;
    const int item = position == LastPreset ? LastPreset : position % 7;
    Layer& layer = m_pads[pad].layers[layerIndex];
    const char* textData = static_cast<const char*>(data);
    auto textOf = [&]() {
        return (textData && size >= 2) ? std::string(textData, strnlen(textData, size_t(size)))
                                       : std::string();
    };
    switch (item) {
    case Wave:
        // Returns directly because loadWave raises the counters itself.
        return loadWave(pad, layerIndex, textData && size > 0 ? textOf().c_str() : nullptr);
    case WaveInfo:
        layer.info = textOf();
        break;
    case Name:
    case LastPreset:
        (item == Name ? layer.name : m_pads[pad].lastPreset) = textOf();
        if (layerIndex == 0)
            if (wzObserver* o = observer())
                o->notify(this, 5, int(id), 0.0f, 0, 0);
        break;
    case View: {
        if (!data || size < 20)
            return false;
        double start, end;
        uint32_t version;
        std::memcpy(&start, textData, 8);
        std::memcpy(&end, textData + 8, 8);
        std::memcpy(&version, textData + 16, 4);
        if (version != 1) {
            // A record written with the other byte order shows its version as 0x01000000; swapping
            // gives 1, and then both doubles need the same treatment.
            if (swap32(version) != 1)
                return false;
            start = swapDouble(start);
            end = swapDouble(end);
        }
        // A view outside the sample would read past its ends.
        if (!std::isfinite(start) || !std::isfinite(end))
            return false;
        start = std::min(1.0, std::max(0.0, start));
        end = std::min(1.0, std::max(0.0, end));
        // A reversed pair is put in order, because startLayer takes the width as end minus start.
        if (start > end)
            std::swap(start, end);
        layer.viewStart = start;
        layer.viewEnd = end;
        ++m_kitChangeCount;
        break;
    }
    case PitchCurve:
    case FiltCurve:
    case AmpCurve:
        if (!layer.curves[item - PitchCurve].assign(data, data ? unsigned(std::max(size, 0)) : 0u))
            return false;
        ++m_kitChangeCount;
        break;
    default:
        return false;
    }
    ++m_pads[pad].changes;
    return true;
}

const char* DrumModule::text(int pad, int position, int& size)
{
    const int layerIndex = position >= 7 && position < 14 ? 1 : 0;
    const int item = position == LastPreset ? LastPreset : position % 7;
    const Layer& layer = m_pads[pad].layers[layerIndex];
    const std::string* t = nullptr;
    switch (item) {
    case WaveInfo:
        t = &layer.info;
        break;
    case Name:
        t = &layer.name;
        break;
    case LastPreset:
        t = &m_pads[pad].lastPreset;
        break;
    case Wave:
        // A path still waiting as missing comes before that of the loaded sample.
        if (!layer.wave.empty()) {
            t = &layer.wave;
        } else if (const Sample* s = layer.sample.load()) {
            size = int(std::strlen(s->path())) + 1;
            return s->path();
        }
        break;
    default:
        break;
    }
    if (!t || t->empty()) {
        size = 0;
        return nullptr;
    }
    // The size includes the terminating zero.
    size = int(t->size()) + 1;
    return t->c_str();
}

const void* DrumModule::getChunk(uint32_t id, int& size)
{
    size = 0;
    switch (id) {
    case 17:
        m_answer = m_lastHitPad;
        // Reading clears the answer, so each hit is reported once and -1 means none since.
        m_lastHitPad = -1;
        size = 4;
        return &m_answer;
    case 18:
        size = 4;
        return &m_watchedPad;
    case 19:
        size = 4;
        return &m_status1;
    case 20:
        size = 4;
        return &m_status2;
    case 21:
        size = 4;
        return &m_statusFloat;
    case 22:
        m_positionsAnswer[0] = m_playPositions[0];
        m_positionsAnswer[1] = m_playPositions[1];
        size = int(sizeof m_positionsAnswer);
        return m_positionsAnswer;
    case 0x50414473:   // 'PADs'
    case 0x43414473: { // 'CADs'
        std::atomic<int32_t>* counters = id == 0x50414473 ? m_padActivity : m_gridActivity;
        for (int p = 0; p < Pads; ++p) {
            int32_t c = counters[p].load();
            // The exchange fails if a new hit stored its value in between, so that hit is not
            // overwritten. Display speed therefore follows how often the host asks.
            if (c > 0)
                counters[p].compare_exchange_strong(c, c - 1);
            m_activityAnswer[p] = counters[p].load();
        }
        size = int(sizeof m_activityAnswer);
        return m_activityAnswer;
    }
    case 0x72616e64: // 'rand'
        size = int(sizeof(DrumModuleRandomizer));
        return m_randomizer.get();
    case 0x43414469: // 'CADi'
        size = int(sizeof m_gridInfo);
        return m_gridInfo;
    case 0x58376c73:   // 'X7ls'
    case 0x58376d73: { // 'X7ms'
        const bool loaded = id == 0x58376c73;
        // The list is built back to front, each entry pointing to the one before. The module keeps
        // no pointer to it, so it belongs to the caller.
        X7ContentReference* head = nullptr;
        for (int p = 0; p < Pads; ++p)
            for (const Layer& layer : m_pads[p].layers) {
                const Sample* s = layer.sample.load();
                if (loaded && s)
                    head = new X7ContentReference(s->path(),
                                                  layer.info.empty() ? nullptr : layer.info.c_str(), head);
                else if (!loaded && !layer.wave.empty())
                    head = new X7ContentReference(layer.wave.c_str(),
                                                  layer.info.empty() ? nullptr : layer.info.c_str(), head);
            }
        size = head ? int(sizeof(X7ContentReference)) : 0;
        return head;
    }
    default:
        break;
    }
    if (id < uint32_t(FirstTextRow) || id >= uint32_t(DeGlitchRow))
        return nullptr;
    const int pad = int(id - FirstTextRow) / TextRows;
    const int position = int(id - FirstTextRow) % TextRows;
    const int item = position == LastPreset ? LastPreset : position % 7;
    if (item >= PitchCurve && item <= AmpCurve) {
        const CurveMap& curve = m_pads[pad].layers[position >= 7 ? 1 : 0].curves[item - PitchCurve];
        // Eight bytes per curve point.
        size = curve.count() * 8;
        return curve.table();
    }
    if (item == View) {
        // The record (start, end, version 1), then the sample's frame count and the kit count.
        const Layer& layer = m_pads[pad].layers[position >= 7 ? 1 : 0];
        // Answers are assembled in a member buffer, so the pointer holds only until the next view
        // query, for whichever pad that is.
        std::memset(m_viewAnswer, 0, sizeof m_viewAnswer);
        const int32_t version = 1, kit = m_kitChangeCount.load();
        const Sample* s = layer.sample.load();
        const int32_t frames = s ? s->frames : 0;
        std::memcpy(m_viewAnswer, &layer.viewStart, 8);
        std::memcpy(m_viewAnswer + 8, &layer.viewEnd, 8);
        std::memcpy(m_viewAnswer + 16, &version, 4);
        std::memcpy(m_viewAnswer + 20, &frames, 4);
        std::memcpy(m_viewAnswer + 24, &kit, 4);
        size = int(sizeof m_viewAnswer);
        return m_viewAnswer;
    }
    return text(pad, position, size);
}

const wzParameterDescription* DrumModule::parameterInfo(int index)
{
    const int offset = index - FirstPadRow;
    if (offset < 0 || offset >= Pads * PadRows)
        return wzDSP::parameterInfo(index);
    const int pad = offset / PadRows;
    // Only the effect parameter rows change their description with the chosen type; the other rows
    // are described by the unit table through the base class.
    const int slotAndParameter = kSlotMap.entries[offset % PadRows];
    if (slotAndParameter < 0)
        return wzDSP::parameterInfo(index);
    const int slot = slotAndParameter / 8;
    const int p = slotAndParameter % 8;

    const int typeRow = slotTypeRow(pad, slot);
    const wzParameterType* slotType = UnitTables::DrumModule.rows[typeRow].type;
    // The type is read at the time of the call, so label, range and default follow a change of
    // effect at once.
    return m_forms.form(pad, slot, p, slotType ? slotType->stepIndex(value(typeRow)) : 0);
}
