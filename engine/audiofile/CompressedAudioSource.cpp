/*
 * Serves decoded stereo frames to several threads from one wrapped decoder. A read looks up the
 * calling thread's clone under the mutex, makes it if needed, and decodes after the lock is
 * dropped. Length and start position come from the wrapped decoder itself, which delivers no
 * frames.
 */
#include "engine/audiofile/CompressedAudioSource.h"

#include "engine/audiofile/veyAudioFormatReader.h"

AudioSource::~AudioSource() = default;

CompressedAudioSource::CompressedAudioSource(std::unique_ptr<veyAudioFormatReader> reader)
    : m_reader(std::move(reader))
{
}

CompressedAudioSource::~CompressedAudioSource()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clones.clear();
}

unsigned CompressedAudioSource::read(float** buffers, int numChannels, int64_t startSample,
                                     unsigned numFrames)
{
    veyAudioFormatReader* decoder;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_clones.find(pthread_self());
        // A failed clone is stored as null, so that thread does not try again.
        if (found == m_clones.end())
            found = m_clones.emplace(pthread_self(), m_reader ? m_reader->clone() : nullptr).first;
        // The pointer stays valid without the lock: std::map nodes do not move on insertion, and
        // only the destructor removes them.
        decoder = found->second.get();
    }
    if (numChannels != 2 || !decoder || startSample < 0)
        return 0;
    return decoder->readStereo(buffers, uint64_t(startSample), numFrames);
}

uint64_t CompressedAudioSource::lengthInSamples()
{
    return m_reader ? m_reader->lengthInFrames() : 0;
}

void CompressedAudioSource::releaseFile()
{
    if (m_reader)
        m_reader->close();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_clones) {
        if (entry.second)
            entry.second->close();
    }
}

int64_t CompressedAudioSource::firstSamplePosition()
{
    return m_reader ? m_reader->startTimestamp() : 0;
}
