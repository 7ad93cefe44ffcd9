/*
 * Decodes an audio file to float frames, with FFmpeg reading through callbacks on the veyFile.
 * Opening picks an audio stream, sets up its decoder and two resamplers, then measures where the
 * first decoded sample lies and where the last one ends. Interleaved and stereo reads both go
 * through decodeInto, which continues from the last read or seeks. The two share one demuxer and
 * decoder, so a read on one path makes the other seek next time. Frame 0 is the first sample the
 * decoder delivers, and m_origin converts between that and stream time.
 */
#include "engine/audiofile/ffmpegFileReader.h"

#include "network/file/veyFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int IoBufferSize = 4096;
// Leading ID3v2 tags beyond this are hidden from the demuxer: it would read every picture in
// them into memory, and the decoder needs none of it.
constexpr int64_t LargestLeadingTag = 1024 * 1024;

// The bytes of the ID3v2 tags at the start of the file (0 when there are none).
int64_t leadingTagBytes(veyFile& file)
{
    // Each tag holds its size in four 7-bit bytes: 00 00 02 01 means 2 * 128 + 1 = 257, so with
    // its header the tag ends at byte 267. The loop then looks there for another tag.
    int64_t end = 0;
    for (;;) {
        unsigned char header[10];
        if (!file.seek(end) || file.read(header, sizeof header) != int64_t(sizeof header))
            break;
        if (header[0] != 'I' || header[1] != 'D' || header[2] != '3' || header[3] == 0xFF ||
            header[4] == 0xFF)
            break;
        // A set top bit cannot occur in a 7-bit size, so this is no tag header.
        if ((header[6] | header[7] | header[8] | header[9]) & 0x80)
            break;
        const int64_t size = (int64_t(header[6]) << 21) | (int64_t(header[7]) << 14) |
                             (int64_t(header[8]) << 7) | int64_t(header[9]);
        // A footer (version 4) adds ten more bytes.
        end += 10 + size + ((header[3] >= 4 && (header[5] & 0x10)) ? 10 : 0);
    }
    file.seek(0);
    // A size that points past the end of the file is not believed, and the file counts as having
    // no tags.
    return end <= file.size() ? end : 0;
}

void discardLog(void*, int, const char*, va_list) {}

void initialiseOnce()
{
    // A function-local static is initialised once even when several threads construct readers
    // together. The log callback is process-wide, so it silences every use of FFmpeg in the
    // process.
    static const bool done = [] {
        av_log_set_callback(discardLog);
        return true;
    }();
    (void)done;
}

} // namespace

ffmpegFileReader::ffmpegFileReader(vey::refptr<veyFile> file) : veyAudioFormatReader(std::move(file))
{
    initialiseOnce();
    m_opened = open();
    // FFmpeg's free functions accept null and reset the pointers they are given, so the destructor
    // can call freeAll again.
    if (!m_opened)
        freeAll();
}

ffmpegFileReader::~ffmpegFileReader()
{
    // FFmpeg goes before the file, since its callbacks read through m_file.
    freeAll();
    closeFileAndUnlock(false);
}

void ffmpegFileReader::closeDecoder()
{
    avcodec_free_context(&m_codec);
    m_planes.clear();
    m_channels = 0;
    swr_free(&m_interleaved);
    swr_free(&m_stereo);
}

void ffmpegFileReader::freeAll()
{
    closeDecoder();
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    if (m_format)
        avformat_close_input(&m_format);
    // avformat_close_input leaves a pb supplied by the caller alone, so it is freed here, after
    // the context that used it. The buffer is reached through m_io because FFmpeg may have
    // replaced the one open() allocated.
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    m_stream = nullptr;
}

bool ffmpegFileReader::open()
{
    const char* name = m_file ? m_file->fileName() : "";
    const size_t length = std::strlen(name);
    if (length >= 4 && std::strcmp(name + length - 4, ".wma") == 0)
        return false;
    if (!openFileAndLock())
        return false;
    const int64_t tags = leadingTagBytes(*m_file);
    // Tags of exactly the limit stay visible to the demuxer; larger ones are skipped whole, and
    // seekCallback shifts positions to match.
    m_hidden = tags > LargestLeadingTag ? tags : 0;
    m_file->seek(m_hidden);
    m_audioStreamIndex = 0;
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_format = avformat_alloc_context();
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    if (!m_packet || !m_frame || !m_format || !buffer) {
        // Until avio_alloc_context succeeds, nothing else owns the buffer, so both early exits
        // free it by hand.
        av_free(buffer);
        return false;
    }
    // FFmpeg keeps this pointer for the callbacks, so the reader must stay at one address while
    // m_io lives.
    m_io = avio_alloc_context(buffer, IoBufferSize, 0, this, readCallback, nullptr, seekCallback);
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    m_format->pb = m_io;
    if (avformat_open_input(&m_format, nullptr, nullptr, nullptr) < 0) {
        m_format = nullptr; // freed by FFmpeg on failure
        return false;
    }
    if (avformat_find_stream_info(m_format, nullptr) < 0)
        return false;
    // The copy is needed because openStream overwrites m_wantedStream with the index it tries.
    // Without it, one audio stream failing to open would stop a negative "take the first that
    // works" from reaching the next.
    const int wanted = m_wantedStream;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (m_format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if ((wanted < 0 || wanted == int(i)) && openStream(int(i)))
            return true;
        // Counts audio streams only: with video at index 0 and audio at index 1, the audio stream
        // gets m_audioStreamIndex 0.
        ++m_audioStreamIndex;
    }
    return false;
}

std::unique_ptr<veyAudioFormatReader> ffmpegFileReader::clone()
{
    return cloneAs<ffmpegFileReader>();
}

void ffmpegFileReader::close()
{
    // Only the file is closed; the FFmpeg contexts stay allocated until the destructor.
    if (m_file)
        m_file->close();
}

int64_t ffmpegFileReader::samples(int64_t timestamp) const
{
    // Exact integer arithmetic: single precision drifts once timestamps pass 2^24.
    const AVRational tb = m_stream->time_base;
    // Needs both m_stream and m_codec. With a time base of 1/1000 at 44100 Hz, timestamp 1500 is
    // sample 66150, and 26 gives 1146.6, cut to 1146.
    return av_rescale_rnd(timestamp, int64_t(tb.num) * m_codec->sample_rate, tb.den, AV_ROUND_ZERO);
}

bool ffmpegFileReader::openStream(int index)
{
    closeDecoder();
    m_wantedStream = index;
    m_stream = m_format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(m_stream->codecpar->codec_id);
    if (!decoder)
        return false;
    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, m_stream->codecpar) < 0)
        return false;
    // The decoder needs this to move a frame's timestamp forward when it drops samples from its
    // start, which measurePriming relies on.
    m_codec->pkt_timebase = m_stream->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "tune", "zerolatency", 0);
    const int opened = avcodec_open2(m_codec, decoder, &options);
    // Options the decoder did not take are left in the dictionary and do not make the open fail,
    // so it has to be freed either way.
    av_dict_free(&options);
    if (opened < 0)
        return false;
    const int channels = m_codec->ch_layout.nb_channels;
    if (channels < 1)
        return false;
    // The default layout for the channel count replaces the stream's own, so a stream that states
    // only a count of two is still mixed as stereo.
    av_channel_layout_uninit(&m_codec->ch_layout);
    av_channel_layout_default(&m_codec->ch_layout, channels);
    m_channels = channels;
    m_bytesPerSample = av_get_bytes_per_sample(m_codec->sample_fmt);
    m_planar = av_sample_fmt_is_planar(m_codec->sample_fmt);
    m_planes.assign(size_t(channels), nullptr);
    // Just an estimate for measureLength to start from. It fills an empty m_length only, which is
    // why selectAudioStream clears the old one first.
    if (m_length == 0 && m_stream->duration != AV_NOPTS_VALUE && m_stream->duration > 0)
        m_length = samples(m_stream->duration);
    m_nextFrame = m_startTimestamp - 1;
    m_nextStereoFrame = m_startTimestamp - 1;

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // The first resampler keeps all channels interleaved, the second mixes to two separate ones.
    // Neither changes the sample rate, so one frame in is one frame out; the position counting in
    // decodeInto depends on that.
    if (swr_alloc_set_opts2(&m_interleaved, &m_codec->ch_layout, AV_SAMPLE_FMT_FLT, m_codec->sample_rate,
                            &m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(m_interleaved) < 0 ||
        swr_alloc_set_opts2(&m_stereo, &stereo, AV_SAMPLE_FMT_FLTP, m_codec->sample_rate, &m_codec->ch_layout,
                            m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(m_stereo) < 0) {
        closeDecoder();
        return false;
    }
    // This must come before measureLength, which uses m_priming and seeks relative to m_origin.
    if (!measurePriming()) {
        closeDecoder();
        return false;
    }
    measureLength();
    return true;
}

void ffmpegFileReader::measureLength()
{
    // The stream's duration still counts the encoder's delay and padding, which the decoder
    // drops (or, without a tag, a length estimated from the bit rate): the length is where the
    // last decoded frame ends, found by decoding the last few packets.
    const int64_t estimate = m_length > m_priming ? m_length - m_priming : 0;
    m_frames = estimate;
    const int64_t frameSize = std::max(m_codec->frame_size, 1152);
    // With 1152-sample frames the first try starts 9216 frames before the estimate, the next
    // 73728. An estimate beyond the real end may decode nothing past the starting point, so the
    // window widens until something turns up or it reaches frame 0. If even that yields nothing,
    // the estimate stands.
    for (int64_t back = 8 * frameSize;; back *= 8) {
        const int64_t from = std::max<int64_t>(estimate - back, 0);
        const int64_t end = seekTo(from) ? decodeToEnd() : -1;
        if (end > from || from == 0) {
            if (end >= 0)
                m_frames = end;
            break;
        }
    }
    // The next read starts afresh with a seek of its own.
    avcodec_flush_buffers(m_codec);
    // A drained decoder takes no packets until it is flushed. The minimum value matches no
    // ordinary read position, so decodeInto will not treat the next read as a continuation.
    m_nextFrame = m_nextStereoFrame = std::numeric_limits<int64_t>::min();
}

// Hands out the next decoded frame in m_frame, which the caller must unref, and feeds packets
// whenever the decoder asks for more. The caller keeps the draining flag for the whole run,
// starting it as false.
bool ffmpegFileReader::receiveFrame(bool& draining)
{
    for (;;) {
        const int got = avcodec_receive_frame(m_codec, m_frame);
        if (got != AVERROR(EAGAIN))
            return got >= 0;
        if (av_read_frame(m_format, m_packet) < 0) {
            if (draining)
                return false;
            // At the end of the input a null packet makes the decoder give up the frames it still
            // holds; after the last one it reports the end and the loop returns false.
            draining = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream->index)
            avcodec_send_packet(m_codec, m_packet); // a packet that fails to decode is skipped
        av_packet_unref(m_packet);
    }
}

int64_t ffmpegFileReader::decodeToEnd()
{
    // Stays -1 when nothing could be decoded, which measureLength tells apart from a real end.
    int64_t end = -1;
    bool draining = false;
    while (receiveFrame(draining)) {
        if (m_frame->nb_samples > 0)
            end = std::max(end, frameStart() + m_frame->nb_samples);
        av_frame_unref(m_frame);
    }
    return end;
}

int64_t ffmpegFileReader::frameStart() const
{
    // The same choice of timestamp as in measurePriming; m_origin was taken from it, so the two
    // must agree.
    const int64_t dts = m_frame->pkt_dts != AV_NOPTS_VALUE ? m_frame->pkt_dts : m_frame->pts;
    return samples(dts) - m_origin;
}

// Decodes up to the first frame to learn where the delivered audio starts, then flushes. Fails if
// an error comes first or 99 packets of this stream yield no frame.
bool ffmpegFileReader::measurePriming()
{
    avformat_seek_file(m_format, m_stream->index, std::numeric_limits<int64_t>::min(), -10000,
                       std::numeric_limits<int64_t>::max(), AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_FRAME);
    bool firstPacket = true;
    m_startSkip = 0;
    for (int read = 0; read < 99;) {
        if (av_read_frame(m_format, m_packet) < 0)
            return false;
        if (m_packet->stream_index != m_stream->index) {
            av_packet_unref(m_packet);
            continue;
        }
        ++read;
        if (firstPacket) {
            firstPacket = false;
            if (m_packet->pts != AV_NOPTS_VALUE)
                m_startTimestamp = m_packet->pts;
            // The encoder delay the demuxer found (for MP3 in the encoder's tag).
            size_t size = 0;
            // The first four bytes are a little-endian count of samples to drop at the start: 51
            // 04 00 00 is 1105.
            if (const uint8_t* skip = av_packet_get_side_data(m_packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
                skip && size >= 4)
                m_startSkip = AV_RL32(skip);
        }
        const int sent = avcodec_send_packet(m_codec, m_packet);
        av_packet_unref(m_packet);
        if (sent < 0)
            return false;
        const int got = avcodec_receive_frame(m_codec, m_frame);
        // Decoders with a delay need several packets before the first frame, so this is no
        // failure.
        if (got == AVERROR(EAGAIN))
            continue;
        if (got < 0)
            return false;
        const int64_t dts = m_frame->pkt_dts != AV_NOPTS_VALUE ? m_frame->pkt_dts : m_frame->pts;
        av_frame_unref(m_frame);
        if (dts >= (int64_t(1) << 24))
            return false;
        // If the skip is 1105 and the first frame comes out at sample 1105, m_priming is 0 and
        // m_origin 1105: stream sample 1105 becomes frame 0 for callers.
        m_priming = samples(dts) - m_startSkip;
        m_origin = samples(dts);
        avcodec_flush_buffers(m_codec);
        m_nextFrame = m_nextStereoFrame = m_startTimestamp - 1;
        return true;
    }
    return false;
}

// Moves the demuxer to shortly before the frame. The lead lets a codec that depends on earlier
// packets settle, and decodeInto throws the surplus away. For frame 10000 with origin 1105 and
// 1152-sample frames, the goal is 10000 + 1105 - 3456 = 7649.
bool ffmpegFileReader::seekTo(int64_t frame)
{
    // In the stream's own sample time, a few codec frames early, not before the stream starts.
    int64_t p = frame + m_origin - 3 * int64_t(m_codec->frame_size);
    if (m_startTimestamp != AV_NOPTS_VALUE)
        p = std::max(p, samples(m_startTimestamp));
    const AVRational tb = m_stream->time_base;
    const int64_t ts = av_rescale_rnd(p, tb.den, int64_t(m_codec->sample_rate) * tb.num, AV_ROUND_ZERO);
    // The upper limit is ts itself, because decodeInto can drop samples that come too early but
    // cannot go back for ones already passed.
    if (avformat_seek_file(m_format, m_stream->index, ts - 10000, ts, ts,
                           AVSEEK_FLAG_ANY | AVSEEK_FLAG_FRAME) < 0)
        return false;
    // Whatever the resamplers and the decoder still hold belongs to the old place.
    for (SwrContext* s : {m_interleaved, m_stereo}) {
        // Closing and initialising again empties the resampler and keeps its settings.
        swr_close(s);
        if (swr_init(s) < 0)
            return false;
    }
    avcodec_flush_buffers(m_codec);
    return true;
}

unsigned ffmpegFileReader::decodeInto(SwrContext* resampler, uint8_t** output, bool planarOut, int64_t f,
                                      unsigned frames)
{
    const int outChannels = planarOut ? 2 : m_channels;
    int64_t target = f;
    unsigned delivered = 0;
    uint8_t* out[2] = {nullptr, nullptr};
    auto point = [&] {
        if (planarOut) {
            out[0] = output[0] + sizeof(float) * delivered;
            out[1] = output[1] + sizeof(float) * delivered;
        } else {
            out[0] = output[0] + sizeof(float) * size_t(delivered) * size_t(outChannels);
        }
    };
    // A read continues only if it starts exactly where the last one on the same path ended.
    const bool sequential = f == (planarOut ? m_nextStereoFrame : m_nextFrame);
    if (sequential) {
        point();
        // Null input fetches what the resampler kept from the last read. If 1000 frames were taken
        // from a 1152-sample frame, 152 come out here and the target moves from 1000 to 1152,
        // where the next decoded frame starts.
        const int n = swr_convert(resampler, out, int(frames), nullptr, 0);
        if (n > 0) {
            delivered += unsigned(n);
            target += n;
        }
    } else if (!seekTo(f)) {
        return 0;
    }
    // The other path's buffered output no longer follows on.
    (planarOut ? m_nextFrame : m_nextStereoFrame) = std::numeric_limits<int64_t>::min();
    bool draining = false;
    while (delivered < frames && receiveFrame(draining)) {
        const int n = m_frame->nb_samples;
        // Samples of this frame that lie before the target, mostly lead-in after a seek. A target
        // of 10000 in a frame starting at 9216 skips 784 and uses 368 of 1152. A frame starting
        // after the target is used from its beginning, with no silence put in the gap.
        int64_t offset = target - frameStart();
        if (offset < 0)
            offset = 0;
        if (n < 1 || offset >= n) {
            av_frame_unref(m_frame);
            continue;
        }
        // Planar formats have one pointer per channel; packed ones have a single pointer, whose
        // offset must count all channels: 784 frames of 16-bit stereo are 3136 bytes.
        // extended_data also covers more than eight channels, which data does not.
        for (int c = 0; c < m_channels; ++c) {
            m_planes[size_t(c)] =
                m_planar
                    ? m_frame->extended_data[c] + offset * m_bytesPerSample
                    : (c == 0 ? m_frame->extended_data[0] + offset * m_channels * m_bytesPerSample : nullptr);
        }
        point();
        // All the remaining input goes in even if the output is too small; the resampler holds the
        // rest for the next consecutive read.
        const int converted = swr_convert(resampler, out, int(frames - delivered),
                                          const_cast<const uint8_t**>(m_planes.data()), int(n - offset));
        av_frame_unref(m_frame);
        if (converted < 0)
            return 0;
        delivered += unsigned(converted);
        target += converted;
    }
    (planarOut ? m_nextStereoFrame : m_nextFrame) = f + delivered;
    return delivered;
}

unsigned ffmpegFileReader::readInterleaved(float* destination, uint64_t startSample, unsigned numSamples)
{
    // Positions and counts here are single values across all channels, and a read must start on a
    // whole frame. With six channels, start 600 and count 100 become frame 100 and 16 frames, and
    // 96 is returned.
    if (!m_codec || m_channels < 1 || startSample % unsigned(m_channels) != 0)
        return 0;
    const auto f = int64_t(startSample / unsigned(m_channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(destination)};
    return decodeInto(m_interleaved, out, false, f, numSamples / unsigned(m_channels)) * unsigned(m_channels);
}

unsigned ffmpegFileReader::readStereo(float** channels, uint64_t startFrame, unsigned numFrames)
{
    if (!m_codec || numFrames == 0)
        return 0;
    uint8_t* out[2] = {reinterpret_cast<uint8_t*>(channels[0]), reinterpret_cast<uint8_t*>(channels[1])};
    // Unlike readInterleaved, this counts in frames, and m_stereo mixes any channel count to two.
    return decodeInto(m_stereo, out, true, int64_t(startFrame), numFrames);
}

unsigned ffmpegFileReader::numChannels()
{
    return m_codec ? unsigned(m_channels) : 0;
}

unsigned ffmpegFileReader::sampleRate()
{
    return m_codec ? unsigned(m_codec->sample_rate) : 0;
}

uint64_t ffmpegFileReader::lengthInFrames()
{
    return m_codec && m_frames > 0 ? uint64_t(m_frames) : 0;
}

bool ffmpegFileReader::isCodec(int codecId) const
{
    return m_codec && m_codec->codec_id == codecId;
}

int ffmpegFileReader::sampleOffsetForSerato()
{
    if (isCodec(AV_CODEC_ID_AAC))
        return m_priming == 0 ? 2112 : 0;
    // A skip of 1105 samples gives -2210; an MP3 without one gives 0.
    if (isCodec(AV_CODEC_ID_MP3))
        return int(-2 * m_startSkip);
    return 0;
}

int ffmpegFileReader::sampleOffsetForTraktor()
{
    return sampleOffsetForSerato();
}

int ffmpegFileReader::sampleOffsetForRekordbox()
{
    if (isCodec(AV_CODEC_ID_AAC))
        return int32_t(m_startTimestamp - m_priming);
    if (!isCodec(AV_CODEC_ID_MP3))
        return 0;
    // A nonzero skip count stands for a tagged file. At 44100 Hz that selects -2292, otherwise
    // -229.
    const bool tagged = m_startSkip >= 1;
    switch (m_codec->sample_rate) {
    case 16000:
    case 22050:
        return tagged ? -1695 : -169;
    case 8000:
        return tagged ? -15 : -1;
    default:
        return tagged ? -2292 : -229;
    }
}

// Here n counts audio streams only, from 0. The former decoder is closed before the new one is
// tried, so a failure does not bring it back, and m_audioStreamIndex keeps its old value.
int ffmpegFileReader::selectAudioStream(int n)
{
    if (!m_format || n < 0)
        return 0;
    int seen = 0;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        if (m_format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (seen++ == n) {
            m_length = 0;
            const bool ok = openStream(int(i));
            if (ok)
                m_audioStreamIndex = n;
            return ok ? 1 : 0;
        }
    }
    return 0;
}

int ffmpegFileReader::readCallback(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<ffmpegFileReader*>(opaque);
    const int64_t got = self->m_file->read(buffer, size);
    if (got > 0)
        return int(got);
    // No bytes from a file that is still readable means its end; anything else is reported as an
    // error, so FFmpeg does not take a failed read for a finished file.
    return self->m_file->isReadable() && got == 0 ? AVERROR_EOF : -1;
}

int64_t ffmpegFileReader::seekCallback(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<ffmpegFileReader*>(opaque);
    veyFile* file = self->m_file.get();
    // Positions are those of the stream the demuxer sees, which starts after hidden tags.
    const int64_t hidden = self->m_hidden;
    int64_t target;
    // AVSEEK_FORCE is a flag added to the mode and is masked off. With 2000000 bytes hidden, a
    // seek to 500 goes to file byte 2000500 and returns 500.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = file->pos() - hidden + offset;
        break;
    case SEEK_END:
        target = file->size() - hidden + offset;
        break;
    case AVSEEK_SIZE:
        // FFmpeg asks for the size through this callback too; the file position must not move.
        return file->size() - hidden;
    default:
        return -1;
    }
    // A negative target would land inside the hidden tags or before the file.
    if (target < 0)
        return -1;
    return file->seek(target + hidden) ? target : -1;
}
