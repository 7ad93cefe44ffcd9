#include "DJStretcher.h"

#include "content/ContentLoading.h"
#include "content/SampleAnalysis.h"
#include "content/X7ContentItem.h"
#include "tables/UnitTables.h"

#include <dsp/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

DJStretcher::DJStretcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DJStretcher);
}

DJStretcher::~DJStretcher()
{
    dropSample();
    delete[] m_contentInfo;
}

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

bool DJStretcher::loadSample(const char* data, int size, bool fresh)
{
    // The previous sample has not been taken up by the maintenance pass yet.
    if (m_contentChanged.load())
        return false;
    std::string path(data ? data : "", data ? data + std::max(0, size) : data);
    path.erase(std::find(path.begin(), path.end(), '\0'), path.end());
    if (path.empty()) {
        m_stopRequest.store(true);
        dropSample();
        m_givenPath.clear();
        m_missing.store(false);
        return true;
    }
    m_givenPath = path;
    X7ContentItem* item = content::load(m_cache, path.c_str(), true, false);
    auto* sample = item && item->isSample ? static_cast<Sample*>(item) : nullptr;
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
    m_contentChanged.store(true);
    attachAnalyses(*sample);
    {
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
    if (fresh) {
        const auto* beat = static_cast<const BeatAnalysis*>(m_sample->findMetadata(x7Tag("B3ta")));
        const float tempo = beat && beat->tempo > 0.0f ? beat->tempo
                            : m_sample->tempo > 0.0f   ? m_sample->tempo
                                                       : 120.0f;
        wzDSP::setParameterValue(Tempo, tempo * 0.001f);
    } else {
        wzDSP::setParameterValue(Tempo, value(Tempo));
    }
    wzDSP::setParameterValue(Length, seconds * 0.001f);
    m_canLoop.store(seconds > MinLoopSeconds);
    if (fresh)
        setParameterValue(LoopMode, 1.0f);
    else if (!m_canLoop.load())
        setParameterValue(LoopMode, 0.0f);
    return true;
}

void DJStretcher::forwardToObserver()
{
    wzDSP::forwardToObserver();
    m_contentChanged.store(false);
}

bool DJStretcher::setStreamInfo(wzStreamInfo* info)
{
    const bool result = wzDSP::setStreamInfo(info);
    m_contentChanged.store(false);
    return result;
}

bool DJStretcher::setChunk(uint32_t id, const void* data, int size)
{
    switch (id) {
    case ContentPath:
    case FreshContent:
        if (id == FreshContent && !m_contentChanged.load())
            setParameterValue(Play, 0.0f);
        return loadSample(static_cast<const char*>(data), size, id == FreshContent);
    case Trigger: {
        if (!m_sample)
            return false;
        float velocity = 127.0f;
        if (data && size >= 4)
            std::memcpy(&velocity, data, 4);
        m_velocityGain.store(std::clamp(velocity / 127.0f, 0.0f, 1.0f));
        m_startRequest.store(true);
        return true;
    }
    case Stop:
        m_stopRequest.store(true);
        return true;
    case Unload:
        m_stopRequest.store(true);
        dropSample();
        return true;
    default:
        return wzDSP::setChunk(id, data, size);
    }
}

const void* DJStretcher::getChunk(uint32_t id, int& size)
{
    switch (id) {
    case ContentPath:
        size = int(m_path.size());
        return m_path.c_str();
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
        m_byteAnswer = m_sample && !m_canLoop.load() ? 0 : 1;
        size = 1;
        return &m_byteAnswer;
    default:
        return wzDSP::getChunk(id, size);
    }
}

void DJStretcher::setParameterValue(int index, float v)
{
    if (index == Play) {
        if (v > 0.0f) {
            if (!m_sample)
                v = 0.0f; // a pad without a playable sample does not pretend to play
            else {
                m_velocityGain.store(1.0f);
                m_startRequest.store(true);
            }
        } else {
            m_stopRequest.store(true);
        }
    }
    if (index == LoopMode && !m_canLoop.load())
        v = 0.0f; // too short to loop: a one-shot whatever the screen asks
    wzDSP::setParameterValue(index, v);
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
    if (m_stopRequest.exchange(false))
        m_reader.ended = true;
    if (m_startRequest.exchange(false) && m_sample) {
        const bool loop = value(LoopMode) > 0.5f;
        m_reader.start(nullptr, m_sample->channels, m_sample->frames, loop ? m_sample->frames - 1 : 0);
        if (m_sample->bitDepth == 32)
            m_reader.floatData = m_sample->floatData();
        else
            m_reader.int16Data = m_sample->int16Data();
        m_reader.setCrossfadeShape(0.0f);
        m_gain = value(Silent) > 0.5f ? 0.0f : value(Level) * m_velocityGain.load();
    }
    const bool active = m_sample && !m_reader.ended;
    m_running.store(active);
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
    if (flags)
        *flags &= ~OutputSilent;
    if (m_reader.ended)
        m_running.store(false);
}
