/*
 * Decodes FLAC and Ogg FLAC through libFLAC's stream decoder, which pulls bytes and pushes
 * metadata and decoded frames through the static callbacks, with the reader passed along as the
 * client pointer. Opening reads the stream info, which sets the channel count and the float scale
 * that later decoding relies on. A read first brings the decoder near its start with
 * seekUnlessBuffered, then decodes frame by frame, and writeCallback leaves the result either in
 * the block or in the caller's channels. Two units meet here: block positions count interleaved
 * samples, while libFLAC seeks and m_decoderAt count frames.
 */
#include "engine/audiofile/flacFileReader.h"

#include "network/file/veyFile.h"
#include "core/util/LoggingCategories.h"

#include <algorithm>
#include <cstring>

namespace {

// Decoded integers to floats, in runs of eight that the compiler turns into vector code.
void toFloat(const FLAC__int32* in, float* out, size_t n, float scale)
{
    const FLAC__int32* const end = in + n;
    // Goes on while at least eight values are left: for n = 20 it runs twice and leaves the last 4
    // to the loop below.
    for (; end - in >= 8; in += 8, out += 8) {
        for (int j = 0; j < 8; ++j)
            out[j] = float(in[j]) * scale;
    }
    for (; in != end; ++in, ++out)
        *out = float(*in) * scale;
}

} // namespace

// The block starts with room for 44100 floats, and writeCallback enlarges it when a frame needs
// more.
flacFileReader::flacFileReader(vey::refptr<veyFile> file)
    : veyAudioFormatReader(std::move(file)), m_decoder(FLAC__stream_decoder_new()), m_block(44100, 0.0f)
{
    // The test of m_decoder comes first, so open() does not run with a null decoder.
    m_opened = m_decoder && open();
}

flacFileReader::~flacFileReader()
{
    // The decoder goes before the file is closed, because its callbacks read from that file.
    if (m_decoder)
        FLAC__stream_decoder_delete(m_decoder);
    closeFileAndUnlock(false);
}

bool flacFileReader::open()
{
    if (!openFileAndLock())
        return false;
    // The file is ours under a shared lock for the reader's life: its size holds, and its
    // position moves only through our callbacks, so neither is asked of the file per call.
    m_fileSize = uint64_t(std::max<int64_t>(m_file->size(), 0));
    m_filePos = 0;
    // libFLAC takes this setting only before the decoder is initialised, so it has to stand ahead
    // of the init call.
    FLAC__stream_decoder_set_md5_checking(m_decoder, true);
    const char* name = m_file->fileName();
    const size_t length = std::strlen(name);
    // The length test keeps name + length - 4 from pointing before the start of a short name.
    const bool ogg = length >= 4 && std::strcmp(name + length - 4, ".oga") == 0;
    // Both init functions take the same arguments, so one pointer picks the container and the call
    // below serves both.
    const auto init = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
    if (init(m_decoder, readCallback, seekCallback, tellCallback, lengthCallback, eofCallback, writeCallback,
             metadataCallback, errorCallback, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return false;
    // The decoder position stays unknown: the first read seeks, which also ends libFLAC's MD5
    // check (a whole-stream sum that only a decode from start to end without a seek could use).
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
    // Counted in interleaved samples and widened before the product. A stereo block of 4096 frames
    // that starts at frame 4096 has start 8192 and count 8192, so it holds 8192 to 16383. An empty
    // block has count 0 and holds nothing.
    const uint64_t count = uint64_t(m_blockFrames) * m_blockChannels;
    return count > 0 && sample >= m_blockStart && sample < m_blockStart + count;
}

void flacFileReader::emptyBlock()
{
    // The floats stay allocated. A zero count makes contains() false for every index, and if it is
    // still zero after a decode, no frame reached the block.
    m_blockFrames = 0;
}

// Second chance after a failed seek: aims 2000, 4000 and so on up to 10000 frames before the
// target, then decodes forward from the first place the decoder accepts. The target is a frame,
// not an interleaved index. m_direct must be empty here, so that the frames land in the block
// where contains() can see them.
bool flacFileReader::tryHealingSeek(uint64_t target)
{
    for (int k = 1; k <= 5; ++k) {
        const uint64_t back = uint64_t(2000) * k;
        // Stops at the start of the stream: a target of 3000 gives 1000 on the first try and 0 on
        // the second.
        const uint64_t frame = target > back ? target - back : 0;
        if (!FLAC__stream_decoder_seek_absolute(m_decoder, frame)) {
            // After a seek error libFLAC needs a flush before it can go on, so the next try
            // depends on this.
            FLAC__stream_decoder_flush(m_decoder);
            qCDebug(lcFileFormatsFlac) << "Try:" << k << "seek failed" << back;
            continue;
        }
        // Decode forward to the frame that holds the target.
        while (!contains(target * m_channels)) {
            emptyBlock();
            if (!FLAC__stream_decoder_process_single(m_decoder)) {
                qCDebug(lcFileFormatsFlac) << "bool flacFileReader::tryHealingSeek(size_t)"
                                           << "Try" << k << "processing failed";
                return false;
            }
            // No frame came, as at the end of the stream; without this test the loop would not
            // end.
            if (m_blockFrames == 0)
                return false;
        }
        return true;
    }
    return false;
}

// Callers make sure that m_channels is not zero before they come here, as the index is divided by
// it.
bool flacFileReader::seekUnlessBuffered(uint64_t startSample)
{
    if (contains(startSample))
        return true;
    emptyBlock();
    const uint64_t target = startSample / m_channels;
    // A read that goes on where the last decode ended needs no seek.
    if (target == m_decoderAt && startSample % m_channels == 0)
        return true;
    // Cleared before the seek and not after it: a successful seek runs writeCallback, which stores
    // the new position, and clearing later would lose it.
    m_decoderAt = NoPosition;
    if (FLAC__stream_decoder_seek_absolute(m_decoder, target))
        return true;
    // The seek failed, and the decoder's state tells whether decoding can still go on.
    switch (FLAC__stream_decoder_get_state(m_decoder)) {
    case FLAC__STREAM_DECODER_SEARCH_FOR_METADATA:
    case FLAC__STREAM_DECODER_READ_METADATA:
    case FLAC__STREAM_DECODER_READ_FRAME:
    case FLAC__STREAM_DECODER_END_OF_STREAM:
        // In these states the read is allowed to try. Its decode loop steps forward to the wanted
        // position, or ends when no frame comes or the block starts past it.
        return true;
    case FLAC__STREAM_DECODER_SEEK_ERROR:
        return FLAC__stream_decoder_flush(m_decoder) && tryHealingSeek(target);
    default:
        return false;
    }
}

bool flacFileReader::decodeSingle()
{
    if (FLAC__stream_decoder_process_single(m_decoder))
        return true;
    // After a failure it is uncertain where the decoder stands, so the next read outside the block
    // has to seek.
    m_decoderAt = NoPosition;
    return false;
}

bool flacFileReader::decodeUpTo(uint64_t position)
{
    while (!contains(position)) {
        // At the end of the stream a decode brings no frame: the block stays empty.
        emptyBlock();
        if (!decodeSingle())
            return false;
        // Frames before the position are stepped over, but a block that starts after it ends the
        // search, since decoding only moves forward.
        if (m_blockFrames == 0 || m_blockStart > position)
            return false;
    }
    return true;
}

unsigned flacFileReader::readInterleaved(float* destination, uint64_t startSample, unsigned numSamples)
{
    // The channel count is tested before seekUnlessBuffered, which divides by it.
    if (numSamples == 0 || m_channels == 0 || !seekUnlessBuffered(startSample))
        return 0;
    unsigned delivered = 0;
    while (delivered < numSamples) {
        const uint64_t position = startSample + delivered;
        // On the end of the stream or an error the caller gets the count of samples written so
        // far.
        if (!decodeUpTo(position))
            return delivered;
        // Interleaves straight from the block's planes; the start may lie inside a frame.
        const unsigned channels = m_blockChannels;
        const uint64_t offset = position - m_blockStart;
        const unsigned n =
            unsigned(std::min<uint64_t>(uint64_t(m_blockFrames) * channels - offset, numSamples - delivered));
        // The offset runs in interleaved order while the block is stored by channel. In stereo,
        // offset 5 is frame 2 of channel 1, found at index m_blockFrames + 2.
        unsigned frame = unsigned(offset / channels);
        unsigned channel = unsigned(offset % channels);
        const float* block = m_block.data();
        float* out = destination + delivered;
        for (unsigned i = 0; i < n; ++i) {
            *out++ = block[size_t(channel) * m_blockFrames + frame];
            if (++channel == channels) {
                channel = 0;
                ++frame;
            }
        }
        delivered += n;
    }
    return numSamples;
}

unsigned flacFileReader::readDeinterleaved(float** channels, uint64_t startFrame, unsigned numFrames,
                                           unsigned channelsWanted)
{
    if (numFrames == 0 || m_channels == 0)
        return 0;
    // Zero asks for all channels of the file.
    if (channelsWanted == 0)
        channelsWanted = m_channels;
    if (!seekUnlessBuffered(startFrame * m_channels))
        return 0;
    // Channels of the file beyond those wanted are decoded but not copied.
    const unsigned copied = std::min(channelsWanted, m_channels);
    unsigned delivered = 0;
    while (delivered < numFrames) {
        const uint64_t frame = startFrame + delivered;
        if (!contains(frame * m_channels)) {
            // A frame that fits whole is decoded straight into the caller's channels.
            emptyBlock();
            // Offers the caller's memory to writeCallback, which takes it only when the decoded
            // frame starts exactly here and fits the room left. With the decoder at startFrame,
            // 10000 frames wanted and blocks of 4096, two blocks go straight out. The third
            // exceeds the 1808 frames of room, goes to the block and is copied in part; the next
            // read finds the rest there.
            m_direct = Direct{channels, copied, delivered, numFrames - delivered, frame, 0};
            const bool decoded = decodeSingle();
            const unsigned direct = m_direct.written;
            // Withdrawn at once, as the caller's pointers must not be used by a later decode, such
            // as one inside a seek.
            m_direct = Direct{};
            if (!decoded)
                break;
            if (direct > 0) {
                delivered += direct;
                continue;
            }
            if (m_blockFrames == 0 || m_blockStart > frame * m_channels)
                break;
            // The block ends before the wanted frame, so another one is decoded.
            if (!contains(frame * m_channels))
                continue;
        }
        // A frame of another channel count has no frame positions of ours: the read ends there.
        if (m_blockChannels != m_channels)
            break;
        // Dividing by m_channels is right because the block's own channel count was just found
        // equal: start 8192 in stereo is frame 4096.
        const uint64_t offset = frame - m_blockStart / m_channels;
        const unsigned n = unsigned(std::min<uint64_t>(m_blockFrames - offset, numFrames - delivered));
        for (unsigned c = 0; c < copied; ++c)
            std::memcpy(channels[c] + delivered, m_block.data() + size_t(c) * m_blockFrames + offset,
                        sizeof(float) * n);
        delivered += n;
    }
    if (delivered > 0) {
        // Channels the file lacks are silenced over the full requested length, even when fewer
        // frames were delivered. When nothing was delivered they stay untouched.
        for (unsigned c = m_channels; c < channelsWanted; ++c)
            std::fill(channels[c], channels[c] + numFrames, 0.0f);
    }
    return delivered;
}

FLAC__StreamDecoderReadStatus flacFileReader::readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                                           size_t* bytes, void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    if (*bytes == 0)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    // The end is judged by the tracked position, without a call to the file.
    if (self->m_filePos >= self->m_fileSize) {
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
    self->m_filePos += uint64_t(got);
    // Fewer bytes than asked are normal only at the end of the file; anywhere else they count as a
    // read failure.
    if (size_t(got) < asked && self->m_filePos < self->m_fileSize)
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus flacFileReader::seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                           void* client)
{
    auto* self = static_cast<flacFileReader*>(client);
    if (!self->m_file->seek(int64_t(offset)))
        return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    // Updated only after the file has really moved, so that tellCallback and eofCallback, which
    // answer from m_filePos, stay in step with it.
    self->m_filePos = offset;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus flacFileReader::tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                           void* client)
{
    *offset = static_cast<flacFileReader*>(client)->m_filePos;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacFileReader::lengthCallback(const FLAC__StreamDecoder*,
                                                               FLAC__uint64* length, void* client)
{
    *length = static_cast<flacFileReader*>(client)->m_fileSize;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool flacFileReader::eofCallback(const FLAC__StreamDecoder*, void* client)
{
    const auto* self = static_cast<flacFileReader*>(client);
    return self->m_filePos >= self->m_fileSize;
}

// libFLAC calls this for a decoded frame, during a seek as well as during a single decode step.
// The samples come as one integer array per channel.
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
    // Such a frame is still stored, with its own channel count. readInterleaved goes by that
    // count, while readDeinterleaved stops there.
    if (channels != self->m_channels)
        qCWarning(lcFileFormatsFlac) << "Broken frame, channels:" << channels
                                     << ", but should be:" << self->m_channels;
    const uint64_t first = frame->header.number.sample_number;
    // Lets a read that continues at this frame skip the seek.
    self->m_decoderAt = first + blocksize;
    const float scale = self->m_scale;
    Direct& direct = self->m_direct;
    // A frame of another channel count, another start or too great a length takes the way through
    // the block below.
    if (direct.channels && channels == self->m_channels && first == direct.frame &&
        blocksize <= direct.room) {
        for (unsigned c = 0; c < direct.copied; ++c)
            toFloat(buffer[c], direct.channels[c] + direct.offset, blocksize, scale);
        // A count above zero tells readDeinterleaved that the frame is already in place; the block
        // stays empty.
        direct.written = blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    const size_t needed = size_t(channels) * blocksize;
    // Grows only, so the vector may be larger than the frame; m_blockFrames and m_blockChannels
    // say what part is valid.
    if (self->m_block.size() < needed)
        self->m_block.resize(needed);
    // One pass: each decoded channel becomes its plane of floats.
    for (unsigned c = 0; c < channels; ++c)
        toFloat(buffer[c], self->m_block.data() + size_t(c) * blocksize, blocksize, scale);
    self->m_blockChannels = channels;
    self->m_blockFrames = blocksize;
    // Turned into an interleaved index: frame 4096 in stereo becomes 8192.
    self->m_blockStart = uint64_t(channels) * first;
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
    // Maps the largest positive value to 1.0. For 16 bits the divisor is 32768 - 1 = 32767, so the
    // lowest value, -32768, comes out slightly below -1. The shift is done in 64 bits to leave
    // room for 32-bit samples.
    self->m_scale = 1.0f / float((uint64_t(1) << (info.bits_per_sample - 1)) - 1);
}

// Only logs: the reads notice trouble by a failed decode step or by a block that does not hold
// their position.
void flacFileReader::errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void*)
{
    qCWarning(lcFileFormatsFlac) << "Error during FLAC decoding:"
                                 << FLAC__StreamDecoderErrorStatusString[status];
}
