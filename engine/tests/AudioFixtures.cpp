/*
 * Makes audio files for tests from a signal that can be computed for any channel and frame, so
 * that a decoder's output can be checked sample by sample without reference files. FLAC and Vorbis
 * go through their own encoder libraries, other formats through FFmpeg, optionally with a short
 * video stream ahead of the audio. The writers feed the signal in blocks, drain the encoder at the
 * end and report failure as false. A separate FFmpeg decoder hands decoded frames to a callback,
 * and a plain sine generator works in memory.
 */
#include "AudioFixtures.h"

#include <FLAC/stream_encoder.h>
#include <vorbis/vorbisenc.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QFile>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace fixtures {

// Depends on nothing but channel and absolute frame, so a test can check the position after a
// seek. Channels differ in frequency and phase, which exposes swapped ones: at frame 0 channel 0
// gives 0 and channel 1 gives 4000 * sin(1), rounded to 3366. The two sines add up to at most
// 13000, well inside 16 bits.
int16_t sampleAt(int channel, int64_t frame)
{
    const double v = 9000.0 * std::sin(double(frame) * 0.013 * (channel + 1)) +
                     4000.0 * std::sin(double(frame) * 0.0007 + channel);
    return int16_t(std::lround(v));
}

// Divides by 32767, while the float samples given to the encoders below are divided by 32768. The
// two scales differ by about one part in 32768.
float expectedFloat(int channel, int64_t frame)
{
    return float(sampleAt(channel, frame)) * (1.0f / 32767.0f);
}

namespace {

// Shared by both FLAC writers. The signal's values must fit the 16 bits per sample declared here.
// The encoder's settings have to be made before the init call, which opens the file and fixes
// them.
bool encodeFlac(const QString& path, int channels, int frames, int sampleRate, bool ogg, int blockSize,
                const Signal& signal)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (!encoder)
        return false;
    FLAC__stream_encoder_set_channels(encoder, unsigned(channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, unsigned(sampleRate));
    FLAC__stream_encoder_set_blocksize(encoder, unsigned(blockSize));
    FLAC__stream_encoder_set_total_samples_estimate(encoder, FLAC__uint64(frames));
    const QByteArray name = QFile::encodeName(path);
    const auto status = ogg ? FLAC__stream_encoder_init_ogg_file(encoder, name.constData(), nullptr, nullptr)
                            : FLAC__stream_encoder_init_file(encoder, name.constData(), nullptr, nullptr);
    bool ok = status == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    std::vector<FLAC__int32> chunk;
    // Feeds at most 4096 frames at a time: 10000 frames go in as 4096, 4096 and 1808. This step is
    // independent of the FLAC block size, since the encoder regroups what it gets.
    for (int start = 0; ok && start < frames; start += 4096) {
        const int n = std::min(4096, frames - start);
        chunk.resize(size_t(n) * channels);
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < channels; ++c)
                chunk[size_t(i) * channels + c] = signal(c, start + i);
        }
        // The count is in frames per channel, not in values of the interleaved chunk.
        ok = FLAC__stream_encoder_process_interleaved(encoder, chunk.data(), unsigned(n));
    }
    // finish() stands on the left so that it runs even after a failure; it flushes the last
    // partial block and closes the file.
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

} // namespace

bool writeFlac(const QString& path, int channels, int frames, int sampleRate, bool ogg, int blockSize)
{
    return encodeFlac(path, channels, frames, sampleRate, ogg, blockSize, sampleAt);
}

bool writeFlacSignal(const QString& path, int channels, int frames, const Signal& signal, int sampleRate)
{
    return encodeFlac(path, channels, frames, sampleRate, false, 4096, signal);
}

// With append set, a further complete Ogg stream is placed behind what the file holds, giving a
// chained file. Each link then needs a serial number of its own.
bool writeVorbis(const QString& path, int channels, int frames, int sampleRate, int serial, bool append)
{
    QFile out(path);
    if (!out.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, sampleRate, 0.4f) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // The page points into the stream's own buffers, so it must be written out before the next
    // libogg call on that stream.
    auto writePage = [&] {
        out.write(reinterpret_cast<const char*>(page.header), page.header_len);
        out.write(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    // Flushing forces the three header packets out now, so that audio starts on a fresh page as
    // Vorbis in Ogg requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage();
    bool endOfStream = false;
    int written = 0;
    // Each round submits up to 1024 frames and then writes what the encoder has ready. For 2500
    // frames n is 1024, 1024, 452 and then 0, and that last round ends the input.
    while (!endOfStream) {
        const int n = std::min(1024, frames - written);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(sampleAt(c, written + i)) / 32768.0f;
            }
            vorbis_analysis_wrote(&dsp, n);
            written += n;
        } else {
            // Zero samples is libvorbis's end-of-input signal: it releases the remaining blocks
            // and marks the last packet as end of stream.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (!endOfStream && ogg_stream_pageout(&stream, &page) != 0) {
                    writePage();
                    endOfStream = ogg_page_eos(&page) != 0;
                }
            }
        }
        // After the end of input, whatever is still buffered is flushed and the loop is left even
        // if no end-of-stream page was seen, so it cannot run forever.
        if (n <= 0 && !endOfStream) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                writePage();
                endOfStream = ogg_page_eos(&page) != 0;
            }
            endOfStream = true;
        }
    }
    // The info is cleared last because the analysis state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

namespace {

// Sends one frame and writes every packet it yields; a null frame drains the encoder. EAGAIN (more
// input wanted) and EOF (fully drained) are the normal ends, and any other code is a failure.
bool encodeAndWrite(AVFormatContext* out, AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    int r;
    while ((r = avcodec_receive_packet(codec, packet)) == 0) {
        // The muxer may have replaced the stream's time base when the header was written. With
        // 1/48000 in the codec and 1/1000 in the stream, a timestamp of 1024 becomes 21.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(out, packet) < 0) {
            av_packet_free(&packet);
            return false;
        }
    }
    av_packet_free(&packet);
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
}

// `first` is the absolute frame of the block's first sample, which keeps the signal continuous
// across blocks. Interleaved formats share plane 0, planar ones have one plane per channel.
void fillAudio(AVFrame* frame, int channels, int64_t first)
{
    const auto fmt = AVSampleFormat(frame->format);
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int16_t s = sampleAt(c, first + i);
            switch (fmt) {
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = s;
                break;
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t*>(frame->data[c])[i] = s;
                break;
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float*>(frame->data[0])[i * channels + c] = s / 32768.0f;
                break;
            case AV_SAMPLE_FMT_FLTP:
                reinterpret_cast<float*>(frame->data[c])[i] = s / 32768.0f;
                break;
            case AV_SAMPLE_FMT_S32P:
                // Moves the 16 bits into the upper half of 32. Multiplying is well defined for
                // negative samples too, and the largest result, 32767 * 65536 = 2147418112, still
                // fits.
                reinterpret_cast<int32_t*>(frame->data[c])[i] = int32_t(s) * 65536;
                break;
            default:
                break;
            }
        }
    }
}

} // namespace

// A null muxer lets FFmpeg choose by file name, and a null encoder name leaves out the audio. Once
// `ok` turns false, the later `ok && ...` steps are skipped while the cleanup at the end still
// runs.
bool writeWithFfmpeg(const QString& path, const char* muxer, const char* encoderName, int channels,
                     int frames, int sampleRate, const char* muxerOptions, bool videoFirst)
{
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, muxer, name.constData()) < 0)
        return false;
    bool ok = true;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    // Creating this stream first gives it index 0 and the audio index 1, for readers that must not
    // take the first stream for audio.
    if (videoFirst) {
        const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        video = avcodec_alloc_context3(vc);
        video->width = 16;
        video->height = 16;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = AVRational{1, 25};
        // Some containers keep codec headers in the file header instead of the packets. The flag
        // counts only if set before the encoder is opened, and the parameters are copied after
        // that, when the header data exists.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(video, vc, nullptr) >= 0;
        videoStream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(videoStream->codecpar, video);
        videoStream->time_base = video->time_base;
    }
    const AVCodec* ac = encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr;
    AVCodecContext* audio = ac ? avcodec_alloc_context3(ac) : nullptr;
    AVStream* audioStream = nullptr;
    if (encoderName && !audio) {
        avformat_free_context(out);
        return false;
    }
    if (audio) {
        // The encoder's first format is taken, so it has to be one that fillAudio has a case for.
        audio->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        audio->sample_rate = sampleRate;
        av_channel_layout_default(&audio->ch_layout, channels);
        audio->bit_rate = 128000;
        audio->time_base = AVRational{1, sampleRate};
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = ok && avcodec_open2(audio, ac, nullptr) >= 0;
        audioStream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        audioStream->time_base = audio->time_base;
    }
    ok = ok && avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE) >= 0;
    AVDictionary* options = nullptr;
    if (muxerOptions)
        av_dict_parse_string(&options, muxerOptions, "=", ",", 0);
    ok = ok && avformat_write_header(out, &options) >= 0;
    av_dict_free(&options);

    if (ok && video) {
        AVFrame* picture = av_frame_alloc();
        picture->format = video->pix_fmt;
        picture->width = 16;
        picture->height = 16;
        av_frame_get_buffer(picture, 0);
        for (int i = 0; ok && i < 5; ++i) {
            // The encoder may still hold a reference to the previous picture's buffer; this makes
            // a private copy if so.
            av_frame_make_writable(picture);
            // In YUV420P the luma plane has 16 rows and the two chroma planes 8 each.
            for (int p = 0; p < 3; ++p)
                std::memset(picture->data[p], 16 * i, size_t(picture->linesize[p]) * (p ? 8 : 16));
            picture->pts = i;
            ok = encodeAndWrite(out, video, videoStream, picture);
        }
        ok = ok && encodeAndWrite(out, video, videoStream, nullptr);
        av_frame_free(&picture);
    }
    // Encoders that take blocks of any length, such as PCM, report a frame size of 0 and get 1024.
    // Just the last block may be shorter.
    const int frameSize = audio && audio->frame_size > 0 ? audio->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    for (int64_t done = 0; ok && audio && done < frames; done += frameSize) {
        frame->nb_samples = int(std::min<int64_t>(frameSize, frames - done));
        frame->format = audio->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        fillAudio(frame, channels, done);
        // Timestamps count samples because the codec's time base is 1/sampleRate.
        frame->pts = done;
        ok = ok && encodeAndWrite(out, audio, audioStream, frame);
        // Unref also clears format, rate and channel layout, which is why each round sets them
        // again.
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    if (audio)
        ok = ok && encodeAndWrite(out, audio, audioStream, nullptr);
    ok = ok && av_write_trailer(out) >= 0;
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

// The result tells whether the decoder could be set up, not how much was decoded: a read error
// ends the loop just as the end of the file does.
bool decodeWithFfmpeg(const QString& path, const std::function<void(const AVFrame&)>& onFrame)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    const int index = avformat_find_stream_info(format, nullptr) < 0
                          ? -1
                          : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* codec =
        index < 0 ? nullptr : avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = context && avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0;
    if (ok) {
        context->pkt_timebase = format->streams[index]->time_base;
        ok = avcodec_open2(context, codec, nullptr) >= 0;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (bool ended = !ok; !ended;) {
        if (av_read_frame(format, packet) < 0) {
            // A null packet switches the decoder to draining, and the receive loop below then
            // collects the frames it had held back.
            avcodec_send_packet(context, nullptr);
            ended = true;
        } else {
            if (packet->stream_index == index)
                avcodec_send_packet(context, packet);
            av_packet_unref(packet);
        }
        while (avcodec_receive_frame(context, frame) == 0) {
            // The frame is released right after the callback, so a callback that wants the samples
            // later must copy them.
            onFrame(*frame);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return ok;
}

// The phase comes from the index, not from a running sum, so no error builds up. At 1000 Hz and
// 48000 frames per second, frame 12 is a quarter period and reaches the amplitude.
std::vector<float> sine(double frequency, double sampleRate, int frames, float amplitude)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        s[size_t(i)] = amplitude * float(std::sin(2.0 * M_PI * frequency * i / sampleRate));
    return s;
}

} // namespace fixtures
