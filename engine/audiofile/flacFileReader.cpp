#include "audiofile/flacFileReader.h"

#include "file/veyFile.h"
#include "util/LoggingCategories.h"

#include <algorithm>
#include <cstring>

flacFileReader::flacFileReader(vey::refptr<veyFile> file)
    : veyAudioFormatReader(std::move(file)), m_decoder(FLAC__stream_decoder_new()), m_block(44100, 0.0f)
{
    m_opened = m_decoder && open();
}

flacFileReader::~flacFileReader()
{
    if (m_decoder)
        FLAC__stream_decoder_delete(m_decoder);
    closeFileAndUnlock(false);
}

bool flacFileReader::open()
{
    if (!openFileAndLock())
        return false;
    FLAC__stream_decoder_set_md5_checking(m_decoder, true);
    const char* name = m_file->fileName();
    const size_t length = std::strlen(name);
    const bool ogg = length >= 4 && std::strcmp(name + length - 4, ".oga") == 0;
    const auto init = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
    if (init(m_decoder, readCallback, seekCallback, tellCallback, lengthCallback, eofCallback, writeCallback,
             metadataCallback, errorCallback, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    return FLAC__stream_decoder_process_until_end_of_metadata(m_decoder) && m_streamInfoSeen;
}

std::unique_ptr<veyAudioFormatReader> flacFileReader::clone()
{
    return cloneAs<flacFileReader>();
}

void flacFileReader::close()
{
    if (m_file)
        m_file->close();
}

bool flacFileReader::contains(uint64_t sample) const
{
    return m_blockCount > 0 && sample >= m_blockStart && sample < m_blockStart + m_blockCount;
}

bool flacFileReader::tryHealingSeek(uint64_t target)
{
    for (int k = 1; k <= 5; ++k) {
        const uint64_t back = uint64_t(2000) * k;
        const uint64_t frame = target > back ? target - back : 0;
        if (!FLAC__stream_decoder_seek_absolute(m_decoder, frame)) {
            FLAC__stream_decoder_flush(m_decoder);
            qCDebug(lcFileFormatsFlac) << "Try:" << k << "seek failed" << back;
            continue;
        }
        // Decode forward to the frame that holds the target.
        while (!contains(target * m_channels)) {
            m_blockCount = 0;
            if (!FLAC__stream_decoder_process_single(m_decoder)) {
                qCDebug(lcFileFormatsFlac) << "bool flacFileReader::tryHealingSeek(size_t)"
                                           << "Try" << k << "processing failed";
                return false;
            }
            if (m_blockCount == 0)
                return false;
        }
        return true;
    }
    return false;
}

unsigned flacFileReader::readInterleaved(float* destination, uint64_t startSample, unsigned numSamples)
{
    if (numSamples == 0 || m_channels == 0)
        return 0;
    if (!contains(startSample)) {
        m_blockCount = 0;
        const uint64_t target = startSample / m_channels;
        if (!FLAC__stream_decoder_seek_absolute(m_decoder, target)) {
            switch (FLAC__stream_decoder_get_state(m_decoder)) {
            case FLAC__STREAM_DECODER_SEARCH_FOR_METADATA:
            case FLAC__STREAM_DECODER_READ_METADATA:
            case FLAC__STREAM_DECODER_READ_FRAME:
            case FLAC__STREAM_DECODER_END_OF_STREAM:
                break;
            case FLAC__STREAM_DECODER_SEEK_ERROR:
                if (!FLAC__stream_decoder_flush(m_decoder) || !tryHealingSeek(target))
                    return 0;
                break;
            default:
                return 0;
            }
        }
    }
    unsigned delivered = 0;
    while (delivered < numSamples) {
        const uint64_t position = startSample + delivered;
        if (!contains(position)) {
            // At the end of the stream a decode brings no frame: the block stays empty.
            m_blockCount = 0;
            if (!FLAC__stream_decoder_process_single(m_decoder))
                return delivered;
            if (m_blockCount == 0 || m_blockStart > position)
                return delivered;
            if (!contains(position))
                continue;
        }
        const uint64_t offset = position - m_blockStart;
        const unsigned n = unsigned(std::min<uint64_t>(m_blockCount - offset, numSamples - delivered));
        std::memcpy(destination + delivered, m_block.data() + offset, sizeof(float) * n);
        delivered += n;
    }
    return numSamples;
}

FLAC__StreamDecoderReadStatus flacFileReader::readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                           size_t* bytes, void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    if (self->m_file->atEnd()) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    const size_t asked = *bytes;
    const int64_t got = self->m_file->read(buffer, int64_t(asked));
    if (got < 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = size_t(got);
    if (size_t(got) < asked && !self->m_file->atEnd())
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus flacFileReader::seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                           void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    return self->m_file->seek(int64_t(offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacFileReader::tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                           void* client)
{
    *offset = FLAC__uint64(static_cast<flacFileReader*>(client)->m_file->pos());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacFileReader::lengthCallback(const FLAC__StreamDecoder*,
                                                               FLAC__uint64* length, void* client)
{
    *length = FLAC__uint64(static_cast<flacFileReader*>(client)->m_file->size());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacFileReader::eofCallback(const FLAC__StreamDecoder*, void* client)
{
    return static_cast<flacFileReader*>(client)->m_file->atEnd();
}

FLAC__StreamDecoderWriteStatus flacFileReader::writeCallback(const FLAC__StreamDecoder* decoder,
                                                             const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder);
    if (state != FLAC__STREAM_DECODER_READ_FRAME)
        qCDebug(lcFileFormatsFlac) << "onDataReceived"
                                   << FLAC__stream_decoder_get_resolved_state_string(decoder);
    const unsigned channels = frame->header.channels;
    const unsigned blocksize = frame->header.blocksize;
    if (channels != self->m_channels)
        qCWarning(lcFileFormatsFlac) << "Broken frame, channels:" << channels
                                     << ", but should be:" << self->m_channels;
    const size_t needed = size_t(channels) * blocksize;
    if (self->m_block.size() < needed)
        self->m_block.resize(needed);
    self->m_blockStart = uint64_t(channels) * frame->header.number.sample_number;
    self->m_blockCount = 0;
    float* out = self->m_block.data();
    const float scale = self->m_scale;
    for (unsigned i = 0; i < blocksize; ++i) {
        for (unsigned c = 0; c < channels; ++c)
            out[self->m_blockCount++] = float(buffer[c][i]) * scale;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flacFileReader::metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                                      void* client)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    auto* self = static_cast<flacFileReader*>(client);
    const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
    self->m_minBlockSize = info.min_blocksize;
    self->m_maxBlockSize = info.max_blocksize;
    self->m_minFrameSize = info.min_framesize;
    self->m_maxFrameSize = info.max_framesize;
    self->m_sampleRate = info.sample_rate;
    self->m_channels = info.channels;
    self->m_bitsPerSample = info.bits_per_sample;
    self->m_totalSamples = info.total_samples;
    std::memcpy(self->m_md5, info.md5sum, sizeof self->m_md5);
    self->m_streamInfoSeen = true;
    self->m_scale = 1.0f / float((uint64_t(1) << (info.bits_per_sample - 1)) - 1);
}

void flacFileReader::errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void*)
{
    qCWarning(lcFileFormatsFlac) << "Error during FLAC decoding:"
                                 << FLAC__StreamDecoderErrorStatusString[status];
}
