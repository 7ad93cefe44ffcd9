/*
 * Reads Ogg Vorbis through libvorbisfile, which gets its bytes from the veyFile by way of the
 * static callbacks. The constructor opens the stream, and m_initialised guards the calls that need
 * an open decoder. Both read methods put the stream at the wanted frame with seekToFrame and then
 * call decodeFloat until the request is filled or the data ends. They differ in whether the
 * decoder's planes are interleaved or copied as they are.
 */
#include "engine/audiofile/oggFileReader.h"

#include "network/file/veyFile.h"

#include <QDebug>

#include <algorithm>
#include <cstdio>
#include <cstring>

oggFileReader::oggFileReader(vey::refptr<veyFile> file) : veyAudioFormatReader(std::move(file))
{
    m_opened = open();
}

oggFileReader::~oggFileReader()
{
    // Cleared while the file is still open, and only if the open call succeeded.
    if (m_initialised)
        ov_clear(&m_vorbis);
    closeFileAndUnlock(true);
}

bool oggFileReader::open()
{
    // Gives up a lock left from an earlier open before a new one is taken.
    unlockFile();
    if (!openFileAndLock())
        return false;
    // The order is read, seek, close, tell. The null close callback leaves closing the file to
    // this class.
    const ov_callbacks callbacks{readCallback, seekCallback, nullptr, tellCallback};
    if (ov_open_callbacks(m_file.get(), &m_vorbis, nullptr, 0, callbacks) != 0)
        return false;
    // Set before the stream is judged, so that a file turned down by the next line is still
    // cleared by the destructor.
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
    // A negative total is an error code and is reported as length 0.
    const ogg_int64_t total = ov_pcm_total(&m_vorbis, 0);
    return total > 0 ? uint64_t(total) : 0;
}

bool oggFileReader::seekToFrame(uint64_t frame)
{
    const auto target = ogg_int64_t(frame);
    // Reads that follow one another find the stream in place and skip the seek.
    if (ov_pcm_tell(&m_vorbis) == target)
        return true;
    const int result = ov_pcm_seek(&m_vorbis, target);
    if (result == 0)
        return true;
    // Samples from wherever the stream stands would be the wrong ones.
    qWarning() << "Ogg seek failed ( requested:" << target << ", result:" << result << ")";
    return false;
}

long oggFileReader::decodeFloat(float*** planes, unsigned frames)
{
    long got;
    int bitstream = 0;
    do {
        // May give fewer frames than asked, so callers loop. The cap also keeps the count within
        // an int.
        got = ov_read_float(&m_vorbis, planes, int(std::min(frames, 4096u)), &bitstream);
    } while (got == OV_HOLE || (got > 0 && bitstream != 0));
    return got;
}

unsigned oggFileReader::readInterleaved(float* destination, uint64_t startSample, unsigned numSamples)
{
    const unsigned channels = numChannels();
    // A start inside a frame is refused, since the stream can be positioned on whole frames only.
    if (channels == 0 || startSample % channels != 0)
        return 0;
    if (!seekToFrame(startSample / channels) || numSamples == 0)
        return 0;
    // Whole frames only: a trailing part of a frame would shift every later read.
    const unsigned frames = numSamples / channels;
    unsigned delivered = 0;
    while (delivered < frames) {
        float** planes = nullptr;
        const long got = decodeFloat(&planes, frames - delivered);
        if (got < 1)
            break;
        float* out = destination + size_t(delivered) * channels;
        for (long i = 0; i < got; ++i) {
            for (unsigned c = 0; c < channels; ++c)
                *out++ = planes[c][i];
        }
        delivered += unsigned(got);
    }
    // Counted in samples, not frames: 7 samples asked in stereo make 3 frames, and at most 6 is
    // returned.
    return delivered * channels;
}

unsigned oggFileReader::readDeinterleaved(float** destination, uint64_t startFrame, unsigned numFrames,
                                          unsigned channelsWanted)
{
    const unsigned channels = numChannels();
    if (numFrames == 0 || channels == 0)
        return 0;
    if (channelsWanted == 0)
        channelsWanted = channels;
    if (!seekToFrame(startFrame))
        return 0;
    // The decoder hands out planes: each is copied once, straight to its channel.
    const unsigned copied = std::min(channelsWanted, channels);
    unsigned delivered = 0;
    while (delivered < numFrames) {
        // The planes belong to the decoder and hold only until its next call, so they are copied
        // in each round.
        float** planes = nullptr;
        const long got = decodeFloat(&planes, numFrames - delivered);
        if (got < 1)
            break;
        for (unsigned c = 0; c < copied; ++c)
            std::memcpy(destination[c] + delivered, planes[c], sizeof(float) * size_t(got));
        delivered += unsigned(got);
    }
    if (delivered > 0) {
        // Missing channels are silenced over the whole request, even after a short read.
        for (unsigned c = channels; c < channelsWanted; ++c)
            std::fill(destination[c], destination[c] + numFrames, 0.0f);
    }
    return delivered;
}

size_t oggFileReader::readCallback(void* buffer, size_t size, size_t count, void* source)
{
    const int64_t got = static_cast<veyFile*>(source)->read(buffer, int64_t(size * count));
    // An error is passed on as zero bytes. The result is a byte count, which equals the item count
    // because libvorbisfile asks for items of size 1.
    return got > 0 ? size_t(got) : 0;
}

// Follows fseek: 0 for success, -1 for failure or an unknown origin. An offset of 0 from SEEK_END
// goes to the file's size, from where a tell gives the length.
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
