#include "DJStretcher.h"

#include "content/ContentLoading.h"
#include "content/X7ContentItem.h"
#include "tables/UnitTables.h"
#include "units/X7PatchServices.h"

#include <dsp/wzParameterType.h>
#include <dsp/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

DJStretcher::DJStretcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DJStretcher);
    // A pad of a patch loads through its instance's cache, so pads share their samples.
    if (X7PatchServices* services = x7ServicesOf(parent))
        m_cache = services->contentCache();
}

DJStretcher::~DJStretcher()
{
    dropSample();
}

void DJStretcher::dropSample()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sample)
        X7ContentItem::release(m_sample);
    m_sample = nullptr;
    ++m_generation;
    m_path.clear();
}

bool DJStretcher::loadSample(const char* data, int size)
{
    std::string path(data, data + std::max(0, size));
    path.erase(std::find(path.begin(), path.end(), '\0'), path.end());
    m_givenPath = path;
    X7ContentItem* item = path.empty() ? nullptr : content::load(m_cache, path.c_str(), true, false);
    auto* sample = item && item->isSample ? static_cast<Sample*>(item) : nullptr;
    const bool playable = sample && sample->frames >= 2 && (sample->channels == 1 || sample->channels == 2) &&
                          (sample->bitDepth == 16 || sample->bitDepth == 32) && sample->data &&
                          sample->frames <= MaxSeconds * sample->sampleRate;
    if (!playable) {
        if (item)
            X7ContentItem::release(item);
        // A refused file keeps the sample the pad had, which still plays: the DJ's set is not
        // emptied by a bad drop. Only a pad left without any sample counts as missing.
        m_missing.store(m_sample == nullptr);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(m_sample, sample);
        ++m_generation;
        m_path = path;
    }
    if (sample)
        X7ContentItem::release(sample);
    m_missing.store(false);
    wzDSP::setParameterValue(Length, float(m_sample->frames / m_sample->sampleRate) / 1000.0f);
    updateBeats();
    return true;
}

namespace {

// Beats of the grids (a beat is a quarter note).
constexpr double StartGrid[8] = {0.25, 0.5, 1, 4, 8, 16, 32, 64};
constexpr double StopGrid[4] = {0.25, 0.5, 1, 4};
constexpr double OneShotGrid[8] = {0, 0.25, 0.5, 1, 4, 8, 16, 32};

double gridAt(const double* grid, int size, int index, double otherwise)
{
    return index >= 0 && index < size ? grid[index] : otherwise;
}

uint32_t tag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

} // namespace

int DJStretcher::listIndex(int param)
{
    const wzParameterDescription* row = parameterInfo(param);
    return row && row->type ? row->type->toIndex(value(param)) : 0;
}

int DJStretcher::alignGrid()
{
    // "Deck" takes the sampler's own quantise (1/4 or Bar).
    if (value(BeatAlign) < 0.1f)
        return listIndex(GlobalQuant) + 2;
    return listIndex(BeatAlign) - 1;
}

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
    return m_reader.channels > 0 ? double(m_reader.outHead1) / m_reader.channels + m_reader.outFrac1 : 0.0;
}

void DJStretcher::updateBeats()
{
    const float tempo = value(Tempo);
    // Tempi outside 30..250 bpm leave the beat length as it was.
    if (!m_sample || tempo < 0.03f || tempo > 0.25f || m_sample->sampleRate <= 0.0f)
        return;
    const double beats = (1000.0 * tempo / 60.0) * m_sample->frames / m_sample->sampleRate;
    m_beatsInSample.store(std::floor(beats * 1000.0 + 0.5) / 1000.0);
}

int DJStretcher::framesToEvent(bool forStop)
{
    const wzStreamInfo* stream = streamInfo();
    const double fpb = stream ? stream->samplesPerBeat() : 22050.0;
    const float p = float(deckBeat());
    const int choke = m_chokeOffset.load();
    double frames = NoEvent;
    if (value(TempoSync) >= 0.5f) {
        if (forStop) {
            const bool voice = m_sample && !m_reader.ended;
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
                const double beats = m_beatsInSample.load();
                frames = (beats - beats * voicePosition() / std::max(m_sample->frames, 1)) * fpb;
            } else if (mode == StopQuantized) {
                const double g = gridAt(StopGrid, 4, alignGrid(), 1.0);
                frames = (g - std::fmod(double(p), g)) * fpb;
            }
        } else {
            const double g = gridAt(StartGrid, 8, alignGrid(), 1.0);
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
            const double r = g - std::fmod(double(p), g);
            // Just after a grid line counts as on it.
            frames = g - 0.01 < r ? 0.0 : r * fpb;
        }
    }
    if (!(frames < double(NoEvent)))
        return NoEvent;
    return int(frames);
}

int DJStretcher::startOffset()
{
    if (m_quantizedStartPending.load() && !m_stopPending.load())
        return std::max(framesToEvent(false), 0);
    if (m_startRequest.load() && !m_playing.load())
        return 0;
    return -1;
}

bool DJStretcher::setChunk(uint32_t id, const void* data, int size)
{
    switch (id) {
    case ContentPath:
    case FreshContent:
        if (!data || size <= 0)
            return false;
        if (id == FreshContent) {
            setParameterValue(Play, 0.0f);
            setParameterValue(LoopMode, 1.0f);
        }
        return loadSample(static_cast<const char*>(data), size);
    case Trigger: {
        if (!m_sample)
            return false;
        float velocity = 127.0f;
        if (data && size == 4) {
            int32_t v = 127;
            std::memcpy(&v, data, 4);
            velocity = float(v);
        }
        m_velocityGain.store(std::clamp(velocity / 127.0f, 0.0f, 1.0f));
        m_retriggerRequest.store(true);
        return true;
    }
    case Stop:
        if (m_playing.load())
            m_startRequest.store(false);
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
            m_chokeOffset.store(frame);
            m_stopPending.store(true);
        }
        return false;
    case CancelStart:
        m_quantizedStartPending.store(false);
        if (!m_playing.load())
            m_startRequest.store(false);
        return false;
    case Unload:
        m_startRequest.store(false);
        m_dropVoices.store(true);
        dropSample();
        return true;
    default:
        if (id == tag("X7zz")) {
            m_dropVoices.store(true);
            return false;
        }
        return wzDSP::setChunk(id, data, size);
    }
}

const void* DJStretcher::getChunk(uint32_t id, int& size)
{
    switch (id) {
    case ContentPath:
        size = int(m_path.size());
        return m_path.c_str();
    case PathGiven:
        size = int(m_givenPath.size());
        return m_givenPath.c_str();
    case HasSample:
        m_byteAnswer = m_sample ? 1 : 0;
        size = 1;
        return &m_byteAnswer;
    case MayLoop:
        m_byteAnswer = value(LoopMode) > 0.5f ? 1 : 0;
        size = 1;
        return &m_byteAnswer;
    case StartOffset:
        m_intAnswer = startOffset();
        size = 4;
        return &m_intAnswer;
    case PendingState: {
        const bool start = m_startRequest.load(), quantized = m_quantizedStartPending.load(),
                   stop = m_stopPending.load();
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
        if (id == tag("pdpl")) {
            m_byteAnswer =
                !m_playing.load() && (m_quantizedStartPending.load() || m_startRequest.load()) ? 1 : 0;
            size = 1;
            return &m_byteAnswer;
        }
        return wzDSP::getChunk(id, size);
    }
}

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
            if (!m_playing.load()) {
                m_velocityGain.store(1.0f);
                if (value(StartMode) > 0.5f) {
                    m_quantizedStartPending.store(true);
                    m_stopPending.store(false);
                    m_chokeOffset.store(-1);
                } else {
                    m_startRequest.store(true);
                }
            }
        } else if (!m_playing.load()) {
            m_startRequest.store(false);
            m_quantizedStartPending.store(false);
            m_stopPending.store(false);
            m_chokeOffset.store(-1);
        } else if (listIndex(StopMode) != StopImmediately) {
            m_stopPending.store(true);
            m_quantizedStartPending.store(false);
        } else {
            m_startRequest.store(false);
            m_quantizedStartPending.store(false);
            m_stopPending.store(false);
            m_chokeOffset.store(-1);
        }
    }
    wzDSP::setParameterValue(index, v);
    if (index == Tempo)
        updateBeats();
}

void DJStretcher::releaseVoice()
{
    m_reader.ended = true;
}

void DJStretcher::startVoice()
{
    const bool loop = value(LoopMode) > 0.5f;
    m_reader.start(nullptr, m_sample->channels, m_sample->frames, loop ? m_sample->frames - 1 : 0);
    if (m_sample->bitDepth == 32)
        m_reader.floatData = m_sample->floatData();
    else
        m_reader.int16Data = m_sample->int16Data();
    m_reader.setCrossfadeShape(0.0f);
    // In phase with the deck: a tempo-synced start begins where the deck's beat stands within
    // the alignment grid (From Start on a grid line begins at the top).
    int32_t frame = 0;
    if (value(TempoSync) >= 0.5f) {
        const double beats = m_beatsInSample.load();
        const double g = gridAt(StartGrid, 8, alignGrid(), 1.0);
        const double p = deckBeat();
        double e = std::fmod(p, g);
        if (value(StartMode) > 0.5f && (e < 0.0001 || g - e < 0.0001))
            e = 0.0;
        if (e < 0.0)
            e += beats;
        if (e > beats)
            e -= beats;
        if (e < 0.0 || e > beats || e < 0.005)
            e = 0.0;
        frame = beats > 0.0 ? int32_t(m_sample->frames * e / beats) : 0;
        frame = std::clamp(frame, 0, std::max(m_sample->frames - 2, 0));
    }
    m_reader.outHead1 = m_reader.outHead2 = m_reader.inHead1 = m_reader.inHead2 = frame * m_reader.channels;
    m_gain = value(Silent) > 0.5f ? 0.0f : value(Level) * m_velocityGain.load();
}

void DJStretcher::updatePlayState()
{
    bool start = false;
    if (m_restartPending.exchange(false)) {
        if (m_playing.load() && !m_reader.ended)
            releaseVoice();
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
    m_playing.store(true);
    wzDSP::setParameterValue(Running, 1.0f);
    startVoice();
}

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

void DJStretcher::renderVoice(float* outL, float* outR, int frames)
{
    const bool active = m_sample && !m_reader.ended;
    if (!active)
        return;
    const float rate = streamInfo() ? streamInfo()->sampleRate() : 44100.0f;
    const float semis = (value(Pitch) - 0.5f) * 2.0f;
    const float pitchSemis = 24.0f * semis * std::fabs(semis);
    const float step = m_sample->sampleRate / rate * std::pow(2.0f, pitchSemis / 12.0f);
    const float target = value(Silent) > 0.5f ? 0.0f : value(Level) * m_velocityGain.load();
    const float glide = 1.0f / 32.0f; // a short ramp so a level change never clicks

    int done = 0;
    while (done < frames && !m_reader.ended) {
        const int want = std::min(frames - done, 256);
        const int got = m_reader.render(m_scratchL, m_scratchR, want, step);
        if (m_reader.channels != 2)
            std::copy(m_scratchL, m_scratchL + got, m_scratchR);
        for (int i = 0; i < got; ++i) {
            m_gain += (target - m_gain) * glide;
            outL[done + i] = m_scratchL[i] * m_gain;
            outR[done + i] = m_scratchR[i] * m_gain;
        }
        done += got;
        if (got == 0)
            break;
    }
}

void DJStretcher::process(float**, float** outputs, int frames, int* flags, int)
{
    float* outL = outputs[0];
    float* outR = outputs[1];
    std::fill(outL, outL + frames, 0.0f);
    std::fill(outR, outR + frames, 0.0f);

    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    if (m_playingGeneration != m_generation) {
        m_playingGeneration = m_generation;
        m_reader.ended = true; // the sample it read is gone
    }
    if (m_dropVoices.exchange(false)) {
        releaseVoice();
        m_startRequest.store(false);
        m_quantizedStartPending.store(false);
        m_stopPending.store(false);
        m_chokeOffset.store(-1);
    }
    updatePlayState();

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
        const bool inside = kind != 0 && due < frames - f && events < 8;
        const int m = inside ? due : frames - f;
        sounded = (m > 0 && m_sample && !m_reader.ended) || sounded;
        renderVoice(outL + f, outR + f, m);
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

    const bool active = m_sample && !m_reader.ended;
    m_running.store(active);
    // A pad whose voice played out (or whose sample went) is stopped.
    if (!active && m_playing.load()) {
        m_playing.store(false);
        m_startRequest.store(false);
        wzDSP::setParameterValue(Running, 0.0f);
        m_values[Play].store(0.0f, std::memory_order_relaxed);
    }
    if (sounded && flags)
        *flags &= ~OutputSilent;
}
