#include "audiofile/oggFileReader.h"

#include "file/veyFile.h"

#include <QDebug>

#include <algorithm>
#include <cstdio>

oggFileReader::oggFileReader(vey::refptr<veyFile> file) : veyAudioFormatReader(std::move(file))
{
    m_opened = open();
}

oggFileReader::~oggFileReader()
{
    if (m_initialised)
        ov_clear(&m_vorbis);
    closeFileAndUnlock(true);
}

bool oggFileReader::open()
{
    unlockFile();
    if (!openFileAndLock())
        return false;
    const ov_callbacks callbacks{readCallback, seekCallback, nullptr, tellCallback};
    if (ov_open_callbacks(m_file.get(), &m_vorbis, nullptr, 0, callbacks) != 0)
        return false;
    m_initialised = true;
    return ov_seekable(&m_vorbis) && ov_streams(&m_vorbis) < 2;
}

std::unique_ptr<veyAudioFormatReader> oggFileReader::clone()
{
    return cloneAs<oggFileReader>();
}

void oggFileReader::close()
{
    unlockFile();
    if (m_file)
        m_file->close();
}

unsigned oggFileReader::numChannels()
{
    const vorbis_info* info = m_initialised ? ov_info(&m_vorbis, 0) : nullptr;
    return info ? unsigned(info->channels) : 0;
}

unsigned oggFileReader::sampleRate()
{
    const vorbis_info* info = m_initialised ? ov_info(&m_vorbis, 0) : nullptr;
    return info ? unsigned(info->rate) : 0;
}

int oggFileReader::bitRate()
{
    const vorbis_info* info = m_initialised ? ov_info(&m_vorbis, 0) : nullptr;
    return info ? int(info->bitrate_nominal) : 0;
}

uint64_t oggFileReader::lengthInFrames()
{
    if (!m_initialised)
        return 0;
    const ogg_int64_t total = ov_pcm_total(&m_vorbis, 0);
    return total > 0 ? uint64_t(total) : 0;
}

unsigned oggFileReader::readInterleaved(float* destination, uint64_t startSample, unsigned numSamples)
{
    const unsigned channels = numChannels();
    if (channels == 0 || startSample % channels != 0)
        return 0;
    const auto frame = ogg_int64_t(startSample / channels);
    if (ov_pcm_tell(&m_vorbis) != frame) {
        const int result = ov_pcm_seek(&m_vorbis, frame);
        if (result != 0) {
            // Samples from wherever the stream stands would be the wrong ones.
            qWarning() << "Ogg seek failed ( requested:" << frame << ", result:" << result << ")";
            return 0;
        }
    }
    if (numSamples == 0)
        return 0;
    char pcm[4096];
    unsigned delivered = 0;
    while (delivered < numSamples) {
        const int want = int(std::min<size_t>(size_t(numSamples - delivered) * 2, sizeof pcm));
        long got;
        int bitstream = 0;
        do {
            got = ov_read(&m_vorbis, pcm, want, 0, 2, 1, &bitstream);
        } while (got == OV_HOLE || (got > 0 && bitstream != 0));
        if (got < 1)
            return delivered;
        const long samples = got / 2; // an odd trailing byte is skipped
        for (long i = 0; i < samples; ++i) {
            const auto s = int16_t(uint16_t(uint8_t(pcm[2 * i])) | uint16_t(uint8_t(pcm[2 * i + 1])) << 8);
            destination[delivered++] = float(s / 32767.0);
        }
    }
    return numSamples;
}

size_t oggFileReader::readCallback(void* buffer, size_t size, size_t count, void* source)
{
    const int64_t got = static_cast<veyFile*>(source)->read(buffer, int64_t(size * count));
    return got > 0 ? size_t(got) : 0;
}

int oggFileReader::seekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* file = static_cast<veyFile*>(source);
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = file->pos() + offset;
        break;
    case SEEK_END:
        target = file->size() + offset;
        break;
    default:
        return -1;
    }
    return file->seek(target) ? 0 : -1;
}

long oggFileReader::tellCallback(void* source)
{
    return long(static_cast<veyFile*>(source)->pos());
}
