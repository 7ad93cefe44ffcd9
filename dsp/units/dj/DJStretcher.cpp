/*
 * Plays one sample as a pad's voice, kept to the stream's beat and tempo, by a plain interpolated
 * read, by grains or by a stretch kit. Presses, stops and chokes from the control side mostly
 * become atomic flags; process() turns them into events at a frame inside the block, starts or
 * releases the voice there, and sends its sound through filter, envelopes, level and the tempo-0
 * hold. m_mutex guards the sample and its generation count, m_stretchMutex the kit, and where both
 * are taken m_mutex comes first. The render merely tries m_mutex. A raised generation tells the
 * render and the maintenance pass that the voice and the kit belong to an old sample.
 */
#include "dsp/units/dj/DJStretcher.h"

#include "dsp/units/dj/PlayerEnvelopes.h"
#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/voices/VoiceEnvelope.h"

#include "dsp/content/WaveformOverview.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>
#include <platform/timestretch/RubberBandKit.h>
#include <core/util/LoggingCategories.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// setStreamInfo has to come last: it sends parameter values through their setters again, and those
// write into the envelope parameters shaped at the top and read the values the unit's table stands
// for.
DJStretcher::DJStretcher(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_kitCreator(createRubberBandKit)
{
    // The envelopes' fixed shape, as the grain engine's: full attack and hold levels.
    for (EnvelopeParams* e : {&m_filterParams, &m_ampParams}) {
        setPlayerEnvelopeShape(*e);
    }
    m_ampParams.velocityCurve = EnvelopeParams::Squared;
    // The counter is shared by all pads and fetch_add returns the value before the addition, so
    // the first pad gets 1 and 0 stays free until the counter wraps.
    static std::atomic<uint32_t> serials{0};
    m_serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    installUnitTable(*this, UnitTables::DJStretcher);
    // A pad of a patch loads through its instance's cache, so pads share their samples.
    if (X7PatchServices* services = x7ServicesOf(parent))
        m_cache = services->contentCache();
    setStreamInfo(streamInfo);
}

DJStretcher::~DJStretcher()
{
    // dropSample locks m_mutex itself, and a std::mutex must not be locked twice by one thread, so
    // this runs before the locks below are taken.
    dropSample();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> stretch(m_stretchMutex);
    m_kit.reset();
}

// Gives back the sample and forgets its path. Raising the generation makes the next process() end
// a voice that still read it and makes the maintenance pass drop the kit. The caller must not hold
// m_mutex. An empty pad counts as able to loop, so a loop setting made before a load is kept.
void DJStretcher::dropSample()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sample)
        X7ContentItem::release(m_sample);
    m_sample = nullptr;
    ++m_generation;
    m_path.clear();
    m_canLoop.store(true);
    delete[] m_contentInfo;
    m_contentInfo = nullptr;
}

// Loads on the control side. An empty path empties the pad and returns true; a file that can't be
// played returns false and leaves the old sample in place. With fresh set, the tempo comes from
// the file and looping is asked for; without it, the pad keeps its own tempo and loop setting as
// far as the new sample allows.
bool DJStretcher::loadSample(const char* data, int size, bool fresh)
{
    // The previous sample has not been taken up by the maintenance pass yet.
    if (m_contentChanged.load())
        return false;
    std::string path(data ? data : "", data ? data + std::max(0, size) : data);
    // The size may count a terminator or padding, so the text ends at the first NUL: six bytes
    // holding "a.wav" and its NUL give five characters.
    path.erase(std::find(path.begin(), path.end(), '\0'), path.end());
    if (path.empty()) {
        m_startRequest.store(false);
        m_dropVoices.store(true);
        dropSample();
        m_givenPath.clear();
        m_missing.store(false);
        return true;
    }
    m_givenPath = path;
    X7ContentItem* item = content::load(m_cache, path.c_str(), true, false);
    auto* sample = item && item->isSample ? static_cast<Sample*>(item) : nullptr;
    // The readers rely on these limits: readFrame takes anything but 32 bits as 16-bit integers,
    // and its single wrap at the loop point needs two frames or more.
    const bool playable = sample && sample->frames >= 2 && (sample->channels == 1 || sample->channels == 2) &&
                          (sample->bitDepth == 16 || sample->bitDepth == 32) && sample->data &&
                          sample->sampleRate > 0 && sample->frames <= MaxSeconds * sample->sampleRate;
    if (!playable) {
        if (item)
            X7ContentItem::release(item);
        // A refused file keeps the sample the pad had, which still plays: the DJ's set is not
        // emptied by a bad drop. Only a pad left without any sample counts as missing.
        m_missing.store(m_sample == nullptr);
        return false;
    }
    // Refuses further loads until forwardToObserver or setStreamInfo clears it, so a second load
    // can't replace a sample the maintenance pass has not seen yet.
    m_contentChanged.store(true);
    attachAnalyses(*sample);
    {
        // After the swap the local pointer holds the old sample, which is released once the lock
        // is gone. The lock covers just the exchange because process() puts out silence for a
        // block in which it can't get it.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(m_sample, sample);
        ++m_generation;
        m_path = path;
    }
    if (sample)
        X7ContentItem::release(sample);
    m_missing.store(false);
    m_sample->describe(m_contentInfo);

    const float seconds = float(m_sample->frames) / m_sample->sampleRate;
    float tempo = 120.0f;
    if (fresh) {
        // The analysed tempo wins, then the one stored with the sample, then 120; zero or less
        // counts as unknown in both places.
        const auto* beat = static_cast<const BeatAnalysis*>(m_sample->findMetadata(x7Tag("B3ta")));
        tempo = beat && beat->tempo > 0.0f ? beat->tempo : m_sample->tempo > 0.0f ? m_sample->tempo : 120.0f;
    }
    wzDSP::setParameterValue(Length, seconds * 0.001f);
    // Through the pad's own setter: the speed and the beat length follow the new tempo.
    setParameterValue(Tempo, fresh ? tempo * 0.001f : value(Tempo));
    // Set before LoopMode goes through the setter, which turns looping off while this is false. A
    // fresh sample that is too short therefore asks for a loop and still ends up as a one-shot.
    m_canLoop.store(seconds > MinLoopSeconds);
    if (fresh)
        setParameterValue(LoopMode, 1.0f);
    else if (!m_canLoop.load())
        setParameterValue(LoopMode, 0.0f);
    updateBeats();
    return true;
}

namespace {

// Beats of the grids (a beat is a quarter note).
constexpr double StartGrid[8] = {0.25, 0.5, 1, 4, 8, 16, 32, 64};
constexpr double StopGrid[4] = {0.25, 0.5, 1, 4};
// The 0 in front stands for "at once". framesToEvent handles index 0 before it looks into the
// table, so the 0 never becomes the divisor of an fmod.
constexpr double OneShotGrid[8] = {0, 0.25, 0.5, 1, 4, 8, 16, 32};

// An index outside the table gives the fallback, so alignGrid may return -1 for a choice without a
// grid; framesToEvent then works with one beat.
double gridAt(const double* grid, int size, int index, double otherwise)
{
    return index >= 0 && index < size ? grid[index] : otherwise;
}

} // namespace

int DJStretcher::listIndex(int param)
{
    const wzParameterDescription* row = parameterInfo(param);
    return row && row->type ? row->type->toIndex(value(param)) : 0;
}

// Gives an index into StartGrid and StopGrid. With the sampler's own setting, its choices 0 and 1
// become 2 and 3, which are 1 and 4 beats; otherwise the pad's first real choice becomes index 0,
// a quarter of a beat.
int DJStretcher::alignGrid()
{
    // "Deck" takes the sampler's own quantise (1/4 or Bar).
    if (value(BeatAlign) < 0.1f)
        return listIndex(GlobalQuant) + 2;
    return listIndex(BeatAlign) - 1;
}

// Gives an index into OneShotGrid, where 0 means no waiting. Choice 1 follows the sampler: its
// settings 0 and 1 give entries 3 and 4, again 1 and 4 beats. Choice 2 is entry 1, a quarter of a
// beat.
int DJStretcher::oneShotGrid()
{
    const int index = listIndex(OneShotQuant);
    if (index == 0)
        return 0;
    if (index == 1)
        return listIndex(GlobalQuant) + 3;
    return index - 1;
}

double DJStretcher::deckBeat() const
{
    const wzStreamInfo* stream = streamInfo();
    return stream ? stream->beatPosition() - stream->startBeat() : 0.0;
}

double DJStretcher::voicePosition() const
{
    return m_voice.alive ? voiceFrame() : 0.0;
}

void DJStretcher::updateBeats()
{
    // Tempi outside 30..250 bpm leave the beat length as it was (beatsInUse keeps the last
    // tempo factor in range).
    if (m_sample && m_sample->sampleRate > 0.0f)
        m_beatsInSample.store(beatsInUse());
}

// Counts the frames from the stream's present beat to the moment a start or stop falls due, or
// gives NoEvent. At 120 bpm and 44100 Hz a beat is 22050 frames, so a synced start on a one-beat
// grid at beat 2.75 is 0.25 beats off, cut to 5512 frames. Without tempo sync, starts and stops
// share the choke offset or the one-shot grid.
int DJStretcher::framesToEvent(bool forStop)
{
    const wzStreamInfo* stream = streamInfo();
    const double fpb = stream ? stream->samplesPerBeat() : 22050.0;
    const float p = float(deckBeat());
    const int choke = m_chokeOffset.load();
    double frames = NoEvent;
    if (value(TempoSync) >= 0.5f) {
        if (forStop) {
            const bool voice = m_sample && m_voice.alive;
            const int mode = listIndex(StopMode);
            if (!voice)
                frames = 0;
            else if (!m_playing.load())
                frames = NoEvent;
            else if (choke >= 0)
                frames = choke;
            else if (mode == StopImmediately)
                frames = 0;
            else if (mode == PlayToEnd) {
                // What is left of the sample in beats, turned into frames at the deck's tempo:
                // halfway through a 4-beat sample at 22050 frames per beat leaves 2 beats, or
                // 44100 frames.
                const double beats = m_beatsInSample.load();
                frames = (beats - beats * voicePosition() / std::max(m_sample->frames, 1)) * fpb;
            } else if (mode == StopQuantized) {
                const double g = gridAt(StopGrid, 4, alignGrid(), 1.0);
                frames = (g - std::fmod(double(p), g)) * fpb;
            }
        } else {
            const double g = gridAt(StartGrid, 8, alignGrid(), 1.0);
            // At beat 0 the distance to the next line comes out as a whole grid, so a start there
            // is let through at once.
            frames = p == 0.0f ? 0.0 : (g - std::fmod(double(p), g)) * fpb;
        }
    } else if (choke >= 0) {
        frames = choke;
    } else {
        const int grid = oneShotGrid();
        if (grid == 0)
            frames = 0;
        else {
            const double g = gridAt(OneShotGrid, 8, grid, 1.0);
            // The distance lies above 0 and reaches the full grid on a line. With a one-beat grid,
            // beat 3.005 leaves 0.995, more than 0.99, and starts now; beat 3.5 leaves 0.5 and
            // waits half a beat.
            const double r = g - std::fmod(double(p), g);
            // Just after a grid line counts as on it.
            frames = g - 0.01 < r ? 0.0 : r * fpb;
        }
    }
    // Written as a negated comparison so that a NaN is caught too. A value too large for an int
    // must not reach the conversion below, where the result would be undefined.
    if (!(frames < double(NoEvent)))
        return NoEvent;
    return int(frames);
}

// Frames until a waiting start: the grid distance for a quantised one, 0 for a plain request that
// the next block takes up, and -1 when no start is waiting or a stop is pending beside the
// quantised one.
int DJStretcher::startOffset()
{
    if (m_quantizedStartPending.load() && !m_stopPending.load())
        return std::max(framesToEvent(false), 0);
    if (m_startRequest.load() && !m_playing.load())
        return 0;
    return -1;
}

// Takes the commands of the control side. Most leave flags that process() picks up, so the sound
// changes with a later block and not during the call. Stop, Choke and CancelStart return false
// although they have acted, so the result does not tell whether they worked.
bool DJStretcher::setChunk(uint32_t id, const void* data, int size)
{
    switch (id) {
    case LevelCurve:
        return m_levelCurve.assign(data, unsigned(std::max(0, size)));
    case PanCurve:
        return m_panCurve.assign(data, unsigned(std::max(0, size)));
    case ContentPath:
    case FreshContent:
        // A fresh load lets go of the pad first, but not when loadSample is about to refuse
        // because the last load is still waiting; the playing sample would otherwise stop for
        // nothing.
        if (id == FreshContent && !m_contentChanged.load())
            setParameterValue(Play, 0.0f);
        return loadSample(static_cast<const char*>(data), size, id == FreshContent);
    case Trigger: {
        if (!m_sample)
            return false;
        float velocity = 127.0f;
        // The velocity comes as a 32-bit integer, copied bytewise because the data need not be
        // aligned. Without it the pad plays at full strength; 64 gives a gain of about 0.504.
        if (data && size == 4) {
            int32_t v = 127;
            std::memcpy(&v, data, 4);
            velocity = float(v);
        }
        m_velocityGain.store(std::clamp(velocity / 127.0f, 0.0f, 1.0f));
        // Unlike a press through Play, this also restarts a pad that is already playing. nextEvent
        // reports it as kind 3, and it waits for the same grid as a start would.
        m_retriggerRequest.store(true);
        return true;
    }
    case Stop:
        if (m_playing.load())
            m_startRequest.store(false);
        // Written straight into the stored values: through setParameterValue a 0 would count as
        // letting go of the pad and could queue a stop on the grid.
        m_values[Play].store(0.0f, std::memory_order_relaxed);
        return false;
    case Choke:
        if (!m_playing.load()) {
            // The start it waited for is gone, so the pad does not read as pressed.
            m_values[Play].store(0.0f, std::memory_order_relaxed);
            m_startRequest.store(false);
            m_quantizedStartPending.store(false);
            m_stopPending.store(false);
            m_chokeOffset.store(-1);
        } else if (data && size == 4) {
            int32_t frame = 0;
            std::memcpy(&frame, data, 4);
            // The offset goes in before the flag, so a render that sees the pending stop also
            // finds its frame. nextEvent then takes 10 ms off: offset 1000 at 44100 Hz begins the
            // fade at frame 559.
            m_chokeOffset.store(frame);
            m_stopPending.store(true);
        }
        return false;
    case CancelStart:
        // Calls off a start that is still waiting; a pad that already plays keeps its request and
        // goes on.
        m_quantizedStartPending.store(false);
        if (!m_playing.load())
            m_startRequest.store(false);
        return false;
    case Unload:
        // Differs from loading an empty path in that m_givenPath stays, so PathGiven still answers
        // with the last path asked for.
        m_startRequest.store(false);
        m_dropVoices.store(true);
        dropSample();
        return true;
    default:
        if (id == x7Tag("X7zz")) {
            m_dropVoices.store(true);
            return false;
        }
        return wzDSP::setChunk(id, data, size);
    }
}

// Answers point into members of the pad and nothing is copied for the caller, so one must be read
// before the next call overwrites it or a load replaces it. ContentPath is the last path accepted,
// PathGiven the last one asked for, even if it was refused.
const void* DJStretcher::getChunk(uint32_t id, int& size)
{
    switch (id) {
    case ContentPath:
        size = int(m_path.size());
        return m_path.c_str();
    case LevelCurve:
    case PanCurve: {
        const CurveMap& c = id == LevelCurve ? m_levelCurve : m_panCurve;
        size = 8 * c.count();
        return c.table();
    }
    case Overview: {
        // Control side: the sample cannot change under the lock, and the record stays with it.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The answer is the address of a pointer, with the size of a pointer; the caller reads the
        // record through it.
        m_overviewAnswer = WaveformOverview::of(m_sample);
        size = m_overviewAnswer ? int(sizeof m_overviewAnswer) : 0;
        return m_overviewAnswer ? &m_overviewAnswer : nullptr;
    }
    case ContentInfo:
        size = m_contentInfo ? int(std::strlen(m_contentInfo)) + 1 : 0;
        return m_contentInfo;
    case PathGiven:
        size = int(m_givenPath.size());
        return m_givenPath.c_str();
    case HasSample:
        m_byteAnswer = m_sample ? 1 : 0;
        size = 1;
        return &m_byteAnswer;
    case MayLoop:
        // An empty pad answers 1; 0 means that a sample is there and is too short to loop.
        m_byteAnswer = m_sample && !m_canLoop.load() ? 0 : 1;
        size = 1;
        return &m_byteAnswer;
    case BeatsInSample:
        m_doubleAnswer = m_beatsInSample.load();
        size = 8;
        return &m_doubleAnswer;
    case SixteenthsInSample:
        m_floatAnswer = float(4.0 * m_beatsInSample.load());
        size = 4;
        return &m_floatAnswer;
    case StartOffset:
        m_intAnswer = startOffset();
        size = 4;
        return &m_intAnswer;
    case PendingState: {
        const bool start = m_startRequest.load(), quantized = m_quantizedStartPending.load(),
                   stop = m_stopPending.load();
        // While the pad plays, 1 means a stop is waiting; otherwise a quantised start is. A plain
        // start request alone reads 0, as the next block takes it up, whereas the "pdpl" answer
        // further down counts it as pending.
        if (m_playing.load())
            m_byteAnswer = stop ? 1 : 0;
        else if (start)
            m_byteAnswer = (stop || quantized) ? 1 : 0;
        else
            m_byteAnswer = quantized ? 1 : 0;
        size = 1;
        return &m_byteAnswer;
    }
    default:
        if (id == x7Tag("pdpl")) {
            m_byteAnswer =
                !m_playing.load() && (m_quantizedStartPending.load() || m_startRequest.load()) ? 1 : 0;
            size = 1;
            return &m_byteAnswer;
        }
        return wzDSP::getChunk(id, size);
    }
}

void DJStretcher::setKitCreator(ElastiqueKitCreator creator)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> stretch(m_stretchMutex);
    m_kitCreator = std::move(creator);
    m_kit.reset();
    // No sample generation normally has this value, so the next maintenance pass sees a mismatch
    // and builds a kit with the new creator. The voice ends because the kit it may have been
    // reading is gone.
    m_kitGeneration = ~0u;
    m_voice.alive = false;
}

// Play is treated as a press or release before the value is stored; the other parameters are
// stored first and what depends on them is worked out afterwards. setStreamInfo calls this with
// both mutexes held, so the branches it reaches must not lock either one.
void DJStretcher::setParameterValue(int index, float v)
{
    if (index == Play) {
        const wzParameterDescription* row = parameterInfo(Play);
        const int velocity =
            row && row->type ? row->type->toIndex(std::clamp(v, 0.0f, 1.0f)) : (v > 0 ? 127 : 0);
        if (!m_sample) {
            wzDSP::setParameterValue(Play, 0.0f); // a pad without a playable sample does not pretend to play
            return;
        }
        if (velocity >= 1) {
            if (m_holdActive)
                return; // a press while the deck is held at tempo 0 is ignored
            if (!m_playing.load()) {
                m_holdGain = 1.0f;
                m_holdGainStep = 0.0f;
                // A press through Play always has full velocity; other strengths come with the
                // Trigger chunk. A press on a pad that already plays falls through and merely
                // stores the value.
                m_velocityGain.store(1.0f);
                // With the start mode on, the press waits for framesToEvent to find the grid line.
                // Otherwise the request alone makes updatePlayState start the voice at the
                // beginning of the next block.
                if (value(StartMode) > 0.5f) {
                    m_quantizedStartPending.store(true);
                    m_stopPending.store(false);
                    m_chokeOffset.store(-1);
                } else {
                    m_startRequest.store(true);
                }
            }
        } else {
            // Let go during the hold: the frozen loop fades out instead of stopping at once;
            // the voice under it, which the hold masks, stops.
            if (m_holdActive && m_holdLoopGate && m_voice.alive)
                m_holdGainStep = -1.0f / float(m_holdLength);
            if (!m_playing.load()) {
                m_startRequest.store(false);
                m_quantizedStartPending.store(false);
                m_stopPending.store(false);
                m_chokeOffset.store(-1);
            } else if (listIndex(StopMode) != StopImmediately && !m_holdActive) {
                m_stopPending.store(true);
                m_quantizedStartPending.store(false);
            } else {
                // Clearing the request is what stops the pad: the next updatePlayState finds it
                // playing without one and releases the voice.
                m_startRequest.store(false);
                m_quantizedStartPending.store(false);
                m_stopPending.store(false);
                m_chokeOffset.store(-1);
            }
        }
    }
    if (index == LoopMode && !m_canLoop.load())
        v = 0.0f; // too short to loop: a one-shot whatever the screen asks
    wzDSP::setParameterValue(index, v);
    // Works from the value read back after storing and not from the argument. The clamp keeps the
    // read inside the table when the index is out of range.
    const float x = value(std::clamp(index, 0, totalCount() - 1));
    switch (index) {
    case TempoSync:
    case Speed:
        speedUpdate();
        break;
    case FiltOn:
    case FiltMode:
    case Cutoff:
    case Reso:
    case FiltAttack:
    case FiltHold:
    case FiltDecay:
    case FiltSustain:
    case FiltRelease:
    case FiltEnvDepth:
    case FiltEnvVel:
    case Attack:
    case Hold:
    case Decay:
    case Sustain:
    case Release:
        setEnvelopeParameter(index, x);
        break;
    case Tempo:
        // The value is bpm divided by 1000, so the limits are 30 and 250 bpm and the factor is 1 /
        // bpm. A value of 0.12 gives 1/120, and a deck at 126 bpm then plays the sample at speed
        // 1.05. Outside the limits the last factor stays.
        if (x >= 0.03f && x <= 0.25f)
            m_tempoFactor = 0.001f / x;
        speedUpdate();
        // Must follow the new factor, since the beat count is worked out from it. The bar length
        // below is stored as bars divided by 64: 16 beats are 4 bars, or 0.0625.
        updateBeats();
        // The bar length is the same fact seen in bars: kept with the tempo, unannounced.
        if (m_sample && x >= 0.03f && x <= 0.25f)
            m_values[BarLength].store(float(m_beatsInSample.load() * 0.25 * 0.015625),
                                      std::memory_order_relaxed);
        break;
    case BarLength: {
        // The way back from bars to tempo: 0.0625 is 16 beats, and over a sample of 8 seconds that
        // makes 120 bpm. The tempo is written directly into the values, because its setter would
        // work out the bar length again.
        const double beats = double(x) * 64.0 * 4.0;
        const Sample* sample = m_sample;
        if (sample && sample->frames > 0 && sample->sampleRate > 0.0f && beats > 0.0) {
            const double bpm = double(sample->sampleRate) * beats * 60.0 / double(sample->frames);
            m_tempoFactor = float(1.0 / bpm);
            m_values[Tempo].store(float(bpm / 1000.0), std::memory_order_relaxed);
            m_beatsInSample.store(beats);
            speedUpdate();
        }
        break;
    }
    case Pitch: {
        const float y = x - 0.5f;
        // A square law that keeps its sign, fine near the middle and coarse at the ends: 0.5 gives
        // 0 semitones, 0.75 gives 6, and 0 and 1 give -24 and +24.
        m_pitchSemis = y * 96.0f * std::fabs(y);
        speedUpdate();
        break;
    }
    case UserMode: {
        // One choice sets three things: the method, the grain window and whether the kit is used.
        // Repitch sends Mode 1.0, which becomes m_mode 4, SoloVocals sends 0.25, which becomes 1,
        // and the other two send 0. With a wzDSP parent the two values go to it as changes of this
        // child and are not set here.
        const int choice = std::min(3, int(x * 3.0f + 0.5f));
        const bool kit = choice == ElastiquePro;
        const float mode = choice == Repitch ? 1.0f : choice == SoloVocals ? 0.25f : 0.0f;
        const float window = choice == Repitch || choice == SoloVocals ? 0.67f : 0.33f;
        if (auto* parent = dynamic_cast<wzDSP*>(parentDsp())) {
            parent->childParameterChanged(this, Mode, mode);
            parent->childParameterChanged(this, 13, window);
        } else {
            setParameterValue(Mode, mode);
            setParameterValue(13, window);
        }
        m_elastiqueOn.store(kit);
        break;
    }
    case Mode: {
        const int mode = std::min(4, int(x * 4.0f + 0.5f));
        // Flagged for a real change alone, since process() answers the flag by starting the voice
        // again at its present place.
        if (mode != m_mode)
            m_methodChanged.store(true);
        m_mode = mode;
        break;
    }
    case LoopMode:
        m_looping = x > 0.5f;
        break;
    default:
        break;
    }
}

// Derives the playing speed: the deck's tempo times 1 / sample tempo when synced, otherwise twice
// the Speed value, so 0.5 is normal speed. A result that is negative or 1000 and above leaves the
// last speed standing.
void DJStretcher::speedUpdate()
{
    const double tempo = streamInfo() ? streamInfo()->tempo() : 120.0;
    const double a = value(TempoSync) >= 0.5f ? tempo * m_tempoFactor : 2.0 * value(Speed);
    if (a > 0.0 && a < 1000.0) {
        m_speed.store(float(a));
        if (m_holdActive)
            m_holdMixStep = -1.0f / float(m_holdLength); // back to the live signal
    } else if (a == 0.0) {
        // Speed 0 starts the hold, which fades to a loop of the last sound. The speed itself must
        // not become 0 because renderKit divides by it, so the voice creeps on at 0.05 beneath the
        // hold.
        m_speed.store(0.05f);
        if (!m_holdActive) {
            m_holdActive = true;
            m_holdMix = 0.0f;
            m_holdMixStep = 1.0f / float(m_holdLength);
        }
    }
    // At normal speed and pitch the plain read gives the same sound without stretching. Just the
    // crossing is flagged, and process() then fades between the two.
    const bool unity = std::fabs(m_speed.load() - 1.0f) < 0.001f && m_pitchSemis == 0.0f;
    if (unity != m_unity) {
        m_unity = unity;
        m_unityChanged.store(true);
    }
}

void DJStretcher::tempoChanged(unsigned flags)
{
    if (flags & TempoChange)
        speedUpdate();
}

// Sets up everything that depends on the sample rate, ending the voice and dropping the kit; the
// next maintenance pass builds a new one. Without a stream the last known rate stays in use, or
// 44100.
bool DJStretcher::setStreamInfo(wzStreamInfo* info)
{
    const float rate = info ? info->sampleRate() : streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> stretch(m_stretchMutex);
    wzDSP::setStreamInfo(info);
    m_contentChanged.store(false); // a stream set-up is a maintenance pass: the next load may come
    // A tenth of a second, 4410 frames at 44100 Hz. applyHold divides by half this length, so it
    // must be at least 2.
    m_holdLength = std::max(2, int(0.1f * rate));
    for (auto& pair : m_holdBuffers)
        for (auto& b : pair)
            b.assign(size_t(m_holdLength), 0.0f);
    m_holdWrite = m_holdCurrent = m_holdRead = 0;
    // Marks that no hold buffer has been filled yet; a hold that begins now fades to silence
    // instead of reading old sound.
    m_holdCompleted = -1;
    m_holdMix = m_holdMixStep = 0.0f;
    m_holdGain = 1.0f;
    m_holdGainStep = 0.0f;
    m_holdActive = false;
    // buildKit sizes the kit's output buffers with this and renderKit passes it as the limit, so
    // both have to use the same figure; 44100 Hz gives 20580 frames.
    m_outputCapacity = rate < 32000    ? 10340
                       : rate < 64000  ? 20580
                       : rate < 128000 ? 41060
                       : rate < 256000 ? 82020
                                       : 163940;
    m_voice.alive = false;
    m_kit.reset();
    m_kitGeneration = ~0u;
    for (EnvelopeParams* e : {&m_filterParams, &m_ampParams}) {
        // shapeVoice advances the envelopes once per EnvelopeStep frames, so their clock runs at
        // the stream's rate divided by that.
        e->tickRate = rate / float(EnvelopeStep);
        ++e->changeCount;
    }
    for (int i : {TempoSync, Speed, Tempo, Pitch, Mode, LoopMode})
        setParameterValue(i, value(i));
    // Run again because the cutoff is stored relative to the sample rate. The loop relies on the
    // parameters from FiltOn to Release being numbered without a gap; indices without a case are
    // ignored.
    for (int i = FiltOn; i <= Release; ++i)
        setEnvelopeParameter(i, value(i));
    return true;
}

void DJStretcher::buildKit()
{
    // Control side, under the sample lock and then the stretch lock.
    m_kit.reset();
    // Noted before anything can fail, so that a sample for which no kit could be made is not tried
    // again at each maintenance pass. Without a kit, startVoice falls back to grains or the plain
    // read.
    m_kitGeneration = m_generation;
    if (!m_sample || !m_elastiqueOn.load() || !m_kitCreator)
        return;
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    std::unique_ptr<ElastiqueKit> kit;
    if (m_kitCreator(kit, m_sample->channels, rate, 1, 0.1f) != 0 || !kit)
        return;
    // At least 1, because renderKit clamps its input count between 1 and this. Both input channels
    // are allocated even for a mono sample, as fillKitInput writes both.
    m_inputCapacity = std::max(1, kit->framesPerBlock());
    for (auto& in : m_kitIn)
        in.assign(size_t(m_inputCapacity), 0.0f);
    for (auto& pair : m_kitOut)
        for (auto& out : pair)
            out.assign(size_t(m_outputCapacity), 0.0f);
    m_kit = std::move(kit);
}

// The play position is worked out on request as a part of the sample from 0 to 1, taken from the
// counter of the method that is sounding. It reads 0 when the pad is not running.
float DJStretcher::getParameterValue(int index) const
{
    if (index != PlayPos)
        return wzDSP::getParameterValue(index);
    const Sample* s = m_sample;
    if (!s || !m_voice.alive || !m_running.load() || s->frames <= 0)
        return 0.0f;
    double frame = m_voice.directPosition;
    if (m_voice.usesKit)
        frame = m_voice.kitPlayPosition;
    else if (m_grainsReady && m_mode != VarispeedMode)
        frame = std::launder(reinterpret_cast<const Stretcher::Voice*>(m_grainStorage))->position;
    return float(std::clamp(frame / s->frames, 0.0, 1.0));
}

// The maintenance pass: it lets the next load in, logs what the audio thread could only count, and
// rebuilds the kit when the sample's generation or the wish for a kit has changed.
void DJStretcher::forwardToObserver()
{
    wzDSP::forwardToObserver();
    m_contentChanged.store(false);
    // Taking the count and zeroing it in one step means a failure that the audio thread adds
    // meanwhile is kept for the next pass.
    if (const int failures = m_kitFailures.exchange(0)) {
        // What the audio thread could not say itself; the pad plays on past a failed cycle.
        if (const int code = m_kitLastError.exchange(0))
            qCCritical(lcEngine).noquote() << QString("DJStretcher::Elastique reports error! (%1 %2 %3)")
                                                  .arg(code)
                                                  .arg(1.0 / std::max(0.05f, m_speed.load()))
                                                  .arg(double(m_voice.lastPitch));
        if (const int needed = m_kitLastRequest.exchange(0))
            qCCritical(lcEngine).noquote()
                << QString("DJStretcher::needed exceeds inputBufSize (%1)").arg(needed);
        qCCritical(lcEngine) << "Stretch kit failures since the last report:" << failures;
    }
    const bool wanted = m_elastiqueOn.load() && m_sample;
    if (m_kitGeneration == m_generation && m_kitWanted == wanted)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> stretch(m_stretchMutex);
    // A voice on the old kit's buffers starts again where it is, on the new method.
    if (m_voice.alive && m_sample && m_kitGeneration == m_generation)
        m_methodChanged.store(true);
    buildKit();
    m_kitWanted = wanted; // a kit that could not be made is not tried again until this changes
}

// --- render path --------------------------------------------------------------------------

float DJStretcher::readFrame(int channel, double position) const
{
    // Interpolates with two parabolas, one through the frames 0, 1, 2 and one through -1, 0, 1
    // around the position, blended by the fraction so that the curve meets each stored frame.
    // Neighbours 0, 0, 1, 0 read halfway give 0.375 and 0.75, blended to 0.5625. The caller must
    // have checked that there is a sample.
    const Sample* s = m_sample;
    const int frames = s->frames, ch = s->channels;
    const double fl = std::floor(position);
    const int i = int(fl);
    const float t = float(position - fl);
    auto at = [&](int k) -> float {
        if (k < 0 || k >= frames) {
            // Neighbours past either end count as silence for a one-shot and come from the other
            // end in a loop. The position lies inside the sample, so a neighbour is at most two
            // frames off and one wrap is enough.
            if (!m_looping)
                return 0.0f;
            k = k < 0 ? k + frames : k - frames;
            if (k < 0 || k >= frames)
                return 0.0f;
        }
        const int index = k * ch + std::min(channel, ch - 1);
        return s->bitDepth == 32 ? s->floatData()[index] : float(s->int16Data()[index]);
    };
    const float p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    const float c2 = 0.5f * (p1 + p3) - p2, c1 = (p2 - p1) - c2;
    const float a = p1 + c1 * t + c2 * t * t;
    const float sp = t + 1.0f;
    const float d2 = 0.5f * (p0 + p2) - p1, d1 = (p1 - p0) - d2;
    const float b = p0 + d1 * sp + d2 * sp * sp;
    const double v = double(t) * a + (1.0 - double(t)) * b;
    if (s->bitDepth == 32)
        return float(v);
    // 16-bit samples are interpolated in their integer scale, cut to a whole step and brought to
    // the range of -1 to 1: 16384 becomes 0.5.
    return float(std::trunc(v)) * (1.0f / 32768.0f);
}

// Reads the sample at a fixed step per output frame. Returns false once a one-shot has reached its
// end, with the rest of the buffer cleared; renderVoice ends the voice on that. A loop takes off
// one length per frame, so the step must stay below the sample's length.
bool DJStretcher::renderDirect(float* l, float* r, int frames, double step)
{
    Voice& d = m_voice;
    const double end = m_sample ? double(m_sample->frames) : 0.0;
    if (!m_sample || d.directPosition >= end) {
        std::fill(l, l + frames, 0.0f);
        std::fill(r, r + frames, 0.0f);
        return false;
    }
    const bool stereo = m_sample->channels == 2;
    for (int i = 0; i < frames; ++i) {
        l[i] = readFrame(0, d.directPosition);
        r[i] = stereo ? readFrame(1, d.directPosition) : l[i];
        d.directPosition += step;
        if (d.directPosition >= end) {
            if (m_looping) {
                d.directPosition -= end;
            } else {
                std::fill(l + i + 1, l + frames, 0.0f);
                std::fill(r + i + 1, r + frames, 0.0f);
                return false;
            }
        }
    }
    return true;
}

// Supplies the kit with the sample at its own speed and pitch, converted to the stream's rate: a
// 48000 Hz sample on a 44100 Hz stream moves about 1.088 frames per step. After the end of a
// one-shot it adds zeros, so the kit still gets the count it asked for.
bool DJStretcher::fillKitInput(int count)
{
    Voice& d = m_voice;
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    const double ratio = m_sample->sampleRate / rate;
    const double end = m_sample->frames;
    const bool stereo = m_sample->channels == 2;
    // After a phase-lock move the first 10 ms fade from where the input was to where it is.
    const int fade = d.inputMoved ? std::min(count, std::max(1, int(0.01f * rate))) : 0;
    double from = d.inputMovedFrom;
    d.inputMoved = false;
    for (int i = 0; i < count; ++i) {
        if (d.sourceEnded) {
            m_kitIn[0][size_t(i)] = m_kitIn[1][size_t(i)] = 0.0f;
            continue;
        }
        m_kitIn[0][size_t(i)] = readFrame(0, d.inputPosition);
        m_kitIn[1][size_t(i)] = stereo ? readFrame(1, d.inputPosition) : 0.0f;
        if (i < fade) {
            // Runs from 1/(fade + 1) to fade/(fade + 1): with 441 frames the first weight is 1/442
            // and the last 441/442, so neither end repeats a pure old or new frame.
            const float w = float(i + 1) / float(fade + 1);
            m_kitIn[0][size_t(i)] = w * m_kitIn[0][size_t(i)] + (1.0f - w) * readFrame(0, from);
            if (stereo)
                m_kitIn[1][size_t(i)] = w * m_kitIn[1][size_t(i)] + (1.0f - w) * readFrame(1, from);
            from = std::fmod(from + ratio, end);
        }
        d.inputPosition += ratio;
        if (d.inputPosition >= end) {
            if (m_looping)
                d.inputPosition -= end;
            else
                d.sourceEnded = true;
        }
    }
    return true;
}

// Runs the kit frame by frame with two output pairs: one plays while the next cycle fills the
// other. A cycle takes its input at once, has its processing steps spread over the frames that
// play meanwhile, and is fetched when they are done. That evens out the load on the audio thread.
void DJStretcher::renderKit(float* l, float* r, int frames, float pitch)
{
    Voice& d = m_voice;
    ElastiqueKit& kit = *m_kit;
    const float speed = m_speed.load();
    const bool stereo = m_sample->channels == 2;
    const float* in[2] = {m_kitIn[0].data(), m_kitIn[1].data()};
    for (int i = 0; i < frames; ++i) {
        if (d.factorsDirty || speed != d.lastSpeed || pitch != d.lastPitch) {
            float factor = pitch;
            // Keeps the pitch factor at a fifth of the speed or more: at speed 8 and pitch 1 the
            // quotient is 0.125, so the factor is raised to 1.6.
            if (pitch / speed < 0.2f)
                factor = 0.2f * speed;
            kit.setFactors(1.0f / speed, factor);
            d.factorsDirty = false;
            d.lastSpeed = speed;
            d.lastPitch = pitch;
        }
        // Start a cycle as soon as the next output pair is free, so that it is ready before
        // the pair that plays runs out.
        const int next = 1 - d.playPair;
        float* nextOut[2] = {m_kitOut[next][0].data(), m_kitOut[next][1].data()};
        if (!d.kitBusy && d.readyFrames == 0 && !d.sourceEnded) {
            if (!d.kitStarted) {
                // The kit's first output comes late by this many frames; renderVoice counts them
                // down while it lets the plain read be heard in their place.
                d.latencyLeft = std::max(0, kit.latency());
                const int count = std::clamp(kit.preFramesNeeded(), 1, m_inputCapacity);
                fillKitInput(count);
                d.readyFrames =
                    std::clamp(kit.preProcess(in, count, nextOut, m_outputCapacity), 0, m_outputCapacity);
                d.kitStarted = true;
            } else {
                const int needed = kit.inputFramesNeeded();
                if (needed > m_inputCapacity) {
                    m_kitLastRequest.store(needed);
                    m_kitFailures.fetch_add(1);
                }
                const int count = std::clamp(needed, 1, m_inputCapacity);
                const double c = driftCorrection();
                // The factors are also set when the last cycle was corrected and this one is not;
                // otherwise the old correction would stay in force.
                if (c != 1.0 || d.correction != 1.0) {
                    float factor = pitch;
                    if (pitch / speed < 0.2f)
                        factor = 0.2f * speed;
                    kit.setFactors(float(1.0 / (speed * c)), factor);
                }
                d.correction = c;
                fillKitInput(count);
                if (const int code = kit.processData(in, count)) {
                    m_kitLastError.store(code);
                    m_kitFailures.fetch_add(1);
                }
                d.subStepsTotal = std::max(0, kit.processingSteps());
                d.subStepsDone = 0;
                d.subStepCountdown = 1.0;
                // Spreads the steps over nine tenths of the playing output, to be ready before it
                // runs out. With 504 frames and 4 steps one is due about every 113 frames. The
                // countdown starts at 1, so the first step runs on this same frame.
                d.subStepInterval =
                    0.9 * double(std::max(1, d.playFrames)) / double(std::max(1, d.subStepsTotal));
                d.kitBusy = true;
            }
        }
        if (d.playLeft == 0 && d.kitBusy) {
            // The spread steps did not finish in time: finish now rather than play a gap.
            d.subStepsDone = d.subStepsTotal;
            d.subStepCountdown = 0.0;
        }
        if (d.kitBusy) {
            d.subStepCountdown -= 1.0;
            if (d.subStepCountdown <= 0.0) {
                d.subStepCountdown += d.subStepInterval;
                if (d.subStepsDone < d.subStepsTotal) {
                    if (const int code = kit.processStep()) {
                        m_kitLastError.store(code);
                        m_kitFailures.fetch_add(1);
                    }
                    ++d.subStepsDone;
                }
                if (d.subStepsDone >= d.subStepsTotal) {
                    d.readyFrames =
                        std::clamp(kit.processedOutput(nextOut, m_outputCapacity), 0, m_outputCapacity);
                    d.kitBusy = false;
                }
            }
        }
        // The pairs change places when the playing one is used up. If nothing is ready the output
        // is silent for these frames, and the voice goes on.
        if (d.playLeft == 0 && d.readyFrames > 0) {
            d.playPair = next;
            d.playFrames = d.playLeft = d.readyFrames;
            d.readyFrames = 0;
        }
        if (d.playLeft > 0) {
            const size_t at = size_t(d.playFrames - d.playLeft);
            l[i] = m_kitOut[d.playPair][0][at];
            r[i] = stereo ? m_kitOut[d.playPair][1][at] : l[i];
            --d.playLeft;
        } else {
            l[i] = r[i] = 0.0f;
        }
    }
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    // The place where the voice should be by speed alone, regardless of how much input the kit has
    // taken. driftCorrection compares it with what is really heard.
    d.kitPlayPosition += frames * (m_sample->sampleRate / rate) * speed;
    if (d.kitPlayPosition > m_sample->frames)
        d.kitPlayPosition -= m_sample->frames;
}

Stretcher::GrainSettings DJStretcher::grainSettings() const
{
    Stretcher::GrainSettings g;
    g.outputRate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    const float window = value(13), transients = value(14), random = value(15);
    // The window value sets a grain length of 1 + 96 × w² milliseconds, and the rate is grains per
    // frame. The windows that UserMode sends, 0.33 and 0.67, give about 11.5 ms and 44.1 ms.
    g.grainRate = 1.0f / ((1.0f + 96.0f * window * window) * 0.001f * g.outputRate);
    g.keepTransients = transients;
    g.transientAmount = 0.1f * transients;
    g.randomDepth = 0.3465736f * random * random;
    g.speed = m_speed.load();
    return g;
}

void DJStretcher::startGrains(double startFrame)
{
    const Stretcher::GrainSettings settings = grainSettings();
    // Built in place in the pad's own storage, so starting a voice on the audio thread needs no
    // allocation here. The next start builds over it without a destructor call, so the object must
    // not own anything.
    auto* g = new (m_grainStorage) Stretcher::Voice{};
    g->sample = m_sample;
    g->beats = static_cast<const BeatAnalysis*>(m_sample->findMetadata(0x42337461));
    g->pitch = static_cast<const PitchAnalysis*>(m_sample->findMetadata(0x50697441));
    g->baseRate = m_sample->sampleRate / settings.outputRate;
    g->noteOffset = 60.0f + m_sample->fineTune - float(Stretcher::foldRootKey(m_sample->rootKey));
    // Semitones into a ratio: an offset of 12 gives 2, and an offset of 0 gives 1.
    const double K = std::exp((g->noteOffset + m_pitchSemis) * 0.057762265);
    StretchView whole; // the pad loops its whole sample
    whole.loopLength = 1.0;
    Stretcher::setUpGrains(*g, m_sample, whole, m_looping, startFrame, m_mode, K, settings);
    m_grainsReady = true;
}

void DJStretcher::renderGrains(float* l, float* r, int frames, double K)
{
    Stretcher::Voice& g = grains();
    const Stretcher::GrainSettings settings = grainSettings();
    // How far the grains move through the sample per output frame, which depends on the speed
    // alone; the pitch enters separately below. That split is what lets tempo and pitch change
    // independently.
    g.advance = settings.speed * g.baseRate;
    const double pitch = g.noteOffset + m_pitchSemis;
    const bool pitchSynchronous = g.mode == Stretcher::Monophonic || g.mode == Stretcher::Vocoder;
    const double F =
        pitchSynchronous
            ? std::exp((2.0 * value(17) - 1.0) * 0.057762265 * pitch + (2.0 * value(16) - 1.0) * 0.6931472)
            : 1.0;
    const float x = float(pitchSynchronous ? g.baseRate * F : K * g.baseRate);
    Stretcher::renderGrains(g, settings, l, r, frames, x, K, F);
    if (m_sample->channels == 1)
        std::copy(l, l + frames, r);
}

// The sample's length in beats from the tempo factor: 120 bpm over 8 seconds is 16. Rounding to a
// thousandth hides the factor's float error from the grid arithmetic. Without a sample or a factor
// it assumes 4 beats.
double DJStretcher::beatsInUse() const
{
    const Sample* s = m_sample;
    if (!s || s->sampleRate <= 0.0f || m_tempoFactor <= 0.0f)
        return 4.0;
    const double beats = (1.0 / m_tempoFactor) / 60.0 * double(s->frames) / s->sampleRate;
    return std::floor(beats * 1000.0 + 0.5) / 1000.0;
}

// The place of the voice in sample frames, taken from the counter of the method in use. The grain
// storage may be read just when m_grainsReady says an object was built there.
double DJStretcher::voiceFrame() const
{
    if (m_voice.usesKit)
        return m_voice.kitPlayPosition;
    if (m_grainsReady && m_mode != VarispeedMode)
        return std::launder(reinterpret_cast<const Stretcher::Voice*>(m_grainStorage))->position;
    return m_voice.directPosition;
}

// Finds the beat inside the sample where the voice belongs. For a start, with deckAligned set,
// this follows from the deck's beat alone; for a sounding voice it is the place nearest to the
// present one that has the deck's phase within the grid. The result lies between 0 and the
// sample's length in beats.
double DJStretcher::alignedPosition(bool deckAligned, bool snap) const
{
    static const double grid[8] = {0.25, 0.5, 1, 4, 8, 16, 32, 64};
    const double L = beatsInUse();
    const double frames = m_sample ? double(m_sample->frames) : 0.0;
    const double r = deckAligned || !m_voice.alive || frames <= 0.0 ? 0.0 : voiceFrame() / frames * L;
    const float align = value(3);
    const int alignGrid =
        align < 0.1f ? std::min(1, int(value(42) + 0.5f)) + 2 : std::min(4, int(align * 4.0f + 0.5f)) - 1;
    double g = alignGrid >= 0 && alignGrid < 8 ? grid[alignGrid] : 1.0;
    auto within = [](double v, double lo, double hi) { return v > lo && v < hi; };
    if (snap) {
        // A grid that doesn't divide the sample's length would shift at each loop, so it is made
        // finer: a length of 6 beats allows 1 beat at most, and 4.5 beats allows a quarter.
        const double e1 = within(std::fmod(L, 1.0), 0.01, 0.99)   ? 0.25
                          : within(std::fmod(L, 4.0), 0.01, 3.99) ? 1.0
                                                                  : g;
        // Looks for smaller remainders still: 4.125 beats fits sixteenths and eighths of a beat
        // but not quarters, so the grid goes down to an eighth.
        const double e2 = within(std::fmod(L, 1.0 / 16), 0.01, 0.0624) ? 1.0 / 32
                          : within(std::fmod(L, 1.0 / 8), 0.01, 0.124) ? 1.0 / 16
                          : within(std::fmod(L, 0.25), 0.01, 0.24)     ? 1.0 / 8
                                                                       : e1;
        // A length that doesn't fit even 1/32 of a beat is not aligned at all: 4.02 beats leaves
        // 0.02, and the voice keeps its place.
        if (within(std::fmod(L, 1.0 / 32), 0.01, 0.03124))
            return r;
        g = std::min(g, e2);
    }
    const double p = streamInfo() ? streamInfo()->beatPosition() - streamInfo()->startBeat() : 0.0;
    double e;
    if (deckAligned) {
        // The deck's place within the grid: beat 9.5 on a 4-beat grid starts 1.5 beats into the
        // sample. Before the deck's start beat the remainder is negative and counts back from the
        // end: -0.5 in a 4-beat sample gives 3.5.
        const double h = std::fmod(p, g);
        const double toLine = std::min(std::fabs(h), g - std::fabs(h));
        if (value(5) > 0.5f && toLine < 0.0001)
            e = 0.0;
        else
            e = h < 0.0 ? h + L : h;
    } else {
        // Puts the deck's phase into the grid cell of the present place, then moves one cell if
        // the neighbour is nearer. With a one-beat grid, place 3.9 and deck beat 8.05 first give
        // 3.05, then 4.05, which in a 4-beat loop is 0.05.
        double l = std::floor(r / g) * g + std::fmod(p, g);
        if (l - r > g / 2)
            l -= g;
        else if (r - l > g / 2)
            l += g;
        e = l < 0.0 ? l + L : l;
    }
    if (e > L)
        e -= L;
    if (e < 0.0 || e > L)
        e = 0.0;
    // Differences under 0.005 beats, 2.5 ms at 120 bpm, count as aligned, so lockPhase doesn't
    // nudge a voice that is already in place.
    return std::fabs(e - r) < 0.005 ? r : e;
}

// Gives a factor for the speed of the next kit cycle that brings what is heard back to
// kitPlayPosition. Above 1 the kit hurries because the sound is behind, below 1 it waits.
double DJStretcher::driftCorrection()
{
    Voice& d = m_voice;
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    const double frames = m_sample->frames;
    const double ratio = m_sample->sampleRate / rate;
    const double speed = m_speed.load();
    // What the listener hears now: the kit's position less the output fetched but not played.
    double heard =
        d.kitOrigin + ratio * (double(m_kit->position()) - speed * double(d.playLeft + d.readyFrames));
    // The difference is taken the short way round the sample, so a voice just past the loop point
    // is not seen as a whole length off.
    double error = std::fmod(d.kitPlayPosition - heard, frames);
    if (error > frames / 2)
        error -= frames;
    else if (error < -frames / 2)
        error += frames;
    const double window = 0.01 * rate;
    if (std::fabs(error) < 2.0 || std::fabs(error) > 2.0 * window) {
        // In place, or too far off for a trim to bring back: no correction, tracker reset.
        d.driftGain = 0.1;
        d.driftCount = -1;
        return 1.0;
    }
    // The error has changed sign and is still more than half its last size, so the correction
    // overshot; a fifth of the gain, 0.1 to 0.02, calms the swing.
    if (d.driftCount != 0 && (error > 0.0) != (d.lastDrift > 0.0) &&
        std::fabs(error) > std::fabs(d.lastDrift) / 2)
        d.driftGain /= 5.0;
    d.driftCount = 3;
    d.lastDrift = error;
    // An error of 100 frames at gain 0.1 and a window of 441 frames gives about 1.023. The clamp
    // keeps one cycle between half and double speed.
    return std::clamp((error * d.driftGain + window) / window, 0.5, 2.0);
}

// Moves a sounding synced voice to the place that fits the deck's beat. process() calls it once
// per block while the transport runs, so it has to do nothing when the voice is in place.
void DJStretcher::lockPhase()
{
    Voice& d = m_voice;
    const double beats = beatsInUse();
    const double frames = m_sample->frames;
    const double t = alignedPosition(false, true);
    if (beats <= 0.0 || t / beats > 1.0)
        return;
    const double target = frames * t / beats;
    const double at = voiceFrame();
    // A distance of almost the whole sample means that voice and target lie on either side of the
    // loop point and are really close. Place 3.9 and target 0.05 in 4 beats are 0.96 of the length
    // apart, and the move is skipped.
    if (target == at || std::fabs(at - target) > 0.95 * frames)
        return;
    // The direct read keeps its own place: it is heard only at unchanged speed and pitch,
    // where it cannot drift from the deck.
    if (d.usesKit) {
        const double delta = target - d.kitPlayPosition;
        d.kitPlayPosition = target;
        // The origin moves with the play position, so driftCorrection doesn't take the jump for an
        // error. Moves above 0.3 frames also shift the input, and fillKitInput fades from the old
        // place to the new one.
        d.kitOrigin += delta;
        if (std::fabs(delta) > 0.3) {
            d.inputMoved = true;
            d.inputMovedFrom = d.inputPosition;
            d.inputPosition = std::fmod(d.inputPosition + delta + frames, frames);
        }
    } else if (m_grainsReady && m_mode != VarispeedMode) {
        grains().position = grains().mark = target;
    }
}

// Starts a voice at a sample frame with the method in force now; process() also uses it to carry a
// sounding voice over to another method. All voice state is reset except the gain, which the
// caller has set or wants to keep, so the level doesn't jump.
void DJStretcher::startVoice(double startFrame)
{
    Voice& d = m_voice;
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    const float gain = d.gain;
    d = Voice{};
    d.gain = gain;
    d.alive = true;
    // The kit is used just when it was built for the present sample; until the maintenance pass
    // has caught up, a new sample plays by grains or the plain read.
    d.usesKit = m_elastiqueOn.load() && m_kit && m_kitGeneration == m_generation;
    d.directPosition = d.kitPlayPosition = d.inputPosition = d.kitOrigin = startFrame;
    d.fadeFrames = 0.1f * rate;
    d.lastSpeed = m_speed.load();
    d.lastPitch = 1.0f;
    d.playFrames = 504; // the first cycle's output, until it is known
    d.direct = m_unity;
    d.directMix = m_unity ? 1.0f : 0.0f;
    if (d.usesKit) {
        m_kit->restart(int(0.01f * rate), startFrame);
        ++m_kitRestarts;
    }
    // Cleared first, so that no position is read from the grains of an earlier voice when this one
    // uses the kit or the plain read.
    m_grainsReady = false;
    if (!d.usesKit && m_mode != VarispeedMode)
        startGrains(startFrame);
    // The envelopes start with the voice; the velocity is the pad's press.
    const float velocity = std::clamp(m_velocityGain.load(), 0.0f, 1.0f);
    m_envGain = m_ampEnv.trigger(m_ampParams, velocity, 0.0f);
    m_filterEnv.trigger(m_filterParams, velocity, 0.0f);
    m_envCountdown = 0;
    m_lp[0] = m_lp[1] = m_bp[0] = m_bp[1] = 0.0f;
    // The curves start where the voice does, without a glide from the last voice's place.
    const float lc = 2.0f * m_levelCursor.valueAt(startFrame);
    const float pan = std::clamp(m_panCursor.valueAt(startFrame), 0.0f, 1.0f);
    // Level squared times pan: both curves at 0.5 give 1 × 2 × 0.5 = 1 on each side, so the
    // neutral middle leaves the sound unchanged.
    m_curveGain[0] = lc * lc * 2.0f * (1.0f - pan);
    m_curveGain[1] = lc * lc * 2.0f * pan;
}

// While no hold is on, it records the output into two buffers in turn, so one complete tenth of a
// second is at hand. During a hold it plays that buffer as a loop and fades the live sound out;
// when the mix has returned to 0 the hold ends and recording goes on.
void DJStretcher::applyHold(float* l, float* r, int frames)
{
    const int n = m_holdLength, half = n / 2;
    for (int i = 0; i < frames; ++i) {
        if (!m_holdActive) {
            m_holdBuffers[m_holdCurrent][0][size_t(m_holdWrite)] = l[i];
            m_holdBuffers[m_holdCurrent][1][size_t(m_holdWrite)] = r[i];
            if (++m_holdWrite >= n) {
                m_holdCompleted = m_holdCurrent;
                m_holdCurrent = 1 - m_holdCurrent;
                m_holdWrite = 0;
            }
            continue;
        }
        float hl = 0.0f, hr = 0.0f;
        const bool repitchWithoutKit = m_mode == VarispeedMode && !m_elastiqueOn.load();
        if (m_holdCompleted >= 0 && m_holdLoopGate && !repitchWithoutKit) {
            const auto& b = m_holdBuffers[m_holdCompleted];
            // Two readers half a buffer apart are crossfaded so that each is silent as it passes
            // the seam: at read place 0 the weight is 1 and the middle of the buffer is heard; at
            // the middle it is 0, while the other reader wraps.
            const float w = std::fabs(float(m_holdRead - half)) / float(half);
            const size_t a = size_t(m_holdRead), o = size_t((m_holdRead + half) % n);
            hl = (1.0f - w) * b[0][a] + w * b[0][o];
            hr = (1.0f - w) * b[1][a] + w * b[1][o];
            m_holdRead = (m_holdRead + 1) % n;
        }
        l[i] = (1.0f - m_holdMix) * l[i] + m_holdMix * m_holdGain * hl;
        r[i] = (1.0f - m_holdMix) * r[i] + m_holdMix * m_holdGain * hr;
        m_holdMix += m_holdMixStep;
        if (m_holdMix >= 1.0f) {
            m_holdMix = 1.0f;
            m_holdMixStep = 0.0f;
        } else if (m_holdMix < 0.0f) {
            m_holdMix = m_holdMixStep = 0.0f;
            m_holdActive = false;
        }
        if (m_holdGainStep != 0.0f) {
            m_holdGain += m_holdGainStep;
            if (m_holdGain <= 0.0f) {
                m_holdGain = m_holdGainStep = 0.0f;
                m_holdLoopGate = true;
            }
        }
    }
}

void DJStretcher::releaseVoice()
{
    Voice& d = m_voice;
    if (!d.alive || d.releasing)
        return;
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    // The release time is turned into frames but never falls below StopFadeFrames, so an immediate
    // stop still has a short fade.
    const float fade = std::max(float(StopFadeFrames), EnvelopeParams::timeCurve(value(36)) * rate);
    d.releasing = true;
    // Scaled by the present gain, so a quiet voice fades over the same time as a loud one. The
    // small floor keeps the step above 0, so a muted voice ends too.
    d.releaseStep = std::max(d.gain, 1e-6f) / fade;
}

bool DJStretcher::beginVoice()
{
    // Synced, a pad starts where it belongs against the deck's beat.
    double start = 0.0;
    if (value(TempoSync) >= 0.5f && streamInfo()) {
        const double beats = beatsInUse();
        const double t = alignedPosition(true, false);
        if (!(beats > 0.0 && t / beats <= 1.0))
            return false;
        // Beats into frames: beat 1.5 of 16 in a sample of 352800 frames is frame 33075. The limit
        // keeps the start on the last frame at most.
        start = std::min(double(m_sample->frames - 1), m_sample->frames * t / beats);
    }
    // Set to the final level at once, because the smoothing in renderVoice is for changes during
    // play and would otherwise soften the attack.
    m_voice.gain = value(Silent) > 0.5f ? 0.0f : levelGain(value(Level)) * m_velocityGain.load();
    startVoice(start);
    return true;
}

// Turns the request flags into a playing or released voice. m_startRequest stays true for as long
// as the pad is to play: with it set an idle pad starts, and without it a playing pad is released.
// If beginVoice finds no place to start, the request remains and is tried again in the next block.
void DJStretcher::updatePlayState()
{
    bool start = false;
    // The old voice's tail must be rendered before beginVoice overwrites its state; process()
    // mixes it over the new voice to avoid a click.
    if (m_restartPending.exchange(false)) {
        if (m_voice.alive && !m_voice.releasing && m_sample)
            captureTail();
        m_playing.store(false);
        m_startRequest.store(true);
        start = true;
    } else if (m_playing.load()) {
        if (!m_startRequest.load()) {
            m_playing.store(false);
            wzDSP::setParameterValue(Running, 0.0f);
            m_values[Play].store(0.0f, std::memory_order_relaxed);
            releaseVoice();
        }
    } else if (m_startRequest.load()) {
        start = true;
    }
    if (!start || !m_sample)
        return;
    // A retrigger starts the voice afresh in place of the sounding one.
    if (!beginVoice())
        return;
    m_playing.store(true);
    wzDSP::setParameterValue(Running, 1.0f);
}

// Reports the next thing due as frames from the stream's present beat, with kind 1 for a start, 2
// for a stop, 3 for a retrigger and 0 for none. A pending stop goes before the others.
int DJStretcher::nextEvent(int& kind)
{
    kind = 0;
    const bool stop = m_stopPending.load();
    const bool quantized = m_quantizedStartPending.load();
    const bool retrigger = m_retriggerRequest.load();
    if (!stop && !quantized && !retrigger)
        return NoEvent;
    const int e = framesToEvent(stop);
    if (e > NoEvent - 1)
        return NoEvent;
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    int at = e;
    if (stop) {
        kind = 2;
        // A stop due in 5512 frames at 44100 Hz begins at 5071. If less than 10 ms is left, the
        // limit below makes it due at once.
        at = e - int(0.01f * rate); // a stop begins 10 ms early, so it has ended on the grid
    } else if (retrigger) {
        kind = 3;
    } else {
        kind = 1;
        if (value(StartMode) <= 0.5f)
            at = e - int(0.005f * rate);
    }
    return std::max(at, 0);
}

// Renders the voice in pieces of up to StepFrames, since the scratch buffers hold no more, and
// applies shaping, gain and hold to each. It writes nothing and returns false when there is
// neither a voice nor a hold, so the caller has to clear the buffers beforehand.
bool DJStretcher::renderVoice(float* outL, float* outR, int frames)
{
    Voice& d = m_voice;
    const bool sounding = m_sample && d.alive;
    if (!sounding && !m_holdActive) {
        // What was captured while the pad played is stale now: a hold later holds silence.
        m_holdCompleted = -1;
        m_holdWrite = 0;
        return false;
    }

    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    const float speed = m_speed.load();
    const float K = std::exp(m_pitchSemis * 0.057762265f);
    const double ratio = m_sample ? m_sample->sampleRate / rate : 1.0;
    // When synced, the plain read leaves the pitch out: reading faster for a higher pitch would
    // shorten the sample and take it off the beat. Unsynced, 12 semitones up doubles the step.
    const double directStep = value(TempoSync) >= 0.5f ? speed * ratio : speed * ratio * K;
    const float target = value(Silent) > 0.5f ? 0.0f : levelGain(value(Level)) * m_velocityGain.load();
    const float glide = 1.0f / 32.0f; // a short ramp so a level change never clicks

    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, int(StepFrames));
        float* l = outL + done;
        float* r = outR + done;
        if (m_sample && d.alive) {
            if (d.usesKit && m_kit) {
                renderKit(m_scratchL, m_scratchR, n, K);
                const bool directOk = renderDirect(m_directL, m_directR, n, ratio * K);
                for (int i = 0; i < n; ++i) {
                    if (d.latencyLeft > 0) {
                        // On the last latency frame a voice that isn't at normal speed switches
                        // its mix fully to the plain read, heard so far, and fades from there to
                        // the kit over a tenth of a second.
                        if (d.latencyLeft == 1 && d.directMix < 1.0f) {
                            d.directMix = 1.0f;
                            d.directMixStep = -1.0f / d.fadeFrames;
                        }
                        --d.latencyLeft;
                        m_scratchL[i] = m_directL[i];
                        m_scratchR[i] = m_directR[i];
                        continue;
                    }
                    m_scratchL[i] = (1.0f - d.directMix) * m_scratchL[i] + d.directMix * m_directL[i];
                    m_scratchR[i] = (1.0f - d.directMix) * m_scratchR[i] + d.directMix * m_directR[i];
                    d.directMix += d.directMixStep;
                    if (d.directMix >= 1.0f || d.directMix <= 0.0f) {
                        d.directMix = std::clamp(d.directMix, 0.0f, 1.0f);
                        d.directMixStep = 0.0f;
                    }
                }
                // The kit is empty once the source has ended, no cycle is running and both output
                // pairs are used up; ending on the source alone would cut off sound still inside
                // the kit.
                const bool dry = d.sourceEnded && d.playLeft == 0 && d.readyFrames == 0 && !d.kitBusy;
                // The plain read ending matters only while it is heard: at a slow speed it
                // reaches the end of an unlooped sample long before the stretched signal does.
                const bool directHeard = d.directMix > 0.0f || d.latencyLeft > 0;
                d.alive = !dry && (directOk || !directHeard);
            } else if (m_grainsReady) {
                // The grain methods, with the direct read beside them for the unchanged state;
                // the direct read's end is the voice's end.
                renderGrains(m_scratchL, m_scratchR, n, K);
                d.alive = renderDirect(m_directL, m_directR, n, directStep);
                for (int i = 0; i < n; ++i) {
                    m_scratchL[i] = (1.0f - d.directMix) * m_scratchL[i] + d.directMix * m_directL[i];
                    m_scratchR[i] = (1.0f - d.directMix) * m_scratchR[i] + d.directMix * m_directR[i];
                    d.directMix += d.directMixStep;
                    if (d.directMix >= 1.0f || d.directMix <= 0.0f) {
                        d.directMix = std::clamp(d.directMix, 0.0f, 1.0f);
                        d.directMixStep = 0.0f;
                    }
                }
            } else {
                // Repitch: the direct read is the whole sound.
                d.alive = renderDirect(m_scratchL, m_scratchR, n, directStep);
            }
            shapeVoice(m_scratchL, m_scratchR, n);
            // A release falls in a straight line to 0 and ignores the target level. Otherwise the
            // gain closes 1/32 of the gap per frame, which leaves about 36% of it after 32 frames.
            for (int i = 0; i < n; ++i) {
                if (d.releasing)
                    d.gain = std::max(0.0f, d.gain - d.releaseStep);
                else
                    d.gain += (target - d.gain) * glide;
                l[i] = m_scratchL[i] * d.gain;
                r[i] = m_scratchR[i] * d.gain;
            }
            if (d.releasing && d.gain <= 0.0f)
                d.alive = false;
        }
        // Runs after the gain and even without a living voice, so the held loop can fade out on
        // its own over the cleared buffer.
        applyHold(l, r, n);
        done += n;
    }
    return true;
}

void DJStretcher::setEnvelopeParameter(int index, float x)
{
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    switch (index) {
    case FiltOn:
        m_filterOn = x >= 0.5f;
        break;
    case FiltMode:
    case Reso: {
        // Mode and resonance are worked out together because the damping depends on both. In the
        // modes 0 to 2 it goes from 1.503 at resonance 0 down to 0.003 at 1; mode 3 stays between
        // about 0.96 and 0.19.
        m_filterMode = std::min(3, int(value(FiltMode) * 3.0f + 0.5f));
        const float r = value(Reso);
        const float d = m_filterMode == 3 ? 0.8f - 0.45f * r : 1.0f - r;
        m_damping = 1.5f * d * d + 0.003f;
        break;
    }
    case Cutoff:
        // Kept as a logarithm so that shapeVoice can add the envelope before taking the
        // exponential; equal steps of the knob or envelope then multiply the frequency by equal
        // ratios.
        m_cutoffLog = 7.6009f * x + std::log(125.66371f / rate);
        break;
    case FiltEnvDepth: {
        const float y = x - 0.5f;
        // No effect at 0.5, gentle around it and steep towards the ends, where it reaches about
        // -9.5 and +9.5 in the logarithmic scale of the cutoff.
        m_envDepth = 6.9f * (y + 3.5f * y * std::fabs(y));
        break;
    }
    case FiltAttack:
    case Attack:
        (index == Attack ? m_ampParams : m_filterParams).setParameter(1, x);
        if (index == Attack)
            m_ampParams.setParameter(3, 0.4f + 0.2f * x);
        break;
    case FiltHold:
    case Hold:
        (index == Hold ? m_ampParams : m_filterParams).setParameter(5, x * 0.35356f);
        break;
    case FiltDecay:
    case Decay:
        (index == Decay ? m_ampParams : m_filterParams).setParameter(9, x);
        break;
    case FiltSustain:
    case Sustain:
        (index == Sustain ? m_ampParams : m_filterParams).setParameter(12, x);
        break;
    case FiltRelease:
    case Release:
        (index == Release ? m_ampParams : m_filterParams).setParameter(14, x);
        break;
    case FiltEnvVel:
        m_filterParams.setParameter(19, x);
        break;
    default:
        break;
    }
}

// Applies the filter, the amplitude envelope and the level and pan curves in place. Envelopes and
// curves are evaluated once per EnvelopeStep frames and ramped in between; the countdown is a
// member, so these steps run on across calls of any length.
void DJStretcher::shapeVoice(float* l, float* r, int frames)
{
    for (int i = 0; i < frames;) {
        if (m_envCountdown <= 0) {
            m_envCountdown = EnvelopeStep;
            m_ampEnv.refresh();
            m_filterEnv.refresh();
            const float amp = m_ampEnv.off() ? 0.0f : m_ampEnv.step();
            const float fenv = m_filterEnv.off() ? 0.0f : m_filterEnv.step();
            const float w = std::exp(m_cutoffLog + m_envDepth * fenv);
            float g = w < 2.5f ? w - 0.0416f * w * w * w : w - 0.65f;
            // Caps the filter coefficient, since a state-variable filter becomes unstable when it
            // gets too large. More damping lowers the cap: 1.503 gives about 0.70, while little
            // damping leaves it at 1.
            g = std::min({g, 1.9f - 0.8f * m_damping, 1.0f});
            m_g = std::max(g, 0.0f);
            m_envGainStep = (amp - m_envGain) / float(EnvelopeStep);
            // The curves at the voice's place: the level squared, the pan at equal sum.
            const double at = voiceFrame();
            const float lc = 2.0f * m_levelCursor.valueAt(at);
            const float pan = std::clamp(m_panCursor.valueAt(at), 0.0f, 1.0f);
            const float target[2] = {lc * lc * 2.0f * (1.0f - pan), lc * lc * 2.0f * pan};
            for (int c = 0; c < 2; ++c)
                m_curveStep[c] = (target[c] - m_curveGain[c]) / float(EnvelopeStep);
        }
        const int n = std::min(frames - i, m_envCountdown);
        for (int k = i; k < i + n; ++k) {
            float* io[2] = {l + k, r + k};
            for (int c = 0; c < 2; ++c) {
                float tap = *io[c];
                if (m_filterOn) {
                    // The grain engine's state-variable filter: LP, BP, HP or the EQ's notch.
                    const float x = tap + 1e-8f;
                    // The order matters: the high-pass part comes from the two states of the last
                    // frame, the band state is built from it, and the low-pass state from the new
                    // band value.
                    const float h = x - m_damping * m_bp[c] - m_lp[c];
                    const float bp = m_bp[c] + m_g * h;
                    m_lp[c] += m_g * bp;
                    // The cubic term holds back a strong resonance while leaving quiet signals
                    // nearly untouched: 1 becomes 0.999 and 10 becomes 9.
                    m_bp[c] = bp - 0.001f * bp * bp * bp;
                    tap = m_filterMode == 0   ? m_lp[c]
                          : m_filterMode == 1 ? m_bp[c]
                          : m_filterMode == 2 ? h
                                              : x - m_bp[c];
                }
                *io[c] = tap * m_envGain * m_curveGain[c];
                m_curveGain[c] += m_curveStep[c];
            }
            m_envGain += m_envGainStep;
        }
        m_envCountdown -= n;
        i += n;
    }
    // Forgets the filter's memory while it is off, so switching it on later doesn't release old
    // sound.
    if (!m_filterOn)
        for (int c = 0; c < 2; ++c)
            m_lp[c] = m_bp[c] = 0.0f;
}

// Renders one more piece of the voice about to be replaced and fades it linearly to 0. This
// advances the old voice and its hold like normal playing. The buffers are cleared first because
// renderVoice may return without writing.
void DJStretcher::captureTail()
{
    std::fill(m_tailL, m_tailL + StepFrames, 0.0f);
    std::fill(m_tailR, m_tailR + StepFrames, 0.0f);
    renderVoice(m_tailL, m_tailR, StepFrames);
    const float step = 1.0f / float(StepFrames);
    for (int i = 0; i < StepFrames; ++i) {
        const float g = 1.0f - float(i + 1) * step;
        m_tailL[i] *= g;
        m_tailR[i] *= g;
    }
    m_tailLeft = StepFrames;
    m_tailPos = 0;
}

// Adds what is left of the tail to the output. The place is remembered, so a tail cut by a segment
// or block end goes on in the next one.
bool DJStretcher::mixTail(float* outL, float* outR, int frames)
{
    if (m_tailLeft <= 0)
        return false;
    const int n = std::min(frames, m_tailLeft);
    for (int i = 0; i < n; ++i) {
        outL[i] += m_tailL[m_tailPos + i];
        outR[i] += m_tailR[m_tailPos + i];
    }
    m_tailPos += n;
    m_tailLeft -= n;
    return true;
}

// The audio thread's entry, which overwrites two output channels. It settles changes to the
// sample, the method and the speed first, then renders the block in segments between events. The
// silent flag is only ever cleared here, so the caller has to set it beforehand.
void DJStretcher::process(float**, float** outputs, int frames, int* flags, int)
{
    float* outL = outputs[0];
    float* outR = outputs[1];
    std::fill(outL, outL + frames, 0.0f);
    std::fill(outR, outR + frames, 0.0f);

    // The audio thread must not wait for a load or a kit being built; if the lock is taken, this
    // block stays silent and the flags are picked up by the next one.
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    Voice& d = m_voice;
    if (streamInfo() && streamInfo()->tempo() != m_lastTempo) {
        m_lastTempo = streamInfo()->tempo();
        speedUpdate();
    }
    if (m_playingGeneration != m_generation) {
        m_playingGeneration = m_generation;
        d.alive = false; // the sample it read is gone
    }
    if (m_dropVoices.exchange(false)) {
        releaseVoice();
        m_startRequest.store(false);
        m_quantizedStartPending.store(false);
        m_stopPending.store(false);
        m_chokeOffset.store(-1);
    }
    // Remembered before the play state is updated, because a voice that starts in this block was
    // already placed against the deck by beginVoice; lockPhase is for those that sounded before.
    const bool wasAlive = d.alive;
    updatePlayState();
    if (wasAlive && d.alive && m_playing.load() && m_sample && value(TempoSync) >= 0.5f && streamInfo() &&
        streamInfo()->isPlaying() && !m_holdActive) {
        // Only against a running transport: a stopped deck's beat stands still, and a pad held
        // to it would stutter on one spot.
        lockPhase();
    }
    if (m_methodChanged.exchange(false) && d.alive && m_sample) {
        // The stretch method changed under a sounding voice: it goes on from where it is.
        double at = d.directPosition;
        if (d.usesKit)
            at = d.kitPlayPosition;
        else if (m_grainsReady)
            at = grains().position;
        startVoice(std::clamp(at, 0.0, double(m_sample->frames - 1)));
    }
    if (m_unityChanged.exchange(false) && d.alive) {
        // Fades between the plain read and the stretched sound over a tenth of a second. The plain
        // read first takes over the kit's place, since phase locking moves the kit and not the
        // plain read.
        if (m_unity && !d.direct) {
            d.direct = true;
            if (d.usesKit)
                d.directPosition = d.kitPlayPosition;
            d.directMixStep = 1.0f / d.fadeFrames;
        } else if (!m_unity && d.direct) {
            d.direct = false;
            d.directMixStep = -1.0f / d.fadeFrames;
        }
    }

    // The block in segments that end where a pending start or stop falls due; the stream's
    // beat is moved to each event frame for the grid arithmetic, and put back afterwards.
    wzStreamInfo* stream = streamInfo();
    const double firstBeat = stream ? stream->beatPosition() : 0.0;
    const double beatsPerFrame = stream ? stream->beatsPerSample() : 0.0;
    int kind = 0;
    int due = nextEvent(kind);
    int f = 0;
    bool sounded = false;
    for (int events = 0; f < frames; ++events) {
        // An event past the end of the block stays pending and is worked out again next time. With
        // 512 frames and an event at 100, 100 frames are rendered, the event is applied and 412
        // follow. The limit of eight keeps events that fall due at once from holding up the block.
        const bool inside = kind != 0 && due < frames - f && events < 8;
        const int m = inside ? due : frames - f;
        if (m > 0) {
            sounded = renderVoice(outL + f, outR + f, m) || sounded;
            sounded = mixTail(outL + f, outR + f, m) || sounded;
        }
        f += m;
        if (!inside)
            break;
        if (stream)
            stream->setBeatPosition(firstBeat + f * beatsPerFrame);
        if (kind == 1)
            m_startRequest.store(true);
        else if (kind == 2)
            m_startRequest.store(false);
        else
            m_restartPending.store(true);
        // Applied at the event's own frame. Everything pending is cleared afterwards, so requests
        // that wait together are settled by one event and not one after the other.
        updatePlayState();
        m_retriggerRequest.store(false);
        m_restartPending.store(false);
        m_quantizedStartPending.store(false);
        m_stopPending.store(false);
        m_chokeOffset.store(-1);
        due = nextEvent(kind);
    }
    if (stream && f > 0 && stream->beatPosition() != firstBeat)
        stream->setBeatPosition(firstBeat);

    const bool active = m_sample && d.alive;
    m_running.store(active);
    // A pad whose voice played out (or whose sample went) is stopped.
    if (!active && m_playing.load()) {
        // The request is cleared along with the playing state; left set, it would make a finished
        // one-shot start again in the next block.
        m_playing.store(false);
        m_startRequest.store(false);
        wzDSP::setParameterValue(Running, 0.0f);
        m_values[Play].store(0.0f, std::memory_order_relaxed);
    }
    if (sounded && flags)
        *flags &= ~OutputSilent;
}
