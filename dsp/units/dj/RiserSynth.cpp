/*
 * Turns held notes into a timed rise played by two Riser voices, then hands over to an optional
 * Drop that processes the same output. Parameter writes bump a change counter and set dirty flags;
 * process picks these up at the start of a block, copies the settings into both voices and
 * recomputes the pitches before it renders. Position moves from 0 to 1, or from 1 to 0 when
 * inverted, at a speed set by the held note's length and the tempo. State goes from Rising to
 * Dropping once the end is reached with no note held and a drop linked, then to Idle when the drop
 * reports it is done. Chunks carry presets, noise samples and display values in and out, and
 * loadPreset shares a mutex with process.
 */
#include "dsp/units/dj/RiserSynth.h"

#include "dsp/units/dj/Drop.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

const wzParameterTypeExp RiserSynth::SweepFrequency("Hz", nullptr, 25.0f, 10000.0f);
const wzParameterTypeExp RiserSynth::FilterFrequency("Hz", nullptr, 15.0f, 20000.0f);
const wzParameterTypeExp RiserSynth::LfoRate("Hz", nullptr, 0.1f, 30.0f);
const wzParameterTypeFloat RiserSynth::NoiseTune("%.2f Semi", nullptr, -24.0f, 12.0f);

// First parameter row of each group, in the order of Riser::Group. Groups own five consecutive
// rows, except LfoRate to EffectMix, which own three, so a base can't move without its neighbours
// and the row numbers written out elsewhere (13 and 14 in computePitches, 77 to 79 in randomise).
const int RiserSynth::GroupBase[Riser::Groups] = {3,  8,  13, 18, 23, 28, 33, 38, 43,
                                                  48, 53, 58, 63, 68, 71, 74, 77, 102};

namespace {

wzParameterTypeNote sweepNote(0, 120);

// Periods in beats, shared by the second LFO and the pumper. refreshSettings clamps its index to
// 0..13, so the clamp must follow any change of length.
constexpr double BeatList[14] = {8.0,  6.0,       4.0, 3.0,       2.0,  1.5,       1.0,
                                 0.75, 2.0 / 3.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
// Semitones above the chord's base note, one row per chord type; refreshSettings caps the type at
// 3, the last row.
constexpr int ChordIntervals[4][3] = {{0, 4, 7}, {0, 3, 7}, {0, 7, 12}, {0, 12, 24}};
const char* const MajorLabels[12] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
const char* const MinorLabels[12] = {"Cm",  "C#m", "Dm",  "D#m", "Em",  "Fm",
                                     "F#m", "Gm",  "G#m", "Am",  "Bbm", "Bm"};

constexpr uint32_t ZeduTag = 0x577A6F6F;
constexpr uint32_t RiserTag = 0x74527372;
constexpr uint32_t ValuesKey = 0x656C636B;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

double beDouble(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    // Copying the bits through memcpy reinterprets them as a double without breaking the aliasing
    // rules.
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

// Which group a parameter belongs to and its member (0 begin, 1 close, 2 curve, 3 depth,
// 4 LFO), or -1.
int groupOf(int index, int& member)
{
    for (int g = 0; g < Riser::Groups; ++g) {
        const int base = RiserSynth::GroupBase[g];
        // The three-row groups need the shorter count: with five, row 71 would be taken as member
        // 3 of LfoRate (base 68) instead of member 0 of LfoDepth.
        const int count = (g >= Riser::LfoRate && g <= Riser::EffectMix) ? 3 : 5;
        if (index >= base && index < base + count) {
            member = index - base;
            return g;
        }
    }
    member = -1;
    return -1;
}

} // namespace

RiserSynth::RiserSynth(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_sweepBegin(UnitTables::RiserSynth, SweepFreqBeginRow, &sweepNote),
      m_sweepClose(UnitTables::RiserSynth, SweepFreqCloseRow, &sweepNote)
{
    // The flags need a value before applyAll can touch them, and are cleared again afterwards so
    // that the initial values are not announced as changes.
    for (auto& g : m_groupChanged)
        g.store(false, std::memory_order_relaxed);
    installUnitTable(*this, UnitTables::RiserSynth);
    applyAll();
    for (auto& g : m_groupChanged)
        g.store(false, std::memory_order_relaxed);
    // sizeof includes the terminator. The preset name follows from the path, so it becomes
    // "Default".
    const char path[] = "/Default";
    setChunk(PresetPath, path, sizeof path);
}

RiserSynth::~RiserSynth() = default;

// The begin and close rows of the sweep have two descriptions each, in Hz or as notes; the notes
// switch decides which one is handed out, so a caller should not keep the pointer's meaning across
// a change of that switch.
const wzParameterDescription* RiserSynth::parameterInfo(int index)
{
    if (index == SweepFreqBeginRow || index == SweepFreqCloseRow) {
        const bool notes = value(SweepFreqNotesRow) > 0.5f;
        return (index == SweepFreqBeginRow ? m_sweepBegin : m_sweepClose).show(notes);
    }
    return wzDSP::parameterInfo(index);
}

int RiserSynth::listIndex(int index) const
{
    // Goes through parameterInfo, so the sweep rows are converted with the type they show at the
    // moment; the cast is needed because that method is not const. A row without a type gives 0.
    const wzParameterDescription* row = const_cast<RiserSynth*>(this)->parameterInfo(index);
    return row && row->type ? row->type->toIndex(value(index)) : 0;
}

// Sends each stored value through setParameterValue again, which rebuilds what hangs on it: the
// key factor, the inverted flag, the dirty flags and the change counter.
void RiserSynth::applyAll()
{
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
}

void RiserSynth::setParameterValue(int index, float v)
{
    if (index < 0 || index >= totalCount())
        return;
    const float before = value(index);
    wzDSP::setParameterValue(index, v);
    int member = -1;
    const int g = groupOf(index, member);
    // Compares the stored value rather than v, and only for a curve's start and end; changes of
    // shape, depth or LFO raise no group notice.
    if (g >= 0 && member <= 1 && value(index) != before)
        m_groupChanged[g].store(true, std::memory_order_relaxed);
    switch (index) {
    case SweepFreqNotesRow:
        // The two sweep rows switch their type; their values are taken anew with it.
        m_changes.fetch_add(1, std::memory_order_release);
        m_chordsDirty.store(true, std::memory_order_relaxed);
        break;
    case ChordMode:
    case ChordTranspose:
    case TransposeUpSwitchNote:
    case SweepFreqBeginRow:
    case SweepFreqCloseRow:
        m_chordsDirty.store(true, std::memory_order_relaxed);
        break;
    case TuneMode:
    case KeyAndScale:
        recomputeKey();
        break;
    case Inverted:
        m_inverted.store(value(Inverted) > 0.5f, std::memory_order_relaxed);
        break;
    default:
        break;
    }
    // The release pairs with the acquire load in process: a block that sees the new count also
    // sees the writes made before it. Only a difference in the count matters there, so counting
    // twice for one change does no harm.
    m_changes.fetch_add(1, std::memory_order_release);
}

void RiserSynth::setHostTuning(int key, int scale, double factor)
{
    m_hostKey.store(key, std::memory_order_relaxed);
    m_hostScale.store(scale, std::memory_order_relaxed);
    // A factor that is zero, negative or not finite is replaced by 1, since recomputeKey
    // multiplies by it and takes a logarithm of the result.
    m_hostFactor.store(std::isfinite(factor) && factor > 0.0 ? factor : 1.0, std::memory_order_relaxed);
    if (listIndex(TuneMode) == 0)
        recomputeKey();
}

// Derives the pitch factor and its label. Tune mode 0 uses the host's key, scale and factor, mode
// 2 leaves the factor at 1 with label "C", and any other mode reads the key list.
void RiserSynth::recomputeKey()
{
    const int mode = listIndex(TuneMode);
    double factor = 1.0;
    const char* label = "C";
    if (mode != 2) {
        int key = 0, scale = 1;
        double hostFactor = 1.0;
        if (mode == 0) {
            key = m_hostKey.load(std::memory_order_relaxed);
            scale = m_hostScale.load(std::memory_order_relaxed);
            hostFactor = m_hostFactor.load(std::memory_order_relaxed);
        } else {
            const int i = listIndex(KeyAndScale);
            // List entry 0 means no key; 1 to 12 are keys 1 to 12 in scale 1, and 13 to 24 the
            // same keys in scale 2. Entry 15 gives 14 % 12 + 1 = key 3 and 14 / 12 + 1 = scale 2.
            key = i <= 0 ? 0 : (i - 1) % 12 + 1;
            scale = i <= 0 ? 0 : (i - 1) / 12 + 1;
        }
        if (key < 1) {
            // Without a key the factor is that of nine equal-tempered semitones up, 2^(9/12),
            // which moves C to A.
            factor = 1.681793212890625;
            label = "Am";
        } else {
            // Keys 1 to 7 go up by 0 to 6 semitones and keys 8 to 12 go down by 5 to 1, so the
            // transposition stays within half an octave. Key 8 gives -5 semitones. The floor of
            // 0.001 keeps the logarithm below finite.
            factor = std::max(hostFactor * std::pow(1.0594631, key < 8 ? key - 1 : key - 13), 0.001);
            // Turns the factor back into semitones (the divisor is ln 2 / 12), so the label
            // follows the host factor too. The 48 adds four octaves to keep the usual range
            // positive: for -5 semitones, 43 % 12 = 7, "G". Lower factors can still leave a
            // negative remainder, hence the correction.
            int li = static_cast<int>(std::lround(std::log(factor) / 0.057762311286495956 + 48.0)) % 12;
            if (li < 0)
                li += 12;
            label = scale == 2 ? MinorLabels[li] : MajorLabels[li];
        }
    }
    m_keyFactor.store(factor, std::memory_order_relaxed);
    // The labels are string literals, so exchanging the pointer is enough and nobody owns or frees
    // it.
    m_keyLabel.store(label, std::memory_order_release);
    m_chordsDirty.store(true, std::memory_order_release);
    m_keyChanged.store(true, std::memory_order_release);
}

// The octave of the note picks the length, halving with each step up. In a four-beat bar, note 48
// is octave 4, so 4 bars or 16 beats; note 90 is octave 7, so 2 beats; from octave 10 on it is a
// quarter beat. Octaves 0 to 6 scale with the bar, higher ones do not.
float RiserSynth::noteLengthBeats(int note, double beatsPerBar)
{
    if (note > 131)
        return 0.25f;
    static const float bars[7] = {64, 32, 16, 8, 4, 2, 1};
    static const float beats[4] = {2.0f, 1.0f, 0.5f, 0.25f};
    const int octave = std::max(0, note / 12);
    if (octave <= 6)
        return bars[octave] * static_cast<float>(beatsPerBar);
    return beats[std::min(octave - 7, 3)];
}

void RiserSynth::notify(int id)
{
    if (wzObserver* o = observer())
        o->notify(this, 5, id, 0.0f, 0, 0);
}

bool RiserSynth::setChunk(uint32_t id, const void* data, int size)
{
    const char* text = static_cast<const char*>(data);
    auto textOf = [&](const char* t, int n) {
        if (!t || n <= 0)
            return std::string();
        // The text need not be terminated: reading ends at the first zero or after n bytes,
        // whichever comes first.
        return std::string(t, strnlen(t, static_cast<size_t>(n)));
    };
    switch (id) {
    case PresetName:
        m_presetName = textOf(text, size);
        notify(PresetName);
        return true;
    case PresetPath: {
        m_presetPath = textOf(text, size);
        const size_t slash = m_presetPath.rfind('/');
        const std::string name = slash == std::string::npos ? m_presetPath : m_presetPath.substr(slash + 1);
        // The name is the part after the last slash, or the whole path if there is none. Its own
        // notice goes out before the one for the path.
        setChunk(PresetName, name.c_str(), static_cast<int>(name.size() + 1));
        notify(PresetPath);
        return true;
    }
    case Stop:
    case x7Tag("x7zz"):
        m_state.store(Idle, std::memory_order_relaxed);
        return true;
    case NoiseSamples: {
        if (!data || size < int(14 * sizeof(Sample*)))
            return false;
        // Copies the fourteen pointers, not the samples, so the samples must outlive their use by
        // the voices. process takes them over at its next block; false is returned even though
        // they were accepted.
        std::memcpy(m_noiseSamples, data, sizeof m_noiseSamples);
        m_noisePending.store(true, std::memory_order_release);
        return false;
    }
    case Randomise:
        randomise();
        return true;
    case LoadPreset: {
        const std::string path = textOf(text, size);
        if (!path.empty())
            loadPreset(path.c_str());
        return false;
    }
    case x7Tag("chna"):
    case x7Tag("chnk"): {
        // Accepts the same 260-byte record that getChunk writes: a 32-bit tag in host byte order,
        // then up to 256 bytes of path. Records of another size or tag are ignored but still
        // answered with true.
        if (size == 260 && data) {
            int32_t tag = 0;
            std::memcpy(&tag, data, 4);
            if (tag == 1089) {
                const std::string path = textOf(text + 4, 256);
                setChunk(PresetPath, path.c_str(), static_cast<int>(path.size() + 1));
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// The answers point into members, or at a static label, and are not copies: a later call or a
// change of preset can overwrite them. An empty name or path reports size 0, and an unknown id
// returns null.
const void* RiserSynth::getChunk(uint32_t id, int& size)
{
    size = 0;
    switch (id) {
    case PresetName:
        size = m_presetName.empty() ? 0 : static_cast<int>(m_presetName.size() + 1);
        return m_presetName.c_str();
    case PresetPath:
        size = m_presetPath.empty() ? 0 : static_cast<int>(m_presetPath.size() + 1);
        return m_presetPath.c_str();
    case Positions:
        size = 4 * m_positions.length();
        return m_positions.data();
    case LengthSeconds:
        // Sixteen beats at tempo 120 come to 16 * 60 / 120 = 8 seconds.
        m_floatAnswer = static_cast<float>(lengthBeats() * 60.0 / m_tempo.load(std::memory_order_relaxed));
        size = 4;
        return &m_floatAnswer;
    case Active: {
        const int s = state();
        const float t = m_timeSinceEnd.load(std::memory_order_relaxed);
        // The drop counts as active for its first second only, even if it is still sounding.
        m_intAnswer = (s == Rising || (s == Dropping && t >= 0.0f && t < 1.0f)) ? 1 : 0;
        size = 4;
        return &m_intAnswer;
    }
    case Position:
        m_floatAnswer =
            state() == Idle
                ? 1.0f
                : static_cast<float>(m_inverted ? 1.0 - m_positionShown.load(std::memory_order_relaxed)
                                                : m_positionShown.load(std::memory_order_relaxed));
        size = 4;
        return &m_floatAnswer;
    case KeyLabel: {
        const char* label = keyLabel();
        size = static_cast<int>(std::strlen(label));
        return label;
    }
    case KeyChanged:
        // Reading clears the flag, so each key change is reported to one caller only.
        m_keyChangedByte = m_keyChanged.exchange(false) ? 1 : 0;
        size = 1;
        return &m_keyChangedByte;
    case TimeSinceEnd:
        m_floatAnswer = m_timeSinceEnd.load(std::memory_order_relaxed);
        size = 4;
        return &m_floatAnswer;
    case x7Tag("chna"):
    case x7Tag("chnk"): {
        std::memset(m_record, 0, sizeof m_record);
        const int32_t tag = 1089;
        std::memcpy(m_record, &tag, 4);
        // Copies at most 255 characters into the zeroed record, which leaves the last byte as
        // terminator however long the path is.
        std::strncpy(reinterpret_cast<char*>(m_record + 4), m_presetPath.c_str(), 255);
        size = 260;
        return m_record;
    }
    default:
        return nullptr;
    }
}

bool RiserSynth::setStreamInfo(wzStreamInfo* info)
{
    if (info) {
        m_streamInfo = info;
        const float rate = info->sampleRate() > 0.0f ? info->sampleRate() : 44100.0f;
        for (Riser& v : m_voices)
            v.resetForRate(rate);
        m_position = m_positionTrace = 0.0;
        m_positionShown.store(0.0, std::memory_order_relaxed);
        m_pumperGain = 1.0f;
        m_sampleRate = rate;
        m_secondsPerSample = 1.0f / rate;
        // Must come after the voices are reset: it bumps the change counter, so the next block
        // copies the settings into them again.
        applyAll();
        m_positions.resizeAndClear(std::max(info->blockSize(), 1) + 10);
        // Scales the smoothing with the rate so that it takes about the same time at any rate: 0.1
        // at 44100 Hz, 0.05 at 88200 Hz.
        m_pumperSmoothing = (44100.0f / rate) * 0.1f;
        // The fade-in after a start lasts 10 ms, 441 samples at 44100 Hz.
        m_fadeStep = 1.0f / (rate * 0.01f);
        m_declickL = m_declickR = m_lastOutL = m_lastOutR = 0.0f;
        // Needs the new m_sampleRate, from which it derives the beat and sample steps.
        tempoChanged(0, 0.0);
    }
    return true;
}

void RiserSynth::tempoChanged(unsigned, double jump)
{
    if (m_streamInfo) {
        m_tempo.store(std::max(1.0, m_streamInfo->tempo()), std::memory_order_relaxed);
        const double bar = m_streamInfo->barLength();
        m_beatsPerBar = bar > 0.0 ? bar : 4.0;
    }
    // At 44100 Hz and tempo 120 a beat is 22050 samples. The tempo was held to at least 1, so the
    // division is defined.
    m_samplesPerBeat = std::min(60.0 * m_sampleRate / m_tempo.load(std::memory_order_relaxed), 1e8);
    m_beatsPerSample = 1.0 / m_samplesPerBeat;
    // With host sync on, a jump of more than 1 in either direction starts the rise again, but not
    // before a first note has come in.
    if (std::fabs(jump) > 1.0 && m_hostSync && m_noteSeen) {
        m_state.store(Rising, std::memory_order_relaxed);
        m_position = m_positionTrace = 0.0;
        m_positionShown.store(0.0, std::memory_order_relaxed);
        m_timeSinceEnd.store(-1.0f, std::memory_order_relaxed);
    }
}

// Copies the parameters into both voices; process calls it when the change counter has moved. Must
// run before computePitches, which builds on the chord settings taken here.
void RiserSynth::refreshSettings()
{
    m_sweepFreqNotes = value(SweepFreqNotesRow) > 0.5f;
    for (int g = 0; g < Riser::Groups; ++g) {
        const int b = GroupBase[g];
        const bool full = !(g >= Riser::LfoRate && g <= Riser::EffectMix);
        for (Riser& v : m_voices) {
            Riser::Curve& c = v.curves[g];
            c.start = value(b);
            c.end = value(b + 1);
            const float shape = value(b + 2);
            // The curve's constants depend on the shape alone, so they are derived again only when
            // it changes.
            if (shape != c.shape) {
                c.shape = shape;
                c.prepare();
            }
            if (full) {
                // Maps 0..1 to -1..1 with 0.5 as no modulation. The sweep frequency squares the
                // depth but keeps its sign, for finer control of small amounts: 0.75 becomes 0.5,
                // then 0.25.
                const float d = 2.0f * value(b + 3) - 1.0f;
                c.depth = g == Riser::SweepFreq ? d * std::fabs(d) : d;
                c.lfo = value(b + 4) > 0.5f ? 1 : 0;
            } else {
                // Three-row groups have no depth or LFO row; b + 3 would already read the next
                // group's start.
                c.depth = 0.0f;
                c.lfo = 0;
            }
        }
    }
    const int sweepMode = std::min(listIndex(SweepOscMode), 6);
    const int chordMode = std::min(listIndex(ChordOscMode), 6);
    const int distMode = listIndex(FilterDistMode);
    for (Riser& v : m_voices) {
        v.sweepOsc.pendingMode = sweepMode;
        for (auto& o : v.chordOscs)
            o.pendingMode = chordMode;
        v.noiseToFilter = value(FilterNoiseActive) > 0.5f;
        v.sweepToFilter = value(FilterSweepActive) > 0.5f;
        v.chordToFilter = value(FilterChordActive) > 0.5f;
        v.noiseOffset = value(NoiseOffset) * value(NoiseOffset);
        v.sweepOffset = value(SweepOffset) * value(SweepOffset);
        v.chordOffset = value(ChordOffset) * value(ChordOffset);
        // The first LFO stops at Square; Pump, entry 4, can be chosen only for the second.
        v.lfoA.shape = std::min(listIndex(LFOShape), 3);
        v.lfoB.shape = std::min(listIndex(LFO2Shape), 4);
        // List entries 0 to 3 are passed on as they are, and 4 or above becomes mode 5, so mode 4
        // is not reached from here.
        v.dist.pendingMode = distMode >= 4 ? 5 : distMode;
    }
    m_filterMode = listIndex(FilterMode);
    m_lfoBPeriodBeats = BeatList[std::min(std::max(listIndex(LFO2Rate), 0), 13)];
    m_pumperPeriodBeats = BeatList[std::min(std::max(listIndex(PumperRate), 0), 13)];
    m_pumperDepth = value(PumperDepth);
    m_hostSync = listIndex(SyncMode) == 1;
    m_chordType = std::min(listIndex(ChordMode), 3);
    // Steps of one octave, with entry 2 as no transposition.
    m_chordTranspose = 12 * listIndex(ChordTranspose) - 24;
    m_switchNote = listIndex(TransposeUpSwitchNote);
    m_stereoWidth = value(StereoWidth);
    // The sweep's start and end were just overwritten with raw row values. When the sweep shows
    // notes, computePitches has to replace them with Hz before the block renders.
    m_chordsDirty.store(true, std::memory_order_relaxed);
}

// Sets the chord and sweep pitches of both voices. It changes curve starts and ends, so callers
// run findTwins on each voice afterwards.
void RiserSynth::computePitches()
{
    const double key = m_keyFactor.load(std::memory_order_relaxed);
    const int t = m_switchNote != 0 ? 12 : 0;
    // Note 57 is 440 Hz here, so 60 is about 523.25 Hz, before the key factor is applied.
    auto f = [&](int n) { return 440.0 * std::pow(2.0, (n - 57) / 12.0) * key; };
    for (Riser& v : m_voices) {
        for (int k = 0; k < 3; ++k) {
            // With no transposition and chord type 0 the notes are 60, 64 and 67. Notes that fall
            // outside 13..119 are switched off one by one, so a chord can lose some of its notes
            // and keep the others.
            const int n = m_chordTranspose + ChordIntervals[m_chordType][k] + t + 60;
            if (n >= 13 && n <= 119) {
                v.chordOn[k] = true;
                // The frequency is kept in cycles per sample, so it has to be computed again after
                // a change of rate. The ratio is relative to note 65 and is 1 there when the key
                // factor is 1.
                v.chordFreq[k] = f(n) / m_sampleRate;
                v.chordRatio[k] = static_cast<float>(f(n) / 698.4564628660078);
            } else {
                v.chordOn[k] = false;
                // A silent oscillator still gets a valid frequency, that of note 60, and a neutral
                // ratio.
                v.chordFreq[k] = key * 523.2511306011972 / m_sampleRate;
                v.chordRatio[k] = 1.0f;
            }
        }
        if (m_sweepFreqNotes) {
            v.curves[Riser::SweepFreq].start = static_cast<float>(f(sweepNote.toIndex(value(13)) + t));
            v.curves[Riser::SweepFreq].end = static_cast<float>(f(sweepNote.toIndex(value(14)) + t));
        }
    }
}

void RiserSynth::start()
{
    m_state.store(Rising, std::memory_order_relaxed);
    m_timeSinceEnd.store(-1.0f, std::memory_order_relaxed);
    m_position = m_positionTrace = m_inverted ? 1.0 : 0.0;
    m_positionShown.store(m_positionTrace, std::memory_order_relaxed);
    // The fade restarts at zero, so the last output would break off with a click. It is added to
    // what is left of the previous declick offset, which together is the level last heard, and
    // process lets it decay.
    m_declickL += m_lastOutL;
    m_declickR += m_lastOutR;
    m_fadeGain = 0.0f;
    m_pumperGain = 1.0f;
    if (Drop* d = dropLink())
        d->midiEvent(m_resetMessage);
    const bool follows = value(ChordFollowSweep) < 0.5f;
    for (Riser& v : m_voices)
        v.restart(m_filterMode, follows);
}

int RiserSynth::midiEvent(const uint8_t* m)
{
    if (!m)
        return 0;
    const uint8_t s = m[0];
    const bool noteOn = (s >= 0x10 && s <= 0x1F) || (s >= 0x60 && s <= 0x6F) || (s >= 0x90 && s <= 0x9F);
    // A note-on with velocity 0 fails this test and is handled as a release further down.
    if (noteOn && m[2] != 0) {
        const int note = m[1];
        // The lowest octave is swallowed: it neither starts the riser nor counts as held.
        if (note <= 11)
            return 1;
        m_noteSeen = true;
        m_lengthBeats.store(noteLengthBeats(note, m_beatsPerBar), std::memory_order_relaxed);
        m_heldNotes.add(note);
        // A further note during the rise changes the length from the current position on and does
        // not restart it.
        if (state() != Rising)
            start();
        computePitches();
        for (Riser& v : m_voices)
            v.findTwins();
        return 1;
    }
    if (s >= 0xB0 && s <= 0xCF)
        return 1;
    if ((s >= 0x80 && s <= 0x8F) || noteOn) {
        m_heldNotes.remove(m[1]);
        // The length falls back to the last note left in the list. With none left it becomes a
        // quarter beat, so the rest of the rise rushes to its end, where process can hand over to
        // the drop.
        const float length = m_heldNotes.count > 0
                                 ? noteLengthBeats(m_heldNotes.notes[m_heldNotes.count - 1], m_beatsPerBar)
                                 : 0.25f;
        m_lengthBeats.store(length, std::memory_order_relaxed);
        return 1;
    }
    return 0;
}

void RiserSynth::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    // Does not wait for the lock: while a preset is being applied the block is silent and the
    // state stands still.
    if (!m_mutex.tryLock()) {
        std::fill(outL, outL + frames, 0.0f);
        std::fill(outR, outR + frames, 0.0f);
        return;
    }
    const unsigned changes = m_changes.load(std::memory_order_acquire);
    if (changes != m_changesTaken) {
        m_changesTaken = changes;
        refreshSettings();
    }
    const bool inverted = m_inverted.load(std::memory_order_relaxed);
    if (inverted != m_invertedSeen) {
        m_invertedSeen = inverted;
        m_positionTrace = m_position;
    }
    // The flag is cleared even if the first sample is null; the bank in use then stays as it is.
    if (m_noisePending.exchange(false, std::memory_order_acq_rel) && m_noiseSamples[0]) {
        // Samples handed over by chunk 1033: float data only, each read within its own length.
        for (int i = 0; i < 14; ++i) {
            const Sample* smp = m_noiseSamples[i];
            const bool usable = smp && smp->bitDepth == 32 && smp->data && smp->channels > 0;
            m_noise.data[i] = usable ? smp->floatData() : nullptr;
            m_noise.frames[i] = usable ? smp->frames : 0;
            m_noise.channels[i] = usable ? smp->channels : 0;
        }
        m_noise.firstFrames = m_noise.frames[0];
        m_noise.rate = m_noiseSamples[0]->sampleRate;
        m_noise.position = 0.0;
        // Readiness depends on the first sample alone; any of the others may have null data and 0
        // frames.
        m_noise.ready = m_noise.firstFrames > 0;
    }
    if (m_chordsDirty.exchange(false, std::memory_order_acq_rel)) {
        computePitches();
        for (Riser& v : m_voices)
            v.findTwins();
    }

    std::fill(outL, outL + frames, 0.0f);
    std::fill(outR, outR + frames, 0.0f);
    for (Riser& v : m_voices)
        v.beginBlock();

    float* positions = m_positions.data();
    const int positionCount = m_positions.length();
    const double beat0 = m_streamInfo ? m_streamInfo->beatPosition() - m_streamInfo->startBeat() : 0.0;
    const float lengthBeats = m_lengthBeats.load(std::memory_order_relaxed);
    float timeSinceEnd = m_timeSinceEnd.load(std::memory_order_relaxed);
    int s = state();
    const float W = m_stereoWidth;
    for (int j = 0; j < frames; ++j) {
        const double b = beat0 + j * m_beatsPerSample;
        for (Riser& v : m_voices)
            v.lfoB.setBeatPhase(b, m_lfoBPeriodBeats);
        const double q = b / m_pumperPeriodBeats + 1000.0;
        // For a tiny negative q the subtraction can round up to exactly 1, hence the wrap to 0.
        double p = q - std::floor(q);
        if (p >= 1.0)
            p = 0.0;
        const float c = Riser::pumpCurve(p) * 7.709209f;
        // Glides towards a target between 1 (depth 0) and the curve c (depth 1). Depth 0.5 with c
        // at 0.2 aims at 0.1 + 0.5 = 0.6.
        m_pumperGain += m_pumperSmoothing * ((m_pumperDepth * c + 1.0f - m_pumperDepth) - m_pumperGain);

        if (s == Rising) {
            const double remainingFraction = inverted ? m_position : 1.0 - m_position;
            // v is the number of samples left, so w comes to 1 / (length in samples) wherever the
            // position is; a new length changes the speed without a jump. Sixteen beats of 22050
            // samples give 1 / 352800 per sample. At the very end v is 0 and so is the step.
            const double v = remainingFraction * lengthBeats * m_samplesPerBeat;
            double w = v > 0.0 ? remainingFraction / v : 0.0;
            if (inverted)
                w = -w;
            // The trace is not clamped like m_position. Near the end it goes on with the last
            // stored step, so the position shown can run past the end while the drop plays.
            if (v > 10.0) {
                m_positionStep = w;
                m_positionTrace += w;
            } else {
                m_positionTrace += m_positionStep;
            }
            m_position = std::min(1.0, std::max(0.0, m_position + w));
            // At its end with no note held, the riser hands over to its drop.
            const bool atEnd = inverted ? m_position <= 0.0 : m_position >= 1.0;
            // With a note still held, or without a drop, the state stays Rising and the voices go
            // on sounding at the end position.
            if (atEnd && m_heldNotes.count == 0 && dropLink()) {
                s = Dropping;
                timeSinceEnd = 0.0f;
                dropLink()->midiEvent(m_dropStart);
            }
            if (j < positionCount)
                positions[j] = static_cast<float>(m_position);
        } else if (j < positionCount) {
            // Marks samples that have no rise position, as does the fill after the loop for the
            // unused tail of the buffer.
            positions[j] = -2.01f;
        }
        if (s == Rising || s == Dropping) {
            if (s == Dropping) {
                timeSinceEnd += m_secondsPerSample;
                m_positionTrace += m_positionStep;
            }
            for (Riser& v : m_voices)
                v.position = m_position;
            // The left voice has to render first: it fills m_curveValues, which the right voice
            // and the pan below read.
            const float D = m_voices[0].render(m_curveValues, true, m_noise);
            const float E = m_voices[1].render(m_curveValues, false, m_noise);
            // Width 1 passes D and E through unchanged. Width 0 gives L0 = D and R0 = L0, so both
            // channels carry the left voice.
            const float L0 = ((W * W - W + 2.0f) * D - W * (W - 1.0f) * E) * 0.5f;
            const float R0 = (W * 0.5f) * ((W + 1.0f) * E - (W - 1.0f) * D) - (W - 1.0f) * L0;
            const float P = m_curveValues.v[Riser::Pan];
            float gL = 1.0f, gR = 1.0f;
            // Pan lowers the opposite side and never boosts: 0.5 leaves both gains at 1, 0.75
            // halves the left and 0.25 halves the right.
            if (P > 0.5f)
                gL = 1.0f - 2.0f * (P - 0.5f);
            else
                gR = 2.0f * P;
            const float g = m_pumperGain * m_fadeGain;
            outL[j] = gL * g * L0;
            outR[j] = gR * g * R0;
        } else if (timeSinceEnd >= 0.0f && timeSinceEnd < 1.0f) {
            // Once idle, the time since the end still runs up to one second and then stops; the -1
            // set by start keeps this branch off until a drop has begun.
            timeSinceEnd += m_secondsPerSample;
            m_positionTrace += m_positionStep;
        }
        if (m_fadeGain < 1.0f)
            m_fadeGain = std::min(1.0f, m_fadeGain + m_fadeStep);
    }
    for (int j = frames; j < positionCount; ++j)
        positions[j] = -2.01f;

    if (Drop* d = dropLink()) {
        float* pair[2] = {outputs[0], outputs[1]};
        // The drop works in place on the riser's output and runs in idle blocks too. It gets the
        // buffers without the offset added, as the offset is passed separately.
        d->process(pair, pair, frames, flags, offset);
        if (s == Dropping) {
            int size = 0;
            const void* done = d->getChunk(Drop::DoneChunk, size);
            if (done && size == 1 && *static_cast<const uint8_t*>(done))
                s = Idle;
        }
    }
    m_timeSinceEnd.store(timeSinceEnd, std::memory_order_relaxed);
    m_positionShown.store(m_positionTrace, std::memory_order_relaxed);
    // A chunk from the control side may have stopped the riser during the block.
    if (state() != Idle || s == Idle)
        m_state.store(s, std::memory_order_relaxed);

    // Taken before the declick offset is added below; start adds the two together, so storing the
    // sum here would count the offset twice.
    m_lastOutL = outL[frames - 1];
    m_lastOutR = outR[frames - 1];
    for (int j = 0; j < frames; ++j) {
        if (std::fabs(m_declickL) > 1e-6f) {
            // Loses 1 % per sample, so an offset of 1 falls under the threshold after about 1375
            // samples and is then set to exactly 0.
            m_declickL *= 0.99f;
            outL[j] += m_declickL;
        } else {
            m_declickL = 0.0f;
        }
        if (std::fabs(m_declickR) > 1e-6f) {
            m_declickR *= 0.99f;
            outR[j] += m_declickR;
        } else {
            m_declickR = 0.0f;
        }
    }
    if (flags && state() != Idle)
        *flags &= ~(OutputSilent | ClearOutputs);
    m_mutex.unlock();
}

void RiserSynth::forwardToObserver()
{
    // exchange clears each flag as it is read, so many changes to a group between two calls become
    // one notice.
    for (int g = 0; g < Riser::Groups; ++g)
        if (m_groupChanged[g].exchange(false))
            notify(1000 + g);
    wzDSP::forwardToObserver();
}

void RiserSynth::loadPreset(const char* path)
{
    std::unique_ptr<X7File> file(x7OpenFile(path, 0));
    if (!file)
        return;
    int64_t size = 0;
    std::unique_ptr<uint8_t[]> bytes(x7ReadWholeFile(file.get(), size, 0));
    if (!bytes || size < 56)
        return;
    // Chunks of a 56-byte big-endian header and their payload; a length that is too short or
    // runs past the end stops the walk (it would loop or over-read).
    const uint8_t* values = nullptr;
    int64_t valuesSize = 0;
    int64_t at = 0;
    while (at + 56 <= size) {
        const uint8_t* h = bytes.get() + at;
        const int64_t length = be32(h);
        if (length < 56 || at + length > size)
            break;
        // The walk goes on after a match, so the last matching chunk counts.
        if (be32(h + 8) == ZeduTag && be32(h + 12) == RiserTag && be32(h + 20) == ValuesKey) {
            values = h + 56;
            valuesSize = length - 56;
        }
        at += length;
    }
    if (!values || valuesSize < 4 || be32(values) != 0x01010101)
        return;
    float parsed[256];
    int count = 0;
    // Records of 12 bytes: a four-byte tag, of which three are checked, and a big-endian double.
    // The first other tag ends the list, and 256 is the size of parsed.
    for (int64_t p = 4; p + 12 <= valuesSize && count < 256; p += 12) {
        if (std::memcmp(values + p, "d_\0", 3) != 0)
            break;
        parsed[count++] = static_cast<float>(beDouble(values + p + 4));
    }
    // Locked only after reading and parsing, so process falls silent just while the values are
    // applied and not during file access.
    QMutexLocker lock(&m_mutex);
    // Entries 0 to 8 are skipped, 9 to 11 go to the drop's parameters 0 to 2, and from 12 on entry
    // i sets parameter i - 12: entry 25 sets row 13, the sweep's start.
    for (int i = 9; i < count; ++i) {
        if (i <= 11) {
            if (Drop* d = dropLink())
                d->setParameterValue(i - 9, parsed[i]);
            continue;
        }
        const int p = i - 12;
        // These rows keep their present value when a preset is loaded; 77 to 79 are the rows of
        // the EffectMix group.
        if (p >= totalCount() || p == 77 || p == 78 || p == 79 || p == 94 || p == 96 || p == 97 || p >= 114)
            continue;
        setParameterValue(p, parsed[i]);
    }
}

void RiserSynth::randomise()
{
    // Two draws hold for the whole pass: a, up to 0.8, pulls the values towards their defaults,
    // and s is the chance that a kind 8 row leaves its middle.
    const float r1 = x7RandomUnit(), r2 = x7RandomUnit();
    const float a = 0.8f * r2;
    const float s = r1 * r1;
    const bool lockPumper = value(LockPumper) > 0.5f;
    const bool lockEffects = value(LockEffects) > 0.5f;
    for (int p = 0; p < totalCount(); ++p) {
        if (lockPumper && (p == 96 || p == 97))
            continue;
        if (lockEffects && p >= 77 && p <= 79)
            continue;
        const wzParameterDescription* row = parameterInfo(p);
        if (!row)
            continue;
        const float u = x7RandomUnit();
        const float d = row->defaultValue;
        const float lin = u * (1.0f - a) + a * d;
        // Favours high values: with u = 0.5, a = 0.4 and a default of 0.5, lin is 0.3 + 0.2 = 0.5
        // while bent is 0.45 + 0.2 = 0.65.
        const float bent = (1.0f - (1.0f - u) * (1.0f - u)) * (1.0f - a) + a * d;
        float x;
        switch (row->kind) {
        case 1:
        case 2:
            x = bent;
            break;
        case 3:
        case 4:
        case 5:
        case 7:
        case 13:
            x = lin;
            break;
        case 6:
            // Zero in a tenth of the cases, lin in a fifth and bent in the rest.
            x = u < 0.1f ? 0.0f : (u < 0.3f ? lin : bent);
            break;
        case 8:
            // Stays at 0.5 with probability 1 - s; otherwise lin is pulled towards the default a
            // second time.
            x = x7RandomUnit() >= s ? 0.5f : lin * (1.0f - a) + a * d;
            break;
        case 9:
            x = lin > 0.5f ? 1.0f : 0.0f;
            break;
        case 10: {
            if (!row->type)
                continue;
            const int steps = row->type->steps();
            // The extra 0.9 gives the last entry a share of the range: with 4 steps, lin 0.5 picks
            // entry 2 and lin 1 gives 4.9, entry 4.
            const int entry = static_cast<int>((steps + 0.9f) * lin);
            x = row->type->fromIndex(std::min(entry, steps));
            break;
        }
        case 11:
            x = 1.0f;
            break;
        case 14:
            // Draws from the first four entries only, without any pull towards the default.
            x = row->type ? row->type->fromIndex(static_cast<int>(3.9f * u)) : value(p);
            break;
        default:
            // Rows of other kinds keep their value.
            continue;
        }
        setParameterValue(p, x);
    }
}
