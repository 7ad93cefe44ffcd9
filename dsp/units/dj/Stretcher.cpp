/*
 * Plays a loaded sample with time and pitch set apart, by reading it in short crossfaded grains,
 * or plainly as varispeed. Parameters are turned into cached values here, and a change counter
 * tells sounding voices to pick them up. MIDI events start, glide and release voices; process then
 * runs each voice through grain scheduling, the grain reader, a filter and a gain and pan stage.
 * Samples are loaded and analysed outside m_mutex and swapped in under it, while process renders
 * only if it gets that mutex at once. A replaced sample waits in m_releases until no voice holds
 * it and forwardToObserver gives it back.
 */
#include "dsp/units/dj/Stretcher.h"

#include "dsp/units/dj/PlayerEnvelopes.h"
#include "dsp/content/WaveformOverview.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t BeatTag = 0x42337461;   // 'B3ta'
constexpr uint32_t PitchTag = 0x50697441;  // 'PitA'
constexpr uint32_t GrooveTag = 0x67727665; // 'grve'
constexpr double Semitone = 0.057762265;   // ln 2 / 12
constexpr float MinPeriod = 16.0f;         // an unvoiced or empty track never stalls the walk

// Reverses the eight bytes, which lets setChunk read a view stored in the other byte order.
double swapDouble(double v)
{
    unsigned char b[8];
    std::memcpy(b, &v, 8);
    std::reverse(b, b + 8);
    std::memcpy(&v, b, 8);
    return v;
}

// Gives a usable pitch period in frames: a missing track, a value that is not finite or one under
// 16 becomes 128. The loops in scheduleGrain step by this result, so it has to stay well above
// zero or they would not get ahead.
float periodAt(const PitchAnalysis* p, double position)
{
    const float u = p ? p->periodAt(position) : 0.0f;
    return u >= MinPeriod && std::isfinite(u) ? u : MinPeriod * 8.0f;
}

} // namespace

Stretcher::Stretcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Stretcher);
    if (X7Patch* patch = x7PatchOf(parent)) {
        attachToPatch(&patch->voices());
        // The patch's loader: the content cache of the instance the patch plays in.
        if (auto* instance = dynamic_cast<X7Instance*>(patch->parentDsp()))
            m_cache = instance->contentCache();
    }
    for (EnvelopeParams* e : {&m_filterEnv, &m_ampEnv}) {
        setPlayerEnvelopeShape(*e);
        e->tickRate = 44100.0f;
        e->syncFactor = 1.0f;
        e->velocityFloor = 0.06309588f;
        e->velocityCurve = EnvelopeParams::Normal;
    }
    // Comes last because it replays the parameters through setParameterValue, which writes into
    // the envelopes prepared above.
    setStreamInfo(streamInfo);
}

Stretcher::~Stretcher()
{
    // Voices go before the sample: their data points at it and at its analysis records, and the
    // release below may free both.
    releaseAllVoices();
    if (m_sample)
        X7ContentItem::release(m_sample);
}

// Moves a root key by octaves into the range 52 to 67, with 60 for a key of zero or less. The
// upward loop runs on through 52, so 40 becomes 64 and not 52, while a key of 52 stays as it is;
// 72 becomes 60.
int Stretcher::foldRootKey(int r)
{
    if (r <= 0)
        return 60;
    if (r <= 51)
        while (r <= 52)
            r += 12;
    while (r > 67)
        r -= 12;
    return r;
}

int Stretcher::listIndex(int index, int entries) const
{
    // Rounds a 0 to 1 parameter to the nearest of the entries. With five entries, 0.4 gives 0.4 *
    // 4 + 0.5 = 2.1, so index 2, and 1.0 gives index 4.
    return std::min(entries - 1, int(value(index) * float(entries - 1) + 0.5f));
}

int Stretcher::pendingReleases() const
{
    return m_releases.count();
}

// --- parameters ---------------------------------------------------------------------------

void Stretcher::updatePitch()
{
    // The sum is in semitones. renderVoice reads it afresh for each piece it renders, so a bend
    // reaches sounding voices without raising m_paramChanges.
    m_totalPitch = m_pitch + m_bendRange * m_bendAmount + m_bendOffset;
}

void Stretcher::speedUpdate()
{
    const double hostTempo = streamInfo() ? streamInfo()->tempo() : 120.0;
    // A speed of 1 plays at the sample's own pace. Synced, a host at 120 and a sample at 100 give
    // 1.2; otherwise the parameter's middle gives 1. The counter raised next makes sounding voices
    // recompute their advance.
    m_speed = m_tempoSync ? float(hostTempo / m_sampleTempo) : 2.0f * value(Speed);
    ++m_paramChanges;
}

void Stretcher::setParameterValue(int i, float x)
{
    wzDSP::setParameterValue(i, x);
    if (i < 0 || i >= totalCount())
        return;
    // From here on the stored value counts rather than the argument, as several cases combine two
    // parameters and read the other one from the same store.
    x = value(i);
    const bool b = x >= 0.5f;
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    switch (i) {
    case Pitch:
    case Fine:
        // Whole semitones from -24 to 24, plus up to one semitone of fine tuning either way. A
        // Pitch of 0.75 gives int(36.5) - 24 = 12. Both parameters share this line, since the
        // result needs the two together.
        m_pitch = float(int(value(Pitch) * 48.0f + 0.5f) - 24) + (2.0f * value(Fine) - 1.0f);
        updatePitch();
        break;
    case BendRange:
        m_bendRange = float(int(x * 12.0f + 0.5f));
        updatePitch();
        break;
    case Polyphony:
        // The parameter's own value has no say here: the mode decides between eight voices and
        // one. That is why the Mode case sends the Polyphony value through again after changing
        // m_mode.
        setMaxPoly(m_mode == Varispeed ? 8 : 1);
        m_monoInternal = m_mode != Varispeed;
        break;
    case Mode:
        m_mode = listIndex(Mode, 5);
        // Modes up to Vocoder follow the pitch track, which the loaded sample may not have yet.
        // Analysing a whole sample is long work, so it is left to forwardToObserver; a voice
        // started before that falls back to Cyclic.
        if (m_mode <= Vocoder)
            m_analysisPending = true;
        setParameterValue(Polyphony, value(Polyphony));
        break;
    case TempoSync:
        m_tempoSync = b;
        speedUpdate();
        break;
    case SelfSync:
        m_selfSync = b;
        break;
    case Speed:
        speedUpdate();
        break;
    case Window: {
        // The window runs from 1 to 97 ms on a square curve, and the stored rate is its inverse in
        // output frames. At 0.5 it is 25 ms, which is 1102.5 frames at 44100 Hz.
        const float ms = 1.0f + 96.0f * x * x;
        m_grainRate = 1.0f / (ms * 0.001f * rate);
        break;
    }
    case Transients:
        m_transientAmount = 0.1f * x;
        break;
    case Random:
        // A depth on a natural-log scale, since scheduleGrain exponentiates it. The full value is
        // half of ln 2, so a random draw of 1 changes the grain rate by a factor of about 1.41.
        m_randomDepth = 0.3465736f * x * x;
        break;
    case Formant:
        m_formant = (2.0f * x - 1.0f) * 0.6931472f;
        // Natural log of the formant ratio, one octave down to one octave up, with no shift at the
        // middle.
        break;
    case KeyFormant:
        // Natural log per semitone of played pitch. At 1 the formants move exactly with the key,
        // at 0.5 they stay where they are and at 0 they move against it.
        m_keyFormant = (2.0f * x - 1.0f) * 0.057762265f;
        break;
    case Start:
        m_start = x;
        break;
    case FiltOn:
        m_filterOn = b;
        break;
    case FiltMode:
    case Reso: {
        m_filterMode = listIndex(FiltMode, 4);
        const float r = value(Reso);
        // Resonance lowers the damping on a square curve. Filter mode 3 stops at 1.5 * 0.35 * 0.35
        // + 0.003, about 0.187, while the other modes go down to 0.003. The added constant keeps
        // the damping above zero at full resonance.
        const float d = m_filterMode == 3 ? 0.8f - 0.45f * r : 1.0f - r;
        m_damping = 1.5f * d * d + 0.003f;
        break;
    }
    case Cutoff:
        // Natural log of the angular frequency per output frame, from 20 Hz at 0 to about 40 kHz
        // at 1. Being a log, the envelope, key tracking and per-note offset can simply be added to
        // it. This is only the target, which m_cutoff approaches in processPiece.
        m_targetCutoff = 7.6009f * x + std::log(125.66371f / rate);
        break;
    case FiltAttack:
        m_filterEnv.setParameter(1, x);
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
        // Symmetric about the middle, and finer near it than at the ends: 0.75 gives about 3.23
        // and 1.0 about 9.49, in the log units of the cutoff.
        const float y = x - 0.5f;
        m_envDepth = 6.9f * (y + 3.5f * y * std::fabs(y));
        break;
    }
    case FiltEnvVel:
        m_filterEnv.setParameter(19, x);
        break;
    case FiltKey:
        m_keyTrack = x * 0.057762265f;
        break;
    case Attack:
        m_ampEnv.setParameter(1, x);
        m_ampEnv.setParameter(3, 0.4f + 0.2f * x);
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
        m_level = 4.0f * x * x;
        break;
    case VelSens:
        m_ampEnv.setParameter(19, x);
        break;
    case KeyPan:
        // Entry 0 leaves the pan alone, 1 to 10 scale it by key, 11 alternates sides and 12 is
        // random; startVoice turns the entry into an offset.
        m_keyPan = listIndex(KeyPan, 13);
        break;
    case LoopMode:
        m_loopMode = listIndex(LoopMode, 2);
        break;
    case UserMode: {
        // Presets 1 and 2 set the Window parameter and the others change nothing. The change goes
        // through the parent, so with no wzDSP parent it does not happen.
        const int preset = listIndex(UserMode, 6);
        if (auto* parent = dynamic_cast<wzDSP*>(parentDsp())) {
            if (preset == 1)
                parent->childParameterChanged(this, Window, 0.78f);
            else if (preset == 2)
                parent->childParameterChanged(this, Window, 0.33f);
        }
        break;
    }
    case Tempo:
        // The parameter holds thousandths of the tempo, so 0.12 is 120. A value of 0.001 or less
        // keeps the former tempo, which speedUpdate divides by. At 120, a sample of 88200 frames
        // at 44100 Hz counts 4 beats and 16 sixteenths.
        if (x > 0.001f) {
            m_sampleTempo = 1000.0f * x;
            if (m_sample && m_sample->sampleRate > 0.0f) {
                m_beatsInSample = m_sampleTempo / 60.0f * float(m_sample->frames) / m_sample->sampleRate;
                m_sixteenthsInSample = 4.0f * m_beatsInSample;
            }
            ++m_view.changeCount;
        }
        speedUpdate();
        break;
    default:
        break;
    }
    // Voices compare this counter with the one they saw last, so renderVoice refreshes their
    // envelopes and advance only after a change.
    ++m_paramChanges;
}

bool Stretcher::setStreamInfo(wzStreamInfo* info)
{
    // Sounding voices carry ratios worked out for the former output rate, such as baseRate and
    // lowCut, so they are let go before the rate changes.
    releaseAllVoices();
    m_view.playPosition = -1.0;
    wzDSP::setStreamInfo(info);
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    // At least one frame, because process cuts long blocks into pieces of the scratch size and
    // renders nothing while the buffers are empty.
    const int block = std::max(1, streamInfo() ? streamInfo()->blockSize() : 1024);
    m_scratchL.assign(size_t(block), 0.0f);
    m_scratchR.assign(size_t(block), 0.0f);
    // The envelopes are stepped once per ControlStep frames in outputStage, so their clock is the
    // output rate divided by that step.
    setPlayerEnvelopeRate(m_filterEnv, m_ampEnv, rate / ControlStep);
    m_bendAmount = 0.0f;
    m_altPan = 0.5f;
    // Several cached values depend on the sample rate, among them the grain rate and the cutoff,
    // so the parameters are run through again.
    for (int i = 0; i <= Test; ++i)
        setParameterValue(i, value(i));
    // Jumps straight to the target, so the first block after a rate change does not sweep the
    // filter.
    m_cutoff = m_targetCutoff;
    return true;
}

void Stretcher::tempoChanged(unsigned flags)
{
    if (flags & TempoChange)
        speedUpdate();
}

// --- content ------------------------------------------------------------------------------

void Stretcher::analyse(Sample* s, bool withPitch)
{
    // Records already on the sample are kept, so a repeated call costs just two lookups.
    const bool needBeats = !s->findMetadata(BeatTag);
    const bool needPitch = withPitch && !s->findMetadata(PitchTag);
    if (!needBeats && !needPitch)
        return;
    // The mixdown and both analyses run before the mutex is taken. Under the mutex they would make
    // process skip its blocks for as long as they last.
    const std::vector<float> mono = mixToMono(s->data, s->bitDepth, s->channels, s->frames);
    Sample::Metadata* beats = needBeats ? new BeatAnalysis(mono.data(), *s, nullptr, false) : nullptr;
    Sample::Metadata* pitch =
        needPitch ? new PitchAnalysis(mono.data(), s->frames, nullptr, s->sampleRate) : nullptr;
    // Voices read the records through the sample's list only at note on, on the audio thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Sample::Metadata* m : {beats, pitch}) {
        if (!m)
            continue;
        // New records go in front of the list and existing ones stay where they are, so the
        // pointers that sounding voices took at note on remain good.
        m->next = s->metadata;
        s->metadata = m;
    }
}

void Stretcher::unloadSample()
{
    Sample* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = m_sample;
        m_sample = nullptr;
        m_path.clear();
    }
    // The old sample is queued rather than released, since voices may still be reading it.
    // processPiece marks it once none does, and forwardToObserver then releases it.
    m_releases.queue(old);
    m_missing.clear();
    m_info.clear();
    ++m_view.changeCount;
}

bool Stretcher::loadSample(const char* data, int size, bool keepRegion)
{
    std::string path(data ? data : "", data ? data + std::max(0, size) : data);
    // Chunk sizes count the closing zero, as getChunk does when it reports a path, so the string
    // is cut at the first zero before it is used or compared.
    path.erase(std::find(path.begin(), path.end(), '\0'), path.end());
    const StretchView kept = m_view;
    if (path.empty()) {
        unloadSample();
        return true;
    }
    X7ContentItem* item = content::load(m_cache, path.c_str(), true, false);
    // A failed load leaves the current sample in place. The path is noted unless an earlier
    // missing one is, and getChunk then answers Content with the missing path in place of the
    // loaded one.
    if (!item) {
        if (m_missing.empty())
            m_missing = path;
        return false;
    }
    auto* s = item->isSample ? static_cast<Sample*>(item) : nullptr;
    // Later code relies on these limits: at least two frames, because the loop end is clamped
    // between 2 and the frame count, and a positive rate, because the beat count divides by it.
    // The item is given back when they are not met.
    const bool usable = s && s->data && s->frames >= 2 && (s->channels == 1 || s->channels == 2) &&
                        (s->bitDepth == 16 || s->bitDepth == 32) && s->sampleRate > 0.0f;
    if (!usable) {
        X7ContentItem::release(item);
        return false;
    }
    m_missing.clear();
    // Analysis comes before the sample is published, so the first note already finds the records.
    // Light loading skips it in Varispeed, which reads neither beats nor pitch to place its sound.
    if (!(m_lightLoad && m_mode == Varispeed))
        analyse(s, m_mode <= Vocoder);

    Sample* old = nullptr;
    {
        // The pointer, path and root key change together while process is kept out, so a block
        // sees either the old sample with its key or the new one with its own.
        std::lock_guard<std::mutex> lock(m_mutex);
        old = m_sample;
        m_sample = s;
        m_path = path;
        m_rootKey = foldRootKey(s->rootKey);
    }
    m_releases.queue(old);
    char* text = nullptr;
    // The text comes back as an array that this method has to free, or the pointer stays null.
    s->describe(text);
    m_info = text ? text : "";
    delete[] text;

    const auto* beats = static_cast<const BeatAnalysis*>(s->findMetadata(BeatTag));
    // The beat analysis is asked first, then the sample's own tempo, and 120 is used when neither
    // is positive. Going through setParameterValue also updates the beat counts and the speed.
    float tempo = 0.12f;
    if (beats && beats->tempo > 0.0f)
        tempo = beats->tempo * 0.001f;
    else if (s->tempo > 0.0f)
        tempo = s->tempo * 0.001f;
    setParameterValue(Tempo, tempo);

    auto* parent = dynamic_cast<wzDSP*>(parentDsp());
    if (s->loopLength > 0) {
        // Loop marks are kept as fractions, and the region is reset to the whole sample below so
        // that they fit it. A loop of 250 frames ending at 750 in a sample of 1000 gives 0.25 and
        // 0.75.
        m_view.loopLength = double(s->loopLength) / s->frames;
        m_view.loopEnd = s->loopEnd > 0 ? double(s->loopEnd) / s->frames : 1.0;
        // The loop mode follows the new sample. The parent makes the change when there is one, and
        // otherwise the value is set here directly.
        if (m_loopMode != 1) {
            if (parent)
                parent->childParameterChanged(this, LoopMode, 1.0f);
            else
                setParameterValue(LoopMode, 1.0f);
        }
    } else {
        m_view.loopLength = m_view.loopEnd = 1.0;
        if (m_loopMode == 1) {
            if (parent)
                parent->childParameterChanged(this, LoopMode, 0.0f);
            else
                setParameterValue(LoopMode, 0.0f);
        }
    }
    m_view.regionStart = 0.0;
    m_view.regionEnd = 1.0;
    if (keepRegion) {
        m_view.regionStart = kept.regionStart;
        m_view.regionEnd = kept.regionEnd;
        m_view.loopLength = kept.loopLength;
        m_view.loopEnd = kept.loopEnd;
    }
    m_view.zoomStart = 0.0;
    m_view.zoomEnd = 1.0;
    m_view.playPosition = -1.0;
    m_view.frames = s->frames;
    m_levelCurve.assign(nullptr, 0);
    m_panCurve.assign(nullptr, 0);
    ++m_view.changeCount;
    return true;
}

X7ContentReference* Stretcher::contentReference(const std::string& path)
{
    // No pointer to the new reference is kept here, so whoever asked for the chunk takes it over.
    return new X7ContentReference(path.c_str(), m_info.empty() ? nullptr : m_info.c_str(), nullptr);
}

bool Stretcher::setChunk(uint32_t id, const void* data, int size)
{
    switch (id) {
    case ContentInfo:
        m_info.assign(static_cast<const char*>(data ? data : ""), data ? size_t(std::max(0, size)) : 0);
        m_info.erase(std::find(m_info.begin(), m_info.end(), '\0'), m_info.end());
        return true;
    case Content:
        return loadSample(static_cast<const char*>(data), size, false);
    case ViewData: {
        if (!data || size <= 40)
            return true;
        double d[5];
        std::memcpy(d, data, 40);
        // The leading 1.0 doubles as a byte-order mark: if it reads as 1.0 only after swapping,
        // the five values are swapped, and if it does so neither way the chunk is refused. Data of
        // 40 bytes or less is accepted without changing the view.
        if (d[0] != 1.0) {
            if (swapDouble(d[0]) != 1.0)
                return false;
            for (double& v : d)
                v = swapDouble(v);
        }
        m_view.regionStart = d[1];
        m_view.regionEnd = d[2];
        m_view.loopLength = d[3];
        m_view.loopEnd = d[4];
        ++m_view.changeCount;
        return true;
    }
    case LevelCurve:
        return m_levelCurve.assign(data, unsigned(std::max(0, size)));
    case PanCurve:
        return m_panCurve.assign(data, unsigned(std::max(0, size)));
    case ZoomResetChunk:
        m_view.zoomStart = 0.0;
        m_view.zoomEnd = 1.0;
        return true;
    case RelocateChunk:
    case RelocateDeferredChunk: {
        if (!data || size <= 0)
            return false;
        const char* text = static_cast<const char*>(data);
        // The chunk holds two zero-terminated strings, the old path and then the new one. For
        // a.wav and b.wav the second starts at byte 6. With no second string the new path is
        // empty, and loading it unloads the sample.
        const std::string oldPath(text, strnlen(text, size_t(size)));
        // A path that could not be loaded can be relocated too. A chunk naming neither path is
        // refused, as it does not concern this unit.
        const bool named =
            (!m_path.empty() && oldPath == m_path) || (!m_missing.empty() && oldPath == m_missing);
        if (!named)
            return false;
        const size_t at = oldPath.size() + 1;
        std::string newPath;
        if (at < size_t(size))
            newPath.assign(text + at, strnlen(text + at, size_t(size) - at));
        const StretchView kept = m_view;
        loadSample(newPath.c_str(), int(newPath.size()), true);
        m_view.regionStart = kept.regionStart;
        m_view.regionEnd = kept.regionEnd;
        m_view.loopLength = kept.loopLength;
        m_view.loopEnd = kept.loopEnd;
        ++m_view.changeCount;
        return true;
    }
    default:
        return false;
    }
}

const void* Stretcher::getChunk(uint32_t id, int& size)
{
    size = 0;
    switch (id) {
    case ContentInfo:
        size = m_info.empty() ? 0 : int(m_info.size()) + 1;
        return m_info.empty() ? nullptr : m_info.c_str();
    case Content: {
        const std::string& p = m_missing.empty() ? m_path : m_missing;
        size = p.empty() ? 0 : int(p.size()) + 1;
        return p.empty() ? nullptr : p.c_str();
    }
    case ViewData:
        size = int(sizeof m_view);
        return &m_view;
    case LevelCurve:
    case PanCurve: {
        const CurveMap& c = id == LevelCurve ? m_levelCurve : m_panCurve;
        size = 8 * c.count();
        return c.table();
    }
    case OverviewChunk: {
        // Control side: the sample cannot change under the lock, and the record stays with it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_overviewAnswer = WaveformOverview::of(m_sample);
        // The answer is the address of a member that holds the overview pointer, so the size is
        // that of a pointer and not of the overview. A local variable would be gone when the
        // caller reads it.
        size = m_overviewAnswer ? int(sizeof m_overviewAnswer) : 0;
        return m_overviewAnswer ? &m_overviewAnswer : nullptr;
    }
    case BeatsChunk:
        size = 4;
        return &m_beatsInSample;
    case SixteenthsChunk:
        size = 4;
        return &m_sixteenthsInSample;
    case CapabilitiesChunk: {
        const int32_t caps[5] = {3, 2, 1, 1, 0};
        std::memcpy(m_answer, caps, sizeof caps);
        size = 20;
        return m_answer;
    }
    case PositionChunk:
        // 0 means stopped and 1 to 32 mark the place in the sample: position 0 gives 1, 0.5 gives
        // 16 and 1.0 gives 32.
        m_answer[0] = m_view.playPosition < 0.0 ? 0 : int32_t(m_view.playPosition * 31.9) + 1;
        size = 4;
        return m_answer;
    case UsedContentChunk:
        if (m_path.empty())
            return nullptr;
        size = 4;
        return contentReference(m_path);
    case MissingChunk:
        if (m_missing.empty())
            return nullptr;
        size = 4;
        return contentReference(m_missing);
    default:
        return nullptr;
    }
}

void Stretcher::forwardToObserver()
{
    wzDSP::forwardToObserver();
    m_releases.releaseUnused();
    if (m_analysisPending) {
        // Cleared before the work starts, so a mode change made during the analysis sets it again
        // and is served by the next call.
        m_analysisPending = false;
        if (m_sample)
            analyse(m_sample, true);
    }
    if (--m_idleCountdown <= 0) {
        // The groove of the parent is fetched as the part always did; it does not change the
        // sound of this unit.
        m_idleCountdown = 10;
        if (auto* parent = dynamic_cast<wzDSP*>(parentDsp())) {
            int n = 0;
            parent->getChunk(GrooveTag, n);
        }
    }
}

// --- notes --------------------------------------------------------------------------------

void Stretcher::releaseVoice(X7Voice* voice, float*)
{
    // Marks the voice as killed but lets it fade: it is rendered until its fast release ends, and
    // processPiece then returns it to the pool. A voice of another owner gets the state alone,
    // because its unit data has a different layout.
    voice->state = X7Voice::Killed;
    if (voice->owner != this)
        return;
    auto* d = voice->unitData<Voice>();
    if (!d->filterEnv.oneShot)
        d->filterEnv.enterStage(EnvelopeParams::Release);
    d->ampEnv.enterStage(EnvelopeParams::FastRelease);
}

namespace {

// The gentle counterpart of releaseVoice: the envelopes go to their normal release, and a one-shot
// envelope is left to run to its end.
void softRelease(X7Voice* v, Stretcher::Voice* d)
{
    v->state = X7Voice::Released;
    if (!d->filterEnv.oneShot)
        d->filterEnv.enterStage(EnvelopeParams::Release);
    if (!d->ampEnv.oneShot)
        d->ampEnv.enterStage(EnvelopeParams::Release);
}

void glide(X7Voice* v, Stretcher::Voice* d, int note)
{
    // Moves a sounding voice to another key and takes back earlier transpositions, whose negative
    // sum is kept in tuning. A voice on 60 raised by 2 has tuning -2; gliding to 64 adds 4 - 2, so
    // it ends 4 above where it began.
    d->noteOffset += float(note - v->note) + d->tuning;
    d->tuning = 0.0f;
    v->note = note;
}

} // namespace

bool Stretcher::processMidi(const X7MidiEvent* event, int)
{
    const uint8_t* e = event->bytes;
    const int kind = e[0] & 0xF0;
    switch (kind) {
    case 0x10:
    case 0x60: {
        if (e[2] == 0 || !m_sample)
            return true;
        const double frames = m_sample->frames;
        // The frame where a note begins: Start picks a point inside the region. A region from 0.25
        // to 0.75 with Start at 0.5 begins in the middle of the sample.
        const double m = (m_view.regionStart + (m_view.regionEnd - m_view.regionStart) * m_start) * frames;
        double t = -1.0;
        const float duration = NoteEvent::floatAt(e, NoteEvent::DurationAt);
        // A negative duration means the note began that many beats ago, so reading starts where it
        // would be by now. With speed 1, equal rates and 22050 frames per beat, -2 beats gives
        // 44100 frames past the start. Varispeed also scales this by the pitch ratio, and a note
        // that would already be past the sample's end is not started.
        if (e[0] == 0x60 && duration < 0.0f && streamInfo()) {
            t = m_speed * m_sample->sampleRate / streamInfo()->sampleRate() *
                (-duration * streamInfo()->samplesPerBeat());
            if (m_mode == Varispeed)
                t *= std::exp((float(e[1]) + float(NoteEvent::transpose(e)) + NoteEvent::fineTune(e) +
                               m_sample->fineTune - float(m_rootKey) + m_totalPitch) *
                              Semitone);
            t += m;
            if (t >= frames)
                return false;
        }
        X7Voice* cur = nullptr;
        for (X7Voice* v = voices; v && !cur; v = v->nextOfUser)
            if (v->state > X7Voice::Sustained)
                cur = v;
        const bool cutFlag = NoteEvent::cutFlag(e);
        // In the single-voice modes a held voice glides to the new key and goes on from its place
        // instead of starting over. Cut notes stay off the note stack, so a later key release does
        // not fall back to them.
        if (m_monoInternal) {
            if (!cutFlag)
                m_notes.press(*event);
            if (cur) {
                glide(cur, cur->unitData<Voice>(), e[1]);
                return true;
            }
        }
        // Compares with cutCopy, which processPiece sets after a voice has been rendered once. Cut
        // notes arriving together before the next block therefore do not silence one another.
        if (cutFlag)
            for (X7Voice* v = voices; v; v = v->nextOfUser)
                if (v->state > X7Voice::Sustained && v->unitData<Voice>()->cutCopy)
                    softRelease(v, v->unitData<Voice>());
        // A late note starts at its computed place; otherwise SelfSync takes over the place of the
        // held voice, and failing that the note starts at the region's start point. For Varispeed
        // that place comes from the reader's head, which counts interleaved values and so is
        // divided by the channels.
        double position = m;
        if (t >= 0.0)
            position = t;
        else if (cur && m_selfSync) {
            const Voice* c = cur->unitData<Voice>();
            position = c->mode == Varispeed ? double(c->reader.outHead1 / c->reader.channels) : c->position;
        }
        startVoice(e, position, t > 0.0);
        return true;
    }
    case 0x20: {
        const float delta = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        const bool all = e[NoteEvent::FineAt] != 0, octave = e[NoteEvent::FineAt + 1] != 0;
        for (X7Voice* v = voices; v; v = v->nextOfUser) {
            // The event reaches all voices, those on the same key in any octave, or those on
            // exactly this key. With the octave flag, key 48 also moves voices on 60 and 72.
            if (!all && (octave ? (v->note % 12) != (e[1] % 12) : v->note != e[1]))
                continue;
            Voice* d = v->unitData<Voice>();
            d->noteOffset += delta;
            d->tuning -= delta;
        }
        return true;
    }
    case 0x30:
        m_bendAmount = NoteEvent::floatAt(e, NoteEvent::TransposeAt);
        m_bendOffset = NoteEvent::fineTune(e);
        updatePitch();
        return true;
    case 0x80:
    case 0x90: {
        const MonoNoteStack::Entry* next = m_notes.release(e[1]);
        for (X7Voice* v = voices; v; v = v->nextOfUser) {
            if (v->note != e[1] || v->state <= X7Voice::Released)
                continue;
            Voice* d = v->unitData<Voice>();
            // The order of the tests matters. A note off with velocity 128 fades the voice fast
            // even with the pedal down, the pedal comes before the fallback to another held key,
            // and a normal release is what remains.
            if (kind == 0x80 && e[2] == 128)
                releaseVoice(v, nullptr);
            else if (m_pedal)
                v->state = X7Voice::Sustained;
            else if (next && m_monoInternal)
                glide(v, d, next->note());
            else
                softRelease(v, d);
        }
        return true;
    }
    case 0xB0:
        if (e[1] == 64) {
            m_pedal = e[2] > 63;
            if (!m_pedal)
                for (X7Voice* v = voices; v; v = v->nextOfUser)
                    if (v->state == X7Voice::Sustained)
                        softRelease(v, v->unitData<Voice>());
        } else if (e[1] == 120 || e[1] == 123) {
            // Controller 120 fades the voices fast whatever the pedal does, while 123 acts like
            // lifting the keys and so leaves them sustained under a held pedal.
            for (X7Voice* v = voices; v; v = v->nextOfUser) {
                if (e[1] == 120)
                    releaseVoice(v, nullptr);
                else if (m_pedal)
                    v->state = X7Voice::Sustained;
                else
                    softRelease(v, v->unitData<Voice>());
            }
            m_notes.clear();
        } else if (e[1] == 121) {
            m_bendAmount = 0.0f;
            updatePitch();
            // Lifts the pedal by feeding a pedal-up message through this same method, so sustained
            // voices are released by the branch above.
            uint8_t off[4] = {0xB0, 64, 0, 0};
            std::memcpy(m_event, off, 4);
            processMidi(reinterpret_cast<const X7MidiEvent*>(m_event), 0);
        }
        return true;
    default:
        return false;
    }
}

void Stretcher::startVoice(const uint8_t* e, double position, bool fadeIn)
{
    X7Voice* v = allocateVoice(0, nullptr);
    if (!v)
        return;
    Sample* s = m_sample;
    const float outRate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    // Builds fresh data over the pool voice's bytes, so the filter memories and envelopes do not
    // start from what the previous note left.
    auto* d = new (v->unitData<Voice>()) Voice{};
    d->sample = s;
    d->seenChanges = m_paramChanges;
    // The records are looked up once, so an analysis that finishes while the note sounds serves
    // the notes after it.
    d->beats = static_cast<const BeatAnalysis*>(s->findMetadata(BeatTag));
    d->pitch = static_cast<const PitchAnalysis*>(s->findMetadata(PitchTag));
    d->formant = m_formant;
    v->note = e[1];
    d->cut = NoteEvent::cutFlag(e);
    d->baseRate = s->sampleRate / outRate;
    // Semitones away from the sample's root. Key 72 on a root of 60 gives 12, which becomes a
    // pitch ratio of 2 below.
    d->noteOffset = float(e[1]) + float(NoteEvent::transpose(e)) + NoteEvent::fineTune(e) + s->fineTune -
                    float(m_rootKey);
    d->seenStart = m_start;

    // Pan offset by key.
    if (m_keyPan == 11) {
        // Flips sides from note to note: with 0.5 set by setStreamInfo, the first note gets -0.5
        // and the next 0.5.
        m_altPan = -m_altPan;
        d->panOffset = m_altPan;
    } else if (m_keyPan == 12) {
        d->panOffset = x7RandomUnit() - 0.5f;
    } else if (m_keyPan >= 1) {
        // The spread grows with the square of the entry. One octave above key 60, entry 4 gives
        // about 0.16 and entry 10 about 1.0; outputStage clamps the final pan.
        d->panOffset = float(m_keyPan * m_keyPan) * float(e[1] - 60) * 0.00083333f;
    }
    d->noteGain = 1.0f;
    float decayOffset = 0.0f;
    if ((e[0] & 0xF0) == 0x60) {
        d->noteGain = NoteEvent::gain(e);
        // These per-note values are relative: a cutoff or decay of 1 and a pan of 0.5 leave the
        // unit's own settings as they are.
        d->cutoffOffset = (NoteEvent::floatAt(e, NoteEvent::CutoffAt) - 1.0f) * 7.6009f;
        d->panOffset += NoteEvent::floatAt(e, NoteEvent::PanAt) - 0.5f;
        decayOffset = value(Decay) * (NoteEvent::floatAt(e, NoteEvent::DecayAt) - 1.0f);
    }

    const double K = std::exp((d->noteOffset + m_totalPitch) * Semitone);
    setUpGrains(*d, s, m_view, m_loopMode == 1, position, m_mode, K, grainSettings());

    const float velocity = float(e[2]) / 127.0f;
    const float keyPos = float((int(e[1]) - 60) * Semitone);
    d->filterEnv.trigger(m_filterEnv, velocity, keyPos);
    d->ampEnv.modulation[EnvelopeParams::Decay] = decayOffset;
    d->ampEnv.trigger(m_ampEnv, velocity, keyPos);
    if (fadeIn) {
        // For a note joined partway, the envelope's target moves to 0.05 and its range takes up
        // the difference, so the sum of the two stays what trigger set.
        d->ampEnv.range = d->ampEnv.range + d->ampEnv.target - 0.05f;
        d->ampEnv.target = 0.05f;
    }
    d->lowCut = 250.0f / outRate;
    new (d->levelCursor) CurveCursor(m_levelCurve);
    new (d->panCursor) CurveCursor(m_panCurve);
    const float lc = d->level().valueAt(d->position);
    float gain = m_level * d->noteGain * d->ampEnv.velocityGain * lc * lc;
    if (d->mode == Cyclic)
        gain *= 0.7f;
    else if (d->mode == Polyphonic)
        gain *= 0.85f;
    d->gain = gain;
    d->damping = m_damping;
    d->controlPosition = d->position;
    // Makes the first rendered frame run a control step, which ramps from the gain set above
    // towards the envelope's value and fills in the filter coefficients.
    d->countdown = 0;
}

// --- rendering ----------------------------------------------------------------------------

Stretcher::GrainSettings Stretcher::grainSettings() const
{
    // The grain methods get the unit's settings through this copy and read no parameter members
    // themselves.
    GrainSettings g;
    g.outputRate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    g.grainRate = m_grainRate;
    g.randomDepth = m_randomDepth;
    g.keepTransients = value(Transients);
    g.transientAmount = m_transientAmount;
    g.speed = m_speed;
    return g;
}

void Stretcher::setUpGrains(Voice& d, Sample* s, const StretchView& view, bool looping, double position,
                            int mode, double K, const GrainSettings& g)
{
    const double frames = s->frames;
    const double region = view.regionEnd - view.regionStart;
    d.position = d.mark = std::max(0.0, position);
    // The loop marks are fractions of the region, not of the sample. In 1000 frames, a region from
    // 0.5 to 1 with a loop end of 0.5 ends the loop at frame 750.
    d.loopEnd = int32_t((view.regionStart + region * view.loopEnd) * frames);
    d.loopEnd = std::clamp(d.loopEnd, 2, s->frames);
    d.looping = looping;
    d.seenLoopLength = view.loopLength;
    d.seenLoopEnd = view.loopEnd;
    if (d.looping) {
        d.loopLength = int32_t(region * view.loopLength * frames + 0.1);
        // A very short loop is widened to 44 frames if the end lies far enough in, or else
        // switched off. Capping the length at the end keeps a step back by one loop from going
        // below frame 0.
        if (d.loopLength < 44) {
            if (d.loopEnd > 44)
                d.loopLength = 44;
            else
                d.looping = false, d.loopLength = 0;
        }
        d.loopLength = std::min(d.loopLength, d.loopEnd);
    }

    SampleReader& r = d.reader;
    r.channels = s->channels;
    r.end = d.loopEnd;
    r.loopLength = d.looping ? d.loopLength : 0;
    r.floatData = s->bitDepth == 32 ? s->floatData() : nullptr;
    r.int16Data = s->bitDepth == 16 ? s->int16Data() : nullptr;
    r.outStep = r.inStep = s->channels;
    // Heads count interleaved values with the fraction held apart, so frame 100.5 of a stereo
    // sample is head 200 and fraction 0.5.
    const int32_t head = int32_t(d.position) * s->channels;
    const float frac = float(d.position - std::floor(d.position));
    r.outHead1 = r.outHead2 = r.inHead1 = r.inHead2 = head;
    r.outFrac1 = r.outFrac2 = r.inFrac1 = r.inFrac2 = frac;
    r.outGain1 = 1, r.outGain2 = 0, r.inGain1 = 1, r.inGain2 = 0;
    // scheduleGrain takes phase + 0.5 as the distance into a grain, so the voice begins at
    // distance zero.
    r.phase = -0.5f;
    r.ended = false;
    r.entryCheck = true;

    // The voice's mode may differ from the unit's: without a pitch track, or without slices for
    // Polyphonic, it plays as Cyclic for the rest of its life.
    d.mode = mode;
    if (d.mode <= Vocoder && !d.pitch)
        d.mode = Cyclic;
    if (d.mode == Polyphonic && (!d.beats || d.beats->sliceCount < 1))
        d.mode = Cyclic;
    r.setCrossfadeShape(d.mode == Cyclic ? 1.0f : 0.0f);
    switch (d.mode) {
    case Cyclic:
        r.rate = float(g.grainRate * (K > 1.0 ? K : 1.0));
        break;
    case Monophonic:
        r.rate = float(K / periodAt(d.pitch, d.position));
        break;
    case Vocoder:
        // 261.62558 Hz is middle C: this mode sets the grain pitch from the key and not from the
        // sample's own pitch.
        r.rate = float(261.62558 / g.outputRate / d.baseRate * K);
        break;
    case Varispeed:
        r.rate = 0.0f;
        break;
    default:
        r.rate = 50.0f / s->sampleRate;
        break;
    }
    // How far the position moves per output frame. Pitch has no part in it, which is what lets a
    // note change pitch without changing its length.
    d.advance = g.speed * d.baseRate;
}

// Sets up the incoming grain: where its two heads read, how they are mixed and how long it lasts.
// x is the reading step in sample frames per output frame, K the pitch ratio and F the formant
// ratio. Grain lengths are in sample frames, so L / x is a length in output frames.
void Stretcher::scheduleGrain(Voice& d, const GrainSettings& g, float x, double K, double F)
{
    SampleReader& r = d.reader;
    const int ch = r.channels;
    const double frames = d.sample->frames;
    const double loopEnd = d.loopEnd, loopLen = d.loopLength;
    auto keepInLoop = [&](double p) {
        if (d.looping && loopLen > 0)
            while (p >= loopEnd)
                p -= loopLen;
        return p;
    };
    auto setHead = [ch](int32_t& head, float& fracOut, double p) {
        if (p < 0.0) {
            head = 0;
            fracOut = 0.0f;
            return;
        }
        head = int32_t(p) * ch;
        fracOut = float(p - std::floor(p));
    };
    const float outRate = g.outputRate;

    if (d.mode == Monophonic || d.mode == Vocoder) {
        const double z = d.position >= loopEnd ? loopEnd - 1.0 : d.position;
        double markPos = d.mark;
        // The mark can be negative after a loop wrap, because renderGrains moves it back together
        // with the position. The period is then looked up one loop later, where that material
        // lies.
        double u = periodAt(d.pitch, markPos < 0.0 && d.looping ? markPos + loopLen : markPos);
        // Walks the mark by whole periods to the last period start before the position, so
        // successive grains line up with the waveform.
        for (int guard = 0; z > d.mark + u && guard < 100000; ++guard) {
            d.mark += u;
            u = periodAt(d.pitch, d.mark);
        }
        // The reader may already be a little way into the new grain, and the heads start ahead by
        // that much. With phase -0.4, a period of 100, F 1 and K 2 this is 0.1 * 100 / 2 = 5
        // frames.
        const double offset = (double(r.phase) + 0.5) * u * F / K;
        d.mark = keepInLoop(d.mark);
        const double g1 = keepInLoop(d.mark + offset);
        double g2;
        if (g1 < 0.0) {
            r.inHead1 = 0;
            r.inFrac1 = 0.0f;
            g2 = u;
        } else {
            setHead(r.inHead1, r.inFrac1, g1);
            g2 = keepInLoop(g1 + u);
        }
        setHead(r.inHead2, r.inFrac2, g2);
        // The heads sit one period apart and are mixed by where the position falls between them. A
        // mark at 1000, a period of 100 and a position of 1030 give gains of 0.7 and 0.3, so slow
        // playback moves smoothly from one period to the next.
        const double X = std::clamp((d.position - d.mark) / u, 0.0, 1.0);
        r.inGain1 = float(1.0 - X);
        r.inGain2 = float(X);
        r.inStep = ch;
        // x already contains the formant ratio, so it is divided out and the formant leaves the
        // pitch alone. Monophonic scales the sample's own period by K, Vocoder scales middle C.
        r.rate = d.mode == Monophonic ? float(K / (F * periodAt(d.pitch, z)))
                                      : float(K * 261.62558 / (outRate * x));
        return;
    }
    if (d.mode == Varispeed)
        return;

    double L, S;
    if (d.mode == Cyclic) {
        double gr = g.grainRate;
        if (g.randomDepth > 0.0f)
            gr *= std::exp(x7RandomBipolar() * g.randomDepth);
        L = 1.0 / gr;
        S = d.position;
    } else {
        const double z = d.position >= loopEnd ? loopEnd - 1.0 : d.position;
        const BeatAnalysis& b = *d.beats;
        const int count = b.sliceCount;
        auto sliceStart = [&](int i) { return i < count ? double(b.slices[size_t(i)].start) : frames; };
        // The search starts from the slice found last and moves either way, so it is short unless
        // the position jumped. It relies on slice starts in rising order.
        int i = std::clamp(d.slice, 0, count - 1);
        while (i + 1 < count && sliceStart(i + 1) <= z)
            ++i;
        while (i > 0 && sliceStart(i) > z)
            --i;
        d.slice = i;
        const double s0 = sliceStart(i), s1 = sliceStart(i + 1);
        L = 1.0 / g.grainRate;
        // Keeping transients shortens the grain: with 0.8 and a slice of 10000 frames it is at
        // most 2000, though not under one millisecond. It is then lengthened to whole pitch
        // periods, so 1000 with a period of 300 becomes 1200.
        L = std::min(L, std::max((1.0 - g.keepTransients) * (s1 - s0), double(d.sample->sampleRate) * 0.001));
        const double P = periodAt(d.pitch, z);
        L = (std::floor(L / P) + 1.0) * P;
        S = double(r.inHead1 / ch) + r.inFrac1;
        // Moves from the last grain's start in whole periods to the first matching point at or
        // after the position, which keeps the waveforms in step across the crossfade. After a
        // grain that led up to an onset the walk is skipped, so the lower bound below can place
        // the start on the new slice.
        if (!d.transientApproach) {
            if (S < z) {
                for (int guard = 0; S < z && guard < 100000; ++guard)
                    S += periodAt(d.pitch, S);
            } else {
                for (int guard = 0; S - periodAt(d.pitch, S) > z && guard < 100000; ++guard)
                    S -= periodAt(d.pitch, S);
            }
        }
        d.transientApproach = false;
        float shape = 0.5f;
        if (std::fabs(x * g.speed - 1.0f) < 1e-8f)
            shape = 0.0f;
        else if (S >= 0.0 && S < frames && d.pitch) {
            const float v = d.pitch->confidence(int(S) / PitchAnalysis::Hop);
            // Clearly pitched material gets shape 0 and a confidence of 0.75 or less gets 1; 0.9
            // gives 0.4.
            const float s = 4.0f - 4.0f * std::fabs(v);
            shape = std::clamp(s, 0.0f, 1.0f);
        }
        r.setCrossfadeShape(shape);
        if (g.transientAmount > 0.0f && d.advance > 0.0) {
            const double dist = s1 - d.position;
            const double t = dist / d.advance;
            // If the next onset is under one and a half grains away, this grain is fitted to end
            // there. With x at 1, an advance of 0.5 and 400 frames to go, t is 800, so L becomes
            // 801 and the start lies 800 before the onset. At 32 frames or less this is not tried.
            if (t < 1.5 * L / x && dist > 32.0) {
                d.transientApproach = true;
                L = x * t + 1.0;
                S = s1 - t * x;
            } else if (S > 0.0) {
                // Otherwise the start moves back by periods until two grain lengths fit before the
                // onset, so the attack is not heard early.
                for (int guard = 0; S + 2.0 * L >= s1 && S > 0.0 && guard < 100000; ++guard)
                    S -= periodAt(d.pitch, S);
            }
        }
        // Holds the grain inside its slice. Once the position has crossed an onset, this bound
        // puts the start exactly on it.
        S = std::max(S, s0);
    }

    L = std::max(L, 1.0);
    if (S < 0.0) {
        r.inHead1 = r.inHead2 = 0;
        r.inFrac1 = r.inFrac2 = 0.0f;
    } else if (S >= loopEnd) {
        if (d.looping && loopLen > 0) {
            S = keepInLoop(S);
            setHead(r.inHead1, r.inFrac1, S);
            r.inHead2 = r.inHead1;
            r.inFrac2 = r.inFrac1;
        } else {
            // Past the end with no loop, the new grain carries on from the outgoing heads, so
            // nothing is repeated.
            r.inHead1 = r.inHead2 = r.outHead1;
            r.inFrac1 = r.inFrac2 = r.outFrac1;
        }
    } else {
        setHead(r.inHead1, r.inFrac1, S);
        r.inHead2 = r.inHead1;
        r.inFrac2 = r.inFrac1;
    }
    r.inGain1 = 1.0f;
    r.inGain2 = 0.0f;
    r.inStep = ch;
    r.rate = float(1.0 / L);
    // Near the end of an unlooped sample, a grain that would jump back gets an almost zero rate,
    // so it practically does not finish and the tail is not repeated. One starting ahead is
    // shortened to fit: from frame 900 to an end at 1000 the rate is 1/100.
    if (!d.looping) {
        const double start = double(r.inHead1 / ch) + r.inFrac1;
        const double W = double(r.outHead1 / ch) + r.outFrac1;
        if (start < W && W + L >= loopEnd)
            r.rate = 1e-6f;
        else if (start >= W && start + L >= loopEnd && start < loopEnd)
            r.rate = float(1.0 / (loopEnd - start));
    }
}

int Stretcher::renderGrains(Voice& d, const GrainSettings& g, float* l, float* r, int frames, float x,
                            double K, double F)
{
    SampleReader& reader = d.reader;
    int done = 0;
    if (reader.ended) {
        std::fill(l, l + frames, 0.0f);
        std::fill(r, r + frames, 0.0f);
        return 0;
    }
    // The reader may return fewer frames than asked, at a grain boundary. The position then moves
    // by what was rendered and the next grain is scheduled before reading on. The guard bounds the
    // loop even if the reader returns nothing, and the rest of the buffer is then filled with
    // silence.
    for (int guard = 0; done < frames && guard < 4 * frames + 16; ++guard) {
        const int got = reader.render(l + done, r + done, frames - done, x);
        d.position += d.advance * got;
        done += got;
        if (reader.ended) {
            if (d.mode == Monophonic || d.mode == Vocoder) {
                const float outRate = g.outputRate;
                // The pitch-following modes can stop in mid-wave, so the last millisecond is
                // faded. At 44100 Hz that is up to 44 frames, the last one scaled by 1/45.
                const int count = std::min(done, int(outRate * 0.001f));
                const float w = 1.0f / float(count + 1);
                for (int i = 0; i < count; ++i) {
                    const float k = 1.0f - w * float(i + 1);
                    l[done - count + i] *= k;
                    r[done - count + i] *= k;
                }
            }
            std::fill(l + done, l + frames, 0.0f);
            std::fill(r + done, r + frames, 0.0f);
            return done;
        }
        if (d.looping && d.loopLength > 0)
            while (d.position >= d.loopEnd) {
                // The mark moves with the position to keep their distance, even where that makes
                // it negative.
                d.position -= d.loopLength;
                d.mark -= d.loopLength;
            }
        if (done < frames)
            scheduleGrain(d, g, x, K, F);
    }
    std::fill(l + done, l + frames, 0.0f);
    std::fill(r + done, r + frames, 0.0f);
    return done;
}

// Filters, pans and mixes one voice into the outputs, adding to what is there. Coefficients and
// the gain target are renewed each ControlStep frames, and the countdown lives in the voice so
// that the spacing does not depend on block sizes.
void Stretcher::outputStage(Voice& d, X7Voice* v, float** outputs, int frames, int offset, double p0, float x)
{
    const bool stereo = d.reader.channels == 2;
    const float* in[2] = {m_scratchL.data(), stereo ? m_scratchR.data() : m_scratchL.data()};
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    const double pitchLog = d.noteOffset + m_totalPitch;
    if (d.controlPosition < 0.0)
        d.controlPosition = p0;
    int i = 0;
    while (i < frames) {
        if (d.countdown <= 0) {
            d.countdown = ControlStep;
            // Starts again from the unit's value, because the limiting below raises the damping
            // and would otherwise build up from step to step.
            d.damping = m_damping;
            const float fenv = d.filterEnv.step();
            float G = m_level * d.noteGain;
            const float w =
                std::exp(float(m_cutoff + d.cutoffOffset + m_envDepth * fenv + m_keyTrack * pitchLog));
            // Approximates 2 * sin(w / 2), the coefficient of this kind of filter, and goes on as
            // a straight line above 2.5. Both branches give about 1.85 there, so a sweep has no
            // jump.
            float g = w < 2.5f ? w - 0.0416f * w * w * w : w - 0.65f;
            float limit = 1.9f - 0.8f * d.damping;
            // Little damping with a high coefficient would make the filter unstable, so past the
            // limit the damping moves towards a fixed target. With damping 0.003 the limit is
            // about 1.90; an excess of 0.5 moves the damping halfway to 0.74. Modes 1 and 2 are
            // also turned down by the excess.
            if (g > limit) {
                float e = g - limit;
                float target = 0.74f;
                if (m_filterOn && (m_filterMode == 1 || m_filterMode == 2)) {
                    G /= (e + 1.0f);
                    target = 0.48f;
                } else if (m_filterOn && m_filterMode == 3) {
                    target = 0.48f;
                }
                e = std::min(e, 1.0f);
                d.damping += (target - d.damping) * e;
                limit = 1.9f - 0.8f * d.damping;
                g = std::min(g, limit);
            }
            if (g > 1.0f) {
                g = 1.0f;
                d.correction = 0.0f;
            } else {
                d.correction = 4.0f - 4.0f * g;
            }
            d.g = g;
            d.preCoeff = m_filterOn && (m_filterMode == 0 || m_filterMode == 1) ? 1.35f * g : 1.35f;
            // Reading slowly, the pre-filter also keeps the interpolation's images down. The
            // limit holds whatever the Hold time is: tying it to that parameter served no sound.
            d.preCoeff = std::min(d.preCoeff, 2.0f * x);
            const float lc = d.level().valueAt(d.controlPosition);
            d.pan = std::clamp(d.panner().valueAt(d.controlPosition) + d.panOffset, 0.0f, 1.0f);
            const float amp = d.ampEnv.step();
            d.controlPosition += ControlStep * d.advance;
            // Spreads the change over the whole control step to avoid clicks: from 0.2 to 0.52 is
            // 0.01 a frame.
            d.gainStep = (lc * lc * G * amp - d.gain) / float(ControlStep);
        }
        const int n = std::min(frames - i, int(d.countdown));
        for (int k = i; k < i + n; ++k) {
            float u[2];
            for (int c = 0; c < (stereo ? 2 : 1); ++c) {
                const float x = in[c][k];
                float& s = d.pre[c];
                const float prev = s;
                // A coefficient above 1 overshoots and lifts the top: 1.35 has gain 1 at zero
                // frequency and about 2.08 at half the sample rate. The tiny constant keeps the
                // filter memories from sinking into denormal numbers, which are slow to compute.
                s += d.preCoeff * (x + 1e-8f - s);
                float tap = s;
                if (m_filterOn) {
                    const float h = (s + prev) - d.damping * d.bp[c] - d.lp[c];
                    const float bp2 = d.bp[c] + d.g * h;
                    d.lp[c] += d.g * bp2;
                    // The cubic term holds down a strong resonance and hardly touches normal
                    // levels: 1 becomes 0.999, while 10 becomes 9.
                    d.bp[c] = bp2 - 0.001f * bp2 * bp2 * bp2;
                    switch (m_filterMode) {
                    case 0:
                        tap = d.lp[c];
                        break;
                    case 1:
                        tap = d.bp[c];
                        break;
                    case 2:
                        tap = h + d.correction * (s - x);
                        break;
                    default:
                        tap = 2.0f * s - d.bp[c];
                        break;
                    }
                }
                // A second-order high-pass with its corner near 40 Hz, since 250 / (2 * pi) is
                // about 39.8. It also takes out the constants added above.
                const float uu = tap + 1e-8f - d.l1[c] - d.l2[c];
                d.l1[c] += d.lowCut * uu;
                d.l2[c] += d.lowCut * d.l1[c];
                u[c] = uu;
            }
            if (!stereo)
                u[1] = u[0];
            // The pan is linear, with the factor 2 giving each side unity at the centre and one
            // side double at the extremes.
            outL[k] += 2.0f * d.gain * u[0] * (1.0f - d.pan);
            outR[k] += 2.0f * d.gain * u[1] * d.pan;
            d.gain += d.gainStep;
        }
        d.countdown -= n;
        i += n;
    }
    // Clears the unused filter's memories, so switching it on starts from rest and the silence
    // test in processPiece is not held up by old values.
    if (!m_filterOn)
        for (int c = 0; c < 2; ++c)
            d.bp[c] = d.lp[c] = 0.0f;
    (void)v;
}

void Stretcher::renderVoice(X7Voice* v, float** outputs, int frames, int offset)
{
    Voice& d = *v->unitData<Voice>();
    SampleReader& r = d.reader;
    const double sampleFrames = d.sample->frames;
    if (d.seenChanges != m_paramChanges) {
        d.seenChanges = m_paramChanges;
        d.advance = m_speed * d.baseRate;
        if (m_start != d.seenStart) {
            // Moving Start shifts a sounding voice by the same distance in the region rather than
            // restarting it, wrapped into the loop and not below frame 0.
            d.position += (m_view.regionEnd - m_view.regionStart) * (m_start - d.seenStart) * sampleFrames;
            d.position = std::max(0.0, d.position);
            if (d.looping && d.loopLength > 0)
                while (d.position >= d.loopEnd)
                    d.position -= d.loopLength;
            d.mark = d.position;
            d.seenStart = m_start;
        }
        d.filterEnv.refresh();
        d.ampEnv.refresh();
    }
    // Covers a tenth of the gap per rendered piece, so a formant change glides, and tiny
    // remainders become zero.
    d.formant += (m_formant - d.formant) * 0.1f;
    if (std::fabs(d.formant) < 1e-8f)
        d.formant = 0.0f;
    if (d.looping && (d.seenLoopLength != m_view.loopLength || d.seenLoopEnd != m_view.loopEnd)) {
        d.seenLoopLength = m_view.loopLength;
        d.seenLoopEnd = m_view.loopEnd;
        const double region = m_view.regionEnd - m_view.regionStart;
        d.loopLength = int32_t(region * m_view.loopLength * sampleFrames + 0.1);
        d.loopEnd = std::clamp(int32_t((m_view.regionStart + region * m_view.loopEnd) * sampleFrames), 2,
                               d.sample->frames);
        // Here a loop that is too short gets length 0 while looping stays set, which is why the
        // wrapping code tests both before it subtracts.
        if (d.loopLength < 44)
            d.loopLength = d.loopEnd >= 45 ? 44 : 0;
        d.loopLength = std::min(d.loopLength, d.loopEnd);
        if (d.loopLength > 0)
            while (d.position >= d.loopEnd) {
                d.position -= d.loopLength;
                d.mark -= d.loopLength;
            }
        r.end = d.loopEnd;
        r.loopLength = d.loopLength;
        const int32_t terminal = r.channels * (d.loopEnd - 1);
        // The heads may lie past the moved loop end, so they are taken back by whole loops in
        // interleaved steps and held at 0 or above.
        for (int32_t* head : {&r.outHead1, &r.outHead2, &r.inHead1, &r.inHead2}) {
            const int32_t step = (head == &r.outHead1 || head == &r.outHead2) ? r.outStep : r.inStep;
            if (d.loopLength > 0)
                while (*head >= terminal)
                    *head -= d.loopLength * step;
            *head = std::max(0, *head);
        }
    }
    const double K = std::exp((d.noteOffset + m_totalPitch) * Semitone);
    const double F = (d.mode == Monophonic || d.mode == Vocoder)
                         ? std::exp(m_keyFormant * (d.noteOffset + m_totalPitch) + d.formant)
                         : 1.0;
    // In the pitch-following modes the reading step carries the formant and the grain rate the
    // pitch. Varispeed puts pitch and speed into the step, as on tape. The remaining modes read at
    // the pitch ratio and leave time to the advance.
    float x;
    if (d.mode == Monophonic || d.mode == Vocoder)
        x = float(d.baseRate * F);
    else if (d.mode == Varispeed)
        x = float(K * m_speed * d.baseRate);
    else
        x = float(K * d.baseRate);
    // Taken before renderGrains moves the position, since outputStage reads the level and pan
    // curves from the start of the piece. A control step still running from the last piece keeps
    // its own position.
    const double p0 = d.position;
    d.controlPosition = d.countdown > 0 ? d.controlPosition : p0;
    renderGrains(d, grainSettings(), m_scratchL.data(), m_scratchR.data(), frames, x, K, F);
    // Without grains the reader itself knows the true place, so the position is taken from its
    // head.
    if (d.mode == Varispeed)
        d.position = double(r.outHead1 / r.channels) + r.outFrac1;
    outputStage(d, v, outputs, frames, offset, p0, x);
}

void Stretcher::process(float**, float** outputs, int frames, int* flags, int offset)
{
    // The audio thread does not wait: if the control side holds the mutex, this block adds
    // nothing.
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || m_scratchL.empty())
        return;
    // Blocks longer than the stream said are rendered in pieces the scratch buffers hold.
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, int(m_scratchL.size()));
        processPiece(outputs, n, flags, offset + done);
        done += n;
    }
}

void Stretcher::processPiece(float** outputs, int frames, int* flags, int offset)
{
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    // The cutoff may move 32 log units a second, about 0.32 in 441 frames at 44100 Hz, so a jump
    // of the knob becomes a short sweep.
    const float maxMove = 32.0f * float(frames) / rate;
    m_cutoff += std::clamp(m_targetCutoff - m_cutoff, -maxMove, maxMove);

    // A replaced sample is given back once no voice reads it any more (on the control side).
    m_releases.markUnused(
        [this](const Sample* s) {
            bool used = false;
            for (X7Voice* v = voices; v && !used; v = v->nextOfUser)
                used = v->unitData<Voice>()->sample == s;
            return used;
        },
        false);

    if (voices && flags)
        *flags &= ~OutputSilent;
    for (X7Voice* v = voices; v;) {
        // Fetched first, because returning the voice below takes it out of this list.
        X7Voice* next = v->nextOfUser;
        renderVoice(v, outputs, frames, offset);
        Voice& d = *v->unitData<Voice>();
        d.cutCopy = d.cut;
        v->stealScore = float(v->state) + v->priority + d.gain;
        // After the reader ends, the voice stays until its filters have rung out below 1e-6 or its
        // amplitude envelope is off, so the tail is not cut.
        bool quiet = d.reader.ended;
        for (int c = 0; c < 2 && quiet; ++c)
            quiet = std::fabs(d.pre[c] + d.bp[c] + d.lp[c]) <= 1e-6f && std::fabs(d.l1[c] + d.l2[c]) <= 1e-6f;
        if (d.ampEnv.off() || quiet) {
            if (unlinkFromUser(v))
                returnVoice(v);
        }
        v = next;
    }
    if (!m_sample || !voices) {
        m_view.playPosition = -1.0;
    } else {
        // The first voice in the list drives the shown position, as a fraction of its own sample,
        // which may be one that has been replaced since.
        const Voice& d = *voices->unitData<Voice>();
        m_view.playPosition = d.position / double(d.sample->frames);
    }
}
