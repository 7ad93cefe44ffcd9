/*
 * Plays one loaded sample as a row of slices, each started by its own note, and keeps the slice
 * table an editor reshapes. Edits and loads build a new record vector and pass it to install,
 * which fills the idle one of two tables and then switches over. The audio entries, processMidi
 * and process, hold a ReadScope so that install waits before overwriting a table they read. A note
 * goes through noteOn to startVoice; process then mixes the voices through renderSegment,
 * renderVoice and controlStep. A replaced sample waits in m_releases until neither the audio
 * side's table nor a voice uses it.
 */
#include "dsp/units/dj/SlicePlayer.h"

#include "dsp/units/dj/PlayerEnvelopes.h"
#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/MidiFileWriter.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace {

constexpr uint32_t BeatTag = 0x42337461;         // 'B3ta'
constexpr uint32_t DeletedSliceTag = 0x64656c73; // 'dels'
constexpr uint32_t ResliceTag = 0x72657373;      // 'ress'
// The slice number + 1 of a note record (0 none), behind its cut flag.
constexpr int SliceAt = 36;

// Copied with memcpy because the field sits in a plain byte array and need not be aligned for an
// int32_t. sendSlice writes the same field, so both must agree on SliceAt.
int32_t sliceNumberOf(const uint8_t* e)
{
    int32_t v;
    std::memcpy(&v, e + SliceAt, 4);
    return v;
}

// Falls back to 44100 when there is no stream info or its rate is not positive, so callers can
// divide by the result without a check.
float outputRateOf(const wzStreamInfo* info)
{
    return info && info->sampleRate() > 0.0f ? info->sampleRate() : 44100.0f;
}

// A one-shot envelope is left to run its course, so for such a voice only the state changes and
// the sound plays on. Other envelopes enter their normal release stage, unlike in releaseVoice,
// which forces the fast one on the amplitude.
void softRelease(X7Voice* v)
{
    auto* d = v->unitData<SlicePlayer::Voice>();
    v->state = X7Voice::Released;
    if (!d->filterEnv.oneShot)
        d->filterEnv.enterStage(EnvelopeParams::Release);
    if (!d->ampEnv.oneShot)
        d->ampEnv.enterStage(EnvelopeParams::Release);
}

// What the rest of the unit relies on: one or two channels, 16-bit or 32-bit data, at least two
// frames, and a positive rate, since loadSample divides by it. Call this before a sample goes into
// a table.
bool usable(const Sample* s)
{
    return s && s->data && s->frames >= 2 && (s->channels == 1 || s->channels == 2) &&
           (s->bitDepth == 16 || s->bitDepth == 32) && s->sampleRate > 0.0f;
}

// Stops at the first zero byte or at size, whichever comes first, so data without a terminator is
// not read past its end. contentChanged relies on the stop at the zero to separate two paths in
// one block.
std::string textOf(const void* data, int size)
{
    if (!data || size <= 0)
        return {};
    const char* t = static_cast<const char*>(data);
    return std::string(t, strnlen(t, size_t(size)));
}

} // namespace

// Publishes which table an audio-thread entry reads, for its whole length; nested entries (the
// preview's own notes) keep the outer one's.
class SlicePlayer::ReadScope
{
public:
    explicit ReadScope(SlicePlayer& unit) : m_unit(unit)
    {
        // An inner entry returns here and keeps the table the outer one chose, so a whole block
        // works on one table even if install switches in the middle of it.
        if (m_unit.m_readDepth++ > 0)
            return;
        int i;
        // The index is announced first and then compared with the current one again. If install
        // switched in between, the announced table could be the one a next install is about to
        // fill, so the loop announces the new one instead.
        do {
            i = m_unit.m_current.load();
            m_unit.m_reading.store(i);
        } while (m_unit.m_current.load() != i);
        m_unit.m_readIndex = i;
    }
    ~ReadScope()
    {
        // Table indices are 0 and 1, so -1 matches neither and lets install go on without waiting.
        // Only the outermost scope withdraws the announcement.
        if (--m_unit.m_readDepth == 0)
            m_unit.m_reading.store(-1);
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    SlicePlayer& m_unit;
};

SlicePlayer::SlicePlayer(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    // The parameter table has to be in place before setStreamInfo at the end of the constructor,
    // which reads back each parameter's value and derives the unit's settings from it. The
    // envelope shapes are set before that call for the same reason, as the parameters write into
    // them.
    installUnitTable(*this, UnitTables::SlicePlayer);
    setPriority(1);
    if (X7Patch* patch = x7PatchOf(parent)) {
        attachToPatch(&patch->voices());
        m_cache = patch->contentCache();
    }
    for (EnvelopeParams* e : {&m_filterEnv, &m_ampEnv}) {
        setPlayerEnvelopeShape(*e);
        e->tickRate = 44100.0f / ControlStep;
        e->syncFactor = 1.0f;
    }
    m_text.reserve(32);
    m_view.lastTriggered = -1;
    setStreamInfo(streamInfo);
}

SlicePlayer::~SlicePlayer()
{
    // The voices read the sample's memory directly, so they go before the unit gives up its
    // reference.
    releaseAllVoices();
    if (m_sample)
        X7ContentItem::release(m_sample);
}

int SlicePlayer::sliceCount() const
{
    return table().count;
}

const SliceRecord* SlicePlayer::slices() const
{
    const Table& t = table();
    return t.records.empty() ? nullptr : t.records.data();
}

// The beat of the closing record, the extra one behind the last slice that marks where the table
// ends.
float SlicePlayer::totalBeats() const
{
    const Table& t = table();
    return t.count > 0 ? t.records[size_t(t.count)].beat : 0.0f;
}

// Refills one shared view on each call. Its slice pointer leads into the current table, so it must
// be fetched again after a table change, which changeCount reveals. The region fields are not
// written here: install sets them.
const SliceView& SlicePlayer::view() const
{
    const Table& t = table();
    m_view.slices = t.records.empty() ? nullptr : t.records.data();
    m_view.count = t.count;
    m_view.lastTriggered = m_lastTriggered;
    m_view.changeCount = m_tableChanges;
    m_view.quarterBeats = m_quarterBeats;
    m_view.originalTempo = m_originalTempo;
    return m_view;
}

bool SlicePlayer::classOn(int tag) const
{
    const int index = tag == 0 ? Low : tag == 1 ? Mid : High;
    return value(index) >= 0.5f;
}

// --- parameters ---------------------------------------------------------------------------

void SlicePlayer::updatePitchRatio()
{
    // All terms are in semitones. A pitch of 12 with no bend gives exp2(1) = 2, so the sample is
    // read twice as fast.
    m_pitchRatio = std::exp2((m_pitch + m_bend * m_bendRange + m_bendOffset) / 12.0f);
}

void SlicePlayer::updateDamping()
{
    // Rounds to modes 0 to 3, which renderVoice turns into low-pass, band-pass, high-pass and
    // input minus band. More resonance means less damping: Reso 0 gives 1.503 and Reso 1 gives
    // 0.003. Mode 3 uses a narrower range, from 0.963 down to about 0.187.
    m_filterMode = std::min(3, int(value(FiltMode) * 3.0f + 0.5f));
    const float r = value(Reso);
    const float e = m_filterMode == 3 ? 0.8f - 0.45f * r : 1.0f - r;
    m_damping = 1.5f * e * e + 0.003f;
}

void SlicePlayer::setParameterValue(int i, float x)
{
    wzDSP::setParameterValue(i, x);
    if (i < 0 || i >= totalCount())
        return;
    // Read back so that the derived values follow what the base class stored, not the raw
    // argument.
    x = value(i);
    const float rate = outputRateOf(streamInfo());
    switch (i) {
    case Pitch:
    case Fine:
        // Pitch moves in whole semitones from -24 to 24 and Fine adds up to one either way. Pitch
        // 0.75 gives int(36.5) - 24 = 12, and Fine 0.5 adds nothing. Both cases recompute the sum,
        // so the order in which they are set does not matter.
        m_transpose = int(value(Pitch) * 48.0f + 0.5f) - 24;
        m_pitch = float(m_transpose) + 2.0f * value(Fine) - 1.0f;
        updatePitchRatio();
        break;
    case BendRange:
        m_bendRange = float(int(x * 12.0f + 0.5f));
        updatePitchRatio();
        break;
    case PitchEnvDepth: {
        // Signed square around the middle, giving fine control near zero. At full setting c is 0.5
        // and the depth 3.466, which controlStep uses as an exponent: exp(3.466) = 32, or five
        // octaves at an envelope level of 1.
        const float c = x - 0.5f;
        m_pitchEnvDepth = 13.8629f * c * std::fabs(c);
        break;
    }
    case Polyphony:
        setMaxPoly(1 + int(x * 15.0f + 0.5f));
        break;
    case Start:
        m_start = x;
        break;
    case Extension:
        m_extension = 2.0f * x - 1.0f;
        break;
    case FiltOn:
        m_filterOn = x > 0.5f;
        break;
    case FiltMode:
    case Reso:
        updateDamping();
        break;
    case Cutoff:
        // Natural logarithm of the angular frequency per output frame, running from 20 Hz at 0 to
        // 40 kHz at 1; 0.5 lands near 894 Hz. It depends on the output rate, so setStreamInfo has
        // to apply it again. process glides m_cutoff towards this target.
        m_targetCutoff = std::log(2.0f * float(M_PI) * 20.0f / rate) + x * std::log(2000.0f);
        break;
    case FiltAttack:
        m_filterEnv.setParameter(1, x * 0.35356f);
        break;
    case FiltHold:
        m_filterEnv.setParameter(5, x * 0.35356f);
        break;
    case FiltDecay:
        m_filterEnv.setParameter(9, x);
        break;
    case FiltSustain:
        m_filterEnv.setParameter(12, x);
        break;
    case FiltRelease:
        m_filterEnv.setParameter(14, x);
        break;
    case FiltEnvDepth: {
        // A linear term added to a signed square: gentle around the middle, steeper outwards. The
        // result is an offset to the logarithmic cutoff, at most 9.49 either way.
        const float c = x - 0.5f;
        m_filterEnvDepth = 6.9f * (3.5f * c * std::fabs(c) + c);
        break;
    }
    case FiltEnvVel:
        m_filterEnv.setParameter(19, x);
        break;
    case Attack:
        m_ampEnv.setParameter(1, x * 0.35356f);
        break;
    case Hold:
        m_ampEnv.setParameter(5, x * 0.35356f);
        break;
    case Decay:
        m_ampEnv.setParameter(9, x);
        break;
    case Sustain:
        m_ampEnv.setParameter(12, x);
        break;
    case Release:
        m_ampEnv.setParameter(14, x);
        break;
    case Level:
        // Square law with unity near 0.707; a setting of 0.5 gives 0.5 and 1 gives 2.
        m_level = 2.0f * x * x;
        break;
    case VelSens:
        m_ampEnv.setParameter(19, x);
        break;
    default:
        break;
    }
    // Sounding voices compare this counter with their own stamp in renderVoice and refresh gain
    // and envelopes when it differs, so a parameter change reaches them without a walk through the
    // voice list here.
    ++m_paramChanges;
}

bool SlicePlayer::setStreamInfo(wzStreamInfo* info)
{
    // Voices hold rates, filter coefficients and delays worked out for the old output rate, so
    // they go before the rate and the scratch buffers change.
    releaseAllVoices();
    wzDSP::setStreamInfo(info);
    const float rate = outputRateOf(streamInfo());
    const int block = std::max(1, streamInfo() ? streamInfo()->blockSize() : 1024);
    m_scratchL.assign(size_t(block), 0.0f);
    m_scratchR.assign(size_t(block), 0.0f);
    setPlayerEnvelopeRate(m_filterEnv, m_ampEnv, rate / ControlStep);
    m_bend = 0.0f;
    m_reverse = false;
    m_previewNext = -1;
    m_previewFrames = -1;
    m_playRequest.store(0);
    m_previewRequest.store(0);
    // Output frames per beat at the sample's own tempo, used by the preview when it does not
    // follow the host. 120 beats a minute at 44100 gives 22050. The lower bound of 1 avoids a
    // division by zero.
    m_framesPerBeat = 60.0 / std::max(1.0f, m_originalTempo) * rate;
    // Applies each parameter's stored value again, because some derived values, such as the
    // cutoff, contain the output rate. Afterwards the cutoff jumps to its target, so that playback
    // does not open with a sweep from the old value.
    for (int i = 0; i < ParamCount; ++i)
        setParameterValue(i, value(i));
    m_cutoff = m_targetCutoff;
    for (auto& a : m_activity)
        a.store(0, std::memory_order_relaxed);
    return true;
}

// --- notes --------------------------------------------------------------------------------

void SlicePlayer::releaseVoice(X7Voice* voice, float*)
{
    voice->state = X7Voice::Killed;
    // unitData has this unit's layout only in voices this unit owns, so another unit's voice is
    // marked killed and otherwise left alone.
    if (voice->owner != this)
        return;
    auto* d = voice->unitData<Voice>();
    if (!d->filterEnv.oneShot)
        d->filterEnv.enterStage(EnvelopeParams::Release);
    d->ampEnv.enterStage(EnvelopeParams::FastRelease);
}

void SlicePlayer::releaseAll()
{
    for (X7Voice* v = voices; v; v = v->nextOfUser)
        softRelease(v);
}

void SlicePlayer::noteOff(int note, bool kill)
{
    // Letting go of note 46 ends the preview. The preview's slices sound on note 255, so a note-on
    // of velocity 0 for 255 is sent through processMidi, which takes it as a note-off and releases
    // them. That inner call has a different note number and does not come back to this branch.
    if (note == 46) {
        m_previewNext = -1;
        m_previewFrames = -1;
        uint8_t* e = m_self.bytes;
        std::memset(e, 0, sizeof m_self.bytes);
        e[0] = 0x90;
        e[1] = 255;
        processMidi(&m_self, 0);
        return;
    }
    if (note == 47) {
        m_reverse = false;
        return;
    }
    for (X7Voice* v = voices; v; v = v->nextOfUser) {
        if (v->note != note)
            continue;
        if (kill)
            releaseVoice(v, nullptr);
        else
            softRelease(v);
    }
}

bool SlicePlayer::processMidi(const X7MidiEvent* event, int)
{
    ReadScope reading(*this);
    const uint8_t* e = event->bytes;
    switch (e[0] & 0xF0) {
    case 0x10:
    case 0x60:
        noteOn(e);
        // A sequencer note without a duration is not this unit's.
        return !(e[0] == 0x60 && NoteEvent::floatAt(e, NoteEvent::DurationAt) < 0.0f);
    case 0x30:
        // The event's transpose field carries the bend position, which m_bendRange scales to
        // semitones, while its fine tune is added unscaled. updatePitchRatio joins them, and
        // controlStep passes the new ratio on to voices already sounding.
        m_bend = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        m_bendOffset = NoteEvent::fineTune(e);
        updatePitchRatio();
        return true;
    case 0x90:
        // Plain MIDI notes are rewritten as the unit's own note record. Its other bytes stay zero,
        // so there is no cut flag and no slice number and the note alone chooses the slice. Gain
        // has to be set because zero would silence the voice. Velocity 0 counts as a note-off, as
        // MIDI defines it.
        if (e[2] > 0) {
            uint8_t copy[X7MidiEvent::MaxSize] = {};
            copy[0] = 0x10;
            copy[1] = e[1];
            copy[2] = e[2];
            NoteEvent::setFloat(copy, NoteEvent::GainAt, 1.0f);
            noteOn(copy);
            return true;
        }
        noteOff(e[1], false);
        return true;
    case 0x80:
        // A MIDI data byte ends at 127, so a value of 128 cannot be an ordinary release velocity
        // and serves as the request for a fast release.
        noteOff(e[1], e[2] == 128);
        return true;
    case 0xB0:
        // Controller 121 resets the controllers, here the bend; 120 and 123 silence the notes.
        // Both of those use the soft release, so one-shot slices still play to their end.
        if (e[1] == 121) {
            m_bend = 0.0f;
            updatePitchRatio();
        } else if (e[1] == 120 || e[1] == 123) {
            m_reverse = false;
            releaseAll();
        }
        return true;
    default:
        return false;
    }
}

void SlicePlayer::noteOn(const uint8_t* e)
{
    // Notes 46 and 47 start the preview and switch on reverse playing. They then run on into the
    // slice lookup, where they give -2 and -1 and start nothing, unless the event carries a slice
    // number or a transpose. The preview itself begins in process, which sees the frame count of
    // 0.
    if (e[1] == 46) {
        m_previewVelocity = e[2];
        m_previewNext = 0;
        m_previewFrames = 0;
    } else if (e[1] == 47) {
        m_reverse = true;
    }
    if (e[0] == 0x60 && NoteEvent::floatAt(e, NoteEvent::DurationAt) < 0.0f)
        return;
    // A voice starts out not cuttable, so slices struck together with the flag do not cut one
    // another. Voices already released are passed over, so their release does not start again.
    if (NoteEvent::cutFlag(e))
        for (X7Voice* v = voices; v; v = v->nextOfUser)
            if (v->state > X7Voice::Released && v->unitData<Voice>()->cuttable)
                softRelease(v);

    Table& t = audioTable();
    const int32_t number = sliceNumberOf(e);
    // Outside 1..count the field is no slice number (another layout's word): the note decides.
    const int s = number > 0 && number <= t.count ? number - 1 : int(e[1]) + NoteEvent::transpose(e) - 48;
    if (s < 0 || s >= t.count || !t.sample)
        return;
    // Noted before the mute and class checks, so that a silent slice can still be picked by its
    // note; ReplaceSliceChunk edits the slice stored here.
    m_lastTriggered = s;
    SliceRecord& r = t.records[size_t(s)];
    if (r.mute || !classOn(r.tag))
        return;
    startVoice(r, e);

    const int v = e[2] / 16;
    // With few slices the display cells light in pairs: slice 2 of 4 gives 7 * 2 / 4 = 3 and so
    // cells 6 and 7. With more slices each maps to one cell. Velocity 100 stores 18 in the first
    // case and 8 in the second; getChunk lets the values fall back to their resting level.
    if (t.count < ActivityCount) {
        const int at = 2 * (7 * s / t.count);
        m_activity[at].store(v + 12, std::memory_order_relaxed);
        m_activity[at + 1].store(v + 12, std::memory_order_relaxed);
    } else {
        m_activity[ActivityCount * s / t.count].store(v + 2, std::memory_order_relaxed);
    }
}

void SlicePlayer::startVoice(SliceRecord& s, const uint8_t* e)
{
    Sample* content = audioTable().sample;
    X7Voice* voice = allocateVoice(0, nullptr);
    if (!voice)
        return;
    const float outRate = outputRateOf(streamInfo());
    // Built anew in the voice's raw storage, which clears what an earlier note left in the
    // filters, the reader and the counters.
    auto* d = new (voice->unitData<Voice>()) Voice{};
    d->unit = this;
    d->content = content;
    d->cuttable = false;
    voice->note = e[1];
    // Stays 0 for a note without the cut flag, and such a voice is then not marked cuttable, so
    // later cut notes leave it sounding.
    d->cutWindow = NoteEvent::cutFlag(e) ? int32_t(outRate * 0.03f) : 0;
    d->paramStamp = 0;

    double baseRate = content->sampleRate / outRate;
    // The slice's own pitch, a signed square around 0.5. At 1 the exponent is 5.545 * 0.25 =
    // 1.386, a factor of 4 or two octaves up; at 0 it is two octaves down.
    if (s.pitch != 0.5f) {
        const double c = s.pitch - 0.5;
        baseRate *= std::exp(5.5451775 * c * std::fabs(c));
    }
    if (value(UseRootNote) >= 0.5f && content->rootKey > 0) {
        // Folds the root key by octaves into 53 to 67, so the correction towards 60 is at most
        // seven semitones. A root of 36 becomes 48, then 60, and changes nothing; a root of 64
        // slows the sample by exp2(-4/12), about 0.794. A root key of 0 or less counts as unknown.
        int r = content->rootKey;
        for (int k = 0; r <= 52 && k < 5; ++k)
            r += 12;
        while (r > 67)
            r -= 12;
        baseRate *= std::exp2((60.0 - r) / 12.0);
    }

    const int32_t frames = content->frames;
    // A start on or behind the last frame is moved onto it, so the reader has at least one frame.
    // This writes into the audio side's table.
    if (s.start >= frames)
        s.start = frames - 1;
    const int32_t S = std::max(0, s.start);
    d->crossfadeLength = m_crossfade;
    // Extension above zero lengthens the slice: K frames of its tail are played after it, and the
    // forward part stops one crossfade before rev. With E = 0.5, a tail of 0.4 and 10000 frames, K
    // is 2000. If that comes to less than one frame, the slice keeps its plain length.
    const float E = m_extension;
    int32_t F = s.end - S;
    int32_t K = 0;
    double R = 0.0;
    if (E > 0.01f) {
        K = int32_t(E * s.tail * float(F));
        if (K < 1)
            K = 0;
        else
            F = s.rev - d->crossfadeLength - S;
    } else if (E < -0.01f) {
        // Extension below zero shortens the slice with a fade, and R is the fade's step per frame.
        // At E = -0.5 the factor is 1, so the fade is as long as the slice; at E = -1 it takes
        // 0.67 of it.
        R = 1.0 / ((0.66 * E + 1.33) * std::max(1, F));
    }
    F = std::max(1, F);
    if (S + F > frames)
        F = frames - S - K;
    if (K > 0 && S + F + d->crossfadeLength > frames)
        K = 0; // no room behind the slice to read the tail from
    F = std::max(1, std::min(F, frames - S));
    d->tailFrames = K;

    SampleReader& r = d->reader;
    const int ch = content->channels;
    r = SampleReader{};
    r.channels = ch;
    const bool isFloat = content->bitDepth == 32;
    // The data pointers already include the slice's start, so the reader's heads and end count
    // from the slice. Heads and steps are in single samples, hence the factor ch, while end is in
    // frames.
    r.floatData = isFloat ? content->floatData() + size_t(S) * size_t(ch) : nullptr;
    r.int16Data = isFloat ? nullptr : content->int16Data() + size_t(S) * size_t(ch);
    const float scale = isFloat ? 1.0f : 1.0f / 65536.0f;
    r.outputScale = 0.5f * scale;
    // Weights for a crossfade over a phase from -0.5 to 0.5, taken as an even part plus or minus
    // an odd one. Both sets reach 0.5 and 0 at the ends. The plain set is a straight line through
    // 0.25 in the middle, while the fade's set bulges to 0.354 there, about equal power.
    if (R != 0.0) {
        r.evenConst = 0.35355f * scale, r.oddLinear = 0.5f * scale, r.evenSquare = -0.41421f * scale;
    } else {
        r.evenConst = 0.25f * scale, r.oddLinear = 0.5f * scale, r.evenSquare = 0.0f;
    }
    r.oddCube = 0.0f;
    r.end = F;
    r.loopLength = 0;
    r.outStep = r.inStep = ch;
    r.outGain1 = 1, r.outGain2 = 0, r.inGain1 = 1, r.inGain2 = 0;
    r.phase = -0.5f;
    r.ended = false;
    r.entryCheck = true;

    // Starting inside the slice can begin in mid-wave, so a little attack is added to soften the
    // click.
    d->ampEnv.modulation[EnvelopeParams::Attack] = m_start > 0.0f ? 0.025f : 0.0f;
    const float duration = NoteEvent::floatAt(e, NoteEvent::DurationAt);
    const bool reverse = (e[0] == 0x60 && duration > 0.0f) || m_reverse;
    if (reverse) {
        d->ampEnv.modulation[EnvelopeParams::Attack] = 0.2f;
        double beats = duration;
        if (!(e[0] == 0x60 && duration > 0.0f)) {
            // The slice after the last one is the closing record, which each filled table has, so
            // this pointer stays inside the vector.
            const SliceRecord* next = &s + 1;
            beats = next->beat - s.beat;
        }
        const double rr = baseRate * m_pitchRatio;
        const double spb = streamInfo() ? streamInfo()->samplesPerBeat() : 22050.0;
        // A reversed slice is timed so that its beginning, the last thing heard, falls on the end
        // of the note. 11025 frames at rate 1 in a note of 22050 frames wait 11025 frames first.
        // If the slice is too long, F is cut to what fits, so reading starts closer to the slice's
        // beginning.
        const int64_t n = int64_t(F / rr);
        const int64_t T = int64_t(beats * spb);
        if (n < T)
            d->startDelay = int32_t(std::min<int64_t>(T - n, INT32_MAX));
        else
            F = std::max(8, std::min(F, int32_t(double(T) * rr)));
        F = std::min(F, frames - S);
        r.end = F;
        // Reading starts on the last frame and steps backwards, one frame of ch samples at a time.
        r.outHead1 = r.outHead2 = r.inHead1 = r.inHead2 = ch * (F - 1);
        r.outStep = r.inStep = -ch;
        r.rate = 0.0f;
    } else {
        // Cubed so that most of the knob's travel covers the slice's early part: a Start of 0.5
        // skips an eighth, 1000 of 8000 frames. The fraction is kept apart because the heads are
        // whole sample indices.
        const double dpos = double(m_start) * m_start * m_start * F;
        const int32_t head = ch * int32_t(dpos);
        const float frac = float(dpos - std::floor(dpos));
        r.outHead1 = r.outHead2 = r.inHead1 = r.inHead2 = head;
        r.outFrac1 = r.outFrac2 = r.inFrac1 = r.inFrac2 = frac;
        r.rate = float(R);
        if (R != 0.0)
            r.inGain1 = 0.0f;
    }

    const float decay = value(Decay);
    // A slice decay of 1 is neutral. With the Decay parameter at 0.6, a slice value of 0.5 lowers
    // the decay by 0.3.
    d->ampEnv.modulation[EnvelopeParams::Decay] = (s.decay - 1.0f) * decay;
    d->pan = s.pan;
    d->cutoffOffset = 0.0f;
    // Only this kind of note has pan, cutoff and decay read from its event. Their neutral values
    // are 0.5, 1 and 1, and they add to the slice's settings instead of replacing them. A cutoff
    // of 0 lowers the frequency by exp(-6.9), about a thousandth.
    if (e[0] == 0x60) {
        d->pan = std::clamp(s.pan + NoteEvent::floatAt(e, NoteEvent::PanAt) - 0.5f, 0.0f, 1.0f);
        d->cutoffOffset = 6.9f * (NoteEvent::floatAt(e, NoteEvent::CutoffAt) - 1.0f);
        d->ampEnv.modulation[EnvelopeParams::Decay] +=
            decay * (NoteEvent::floatAt(e, NoteEvent::DecayAt) - 1.0f);
        baseRate *= std::exp2(double(NoteEvent::fineTune(e)) / 12.0);
    }
    d->cutoffOffset += 6.9f * (s.cutoff - 1.0f);
    d->resoBoost = s.reso;
    d->baseRate = float(baseRate);
    d->rate = float(baseRate * m_pitchRatio);

    for (int k : {0, 1, 2, 4})
        d->filterEnv.modulation[k] = 0.0f;
    d->ampEnv.modulation[EnvelopeParams::Hold] = 0.0f;
    d->ampEnv.modulation[EnvelopeParams::Release] = 0.0f;
    const float velocity = float(e[2]) / 127.0f;
    d->filterEnv.trigger(m_filterEnv, velocity, 0.0f);
    const float a = d->ampEnv.trigger(m_ampEnv, velocity, 0.0f);
    d->dcCoeff = 190.0f / outRate;
    d->damping = m_damping;
    // A slice level of 0.5, which loadSample gives, comes to 4 * 0.25 = 1 and leaves the event's
    // gain as it is; full level is four times louder. Kept apart from m_level so that renderVoice
    // can recompute the gain when the Level parameter moves.
    d->velocityGain = 4.0f * NoteEvent::gain(e) * s.lev * s.lev;
    d->gain = d->velocityGain * m_level;
    // The first gains come from the envelope's starting value, since controlStep ramps from
    // whatever is stored here. The counter of 0 makes renderVoice run controlStep before the first
    // sample.
    const float g = d->gain * a;
    d->gainRight = g * d->pan;
    d->gainLeft = g - d->gainRight;
    d->controlCounter = 0;
}

// --- rendering ----------------------------------------------------------------------------

void SlicePlayer::sendSlice(int note, int velocity, int sliceNumber)
{
    // Carries the slice number in the event, so the note given here serves just to find the voice
    // again at note-off. The cut flag ends earlier cuttable slices. process calls this inside its
    // own ReadScope, so the nested one in processMidi keeps the same table.
    X7MidiEvent e{};
    NoteEvent::make(e.bytes, 0x10, uint8_t(note), uint8_t(velocity));
    e.bytes[NoteEvent::CutFlagAt] = 1;
    std::memcpy(e.bytes + SliceAt, &sliceNumber, 4);
    processMidi(&e, 0);
}

void SlicePlayer::previewStep()
{
    const Table& t = audioTable();
    const int n = t.count;
    if (n <= 0) {
        m_previewNext = -1;
        m_previewFrames = -1;
        return;
    }
    // Plays the slice m_previewNext points at and prepares the one after it. An index outside the
    // table, as after an edit that shortened it, starts again at slice 0.
    int played = m_previewNext;
    int next = played + 1;
    if (played >= n || played < 0) {
        played = 0;
        next = 1;
    }
    bool wrapped = false;
    if (next >= n) {
        next = 0;
        wrapped = true;
    }
    // Frames per beat from the host when the preview runs in sync, otherwise from the sample's own
    // tempo. A slice of half a beat at 22050 frames per beat waits 11025 frames before the next.
    const double f =
        value(PreviewInSync) >= 0.5f && streamInfo() ? streamInfo()->samplesPerBeat() : m_framesPerBeat;
    const double beats = t.records[size_t(played) + 1].beat - t.records[size_t(played)].beat;
    // A slice of no length still waits a frame, so that a table of empty slices cannot spin.
    m_previewFrames = std::max<int64_t>(1, int64_t(std::floor(beats * f + 0.5)));
    m_previewNext = next;
    // Without looping the counters are cleared as the last slice starts, so it still sounds but no
    // further step follows.
    if (wrapped && value(PreviewLooped) < 0.5f) {
        m_previewNext = -1;
        m_previewFrames = -1;
    }
    sendSlice(255, m_previewVelocity, played + 1);
}

void SlicePlayer::controlStep(Voice& d)
{
    const float e = d.filterEnv.step();
    d.rate = float(double(d.baseRate) * m_pitchRatio * std::exp(double(e) * m_pitchEnvDepth));
    // The slice's resonance pulls the damping towards 0.003, the lowest value updateDamping gives:
    // 0 keeps the unit's setting and 1 reaches the minimum.
    float zeta = m_damping + d.resoBoost * (0.003f - m_damping);
    const float w = std::exp(m_cutoff + d.cutoffOffset + m_filterEnvDepth * e);
    // The filter needs 2 * sin(w / 2), approximated by its first two series terms, w - w^3 / 24.
    // That cubic would bend down for large w, so from 2.5 on a straight line takes over; both give
    // 1.85 there, so the coefficient does not jump.
    float f = w >= 2.5f ? w - 0.65f : w - 0.0416f * w * w * w;
    float gain = d.gain;
    // The highest coefficient the filter is run with, lower for stronger damping. Beyond it,
    // damping moves towards a fixed target and the limit is taken again. With zeta 0.2 the limit
    // is 1.74; f = 2.24 exceeds it by 0.5, zeta becomes 0.47 for target 0.74, and f ends at 1.524.
    float limit = 1.9f - 0.8f * zeta;
    if (f > limit) {
        float q = f - limit;
        // Band-pass and high-pass would lose their sound as the cutoff moves past the limit, but f
        // is held there, so the gain falls in their place.
        if (m_filterOn && (m_filterMode == 1 || m_filterMode == 2))
            gain /= 1.0f + q;
        q = std::min(q, 1.0f);
        const float target = !m_filterOn || m_filterMode == 0 ? 0.74f : 0.48f;
        zeta += (target - zeta) * q;
        limit = 1.9f - 0.8f * zeta;
        f = std::min(f, limit);
    }
    d.damping = zeta;
    const float amp = d.ampEnv.step();
    // Used by the high-pass tap to make up for what the input smoothing takes away. It reaches 0
    // at f = 1, so the two branches meet.
    if (f <= 1.0f) {
        d.hpComp = 4.0f - 4.0f * f;
    } else {
        d.hpComp = 0.0f;
    }
    d.freq = f;
    const float fp = std::min(f, 1.0f);
    float c = m_filterOn && (m_filterMode == 0 || m_filterMode == 1) ? 1.35f * fp : 1.35f;
    // Coefficient of the one-pole smoother in front of the filter. The bound of twice the reading
    // rate darkens slowed-down sound: a rate of 0.25 allows at most 0.5. A coefficient of 1 would
    // pass the input unchanged.
    d.preCoeff = std::min(c, 2.0f * d.rate);
    const float A = amp * gain;
    // The gains move in a straight line and arrive at their targets after ControlStep samples,
    // just when the next control step is due. Setting them at once would be heard as steps.
    d.gainLeftStep = (A * (1.0f - d.pan) - d.gainLeft) / float(ControlStep);
    d.gainRightStep = (A * d.pan - d.gainRight) / float(ControlStep);
}

void SlicePlayer::renderVoice(X7Voice* v, float** outputs, int frames, int offset)
{
    Voice& d = *v->unitData<Voice>();
    int from = 0;
    // A delayed reverse slice uses up whole segments here; in the segment where the delay ends,
    // rendering begins at that frame.
    if (d.startDelay >= frames) {
        d.startDelay -= frames;
        return;
    }
    from = d.startDelay;
    d.startDelay = 0;
    if (d.paramStamp != m_paramChanges) {
        d.paramStamp = m_paramChanges;
        d.gain = d.velocityGain * m_level;
        d.filterEnv.refresh();
        d.ampEnv.refresh();
    }
    const int mode = m_filterOn ? m_filterMode : 0;
    const bool stereo = d.reader.channels == 2;
    const int chains = stereo ? 2 : 1;
    SampleReader& r = d.reader;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    int i = from;
    while (i < frames) {
        if (d.controlCounter <= 0) {
            d.controlCounter = ControlStep;
            controlStep(d);
        }
        // Runs up to the next control step or the segment's end. The scratch buffers must hold n
        // frames, which is why process keeps segments within their size.
        const int n = std::min(frames - i, int(d.controlCounter));
        float* l = m_scratchL.data();
        float* rr = m_scratchR.data();
        int got = 0;
        for (int guard = 0; got < n && guard < 8; ++guard) {
            const int k = r.ended ? 0 : r.render(l + got, rr + got, n - got, d.rate);
            got += k;
            if (got >= n)
                break;
            // The reader stopped short. Without a tail the slice is over. With one, the forward
            // sound first crossfades into the tail; when the backward part runs out, it fades over
            // tailFrames, and clearing that count makes the next stop the end. The guard bounds
            // the loop if no frames come.
            if (d.tailFrames == 0) {
                r.ended = true;
                break;
            }
            if (r.outStep > 0 && r.inStep > 0) {
                // The forward sound crossfades into the tail read backwards.
                r.end += d.crossfadeLength;
                r.ended = false;
                r.inHead1 = r.inHead2 = r.channels * (r.end - 2);
                r.inFrac1 = r.inFrac2 = 0.0f;
                r.inStep = -r.channels;
                r.inGain1 = 1.0f;
                r.inGain2 = 0.0f;
                r.outHead2 = r.outHead1;
                r.phase = -0.5f;
                r.rate = 1.0f / float(std::max(2, d.crossfadeLength) - 1);
                r.entryCheck = false;
            } else if (r.outStep < 0 && r.inGain1 == 1.0f) {
                r.inGain1 = 0.0f;
                r.rate = 1.0f / float(d.tailFrames);
                d.tailFrames = 0;
                r.ended = false;
            } else {
                d.tailFrames = 0;
                r.ended = true;
                break;
            }
        }
        // Silence after the sample's end still goes through the filter, so its resonance can ring
        // out; renderSegment keeps the voice until that energy is gone.
        std::fill(l + got, l + n, 0.0f);
        if (stereo)
            std::fill(rr + got, rr + n, 0.0f);
        const float* in[2] = {l, rr};
        for (int k = 0; k < n; ++k) {
            float y[2] = {0.0f, 0.0f};
            for (int c = 0; c < chains; ++c) {
                const float x = in[c][k];
                float& p = d.pre[c];
                // With the filter on, u below adds two successive samples and so doubles the
                // level; the factor of 2 gives the unfiltered path the same level. The tiny
                // constant keeps the recursion away from denormal numbers, which are slow on many
                // processors.
                p += d.preCoeff * ((m_filterOn ? x : 2.0f * x) + 1e-8f - p);
                float tap = p;
                if (m_filterOn) {
                    const float u = p + d.prevPre[c];
                    const float hp = u - d.damping * d.band[c] - d.low[c];
                    float band = d.band[c] + d.freq * hp;
                    // A small cubic loss, negligible at low level, that holds strong resonance
                    // back.
                    band -= 0.001f * band * band * band;
                    d.band[c] = band;
                    d.low[c] += d.freq * band;
                    switch (mode) {
                    case 0:
                        tap = d.low[c];
                        break;
                    case 1:
                        tap = band;
                        break;
                    case 2:
                        tap = hp + (p - x) * d.hpComp;
                        break;
                    default:
                        tap = 2.0f * p - band;
                        break;
                    }
                    d.prevPre[c] = p;
                }
                // One-pole DC blocker: dc follows the output slowly and is subtracted from it.
                // With a coefficient of 190 / rate its corner lies near 30 Hz at each output rate.
                const float out = tap + 1e-8f - d.dc[c];
                d.dc[c] += out * d.dcCoeff;
                y[c] = out;
            }
            if (!stereo)
                y[1] = y[0];
            outL[i + k] += y[0] * d.gainLeft;
            outR[i + k] += y[1] * d.gainRight;
            d.gainLeft += d.gainLeftStep;
            d.gainRight += d.gainRightStep;
        }
        d.controlCounter -= n;
        i += n;
    }
    if (d.cutWindow > 0) {
        d.cutWindow -= frames;
        if (d.cutWindow < 0)
            d.cuttable = true;
    }
    v->stealScore = float(v->state) + v->priority + d.gainLeft + d.gainRight;
}

void SlicePlayer::renderSegment(float** outputs, int frames, int offset)
{
    for (X7Voice* v = voices; v;) {
        // Fetched first, because a finished voice is unlinked and handed back inside the loop.
        X7Voice* next = v->nextOfUser;
        renderVoice(v, outputs, frames, offset);
        Voice& d = *v->unitData<Voice>();
        float energy = 0.0f;
        for (int c = 0; c < 2; ++c)
            energy += d.band[c] * d.band[c] + d.low[c] * d.low[c] + d.dc[c] * d.dc[c];
        // A voice ends when its reader is done and the filter and DC blocker have decayed to
        // almost nothing, or at once when the amplitude envelope is off. The energy is a sum of
        // squares, so 1e-8 stands for an amplitude of about 0.0001.
        if ((d.reader.ended && energy < 1e-8f && d.startDelay == 0) || d.ampEnv.off()) {
            if (unlinkFromUser(v))
                returnVoice(v);
        }
        v = next;
    }
}

void SlicePlayer::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0 || m_scratchL.empty())
        return;
    ReadScope reading(*this);
    const float rate = outputRateOf(streamInfo());
    // Limits the cutoff's glide to 32 logarithmic units a second. A block of 441 frames at 44100
    // can move it by 0.32, a factor of about 1.38, which takes the jump out of sudden knob
    // changes.
    const float maxMove = float(frames) * 32.0f / rate;
    m_cutoff += std::clamp(m_targetCutoff - m_cutoff, -maxMove, maxMove);

    // The oldest replaced sample no voice plays any more is given back on the control side.
    m_releases.markUnused(
        [this](const Sample* s) {
            // The table this block reads may still start voices on it.
            bool used = audioTable().sample == s;
            for (X7Voice* v = voices; v && !used; v = v->nextOfUser)
                used = v->unitData<Voice>()->content == s;
            return used;
        },
        true);

    // Requests come from setChunk through these two variables, where 0 means none and slice
    // numbers are stored plus one. The exchange takes each request once; a newer one overwrites
    // one not yet taken.
    const int play = m_playRequest.exchange(0);
    const int preview = m_previewRequest.exchange(0);
    if (play > 0) {
        sendSlice(48, 100, play);
    } else if (preview == -1) {
        m_previewNext = -1;
        m_previewFrames = -1;
    } else if (preview > 0) {
        m_previewNext = preview - 1;
        m_previewFrames = 0;
        m_previewVelocity = 100;
    }

    // The block is split where the next preview slice is due, so slices start on their exact
    // frame. With 300 frames left in a block of 1024, 300 are rendered, previewStep runs, and the
    // other 724 follow.
    for (int done = 0; done < frames;) {
        if (m_previewFrames == 0)
            previewStep();
        int n = std::min(frames - done, int(m_scratchL.size()));
        if (m_previewFrames > 0)
            n = int(std::min<int64_t>(n, m_previewFrames));
        renderSegment(outputs, n, offset + done);
        if (m_previewFrames > 0)
            m_previewFrames -= n;
        done += n;
    }
    // The silent mark is removed only while voices exist; otherwise the flags stay as the caller
    // set them.
    if (voices && flags)
        *flags &= ~OutputSilent;
}

// --- content ------------------------------------------------------------------------------

int SlicePlayer::pendingReleases() const
{
    return m_releases.count();
}

void SlicePlayer::forwardToObserver()
{
    wzDSP::forwardToObserver();
    // Second half of giving samples back: process marks what is no longer in use, and the release
    // happens here, away from rendering.
    m_releases.releaseUnused();
}

// The single place where a table changes. Takes count slices plus one closing record, whose beat
// is the total length. Callers pass a copy, because a reference from table() names the retired
// table once this returns. Do not call it from inside a ReadScope: a second call there would wait
// for its own thread without end.
void SlicePlayer::install(std::vector<SliceRecord> records, int count, Sample* sample)
{
    count = std::clamp(count, 0, MaxSlices);
    if (count == 0)
        records.clear();
    else
        records.resize(size_t(count) + 1);
    // Frame fields from outside (lists, edits) must stay inside the sample the voices read.
    const int32_t frames = sample ? sample->frames : 0;
    for (SliceRecord& r : records) {
        if (sample) {
            r.cue = std::clamp(r.cue, 0, frames);
            r.start = std::clamp(r.start, 0, frames);
            r.end = std::clamp(r.end, 0, frames);
            r.rev = std::clamp(r.rev, 0, frames);
        }
        r.tag = std::clamp(r.tag, 0, 2);
        if (!std::isfinite(r.beat))
            r.beat = 0.0f;
        r.tail = std::isfinite(r.tail) ? std::clamp(r.tail, 0.0f, 1.0f) : 0.0f;
        // Values that are not finite become the middle, 0.5, and cutoff and decay become their
        // neutral 1, so a damaged record cannot send them into the filter or the gains.
        for (float* f : {&r.pitch, &r.reso, &r.lev, &r.pan})
            *f = std::isfinite(*f) ? std::clamp(*f, 0.0f, 1.0f) : 0.5f;
        for (float* f : {&r.cutoff, &r.decay})
            *f = std::isfinite(*f) ? std::clamp(*f, 0.0f, 4.0f) : 1.0f;
        r.sample = 0;
    }
    // The table written now is the one replaced the time before: a voice set up from the one in
    // use keeps reading valid data until the next replacement.
    const int next = 1 - m_current.load(std::memory_order_relaxed);
    // An audio-thread entry that began before the last replacement may still read this one.
    while (m_reading.load() == next)
        std::this_thread::yield();
    Table& t = m_tables[next];
    t.records = std::move(records);
    t.count = count;
    t.sample = count > 0 ? sample : nullptr;
    m_current.store(next, std::memory_order_release);
    if (count > 0 && sample && sample->frames > 0) {
        m_view.regionStart = float(t.records[0].start) / float(sample->frames);
        m_view.regionEnd = float(t.records[size_t(count) - 1].end) / float(sample->frames);
        m_quarterBeats = 4.0f * t.records[size_t(count)].beat;
    } else {
        m_view.regionStart = 0.0f;
        m_view.regionEnd = 1.0f;
    }
    // The last triggered slice may no longer exist in a shorter table; -1 stands for none.
    if (m_lastTriggered.load() >= count)
        m_lastTriggered.store(-1);
    ++m_tableChanges;
    ++m_paramChanges;
}

// Returns which share of the slice is its quiet tail, from 0 to 1. With ten windows, the peak in
// the second and energy below a sixteenth from the seventh on, the tail starts at window 6 and the
// result is 0.4. Slices shorter than three windows, or silent ones, give 0.
float SlicePlayer::tailMeasure(const Sample& s, int32_t start, int32_t end, int32_t window)
{
    window = std::max(1, window);
    start = std::clamp(start, 0, s.frames);
    end = std::clamp(end, start, s.frames);
    if (!s.data || end - start < 3 * window)
        return 0.0f;
    const int ch = std::max(1, s.channels);
    auto level = [&](int32_t from) {
        double sum = 0.0;
        for (int32_t f = from; f < from + window; ++f)
            for (int c = 0; c < ch; ++c) {
                const size_t i = size_t(f) * size_t(ch) + size_t(c);
                const double v = s.bitDepth == 32 ? s.floatData()[i] : s.int16Data()[i] / 32768.0;
                sum += v * v;
            }
        return sum;
    };
    // The tail starts where the windowed energy falls for good below a sixteenth of its peak
    // (a quarter in amplitude).
    const int windows = (end - start) / window;
    double peak = 0.0;
    int peakAt = 0;
    std::vector<double> e(static_cast<size_t>(windows), 0.0);
    for (int w = 0; w < windows; ++w) {
        e[size_t(w)] = level(start + w * window);
        if (e[size_t(w)] > peak)
            peak = e[size_t(w)], peakAt = w;
    }
    if (peak <= 0.0)
        return 0.0f;
    int tailAt = windows;
    // Searches backwards from the end and stops at the first loud window, so a quiet gap before a
    // later hit does not count as the tail.
    for (int w = windows - 1; w > peakAt; --w) {
        if (e[size_t(w)] >= peak / 16.0)
            break;
        tailAt = w;
    }
    return std::clamp(float(end - (start + tailAt * window)) / float(end - start), 0.0f, 1.0f);
}

void SlicePlayer::recomputeTail(int n)
{
    const Table& t = table();
    if (n < 0 || n >= t.count || !t.sample)
        return;
    std::vector<SliceRecord> records = t.records;
    SliceRecord& r = records[size_t(n)];
    // rev is where a lengthened slice turns round, so it goes back to the slice's end before the
    // tail is measured up to there.
    r.rev = r.end;
    r.tail = tailMeasure(*t.sample, r.start, r.end, m_crossfade);
    install(std::move(records), t.count, t.sample);
}

void SlicePlayer::dropSample()
{
    // The table stops naming the sample before it waits for release.
    install({}, 0, nullptr);
    m_releases.queue(m_sample);
    m_sample = nullptr;
    m_path.clear();
    m_info.clear();
}

bool SlicePlayer::loadSample(const std::string& path)
{
    setParameterValue(UseRootNote, 0.0f);
    // On success the unit holds a reference, which either goes back below or ends up in m_sample.
    // On failure the path is kept for contentChanged and getChunk, but a path already waiting is
    // not replaced.
    X7ContentItem* item = content::load(m_cache, path.c_str(), true, m_quietLoad);
    if (!item) {
        if (m_pendingPath.empty())
            m_pendingPath = path;
        return false;
    }
    auto* s = item->isSample ? static_cast<Sample*>(item) : nullptr;
    if (!usable(s)) {
        // Unreadable now is missing as well: the path waits for the patch to report it.
        X7ContentItem::release(item);
        if (m_pendingPath.empty())
            m_pendingPath = path;
        return false;
    }
    m_pendingPath.clear();
    // The beat analysis is costly, so it is attached to the sample and found there on the next
    // load. A new one receives the old metadata chain and becomes its head.
    auto* beats = static_cast<BeatAnalysis*>(s->findMetadata(BeatTag));
    if (!beats) {
        const std::vector<float> mono = mixToMono(s->data, s->bitDepth, s->channels, s->frames);
        beats = new BeatAnalysis(mono.data(), *s, s->metadata, false);
        s->metadata = beats;
    }
    const float rate = s->sampleRate;
    float t = beats->tempo > 0.0f && std::isfinite(beats->tempo) ? beats->tempo : 120.0f;
    // Beats per source frame: 120 beats a minute at 44100 gives 1 / 22050.
    const double b = t / (60.0 * rate);
    // Set together with the parameter, which holds a thousandth of the tempo (120 is stored as
    // 0.12). retempo compares the two and finds no difference until the user changes the
    // parameter.
    m_originalTempo = t;
    m_framesPerBeat = 60.0 / t * outputRateOf(streamInfo());
    setParameterValue(OriginalTempo, t * 0.001f);
    // About one millisecond, always an even number of frames: 44100 gives 2 * 22 = 44. tailMeasure
    // uses the same length as its window.
    m_crossfade = 2 * int32_t(rate * 0.0005f);

    // Each slice takes its end from the entry behind it, so the count stays below the list's size.
    const int n = std::clamp(beats->sliceCount, 0, std::min(MaxSlices, int(beats->slices.size()) - 1));
    std::vector<SliceRecord> records(size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        const BeatSliceEntry& a = beats->slices[size_t(i)];
        const BeatSliceEntry& z = beats->slices[size_t(i) + 1];
        SliceRecord& r = records[size_t(i)];
        r = SliceRecord{};
        // A negative value means that the analysis has no beat for the entry, and its frame
        // position is converted instead.
        r.beat = a.value >= 0.0f ? a.value : float(a.start * b);
        r.cue = r.start = a.start;
        r.end = z.start;
        r.rev = z.onset;
        r.tail = tailMeasure(*s, r.start, r.end, m_crossfade);
        r.tag = (a.flags & 2) ? 1 : (a.flags & 1) ? 0 : 2;
        r.pitch = 0.5f, r.cutoff = 1.0f, r.reso = 0.0f, r.decay = 1.0f, r.lev = 0.5f, r.pan = 0.5f;
    }
    SliceRecord& last = records[size_t(n)];
    last = SliceRecord{};
    last.cue = last.start = last.end = last.rev = s->frames;
    const float closing = n < int(beats->slices.size()) ? beats->slices[size_t(n)].value : -1.0f;
    last.beat = closing >= 0.0f ? closing : float(s->frames * b);
    last.pitch = 0.5f, last.cutoff = 1.0f, last.decay = 1.0f, last.lev = 0.5f, last.pan = 0.5f;

    // The table must stop naming the old sample before that sample is queued for release. Only
    // then does m_sample change.
    install(std::move(records), n, s);
    m_releases.queue(m_sample);
    m_sample = s;
    m_path = path;
    // describe hands over an array that must be freed here with delete[]; if it leaves the pointer
    // null, the info text stays empty.
    char* text = nullptr;
    s->describe(text);
    m_info = text ? text : "";
    delete[] text;
    // Comes after install, which fills the same field from the closing record, and replaces that
    // with the length of the whole sample.
    m_quarterBeats = float(s->frames * 4.0 * b);
    return true;
}

bool SlicePlayer::parseSliceList(const char* data, int size)
{
    const std::string text = textOf(data, size);
    if (text.size() < 2)
        return false;
    int version = 0, count = 0, micro = 0;
    // Skips the leading letter. "v30 8 slices 4000000 uBeats" gives version 30, 8 slices and a
    // closing beat of 4.0; the word between the numbers is read but not stored. Each failure in
    // this method returns before install, so the current table stays as it was.
    if (std::sscanf(text.c_str() + 1, "%d %d %*s %d", &version, &count, &micro) != 3)
        return false;
    if (version < 30 || version > 39 || count < 1 || count > MaxSlices)
        return false;
    size_t at = text.find_first_of("\r\n");
    std::vector<SliceRecord> records(size_t(count) + 1);
    for (int i = 0; i < count; ++i) {
        if (at == std::string::npos)
            return false;
        while (at < text.size() && uint8_t(text[at]) >= 1 && uint8_t(text[at]) <= 32)
            ++at;
        int v[9];
        int used = 0;
        // Beats are stored in millionths, tail and level in thousandths. %n tells where the
        // numbers end, so the path behind them is skipped on the way to the next line break.
        if (std::sscanf(text.c_str() + at, "%d %d %d %d %d %d %d %d %d%n", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7], &v[8], &used) != 9)
            return false;
        SliceRecord& r = records[size_t(i)];
        r = SliceRecord{};
        r.beat = float(v[0] * 1e-6);
        r.cue = v[1], r.start = v[2], r.end = v[3], r.rev = v[4];
        r.tail = float(v[5] * 0.001);
        r.tag = v[6];
        r.lev = float(v[7] * 0.001);
        r.mute = v[8] != 0;
        // The list has no columns for these, so they take their neutral values.
        r.pitch = 0.5f, r.cutoff = 1.0f, r.reso = 0.0f, r.decay = 1.0f, r.pan = 0.5f;
        at = text.find_first_of("\r\n", at + size_t(used));
    }
    SliceRecord& last = records[size_t(count)];
    last = SliceRecord{};
    last.beat = float(micro * 1e-6);
    const int32_t frames = m_sample ? m_sample->frames : 0;
    last.cue = last.start = last.end = last.rev = frames;
    last.pitch = 0.5f, last.cutoff = 1.0f, last.decay = 1.0f, last.lev = 0.5f, last.pan = 0.5f;
    install(std::move(records), count, m_sample);
    return true;
}

// Writes the format parseSliceList reads, with the sample's path ending each slice's line. The
// size includes the final zero byte. The text lives in m_text and is valid until the next call.
const char* SlicePlayer::sliceListText(int& size)
{
    const Table& t = table();
    size = 0;
    if (t.count <= 0)
        return nullptr;
    m_text.clear();
    char line[160];
    auto append = [this](const char* s, size_t n) { m_text.insert(m_text.end(), s, s + n); };
    int n = std::snprintf(line, sizeof line,
                          "v30 %d slices %d uBeats: uBeat cue start end rev tail tag lev mute path", t.count,
                          int(t.records[size_t(t.count)].beat * 1e6));
    append(line, size_t(n));
    const std::string path = m_path;
    for (int i = 0; i < t.count; ++i) {
        const SliceRecord& r = t.records[size_t(i)];
        n = std::snprintf(line, sizeof line, "\r\n%8d %6d %6d %6d %6d %d %d %d %d\t", int(r.beat * 1e6),
                          r.cue, r.start, r.end, r.rev, int(r.tail * 1000.0f), r.tag, int(r.lev * 1000.0f),
                          int(r.mute));
        // snprintf returns the length the text would have had, so it is limited to what the buffer
        // holds.
        append(line, size_t(std::max(0, std::min(n, int(sizeof line) - 1))));
        append(path.data(), path.size());
    }
    m_text.push_back('\0');
    size = int(m_text.size());
    return m_text.data();
}

// x is a share of the total beats. In four beats with slices at 0 and 2, x = 0.25 gives beat 1, so
// slice 0 is cut there. The frame is interpolated over the whole sliced region. An x outside 0 to
// just below 1 changes nothing.
void SlicePlayer::split(double x)
{
    const Table& t = table();
    const double total = totalBeats();
    if (t.count < 1 || !t.sample || !(x * total < total) || x < 0.0)
        return;
    const double B = x * total;
    const int32_t F =
        int32_t(t.records[0].start + (t.records[size_t(t.count) - 1].end - t.records[0].start) * x);
    int i = 0;
    while (i + 1 < t.count && t.records[size_t(i) + 1].beat <= B)
        ++i;
    if (t.records[size_t(i)].beat == float(B) || t.count >= MaxSlices)
        return; // a slice already starts there
    std::vector<SliceRecord> records = t.records;
    // The new slice copies the settings, end and tail of the one it is cut from; only its start
    // moves. The first part then ends at the cut and has its tail measured again.
    SliceRecord added = records[size_t(i)];
    added.beat = float(B);
    added.cue = added.start = F;
    SliceRecord& cut = records[size_t(i)];
    cut.end = cut.rev = F;
    cut.tail = tailMeasure(*t.sample, cut.start, cut.end, m_crossfade);
    records.insert(records.begin() + i + 1, added);
    install(std::move(records), t.count + 1, t.sample);
}

void SlicePlayer::join(double x)
{
    const Table& t = table();
    const double total = totalBeats();
    if (t.count < 2 || !(x * total < total))
        return;
    // Finds the first boundary at or behind x and removes it. With slices at 0, 1, 2 and 3 in four
    // beats, x = 0.5 gives m = 2, so slices 1 and 2 become one. The joined slice keeps the
    // settings of the earlier one.
    int m = 1;
    while (m < t.count && t.records[size_t(m)].beat < x * total)
        ++m;
    if (m >= t.count)
        return;
    std::vector<SliceRecord> records = t.records;
    // Every slice of a table plays its one sample.
    records[size_t(m) - 1].end = records[size_t(m)].end;
    records[size_t(m) - 1].rev = records[size_t(m)].rev;
    records.erase(records.begin() + m);
    if (X7Patch* patch = x7PatchOf(parentDsp())) {
        const int32_t index = m;
        patch->setChunk(DeletedSliceTag, &index, 4);
    }
    install(std::move(records), t.count - 1, t.sample);
}

void SlicePlayer::crop(double from, double to)
{
    const Table& t = table();
    if (t.count < 1 || !t.sample || !(from < to))
        return;
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    const double total = totalBeats();
    const double frames = t.sample->frames;
    const double closingEnd = std::max(1, t.records[size_t(t.count)].end);
    const double g = 0.005 * t.sample->sampleRate / closingEnd;
    // Both edges move inwards a little, so that a slice starting just at the right edge is left
    // out and rounding at the left edge does not bring in the slice before it.
    const double lower = from * total + g, upper = to * total - g;
    auto containing = [&](double beat) {
        int i = 0;
        while (i + 1 < t.count && t.records[size_t(i) + 1].beat <= beat)
            ++i;
        return i;
    };
    const int a = containing(lower);
    const int b = std::max(a, containing(upper));
    // Takes slices a to b and the record behind them, which becomes the new closing record. b is
    // at most the last slice, so that record exists.
    std::vector<SliceRecord> records(t.records.begin() + a, t.records.begin() + b + 2);
    const int count = b - a + 1;
    SliceRecord& first = records[0];
    first.beat = float(from * total);
    first.cue = first.start = int32_t(frames * from);
    SliceRecord& closing = records[size_t(count)];
    closing.beat = float(to * total);
    closing.cue = closing.start = closing.end = closing.rev = int32_t(frames * to);
    SliceRecord& last = records[size_t(count) - 1];
    last.end = std::min(last.end, closing.end);
    last.rev = std::min(last.rev, closing.end);
    last.rev = last.end;
    last.tail = tailMeasure(*t.sample, last.start, last.end, m_crossfade);
    // Beats count from the new start: cropping four beats from 0.25 to 0.75 gives 1 to 3, which
    // becomes 0 to 2.
    const float base = records[0].beat;
    for (SliceRecord& r : records)
        r.beat -= base;
    install(std::move(records), count, t.sample);
}

void SlicePlayer::retempo()
{
    const Table& t = table();
    const float tempo = value(OriginalTempo) * 1000.0f;
    if (!m_sample || t.count < 1 || !(tempo > 1.0f) || std::fabs(tempo - m_originalTempo) <= 0.001f)
        return;
    std::vector<SliceRecord> records = t.records;
    // The audio's length is fixed, so a changed tempo changes how many beats it spans. From 120 to
    // 60, a slice at beat 2 moves to beat 1; the frame positions stay.
    const float k = tempo / m_originalTempo;
    for (SliceRecord& r : records)
        r.beat *= k;
    m_originalTempo = tempo;
    m_framesPerBeat = 60.0 / tempo * outputRateOf(streamInfo());
    install(std::move(records), t.count, t.sample);
}

bool SlicePlayer::contentChanged(uint32_t id, const char* data, int size)
{
    const std::string oldPath = textOf(data, size);
    std::string newPath;
    // A replacement carries the old path, a zero byte and the new path. Without a second path it
    // is handled like a deletion.
    if (id == ReplacedChunk && size_t(size) > oldPath.size() + 1)
        newPath = textOf(data + oldPath.size() + 1, size - int(oldPath.size()) - 1);
    const bool deleted = newPath.empty();
    if (oldPath.empty())
        return false;
    if (oldPath == m_pendingPath) {
        if (deleted) {
            dropSample();
            m_pendingPath.clear();
        } else {
            // Cleared before loading, because loadSample records a failed path only when none is
            // waiting; this way the new path can take its place.
            m_pendingPath.clear();
            loadSample(newPath);
        }
        if (m_sample && !m_pendingSlices.empty())
            parseSliceList(m_pendingSlices.c_str(), int(m_pendingSlices.size()) + 1);
        m_pendingSlices.clear();
        return true;
    }
    if (oldPath == m_path) {
        if (deleted) {
            dropSample();
            return true;
        }
        // The new sample is loaded and checked first, so a failure leaves the old one playing.
        // install then clamps the slices' frames to the new length.
        X7ContentItem* item = content::load(m_cache, newPath.c_str(), true, m_quietLoad);
        auto* s = item && item->isSample ? static_cast<Sample*>(item) : nullptr;
        if (!usable(s)) {
            if (item)
                X7ContentItem::release(item);
            return false;
        }
        // The slices stay; they now play the new file.
        const Table& t = table();
        install(t.records, t.count, s);
        m_releases.queue(m_sample);
        m_sample = s;
        m_path = newPath;
        return true;
    }
    return false;
}

void SlicePlayer::fillOverview(int32_t* buffer, int count) const
{
    // Pairs of minimum and maximum (16-bit scale) per column over the sliced region.
    const int columns = count / 2;
    const Table& t = table();
    const Sample* s = t.sample;
    std::fill(buffer, buffer + count, 0);
    if (!s || t.count < 1 || columns < 1)
        return;
    const int32_t from = t.records[0].start, to = std::max(from + 1, t.records[size_t(t.count) - 1].end);
    const int ch = s->channels;
    for (int c = 0; c < columns; ++c) {
        // Widened to 64 bits because region length times column can exceed 32 bits. Each column
        // reads at least one frame, even when there are more columns than frames. For stereo the
        // first channel alone is drawn.
        const int32_t a = from + int32_t(int64_t(to - from) * c / columns);
        const int32_t b = std::max(a + 1, from + int32_t(int64_t(to - from) * (c + 1) / columns));
        float lo = 0.0f, hi = 0.0f;
        for (int32_t f = a; f < b && f < s->frames; ++f) {
            const size_t i = size_t(f) * size_t(ch);
            const float v = s->bitDepth == 32 ? s->floatData()[i] : s->int16Data()[i] / 32768.0f;
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        buffer[2 * c] = int32_t(std::clamp(lo, -1.0f, 1.0f) * 32767.0f);
        buffer[2 * c + 1] = int32_t(std::clamp(hi, -1.0f, 1.0f) * 32767.0f);
    }
}

const uint8_t* SlicePlayer::exportSequence(bool stopAt79, int& size)
{
    const Table& t = table();
    size = 0;
    if (t.count < 1)
        return nullptr;
    // Room for every slice: a full table exports whole.
    const int capacity = std::max(2016, 64 + 16 * t.count);
    MidiFileWriter w(capacity + 32, capacity);
    w.begin("Slice Sequence");
    for (int k = 0; k < t.count; ++k) {
        const SliceRecord& r = t.records[size_t(k)];
        // Slice 0 is note 48. Notes beyond 127 continue on the next channel, so slice 80 becomes
        // note 0 on channel 1. Controller 119 goes ahead of each note and carries its class.
        const int q = 48 + k;
        const int channel = std::min(15, q / 128);
        const int cls = r.tag == 0 ? 1 : r.tag == 1 ? 2 : 0;
        w.channelMessage(0xB0 | channel, 119, cls);
        w.channelMessage(0x90 | channel, q % 128, 100);
        if (stopAt79 && q == 127) {
            w.advance(double(t.records[size_t(t.count)].beat - r.beat));
            break;
        }
        w.advance(double(t.records[size_t(k) + 1].beat - r.beat));
        w.channelMessage(0x90 | channel, q % 128, 0);
    }
    int n = 0;
    const uint8_t* bytes = w.finish(n);
    // Kept in a member so that the returned pointer stays valid after the local writer is gone,
    // until the next export.
    m_export.assign(bytes, bytes + std::max(0, n));
    size = int(m_export.size());
    return m_export.empty() ? nullptr : m_export.data();
}

X7ContentReference* SlicePlayer::contentReference(const std::string& path) const
{
    // A new object on each call that the unit does not keep, so whoever asked through getChunk has
    // to take it over.
    return new X7ContentReference(path.c_str(), m_info.empty() ? nullptr : m_info.c_str(), nullptr);
}

bool SlicePlayer::setChunk(uint32_t id, const void* data, int size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (id) {
    case ContentInfo:
        m_info = textOf(data, size);
        return true;
    case Content: {
        const std::string path = textOf(data, size);
        if (path.empty()) {
            dropSample();
            m_pendingPath.clear();
            return true;
        }
        return loadSample(path);
    }
    case SliceInfo:
        if (!data || size <= 7)
            return false;
        // While the sample is waiting for its path, the slice list waits too; contentChanged
        // applies it once the sample is there.
        if (!m_pendingPath.empty()) {
            m_pendingSlices = textOf(data, size);
            return true;
        }
        if (!m_sample)
            return false;
        return parseSliceList(static_cast<const char*>(data), size);
    case PlaySliceChunk:
    case PreviewChunk: {
        if (!data || size < 4)
            return false;
        int32_t n;
        std::memcpy(&n, data, 4);
        // Stored plus one so that slice 0 differs from 0, which means no request. A negative
        // number stops the preview.
        if (id == PlaySliceChunk)
            m_playRequest.store(n >= 0 ? n + 1 : 0);
        else
            m_previewRequest.store(n < 0 ? -1 : n + 1);
        return true;
    }
    case OverviewChunk:
        // The editor hands its own buffer to be filled.
        if (data && size >= 8)
            fillOverview(static_cast<int32_t*>(const_cast<void*>(data)), size / 4);
        return true;
    case RetempoChunk:
        retempo();
        return false;
    case SplitChunk:
    case JoinChunk: {
        if (!data || size < 8)
            return false;
        double x;
        std::memcpy(&x, data, 8);
        if (std::isfinite(x))
            id == SplitChunk ? split(x) : join(x);
        return true;
    }
    case TailChunk: {
        if (!data || size < 4)
            return false;
        int32_t n;
        std::memcpy(&n, data, 4);
        recomputeTail(n);
        return true;
    }
    case ReplaceSliceChunk: {
        if (!data || size < int(sizeof(SliceRecord)))
            return false;
        const Table& t = table();
        const int last = m_lastTriggered;
        if (last < 0 || last >= t.count)
            return true;
        SliceRecord given;
        std::memcpy(&given, bytes, sizeof given);
        std::vector<SliceRecord> records = t.records;
        const SliceRecord anchor = records[size_t(last)];
        // The given record goes to the last triggered slice and to others within 0.001 beats of
        // it. Each keeps its own beat, and its start is set to the cue of the triggered slice,
        // whatever the given record says.
        for (int i = 0; i < t.count; ++i) {
            if (std::fabs(records[size_t(i)].beat - anchor.beat) > 0.001f)
                continue;
            SliceRecord r = given;
            r.beat = records[size_t(i)].beat;
            r.cue = r.start = anchor.cue;
            records[size_t(i)] = r;
        }
        install(std::move(records), t.count, t.sample);
        return true;
    }
    case ResliceChunk:
        if (m_sample)
            if (X7Patch* patch = x7PatchOf(parentDsp()))
                patch->setChunk(ResliceTag, nullptr, 0);
        return true;
    case ReloadChunk:
        // Passed as a copy, because loadSample takes its path by reference and also writes m_path.
        return m_path.empty() ? false : loadSample(std::string(m_path));
    case CropChunk: {
        if (!data || size < 16)
            return false;
        double r[2];
        std::memcpy(r, data, 16);
        if (std::isfinite(r[0]) && std::isfinite(r[1]))
            crop(r[0], r[1]);
        return true;
    }
    case ReplacedChunk:
    case DeletedChunk:
        if (!data || size <= 0)
            return false;
        return contentChanged(id, static_cast<const char*>(data), size);
    default:
        return false;
    }
}

const void* SlicePlayer::getChunk(uint32_t id, int& size)
{
    size = 0;
    switch (id) {
    case ContentInfo:
        size = int(m_info.size()) + 1;
        return m_info.c_str();
    case Content: {
        // A path still waiting to be loaded goes before the current one, so saving a patch keeps
        // the reference to a file that could not be opened. SliceInfo treats its waiting text the
        // same way.
        const std::string& p = m_pendingPath.empty() ? m_path : m_pendingPath;
        size = p.empty() ? 0 : int(p.size()) + 1;
        return p.empty() ? nullptr : p.c_str();
    }
    case SliceInfo:
        if (!m_pendingSlices.empty()) {
            size = int(m_pendingSlices.size()) + 1;
            return m_pendingSlices.c_str();
        }
        return sliceListText(size);
    case QuarterBeatsChunk:
        m_quarterAnswer = m_quarterBeats;
        size = 4;
        return &m_quarterAnswer;
    case ExportTo79Chunk:
        return exportSequence(true, size);
    case ExportChunk:
    case ExportTagChunk:
        return exportSequence(false, size);
    case ViewChunk:
    case ViewTagChunk:
        size = int(sizeof(SliceView));
        return &view();
    case CapabilitiesChunk: {
        const int32_t caps[5] = {3, 3, 1, ActivityCount, 2};
        std::memcpy(m_answer, caps, sizeof caps);
        size = 20;
        return m_answer;
    }
    case ActivityChunk: {
        const int count = table().count;
        // Each request lowers the cells by one until they rest at 10 for up to 13 slices or at 1
        // for more, so the asking rate sets how fast the display falls. A cell at 18 reads 17,
        // then 16. An empty table reads 0.
        const int32_t rest = count <= 13 ? 10 : 1;
        for (int i = 0; i < ActivityCount; ++i) {
            int32_t v = m_activity[i].load(std::memory_order_relaxed);
            v = count == 0 ? 0 : v > rest ? v - 1 : rest;
            m_activity[i].store(v, std::memory_order_relaxed);
            m_answer[i] = v;
        }
        size = int(sizeof m_answer);
        return m_answer;
    }
    case UsedContentChunk:
        if (m_path.empty())
            return nullptr;
        size = 4;
        return contentReference(m_path);
    case MissingChunk:
        if (m_pendingPath.empty())
            return nullptr;
        size = 4;
        return contentReference(m_pendingPath);
    case SliceCountChunk:
        m_answer[0] = table().count;
        size = 4;
        return m_answer;
    default:
        return nullptr;
    }
}
