/*
 * Turns MIDI and note records into voice starts, releases and retunes, and works out the pitch,
 * filter, gain and modulation values that voices follow. A parameter change goes through
 * applyEngineRow, which caches a ready-made value and raises m_changes, so that running voices
 * refresh at their next frame. A note passes the mono and zone tests of noteEvent on its way to
 * noteOn; startVoice fills a voice, voiceFrame runs controlTick once per ControlPeriod frames, and
 * finishVoice hands an ended voice back. Cutoff, filter depth, level and pan move through m_smooth
 * as pairs of current value and target.
 */
#include "dsp/units/X7Synth.h"

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/ModulatorParams.h"

#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>
#include <dsp/types/UnitParameterTypes.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The types the lookup switches to; the others are the engine rows' own.
X7EnvelopeTimeSync syncedTime("%.2f", "s", 0.0f, 800.0f);
// The bounds run downwards, for segments that end lower than they start.
wzParameterTypeFloat fallingCurve("%.0f", "%", 100.0f, -100.0f);
wzParameterTypeString noteValues("8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16");
wzParameterTypeString
    destinations("-|Delay|Pitch|Cutoff|Reso|Amp|Pan|Filt Attack|Filt Hold|Filt Decay|Filt Release|"
                 "Amp Attack|Amp Hold|Amp Decay|Amp Release|LFO 3 Rate|LFO 4 Rate|Bus A|Bus B|Detune");
wzParameterTypeSquared amountFactor("%.2f", "x", 1.0f, 10.0f);
wzParameterTypeString
    amountFade("1/2|2/2|1/3|2/3|3/3|1/4|2/4|3/4|4/4|1/5|2/5|3/5|4/5|5/5|1/6|2/6|3/6|4/6|5/6|6/6");
wzParameterTypeInt amountSteps("%d", "steps", 2, 32, 10);
ModMatrixRow::wzParameterTypeExpInf amountTime("s", 0.01f, 100.0f);
wzParameterTypeBiPercent bipolar("%+.1f");
wzParameterTypeBiSquared pitchDepth("%+.2f", "semi", -12.0f, 12.0f);

// Modifier list indices.
enum Modifier
{
    // These numbers must match Function below, which the shaping code uses: Scale and ScaleBy are
    // both 35, Quantize and QuantizeSteps both 43.
    Scale = 35,
    Drive = 38,
    Wrap = 39,
    XFade = 40,
    Quantize = 43,
    SampleHold = 44,
    PeakHold = 50,
};
constexpr int PitchDestination = 2;

// What the lookup does with each engine row, worked out once: the switch it follows.
struct RowRule
{
    enum Kind : unsigned char
    {
        Plain,
        Time,      // synced or free envelope time: a = the sync row
        Curve,     // segment from row a to row b
        Rate,      // LFO rate: a = the sync row
        Modulation // a = slot, b = field
    };
    Kind kind = Plain;
    unsigned char a = 0;
    unsigned char b = 0;
};

struct RowRules
{
    RowRule rules[X7Synth::EngineRowCount];

    RowRules()
    {
        // Pairs of a time row and the switch row that tells whether it is synced.
        const int times[][2] = {{19, 18}, {37, 57}, {41, 57}, {45, 57}, {50, 57},
                                {61, 81}, {65, 81}, {69, 81}, {74, 81}};
        for (const auto& t : times)
            rules[t[0]] = {RowRule::Time, static_cast<unsigned char>(t[1]), 0};
        // Triples of a curve row and the two rows its segment runs between.
        const int curves[][3] = {{39, 36, 40}, {43, 40, 44}, {47, 44, 48},
                                 {63, 60, 64}, {67, 64, 68}, {71, 68, 72}};
        for (const auto& c : curves)
            rules[c[0]] = {RowRule::Curve, static_cast<unsigned char>(c[1]),
                           static_cast<unsigned char>(c[2])};
        rules[89] = {RowRule::Rate, 88, 0};
        rules[99] = {RowRule::Rate, 98, 0};
        for (int r = X7Synth::FirstModulationRow;
             r < X7Synth::FirstModulationRow + 5 * X7Synth::ModulationSlots; ++r) {
            // Five rows make a slot, so offset 7 is slot 1, field 2.
            const int offset = r - X7Synth::FirstModulationRow;
            rules[r] = {RowRule::Modulation, static_cast<unsigned char>(offset / 5),
                        static_cast<unsigned char>(offset % 5)};
        }
    }
};

const RowRules kRules;

} // namespace

// Every form of every engine row, the table's own first where it is one of them.
class X7Synth::EngineForms
{
public:
    // Set by the amount row of a modulation slot, which has five forms; other rows have one or
    // two.
    static constexpr int MaxForms = 5;

    EngineForms()
    {
        for (int r = 0; r < X7Synth::EngineRowCount; ++r) {
            const wzParameterType* types[MaxForms] = {UnitTables::X7SynthEngine.rows[r].type};
            int n = 1;
            const RowRule& rule = kRules.rules[r];
            switch (rule.kind) {
            case RowRule::Time:
                types[n++] = &syncedTime;
                break;
            case RowRule::Curve:
                types[n++] = &fallingCurve;
                break;
            case RowRule::Rate:
                types[n++] = &noteValues;
                break;
            case RowRule::Modulation:
                if (rule.b == 2) {
                    // Drops the table's own type, so bipolar becomes the first form and thereby
                    // the fallback in form().
                    n = 0;
                    for (const wzParameterType* t : {static_cast<const wzParameterType*>(&bipolar),
                                                     static_cast<const wzParameterType*>(&amountFactor),
                                                     static_cast<const wzParameterType*>(&amountFade),
                                                     static_cast<const wzParameterType*>(&amountSteps),
                                                     static_cast<const wzParameterType*>(&amountTime)})
                        types[n++] = t;
                } else if (rule.b == 3) {
                    types[0] = &destinations;
                } else if (rule.b == 4) {
                    types[0] = &bipolar;
                    types[n++] = &pitchDepth;
                }
                break;
            case RowRule::Plain:
                break;
            }
            m_count[r] = static_cast<unsigned char>(n);
            for (int f = 0; f < n; ++f) {
                // A copy of the table row with the unit's parameter number and one of the types,
                // so a pointer to a form stays valid when the row later shows another.
                m_rows[r][f] = UnitTables::X7SynthEngine.rows[r];
                m_rows[r][f].index = X7Synth::unitIndex(r);
                m_rows[r][f].type = types[f];
            }
        }
    }

    // The form of the row with the type; the first form for a type the row never takes.
    const wzParameterDescription* form(int r, const wzParameterType* type) const
    {
        // Types are told apart by address, so engineRowType must return the very objects listed in
        // the constructor.
        for (int f = 0; f < m_count[r]; ++f)
            if (m_rows[r][f].type == type)
                return &m_rows[r][f];
        return &m_rows[r][0];
    }

private:
    wzParameterDescription m_rows[X7Synth::EngineRowCount][MaxForms] = {};
    unsigned char m_count[X7Synth::EngineRowCount] = {};
};

const X7Synth::EngineForms& X7Synth::engineForms()
{
    // Built on first use and shared by the synths; it is not changed afterwards.
    static const EngineForms forms;
    return forms;
}

X7Synth::X7Synth(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& ownRows)
    : wzDSP(parent, streamInfo), m_own(ownRows), m_forms(engineForms()), m_lastOwnRow{}
{
    // The unit's own table has OwnRowsBefore rows in front of the engine rows and one behind them,
    // which gets the last parameter index. Without such a row the name stays null, and
    // parameterInfo returns null for it.
    if (const wzParameterDescription* last = m_own.row(OwnRowsBefore)) {
        m_lastOwnRow = *last;
        m_lastOwnRow.index = ParameterCount - 1;
    }
    // The same defaults, in the same order, as filling the values from the rows one by one.
    initParameters(m_own.rows, m_own.rowCount, PublicCount, ParameterCount);
    m_patch = x7PatchOf(parent);
    if (m_patch) {
        attachToPatch(&m_patch->voices());
        m_settings = &m_patch->settings();
    }
    if (streamInfo)
        m_rate = streamInfo->sampleRate();
    m_lfo[0] = ModulatorParams(UnitTables::X7SynthEngine.rows[89].type);
    m_lfo[1] = ModulatorParams(UnitTables::X7SynthEngine.rows[99].type);
    for (ModulatorParams& l : m_lfo)
        l.setStreamInfo(streamInfo, 1.0f);
    // Log of 20 Hz in radians per sample, the bottom of the cutoff range: about -5.95 at 48000 Hz.
    m_cutoffBase = std::log(2.0f * float(M_PI) * 20.0f / m_rate);
    m_filterParams.tickRate = m_ampParams.tickRate = m_rate / float(ControlPeriod);
    // Fills the cached values from the stored defaults. The sample rate, the LFO types and the
    // tick rate must be in place first, because the rows work with them.
    for (int r = 0; r < EngineRowCount; ++r)
        applyEngineRow(r, engineValue(r));
    for (auto& s : m_smooth)
        s[0] = s[1];
}

X7Synth::~X7Synth()
{
    releaseAllVoices();
}

namespace {
// One semitone as a natural logarithm. Pitches are kept this way, so adding transposes and exp
// gives the ratio: 12 semitones make 0.693, and exp(0.693) is 2.
constexpr float Ln2Over12 = 0.057762265f;
constexpr int FilterEnvFirst = 36, AmpEnvFirst = 60;
} // namespace

int X7Synth::engineIndex(int r, float x) const
{
    const wzParameterType* t = UnitTables::X7SynthEngine.rows[r].type;
    return t ? t->stepIndex(x) : 0;
}

float X7Synth::zoneGain(const Zone& z, int value)
{
    return keyZoneWeight(value, z.low, z.high, z.lowFade, z.highFade);
}

void X7Synth::setParameterValue(int index, float x)
{
    // Stored first, because applyEngineRow reads sibling rows back through engineValue.
    wzDSP::setParameterValue(index, x);
    const int r = index - OwnRowsBefore;
    if (r >= 0 && r < EngineRowCount)
        applyEngineRow(r, value(index));
}

void X7Synth::recomputePitch()
{
    m_pitchOffset = (float(m_coarse) + m_fine + (m_bendOn ? m_bend : 0.0f)) * Ln2Over12;
}

// Turns a normalised row value into the form the voices use. Rows that share a result, such as 20
// and 21, are read back together from the stored values, so the order in which they arrive does
// not matter.
void X7Synth::applyEngineRow(int r, float x)
{
    ++m_changes;
    // Reciprocal of the fade index plus one: index 0 gives 1 rather than a division by zero, index
    // 3 gives 0.25.
    auto fade = [this, r, x]() { return 1.0f / float(engineIndex(r, x) + 1); };
    switch (r) {
    case 0:
        m_midiMute = x >= 0.5f;
        break;
    case 1:
        m_keyZone.low = engineIndex(r, x);
        break;
    case 2:
        m_keyZone.lowFade = fade();
        break;
    case 3:
        m_keyZone.high = engineIndex(r, x);
        break;
    case 4:
        m_keyZone.highFade = fade();
        break;
    case 5:
        m_velocityZone.low = engineIndex(r, x);
        break;
    case 6:
        m_velocityZone.lowFade = fade();
        break;
    case 7:
        m_velocityZone.high = engineIndex(r, x);
        break;
    case 8:
        m_velocityZone.highFade = fade();
        break;
    case 9:
        // Kept apart from m_mono because the patch may override it; applyPartSettings decides.
        m_monoRow = engineIndex(r, x);
        applyPartSettings();
        break;
    case 10:
        m_monoStack.mode = engineIndex(r, x);
        break;
    case 11:
        m_legato = engineIndex(r, x) != 0;
        break;
    case 12:
        m_keyPoly = engineIndex(r, x);
        break;
    case 13:
        setMaxPoly(engineIndex(r, x));
        break;
    case 14:
        setPriority(engineIndex(r, x));
        break;
    case 18:
        m_delaySync = x >= 0.5f;
        break;
    case 19:
        m_delay = x;
        break;
    case 20:
    case 21:
        // Octaves and semitones: indices 1 and 7 give 19.
        m_coarse = 12 * engineIndex(20, engineValue(20)) + engineIndex(21, engineValue(21));
        recomputePitch();
        break;
    case 22: {
        const wzParameterType* t = UnitTables::X7SynthEngine.rows[r].type;
        m_fine = (t ? t->fromNormalized(x) : 0.0f) / 100.0f;
        recomputePitch();
        break;
    }
    case 23:
        // Runs from about -1 to 3 in steps of 0.0001; 0.5 gives about 1, a semitone per key.
        m_keytrack = std::floor(40000.0f * x + 1.0f) / 10000.0f - 1.0f;
        break;
    case 24:
        m_bendOn = x >= 0.5f;
        recomputePitch();
        break;
    case 25:
        m_glideRow = engineIndex(r, x);
        applyPartSettings();
        break;
    case 26:
        m_glideTime = x;
        applyPartSettings();
        break;
    case 28:
    case 30:
    case 31:
        if (r == 28)
            m_cutoffX = x;
        if (r == 30)
            m_filterKeytrack = 2.0f * x;
        if (r == 31)
            m_filterRoot = float(60 - engineIndex(r, x)) * Ln2Over12;
        // The terms add up as logarithms: 7.6 × m_cutoffX covers a factor of about 2000, so 0 is
        // 20 Hz and 1 about 40 kHz. The root term cancels the key tracking at the root key: for
        // index 72 it is minus 12 semitones, which a pitch one octave above key 60 makes up.
        m_cutoffLog = m_cutoffBase + 7.6f * m_cutoffX + m_filterKeytrack * m_filterRoot;
        m_smooth[0][1] = m_cutoffLog;
        m_smoothing = true;
        break;
    case 29:
        m_resonance = x;
        break;
    case 32: {
        const float s2 = 2.0f * x - 1.0f;
        // Signed square, flat around the middle: 0.75 gives 0.5 squared times 7.6009, about 1.9,
        // and 0.25 gives -1.9.
        m_filterVelSens = 7.6009f * s2 * std::fabs(s2);
        break;
    }
    case 33:
    case 34:
    case 35: {
        const float d = engineValue(33);
        // Row 33 is the amount, 34 turns the sign and 35 switches the depth on. An amount of 1
        // gives 7.6009, about the span of the cutoff row; 0.5 gives about 2.14.
        float depth = engineValue(35) >= 0.5f ? 3.80045f * (d * d * d * d + d) : 0.0f;
        if (engineValue(34) >= 0.5f)
            depth = -depth;
        m_smooth[1][1] = depth;
        m_smoothing = true;
        break;
    }
    case 58:
        // Level and expression both act squared, so 0.5 on one of them alone leaves a quarter of
        // the gain.
        m_level = x * x;
        m_smooth[2][1] = m_level * m_expression * m_expression;
        m_smoothing = true;
        break;
    case 59:
        m_pan = x - 0.5f;
        m_smooth[3][1] = m_pan;
        m_smoothing = true;
        break;
    case 83:
        // Row 83 lies past the 22 envelope rows of the default case, so its parameter number 24 is
        // given here.
        m_ampParams.setParameter(24, x);
        break;
    case 91:
    case 92:
    case 101:
    case 102: {
        // Delay and fade-in of LFO3 and LFO4 in seconds, run per voice at the control tick.
        const wzParameterType* t = UnitTables::X7SynthEngine.rows[r].type;
        const float seconds = t ? std::max(0.0f, t->fromNormalized(x)) : 0.0f;
        (r == 91 || r == 101 ? m_lfoDelay : m_lfoFade)[r > 95] = seconds;
        // Ten rows per LFO: 91 and 101 both become parameter 5, and r > 95 picks LFO 4.
        m_lfo[r > 95].setParameter((r - 86) % 10, x);
        break;
    }
    case 84:
    case 85:
        // 999 lies above the MIDI notes, so with row 84 off no voice becomes one-shot.
        m_oneShotAbove = engineValue(84) >= 0.5f ? engineIndex(85, engineValue(85)) : 999;
        break;
    default:
        if (r >= 86 && r < FirstModulationRow)
            m_lfo[r > 95].setParameter((r - 86) % 10, x);
        else if (r >= FirstModulationRow && r < FirstModulationRow + 5 * ModulationSlots)
            applyModulationRow((r - FirstModulationRow) / 5, (r - FirstModulationRow) % 5, x);
        else if (r >= FilterEnvFirst && r < FilterEnvFirst + 22)
            m_filterParams.setParameter(r - FilterEnvFirst, x);
        else if (r >= AmpEnvFirst && r < AmpEnvFirst + 22)
            m_ampParams.setParameter(r - AmpEnvFirst, x);
        break;
    }
}

namespace {
// Source classes for the Amp destination: 1 bipolar, 2 pitch-like, 0 unipolar.
int sourceClass(int source)
{
    if ((source >= 1 && source <= 4) || source == 22 || source == 23 || source == 32)
        return 1;
    if (source == 7 || source == 28 || source == 29)
        return 2;
    return 0;
}
constexpr int AmpDestination = 5, CutoffDestination = 3, DetuneDestination = 19;
} // namespace

void X7Synth::applyModulationRow(int slot, int field, float x)
{
    ModSlot& m = m_slots[slot];
    const int row = FirstModulationRow + 5 * slot + field;
    switch (field) {
    case 0:
        m.source = engineIndex(row, x);
        break;
    case 1:
        m.modifier = engineIndex(row, x);
        break;
    case 2:
        m.amount = x;
        break;
    case 3:
        m.destination = destinations.stepIndex(x);
        break;
    case 4:
        m.depthNorm = x;
        break;
    }
    // Depth and mode depend on the whole slot, so they are worked out again whichever field
    // changed: a new destination reads the same stored depth on another scale.
    const float c = m.depthNorm - 0.5f;
    const float g = 2.0f * m.depthNorm - 1.0f;
    switch (m.destination) {
    case PitchDestination:
        // Signed square in log pitch: full depth, c = 0.5, gives 0.693 or one octave; c = 0.25
        // gives a quarter of that, 3 semitones.
        m.depth = 2.7725887f * c * std::fabs(c);
        break;
    case CutoffDestination:
        // The curve of the filter envelope depth, applied to both signs: full depth gives 7.6009
        // up or down.
        m.depth = 3.80045f * (g + (g < 0 ? -1.0f : 1.0f) * g * g * g * g);
        break;
    case 15:
    case 16:
        // Full depth is 2.3026 up or down, the log of 10, so a source of 1 makes the LFO ten times
        // faster or slower.
        m.depth = 4.60517f * c;
        break;
    default:
        m.depth = g;
        break;
    }
    const bool function = m.modifier >= FirstFunction;
    m.mode = function ? m.modifier : 0;
    if (m.destination == AmpDestination) {
        // Classes combine as bits, so a bipolar source with a pitch-like modifier gives 3 and mode
        // 1. A function adds 256 for a unipolar source and 512 for another: modifier 43 becomes
        // 299 or 555, which connect tests by range.
        const int cls = sourceClass(m.source) | (function ? 0 : sourceClass(m.modifier));
        if (function)
            m.mode = m.modifier + (cls != 0 ? 512 : 256);
        else
            m.mode = cls == 2 ? 0 : cls == 0 ? 2 : 1;
    }
    // One past the last slot in use, not a count: with slots 0 and 3 set it is 4, and modulate
    // skips the gaps.
    m_activeSlots = 0;
    for (int i = 0; i < ModulationSlots; ++i)
        if (m_slots[i].destination != 0)
            m_activeSlots = i + 1;
}

// Reads values as they stand at this moment: 22 and 23 hold what earlier connections of the tick
// wrote, 29 includes the pitch changes they made, and the LFO outputs 1 to 4 come from the tick
// before. An unknown number gives 0.
float X7Synth::sourceValue(const VoiceCore& c, int source) const
{
    switch (source) {
    case 5:
        return c.filterValue;
    case 6:
        return c.ampValue;
    case 7:
        // m_bend is in semitones, so an octave of bend gives 1.
        return m_bend / 12.0f;
    case 8:
        return m_controllers[5];
    case 9:
        return c.polyPressure;
    case 10:
        return m_controllers[0];
    case 11:
        return m_controllers[1];
    case 12:
        return m_controllers[2];
    case 13:
        return m_controllers[3];
    case 14:
        return m_sustain ? 1.0f : 0.0f;
    case 15:
        return m_controllers[4];
    case 24:
        return c.ampEnv.gate;
    case 25:
        return 1.0f;
    case 26:
        return c.velocity;
    case 27:
        return c.offVelocity;
    case 28:
        return c.key;
    case 29:
        return c.pitchLog;
    case 30:
        return 1.0f;
    case 1:
    case 2:
    case 3:
    case 4:
        return c.lfoOut[source - 1];
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return m_settings ? m_settings->edit[source - 16] : 0.0f;
    case 22:
    case 23:
        return c.bus[source - 22];
    case 31:
        return c.alternate;
    case 32:
        return c.random;
    default:
        return 0.0f; // "-"
    }
}

namespace {

// The window of the X-Fade modifier: count n = 1..5 with centres 0, 1/n, ..., 1.
struct Window
{
    float centre;
    int count;
};
const Window* windowTable()
{
    // 2 + 3 + 4 + 5 + 6 = 20 windows, in the same order as the names in amountFade.
    static const Window table[20] = {{0.0f, 1},  {1.0f, 1},        {0.0f, 2},        {0.5f, 2}, {1.0f, 2},
                                     {0.0f, 3},  {1.0f / 3.0f, 3}, {2.0f / 3.0f, 3}, {1.0f, 3}, {0.0f, 4},
                                     {0.25f, 4}, {0.5f, 4},        {0.75f, 4},       {1.0f, 4}, {0.0f, 5},
                                     {0.2f, 5},  {0.4f, 5},        {0.6f, 5},        {0.8f, 5}, {1.0f, 5}};
    return table;
}

// Modifier numbers that shape the source instead of scaling the depth.
enum Function
{
    Switch = 33,
    Offset = 34,
    ScaleBy = 35,
    ClipUp = 36,
    ClipDown = 37,
    DriveClip = 38,
    WrapFold = 39,
    XFadeWindow = 40,
    CurveBend = 41,
    ExpCurve = 42,
    QuantizeSteps = 43,
    SampleAndHold = 44,
    DriftWalk = 45,
    FadeIn = 46,
    FadeOut = 47,
    LagSlew = 48,
    SmoothLag = 49,
    PeakFollow = 50,
};

float lateRate(float v)
{
    // Below 0.25 the slope doubles and reaches -0.25 at 0, where rate is ten times faster before
    // its cap; both branches meet at 0.25.
    return v < 0.25f ? 2.0f * v - 0.25f : v;
}

} // namespace

float X7Synth::rate(float v) const
{
    // The top of the range freezes the function.
    if (v > 0.99f)
        return 0.0f;
    const float tickRate = m_rate / float(ControlPeriod);
    // Change per control tick: 100 per second at v = 0, 1 per second at 0.5, and no more than 1 a
    // tick.
    return std::min(1.0f, 100.0f / tickRate * std::pow(10.0f, -4.0f * v));
}

// Applies a function modifier to the source value s with an amount v from 0 to 1. From
// SampleAndHold on, the functions keep state in st and move on by a tick with each call, so a
// connection should call this once per control tick.
float X7Synth::shape(int function, float s, float v, VoiceCore::FunctionState& st) const
{
    switch (function) {
    case Switch:
        return s > 1.98f * v - 0.99f ? 1.0f : 0.0f;
    case Offset:
        return s + 2.0f * v - 1.0f;
    case ScaleBy:
        return s * (9.0f * v * v + 1.0f);
    case ClipUp:
        return std::min(s, 2.0f * v - 1.0f);
    case ClipDown:
        return std::max(s, 2.0f * v - 1.0f);
    case DriveClip:
        return std::clamp((9.0f * v * v + 1.0f) * s, -1.0f, 1.0f);
    case WrapFold: {
        // Folds the amplified value back at -1 and 1. Adding 101 puts zero at u = 1: a value of
        // 1.5 gives u = 2.5 and comes out as 3 - 2.5 = 0.5.
        float u = std::fmod((9.0f * v * v + 1.0f) * s + 101.0f, 4.0f);
        if (u < 0.0f)
            u += 4.0f;
        return u < 2.0f ? u - 1.0f : 3.0f - u;
    }
    case XFadeWindow: {
        const Window& w = windowTable()[std::clamp(int(19.0f * v + 0.5f), 0, 19)];
        // Scaled so that x reaches 0.618 at a distance of 1/count from the centre, where 1 - x -
        // x² is practically zero; the window is 1 at its centre.
        const float x = (s - w.centre) * 0.618f * float(w.count);
        return std::fabs(x) > 0.618f ? 0.0f : 1.0f - std::fabs(x) - x * x;
    }
    case CurveBend: {
        // 0.5 leaves s straight. Lower amounts bend it towards its cube, higher ones the other
        // way: s = 0.5 becomes 0.125 at v = 0 and 0.875 at v = 1. The values -1, 0 and 1 stay put.
        const float r = std::fabs(2.0f * v - 1.0f);
        if (v < 0.5f)
            return s + r * (s * s * s - s);
        if (s > 0.0f)
            return s + r * ((s - 1.0f) * (s - 1.0f) * (s - 1.0f) + 1.0f - s);
        return s + r * ((s + 1.0f) * (s + 1.0f) * (s + 1.0f) - 1.0f - s);
    }
    case ExpCurve:
        // Gives 0 at v = 0.5 whatever the source; at v = 1 a source of 1 gives 10 - 1 = 9.
        return std::exp(4.60517f * (v - 0.5f) * s) - 1.0f;
    case QuantizeSteps: {
        const int c = std::clamp(int(30.0f * v + 0.5f), 0, 30);
        const float z = (c & 1) ? 0.5f : 0.0f;
        // c + 2 is the number of steps, 2 to 32. The tiny subtraction keeps s = 1 in the top step
        // instead of opening one more. For c = 0, s = 1 gives 0.5 and s = -1 gives -0.5.
        const float r = float(c + 2) / 2.0f - 1e-6f;
        return std::floor(r * s + z) + 0.5f - z;
    }
    case SampleAndHold:
        // st.z counts down from 1 at the chosen rate, and a new sample is taken when it runs out.
        // connect starts it at 0, so the first call samples at once; with a rate of 0 that sample
        // stays.
        st.z -= rate(v);
        if (st.z <= 0.0f) {
            st.z += 1.0f;
            st.h = s;
        }
        return st.h;
    case DriftWalk: {
        // A random walk: towards a drawn target, a new one once it is reached.
        const float r = rate(lateRate(v));
        if (std::fabs(st.h - st.z) <= r)
            st.h = m_random.bipolar();
        st.z += st.z < st.h ? r : -r;
        return st.z;
    }
    case FadeIn:
        // Only the ramp moves here; connect applies it, squared, to the destination.
        st.z = std::min(1.0f, st.z + rate(v));
        return s;
    case FadeOut:
        st.z = std::max(0.0f, st.z - rate(v));
        return s;
    case LagSlew: {
        const float r = rate(lateRate(v));
        // Moves by at most r a tick and lands on s once within r, so it does not swing around it.
        st.z = st.z < s - r ? st.z + r : st.z > s + r ? st.z - r : s;
        return st.z;
    }
    case SmoothLag:
        // The tiny offset keeps the state from decaying into denormal numbers when the source is
        // 0.
        st.z += rate(lateRate(v)) * (s + 1e-8f - st.z);
        return st.z;
    case PeakFollow:
        // Rises at once and falls gradually, at twice the rate of the smooth lag.
        if (s > st.z)
            st.z = s;
        else
            st.z += std::min(1.0f, 2.0f * rate(lateRate(v))) * (s + 1e-8f - st.z);
        return st.z;
    default:
        return s;
    }
}

X7Synth::ModSlot X7Synth::patchConnection(int i) const
{
    ModSlot m;
    if (!m_settings)
        return m;
    const X7PatchSettings& p = *m_settings;
    m.source = i == 0 ? p.mod1Sources[0] : p.mod2Sources[0];
    m.modifier = i == 0 ? p.mod1Sources[1] : p.mod2Sources[1];
    m.amount = i == 0 ? p.mod1Mix : p.mod2Mix;
    m.destination = i == 0 ? p.mod1DestKind : p.mod2DestKind;
    m.depth = i == 0 ? p.mod1Depth : p.mod2Depth;
    // Values outside the plain sources and modifiers, or a destination above 18, turn the
    // connection off; this also keeps function modifiers out.
    if (m.destination < 0 || m.destination > 18 || m.source < 0 || m.source > 32 || m.modifier < 0 ||
        m.modifier > 32)
        m.destination = 0;
    if (m.destination == AmpDestination) {
        const int cls = sourceClass(m.source) | sourceClass(m.modifier);
        m.mode = cls == 2 ? 0 : cls == 0 ? 2 : 1;
    }
    return m;
}

// One connection into its destination: a plain one adds source × (modifier × k1 + k2), a
// function modifier shapes the source and adds (or, into Amp, multiplies) it by the depth.
void X7Synth::connect(VoiceCore& c, const ModSlot& m, VoiceCore::FunctionState& st, float& ampFactor)
{
    const float d = m.depth;
    const float s = sourceValue(c, m.source);
    const bool function = m.modifier >= FirstFunction;
    // A change of modifier starts its state afresh: a fade out at 1, a fade in or sample and hold
    // at 0, and a lag at the source, so that it does not sweep in from 0.
    if (function && st.function != m.modifier) {
        st.function = m.modifier;
        st.z = m.modifier == FadeOut ? 1.0f : m.modifier == FadeIn || m.modifier == SampleAndHold ? 0.0f : s;
        st.h = s;
        if (m.modifier == DriftWalk) {
            st.z = m_random.bipolar();
            st.h = m_random.bipolar();
        }
    } else if (!function) {
        // Forgets the function, so that choosing it again later starts it afresh.
        st.function = 0;
    }
    float x;
    if (function) {
        const float f = shape(m.modifier, s, m.amount, st);
        float a = d;
        // Quantised values reach (c + 1) / 2 either way, so this scales them back to the full
        // depth: two steps give ±0.5 × 2d.
        if (m.modifier == QuantizeSteps)
            a = 2.0f * d / float(std::clamp(int(30.0f * m.amount + 0.5f), 0, 30) + 1);
        if (m.destination == AmpDestination) {
            // Where the factor rests when the shaped value is 0. A unipolar source with negative
            // depth starts from 1 and is pulled down; otherwise the start is 1 - |d|, so depth 0.5
            // runs from 0.5 to 1 as f goes from 0 to 1.
            const float base = (m.mode >= 256 && m.mode < 512 && d < 0.0f) ? 1.0f : 1.0f - std::fabs(d);
            float factor;
            if (m.modifier == ExpCurve)
                factor = 1.0f + a * f;
            else if (m.modifier == FadeIn || m.modifier == FadeOut)
                factor = 1.0f + (base + a * s - 1.0f) * st.z * st.z;
            else
                factor = base + a * f;
            // Wrap can lower the gain but not raise it. Negative factors stop at 0, so the signal
            // is not inverted.
            if (m.modifier != WrapFold || factor < 1.0f)
                ampFactor *= std::max(0.0f, factor);
            return;
        }
        x = (m.modifier == FadeIn || m.modifier == FadeOut) ? a * st.z * st.z * s : a * f;
    } else {
        const float v = 2.0f * m.amount - 1.0f;
        float amount = d;
        if (m.modifier > 0) {
            // Positive v fades from a fixed depth to one that follows the modifier: v = 1 gives d
            // × modifier. Negative v works against it: v = -1 gives d × (1 - modifier), and v = 0
            // leaves d.
            const float k1 = v * d, k2 = v > 0.0f ? (1.0f - v) * d : d;
            amount = sourceValue(c, m.modifier) * k1 + k2;
        }
        x = s * amount;
        if (m.destination == AmpDestination) {
            // Unipolar sources scale from 1 - |depth| up; bipolar and pitch-like ones swing
            // around unity.
            ampFactor *= m.mode == 2 ? (1.0f - std::fabs(d)) + x : 1.0f + x;
            return;
        }
    }
    switch (m.destination) {
    case 1:
        c.delayMod += x;
        break;
    case PitchDestination:
        c.pitchLog += x;
        break;
    case CutoffDestination:
        c.cutoffLog += x;
        break;
    case 4:
        c.resonance += x;
        break;
    case 6:
        c.pan += x;
        break;
    case 7:
        c.filterEnv.modulation[EnvelopeParams::Attack] += x;
        break;
    case 8:
        c.filterEnv.modulation[EnvelopeParams::Hold] += x;
        break;
    case 9:
        c.filterEnv.modulation[EnvelopeParams::Decay] += x;
        break;
    case 10:
        c.filterEnv.modulation[EnvelopeParams::Release] += x;
        break;
    case 11:
        c.ampEnv.modulation[EnvelopeParams::Attack] += x;
        break;
    case 12:
        c.ampEnv.modulation[EnvelopeParams::Hold] += x;
        break;
    case 13:
        c.ampEnv.modulation[EnvelopeParams::Decay] += x;
        break;
    case 14:
        c.ampEnv.modulation[EnvelopeParams::Release] += x;
        break;
    case 15:
    case 16:
        c.lfoRateMod[m.destination - 15] += x;
        break;
    case 17:
    case 18:
        c.bus[m.destination - 17] += x;
        break;
    case DetuneDestination:
        c.detune += x;
        break;
    default:
        break;
    }
}

// The patch's two connections, then the matrix's active slots, in order: a bus written by one
// is read by the later ones of the same tick.
void X7Synth::modulate(VoiceCore& c)
{
    // Pitch, cutoff, resonance, pan and gain are not reset in this method: the caller must have
    // set their unmodulated values first, since connections add to them or scale them. The sums
    // cleared below belong to this tick alone.
    float ampFactor = 1.0f;
    for (int i = 0; i < 4; ++i)
        c.filterEnv.modulation[i] = c.ampEnv.modulation[i] = 0.0f;
    c.filterEnv.modulation[EnvelopeParams::Release] = c.ampEnv.modulation[EnvelopeParams::Release] = 0.0f;
    c.detune = c.detuneBase;
    c.bus[0] = c.bus[1] = 0.0f;
    c.lfoRateMod[0] = c.lfoRateMod[1] = 0.0f;
    c.delayMod = 0.0f;
    for (int i = 0; i < 2; ++i) {
        const ModSlot m = patchConnection(i);
        if (m.destination != 0)
            connect(c, m, c.functions[i], ampFactor);
    }
    // Function states 0 and 1 belong to the patch connections and 2 onwards to the slots, so no
    // two connections share a function's memory.
    for (int i = 0; i < m_activeSlots; ++i)
        if (m_slots[i].destination != 0)
            connect(c, m_slots[i], c.functions[2 + i], ampFactor);
    c.gain *= std::max(0.0f, ampFactor);
}

void X7Synth::startLfos(VoiceCore& c, bool retrigger)
{
    for (int i = 0; i < 4; ++i) {
        c.lfoOut[i] = 0.0f;
        c.lfoFade[i] = 0.0f;
        c.lfoDelay[i] = 0.0f;
        // LFO 3 and 4 belong to this unit, the first two to the patch; without a patch those two
        // stay at 0.
        if (i >= 2) {
            m_lfo[i - 2].startVoice(c.lfo[i], retrigger, m_random);
            c.lfoDelay[i] = m_lfoDelay[i - 2];
        } else if (m_patch) {
            // The patch's clock is not restarted by one part's note.
            const_cast<ModulatorParams&>(m_patch->modulator(i)).startVoice(c.lfo[i], false, m_random);
            const int delayRow = i == 0 ? 52 : 65;
            const wzParameterType* t = UnitTables::X7Patch.rows[delayRow].type;
            c.lfoDelay[i] = t ? std::max(0.0f, t->fromNormalized(m_patch->getParameter(delayRow))) : 0.0f;
        }
    }
}

void X7Synth::tickLfos(VoiceCore& c)
{
    const float tickSeconds = float(ControlPeriod) / m_rate;
    for (int i = 0; i < 4; ++i) {
        const ModulatorParams* p = i >= 2 ? &m_lfo[i - 2] : m_patch ? &m_patch->modulator(i) : nullptr;
        if (!p || !p->optionA) {
            c.lfoOut[i] = 0.0f;
            continue;
        }
        // While the delay runs, the output stays at 0 and the shape does not advance.
        if (c.lfoDelay[i] > 0.0f) {
            c.lfoDelay[i] -= tickSeconds;
            continue;
        }
        float fadeSeconds = i >= 2 ? m_lfoFade[i - 2] : 0.0f;
        if (i < 2 && m_patch) {
            const int fadeRow = i == 0 ? 53 : 66;
            const wzParameterType* t = UnitTables::X7Patch.rows[fadeRow].type;
            fadeSeconds = t ? std::max(0.0f, t->fromNormalized(m_patch->getParameter(fadeRow))) : 0.0f;
        }
        // Rises by tick time over fade time, so a fade of 1 second is complete after one second of
        // ticks; a fade of 0 gives full depth at once.
        c.lfoFade[i] = fadeSeconds > 0.0f ? std::min(1.0f, c.lfoFade[i] + tickSeconds / fadeSeconds) : 1.0f;
        ModulatorVoice& v = c.lfo[i];
        // The clamp keeps exp finite however much the connections add up to.
        const float rateFactor = i >= 2 ? std::exp(std::clamp(c.lfoRateMod[i - 2], -10.0f, 10.0f)) : 1.0f;
        v.position += double(ControlPeriod) * p->timeStep * v.segmentRate * rateFactor;
        const int n = std::max(1, std::min<int>(p->header.points, ModulatorParams::MaxPoints));
        // Several points can be passed in one tick. The guard allows n steps at most, so a shape
        // without length cannot hold the loop, and the overshoot is carried over so that timing
        // does not drift.
        for (int guard = 0; guard < n && v.segment + 1 < n && v.position >= p->points[v.segment + 1].x;
             ++guard) {
            const double over = v.position - p->points[v.segment + 1].x;
            p->stepVoice(v, m_random);
            v.position += over;
        }
        const float y = v.value + v.slope * float(v.position - p->points[v.segment].x);
        // Without the finite test one bad value would spread through the connections into pitch
        // and gain.
        c.lfoOut[i] = std::isfinite(y) ? std::clamp(y, -4.0f, 4.0f) * c.lfoFade[i] : 0.0f;
    }
}

void X7Synth::applyPartSettings()
{
    const X7PatchSettings* p = m_settings;
    const int mono = p ? p->monoMode : 0;
    // The patch setting wins when it is 1 (poly) or 2 (mono); otherwise the part's own row
    // decides.
    m_mono = mono == 1 ? false : mono == 2 ? true : m_monoRow != 0;
    const int glide = p ? p->glideMode : 0;
    // Patch values are one higher than the row's, with 0 meaning that the row decides: 3 becomes
    // mode 2.
    m_glideMode = glide > 0 ? glide - 1 : m_glideRow;
    const float factor = p && std::isfinite(p->glideTime) && p->glideTime > 0.0f ? p->glideTime : 1.0f;
    const float t = EnvelopeParams::timeCurve(m_glideTime) * factor;
    const float tickRate = m_rate / float(ControlPeriod);
    // Share of the remaining distance covered per control tick. After t seconds exp(-3.5), about 3
    // %, is left; a time of 0 jumps.
    m_glideCoefficient = t > 0.0f ? 1.0f - std::exp(-3.5f / (t * tickRate)) : 1.0f;
}

bool X7Synth::setChunk(uint32_t id, const void* data, int size)
{
    if (id == x7Tag("X7ps")) {
        // The patch hands its own record, which outlives the unit; a short one is not it.
        if (!data || size < int(sizeof(X7PatchSettings)))
            return false;
        // Mono and glide are cached from the record, so a change to them takes effect at the next
        // applyPartSettings; patchConnection reads its fields live.
        m_settings = static_cast<const X7PatchSettings*>(data);
        applyPartSettings();
        ++m_changes;
        return true;
    }
    const int r = int(id) - OwnRowsBefore;
    const auto text = [&](std::string& slot) {
        const char* t = static_cast<const char*>(data);
        // strnlen stops at size, so text without a terminating zero is not read past its end; null
        // or empty data clears the name.
        slot.assign(t ? t : "", t && size > 0 ? strnlen(t, size_t(size)) : 0);
        return true;
    };
    switch (r) {
    case 186:
        return text(m_names[0]);
    case 188:
        return text(m_names[1]);
    case 190:
        return text(m_names[2]);
    case 191:
        return text(m_names[3]);
    case 187:
    case 189:
        m_lfo[r == 189].setShape(data, size);
        ++m_changes;
        return true;
    default:
        return wzDSP::setChunk(id, data, size);
    }
}

const void* X7Synth::getChunk(uint32_t id, int& size)
{
    const int r = int(id) - OwnRowsBefore;
    switch (r) {
    case 186:
    case 188:
    case 190:
    case 191: {
        const std::string& t = m_names[r == 186 ? 0 : r == 188 ? 1 : r == 190 ? 2 : 3];
        // The size counts the terminating zero. The pointer holds until the name is set again.
        size = int(t.size()) + 1;
        return t.c_str();
    }
    case 187:
    case 189:
        return m_lfo[r == 189].shape(size);
    default:
        return wzDSP::getChunk(id, size);
    }
}

void X7Synth::tempoChanged(unsigned flags)
{
    if (!(flags & TempoChange) || !streamInfo())
        return;
    // Twice the seconds per beat, thus 1 at 120 beats per minute and 2 at 60: synced times are
    // stated for 120.
    const float factor = 2.0f * float(streamInfo()->samplesPerBeat()) / m_rate;
    m_filterParams.syncFactor = m_ampParams.syncFactor = factor;
    ++m_filterParams.changeCount;
    ++m_ampParams.changeCount;
    // Setting the stored rate again makes a synced LFO follow the new tempo.
    for (ModulatorParams& l : m_lfo)
        if (l.sync)
            l.setParameter(3, l.rateValue);
    ++m_changes;
}

bool X7Synth::setStreamInfo(wzStreamInfo* info)
{
    // Running voices hold values made for the old rate, so they go first.
    releaseAllVoices();
    m_sustain = m_sostenuto = false;
    m_sostenutoNotes[0] = m_sostenutoNotes[1] = 0;
    wzDSP::setStreamInfo(info);
    if (info) {
        m_rate = info->sampleRate();
        m_cutoffBase = std::log(2.0f * float(M_PI) * 20.0f / m_rate);
        m_filterParams.tickRate = m_ampParams.tickRate = m_rate / float(ControlPeriod);
        for (ModulatorParams& l : m_lfo)
            l.setStreamInfo(info, 1.0f);
        // Some rows cache results that depend on the sample rate, such as the cutoff and the glide
        // coefficient, so the whole set is applied again.
        for (int r = 0; r < EngineRowCount; ++r)
            applyEngineRow(r, engineValue(r));
        for (auto& s : m_smooth)
            s[0] = s[1];
        m_smoothing = false;
    }
    return true;
}

void X7Synth::blockUpdate(int frames)
{
    if (frames > 0) {
        const wzStreamInfo* info = streamInfo();
        const double beat = info ? info->beatPosition() - info->startBeat() : 0.0;
        for (ModulatorParams& l : m_lfo)
            l.advance(frames, beat);
    }
    if (!m_smoothing)
        return;
    float distance = 0.0f;
    for (auto& s : m_smooth) {
        // A tenth of the remaining way per call, so the settling time depends on how often this is
        // called.
        s[0] += 0.1f * (s[1] - s[0]);
        distance += std::fabs(s[1] - s[0]);
    }
    // Close enough: the values snap to their targets, and later calls return early until something
    // sets m_smoothing again.
    if (distance <= 0.01f) {
        for (auto& s : m_smooth)
            s[0] = s[1];
        m_smoothing = false;
    }
}

// Starts nothing; noteEvent and noteOff do not use the result.
X7Voice* X7Synth::noteOn(const uint8_t*, bool)
{
    return nullptr;
}

X7Synth::VoiceCore& X7Synth::startVoice(X7Voice* voice, const uint8_t* e, bool glide)
{
    auto* c = voice->unitData<VoiceCore>();
    *c = VoiceCore{};
    voice->state = X7Voice::Held;
    voice->note = e[1];
    const int transposed = int(e[1]) + NoteEvent::transpose(e);
    // Makes the first voiceFrame run a control tick at once.
    c->countdown = 1;
    c->seenChange = m_changes;
    m_alternate ^= 1;
    c->alternate = float(m_alternate);
    m_seed = m_seed * 1664525u + 1013904223u;
    // The upper 24 bits, which a float holds exactly, mapped to -1 up to just below 1.
    c->random = float(m_seed >> 8) * (2.0f / 16777216.0f) - 1.0f;
    // Velocity 1 gives 0 and 127 gives 1.
    c->velocity = (float(e[2]) - 1.0f) / 126.0f;
    c->offVelocity = 0.5f;
    c->key = float(transposed - 60) * Ln2Over12;
    c->pitchTarget = m_keytrack * Ln2Over12 * (float(transposed - 60) + NoteEvent::fineTune(e));
    // A glide starts from the last note's target, so m_lastPitch must be read before the next line
    // replaces it.
    c->pitch = glide ? m_lastPitch : c->pitchTarget;
    m_lastPitch = c->pitchTarget;
    // Zero at full velocity; softer notes move the cutoff by the sensitivity.
    c->velocityTerm = m_filterVelSens * (c->velocity - 1.0f);
    c->eventGain = NoteEvent::gain(e);
    c->gain = c->eventGain * m_smooth[2][0];
    c->pan = 0.5f;
    c->resonance = m_resonance;
    c->filterValue = c->filterEnv.trigger(m_filterParams, c->velocity, c->key);
    c->ampValue = c->ampEnv.trigger(m_ampParams, c->velocity, c->key);
    c->ampEnv.oneShot = transposed > m_oneShotAbove;
    // Set before modulate, since connections read these values and add to them.
    c->pitchLog = c->pitch + m_pitchOffset;
    c->cutoffLog = m_smooth[1][0] * c->filterValue + c->velocityTerm + m_smooth[0][0];
    startLfos(*c, true);
    modulate(*c);
    // Known only now, because modulate fills delayMod.
    const float delay = m_delay + c->delayMod;
    if (delay > 0.0f) {
        float seconds = EnvelopeParams::timeCurve(std::min(1.0f, delay));
        // Synced delays are stated for 120 beats per minute: at 60 they double.
        if (m_delaySync && streamInfo() && streamInfo()->tempo() > 0.0)
            seconds *= 2.0f * 60.0f / float(streamInfo()->tempo());
        c->delay = int32_t(seconds * m_rate);
    }
    // Drops what modulate added to pitch and cutoff; the first control tick works them out again.
    c->pitchLog = c->pitch + m_pitchOffset;
    c->cutoffLog = m_smooth[1][0] * c->filterValue + c->velocityTerm + m_smooth[0][0];
    c->cutoff = std::exp(m_filterKeytrack * c->pitchLog + c->cutoffLog);
    return *c;
}

// The order matters: the envelopes step, the base values are set anew, modulate adds to them, and
// the limits and exponentials come last.
void X7Synth::controlTick(VoiceCore& c)
{
    c.filterValue = c.filterEnv.step();
    c.ampValue = c.ampEnv.step();
    c.pan = 0.5f + m_smooth[3][0];
    c.resonance = std::min(1.0f, std::max(0.0f, m_resonance));
    c.gain = c.eventGain * m_smooth[2][0];
    c.pitch += m_glideCoefficient * (c.pitchTarget - c.pitch);
    c.cutoffLog = m_smooth[1][0] * c.filterValue + c.velocityTerm + m_smooth[0][0];
    c.pitchLog = c.pitch + m_pitchOffset;
    modulate(c);
    // Runs after modulate, so connections see the LFO output of the previous tick, while the rate
    // modulation collected just now already counts.
    tickLfos(c);
    c.resonance = std::min(1.0f, std::max(0.0f, c.resonance));
    c.cutoff = std::exp(m_filterKeytrack * c.pitchLog + c.cutoffLog);
    c.increment = std::exp(c.pitchLog + c.baseLog);
    const float p = c.pan;
    // Gives the centre and the hard sides the same power: 0.5 and 0.5 against 0.707 and 0, a
    // squared sum of 0.5 both times.
    const float law = (p <= 0.0f || p >= 1.0f) ? 0.707107f : 1.0f - std::fabs(p - 0.5f) * 0.585786f;
    const float pc = std::min(1.0f, std::max(0.0f, p));
    const float g = c.ampValue * law * c.gain;
    // Per-frame increments that bring the gains to their new targets over ControlPeriod frames, so
    // that a tick makes no jump in level.
    c.leftStep = (g * (1.0f - pc) - c.leftGain) / float(ControlPeriod);
    c.rightStep = (g * pc - c.rightGain) / float(ControlPeriod);
}

bool X7Synth::voiceFrame(VoiceCore& c)
{
    // Picks up parameter changes at the next frame instead of waiting for the control tick.
    if (c.seenChange != m_changes) {
        c.seenChange = m_changes;
        c.filterEnv.refresh();
        c.ampEnv.refresh();
        for (int i = 0; i < 4; ++i) {
            const ModulatorParams* p = i >= 2 ? &m_lfo[i - 2] : m_patch ? &m_patch->modulator(i) : nullptr;
            if (p)
                c.lfo[i].segmentRate = c.lfo[i].timeFactor * p->frequencyOverA;
        }
    }
    if (--c.countdown > 0)
        return false;
    c.countdown = ControlPeriod;
    controlTick(c);
    return true;
}

bool X7Synth::finishVoice(X7Voice* voice, bool audible)
{
    auto* c = voice->unitData<VoiceCore>();
    if (audible && !c->ampEnv.off()) {
        voice->stealScore = float(voice->state) + voice->priority + c->gain;
        return false;
    }
    // Goes back to the pool only if it was still linked, so it is not returned twice. After true
    // the caller must leave the voice alone.
    if (unlinkFromUser(voice))
        returnVoice(voice);
    return true;
}

// Fades the voice out by the fast release; finishVoice keeps it until the amp envelope is off. A
// one-shot filter envelope runs on, but the amp envelope obeys even when one-shot.
void X7Synth::killVoice(X7Voice* voice)
{
    auto* c = voice->unitData<VoiceCore>();
    voice->state = X7Voice::Killed;
    if (!c->filterEnv.oneShot)
        c->filterEnv.enterStage(EnvelopeParams::Release);
    c->ampEnv.enterStage(EnvelopeParams::FastRelease);
}

void X7Synth::releaseVoice(X7Voice* voice, float*)
{
    killVoice(voice);
}

void X7Synth::releaseOne(X7Voice* voice, bool fast, int offVelocity)
{
    auto* c = voice->unitData<VoiceCore>();
    if (fast) {
        voice->state = X7Voice::Killed;
    } else {
        voice->state = X7Voice::Released;
        // Release velocity 127 gives 1 and 64 gives 0.5; 0 and -1 both give 0.
        if (c->offVelocity >= 0.0f)
            c->offVelocity = offVelocity > 0 ? (float(offVelocity) - 1.0f) / 126.0f : 0.0f;
    }
    if (!c->filterEnv.oneShot)
        c->filterEnv.enterStage(EnvelopeParams::Release);
    // A one-shot voice ignores a plain release and plays its envelope out, though its state is
    // already Released.
    if (fast)
        c->ampEnv.enterStage(EnvelopeParams::FastRelease);
    else if (!c->ampEnv.oneShot)
        c->ampEnv.enterStage(EnvelopeParams::Release);
}

// Moves a sounding voice to another key without restarting its envelopes. Adding the interval,
// rather than computing the pitch anew, keeps the transposition and fine tuning the voice started
// with. The interval must be taken before note is replaced.
void X7Synth::retune(X7Voice* voice, int note, bool glide)
{
    auto* c = voice->unitData<VoiceCore>();
    const float interval = float(note - voice->note) * Ln2Over12;
    voice->note = note;
    voice->state = X7Voice::Held;
    c->key += interval;
    c->pitchTarget += interval * m_keytrack;
    if (!glide)
        c->pitch = c->pitchTarget;
    m_lastPitch = c->pitchTarget;
}

void X7Synth::noteEvent(const uint8_t* e)
{
    if (m_midiMute)
        return;
    X7MidiEvent copy{};
    std::memcpy(copy.bytes, e, NoteEvent::Bytes);
    // press comes first in the condition, so the stack of held notes is kept up in poly mode too.
    if (!m_monoStack.press(copy) && m_mono)
        return;
    const int transposed = int(e[1]) + NoteEvent::transpose(e);
    const float zone = keyZoneGain(transposed) * velocityZoneGain(e[2]) * NoteEvent::gain(e);
    // Below a thousandth of full gain the note counts as outside the zones.
    if (zone < 0.001f)
        return;
    const bool glide = glides();
    if (m_mono) {
        // With legato, sounding voices move to the new key and no voice starts. If none sounds,
        // the note starts as usual.
        if (m_legato && voices) {
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                retune(v, e[1], glide);
            return;
        }
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->state > X7Voice::Killed)
                killVoice(v);
    } else if (m_keyPoly > 0) {
        // Fades out the m_keyPoly-th voice found on this key to make room: with 2, the second one
        // goes and the first stays beside the new voice.
        int found = 0;
        for (X7Voice* v = voices; v; v = v->nextOfUser) {
            if (v->note == e[1] && v->state > X7Voice::Killed && ++found == m_keyPoly) {
                killVoice(v);
                break;
            }
        }
    }
    // The product already contains the event's own gain, so it replaces the field.
    NoteEvent::setFloat(copy.bytes, NoteEvent::GainAt, zone);
    noteOn(copy.bytes, glide);
}

void X7Synth::noteOff(int note, int offVelocity)
{
    const MonoNoteStack::Entry* next = m_monoStack.release(note);
    // One bit per key in two 64-bit words: note 70 is bit 6 of word 1.
    const bool inSostenuto = note >= 0 && note < 128 && (m_sostenutoNotes[note >> 6] >> (note & 63) & 1u);
    for (X7Voice* v = voices; v; v = v->nextOfUser) {
        if (v->note != note || v->state < X7Voice::Sustained)
            continue;
        // Sostenuto is tested before sustain. Either pedal keeps the voice sounding in mono mode
        // too, and the return to an earlier key then does not take place.
        if (m_sostenuto && inSostenuto) {
            v->state = X7Voice::Sostenuto;
        } else if (m_sustain) {
            v->state = X7Voice::Sustained;
        } else if (m_mono && next) {
            if (m_legato) {
                retune(v, next->note(), m_glideMode != 0);
            } else {
                uint8_t bytes[NoteEvent::Bytes];
                std::memcpy(bytes, next->bytes, sizeof bytes);
                releaseOne(v, true, offVelocity);
                noteOn(bytes, m_glideMode != 0);
                // noteOn may have changed the voice list, so the walk must end here.
                return;
            }
        } else {
            // 128 lies outside the MIDI range and asks for the fast release.
            releaseOne(v, offVelocity == 128, offVelocity);
        }
    }
}

void X7Synth::sustainPedal(bool down)
{
    const bool was = m_sustain;
    m_sustain = down;
    // Acts when the pedal goes up; voices whose keys are still pressed are Held and left alone.
    if (was && !down)
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->state == X7Voice::Sustained)
                releaseOne(v, false, 0);
}

void X7Synth::sostenutoPedal(bool down)
{
    const bool was = m_sostenuto;
    m_sostenuto = down;
    if (!was && down) {
        // Catches the keys held at this moment; keys pressed later are not in the set, and
        // sostenuto does not hold them.
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->state == X7Voice::Held && v->note >= 0 && v->note < 128)
                m_sostenutoNotes[v->note >> 6] |= uint64_t(1) << (v->note & 63);
    } else if (was && !down) {
        m_sostenutoNotes[0] = m_sostenutoNotes[1] = 0;
        for (X7Voice* v = voices; v; v = v->nextOfUser) {
            if (v->state != X7Voice::Sostenuto)
                continue;
            // A sustain pedal that is still down takes the voices over.
            if (m_sustain)
                v->state = X7Voice::Sustained;
            else
                releaseOne(v, false, 0);
        }
    }
}

bool X7Synth::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    // Drops the low four bits, the MIDI channel, so the channels act alike.
    const int kind = e[0] & 0xF0;
    const float v = float(e[2]) / 127.0f;
    switch (kind) {
    case 0x90:
        // A note-on with velocity 0 is a note-off; -1 stands for the missing release velocity.
        if (e[2] == 0) {
            noteOff(e[1], -1);
            return true;
        }
        {
            uint8_t bytes[NoteEvent::Bytes];
            // A plain message has three bytes, but noteEvent copies NoteEvent::Bytes, so a full
            // record is built first.
            NoteEvent::make(bytes, 0x10, e[1], e[2]);
            noteEvent(bytes);
        }
        return true;
    case 0x10:
        noteEvent(e);
        return true;
    case 0x80:
        noteOff(e[1], e[2]);
        return true;
    case 0xD0:
        m_controllers[5] = float(e[1]) / 127.0f;
        return true;
    case 0xA0:
        for (X7Voice* voice = voices; voice; voice = voice->nextOfUser)
            if (voice->note == e[1])
                voice->unitData<VoiceCore>()->polyPressure = v;
        return true;
    case 0x30: {
        const float scale = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        // The sign of scale picks the range in semitones, byte 1 upwards and byte 2 downwards: 0.5
        // with 2 gives 1, and -1 with 12 gives -12.
        m_bend = scale * float(scale > 0.0f ? e[1] : e[2]);
        recomputePitch();
        return true;
    }
    case 0xB0:
        switch (e[1]) {
        case 1:
            m_controllers[0] = v;
            return true;
        case 2:
            m_controllers[1] = v;
            return true;
        case 3:
            m_controllers[2] = v;
            return true;
        case 4:
            m_controllers[3] = v;
            return true;
        case 67:
            m_controllers[4] = v;
            return true;
        case 11:
            m_expression = v;
            m_smooth[2][1] = m_level * v * v;
            m_smoothing = true;
            return true;
        case 64:
            sustainPedal(v >= 0.5f);
            return true;
        case 66:
            sostenutoPedal(v >= 0.5f);
            return true;
        case 120:
            for (X7Voice* voice = voices; voice; voice = voice->nextOfUser)
                killVoice(voice);
            return true;
        case 123:
            for (X7Voice* voice = voices; voice; voice = voice->nextOfUser)
                if (voice->state > X7Voice::Released)
                    releaseOne(voice, false, 0);
            return true;
        case 121:
            m_controllers[0] = m_controllers[5] = 0.0f;
            m_controllers[4] = 0.0f;
            m_bend = 0.0f;
            m_expression = 1.0f;
            m_smooth[2][1] = m_level;
            m_smoothing = true;
            // Sustain goes up first; otherwise sostenutoPedal would hand its voices to the sustain
            // pedal instead of releasing them.
            sustainPedal(false);
            sostenutoPedal(false);
            recomputePitch();
            return true;
        default:
            return true;
        }
    default:
        return false;
    }
}

// The modifier decides how the amount reads, the destination how the depth reads. The types chosen
// here must be among those EngineForms lists for the row, or form() falls back to the first.
const wzParameterType* X7Synth::modulationSlotType(int slot, int field)
{
    const int first = FirstModulationRow + 5 * slot;
    const wzParameterType* tableType = UnitTables::X7SynthEngine.rows[first + field].type;
    switch (field) {
    case 2: {
        const wzParameterType* modifierType = UnitTables::X7SynthEngine.rows[first + 1].type;
        const int modifier = modifierType ? modifierType->stepIndex(engineValue(first + 1)) : 0;
        if (modifier == Scale || modifier == Drive || modifier == Wrap)
            return &amountFactor;
        if (modifier == XFade)
            return &amountFade;
        if (modifier == Quantize)
            return &amountSteps;
        if (modifier >= SampleHold && modifier <= PeakHold)
            return &amountTime;
        return &bipolar;
    }
    case 3:
        return &destinations;
    case 4: {
        const int destination = destinations.stepIndex(engineValue(first + 3));
        return destination == PitchDestination ? static_cast<const wzParameterType*>(&pitchDepth) : &bipolar;
    }
    default:
        return tableType;
    }
}

// Chooses the form from the rows this one follows, so the answer can change although the row
// itself did not.
const wzParameterType* X7Synth::engineRowType(int r)
{
    const wzParameterType* tableType = UnitTables::X7SynthEngine.rows[r].type;
    const RowRule& rule = kRules.rules[r];
    switch (rule.kind) {
    case RowRule::Time:
        return engineValue(rule.a) >= 0.5f ? &syncedTime : tableType;
    case RowRule::Curve:
        return engineValue(rule.b) < engineValue(rule.a) ? &fallingCurve : tableType;
    case RowRule::Rate:
        return engineValue(rule.a) >= 0.5f ? &noteValues : tableType;
    case RowRule::Modulation:
        return modulationSlotType(rule.a, rule.b);
    case RowRule::Plain:
        break;
    }
    return tableType;
}

const wzParameterDescription* X7Synth::parameterInfo(int index)
{
    if (index < 0 || index >= ParameterCount)
        return nullptr;
    if (index < OwnRowsBefore)
        return m_own.row(index);
    if (index == ParameterCount - 1)
        return m_lastOwnRow.name ? &m_lastOwnRow : nullptr;
    const int r = index - OwnRowsBefore;
    // Points into the shared forms, so the description outlives the unit; when the row changes
    // form, a later call gives another pointer.
    return m_forms.form(r, engineRowType(r));
}
