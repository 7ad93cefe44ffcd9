// Our readers against the bare decoding libraries on the same file in the same process: each
// repetition decodes the whole file to planar float stereo in 4096-frame blocks, bare and
// through our reader (the deck's readStereo), which of the two first alternating. The reported time is ours;
// ours_per_bare is the median of the repetitions' ratios (the goal is at most 1.05).
#include "engine/tests/fixtures/AudioFixtures.h"

#include <engine/audiofile/veyAudioFormatReader.h>

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

// Times our reader against the bare libraries by decoding the same generated files both ways. A
// benchmark names a file and a bare decoder; compare() runs that decoder and ours() in turn, times
// each with seconds() and keeps the ratio. Every path fills a Blocks object and calls deliver()
// for each full block and once more at the end, so both sides do the same consumer work and count
// their frames alike. Opening and closing the file falls inside the timed call on both sides.
constexpr int Seconds = 60;
// 60 * 44100 = 2646000 frames, which is 645 full blocks of 4096 and a last one of 4080.
constexpr int Frames = Seconds * 44100;
constexpr int Block = 4096;

struct DecoderFiles
{
    DecoderFiles()
    {
        // The body can already call path() because dir, like every member, is constructed before
        // the body runs.
        fixtures::writeFlac(path("t.flac"), 2, Frames);
        fixtures::writeVorbis(path("t.ogg"), 2, Frames);
        fixtures::writeWithFfmpeg(path("t.mp3"), "mp3", "libmp3lame", 2, Frames);
        fixtures::writeWithFfmpeg(path("t.m4a"), "ipod", "aac", 2, Frames);
    }
    QString path(const char* name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

DecoderFiles& files()
{
    // The files are encoded on the first call only and shared by all benchmarks; the temporary
    // folder goes when the static is destroyed at exit.
    static DecoderFiles f;
    return f;
}

// The consumer of the decoded blocks: two channels of Block frames, filled in order.
struct Blocks
{
    std::vector<float> left = std::vector<float>(Block);
    std::vector<float> right = std::vector<float>(Block);
    int filled = 0;
    int64_t frames = 0;

    // Takes up to n frames from the two planes; returns how many it took.
    int take(const float* l, const float* r, int n)
    {
        // Never takes more than the block has room for: with 4000 frames filled and n = 1000 it
        // takes 96, delivers the block and returns 96, leaving the other 904 to the caller.
        const int k = std::min(n, Block - filled);
        std::copy(l, l + k, left.data() + filled);
        std::copy(r, r + k, right.data() + filled);
        filled += k;
        if (filled == Block)
            deliver();
        return k;
    }
    void deliver()
    {
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        // Adds only what is filled, so the closing call after a decode counts a partial block
        // correctly and adds nothing if the last block came out full.
        frames += filled;
        filled = 0;
    }
};

int64_t bareFlac(const QString& path)
{
    struct Client
    {
        Blocks blocks;
        float scale = 1.0f;
    } client;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    // libFLAC takes plain function pointers, so the lambda captures nothing and reaches the client
    // through the data argument.
    auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                    void* data) {
        auto* c = static_cast<Client*>(data);
        // For 16 bits this is 1 / 32767, so 32767 becomes 1.0 and -32768 falls just below -1.0.
        const float scale = 1.0f / float((1 << (frame->header.bits_per_sample - 1)) - 1);
        const int n = int(frame->header.blocksize);
        // A mono file has no buffer[1]; index 0 then feeds both sides.
        const int stereo = frame->header.channels > 1 ? 1 : 0;
        // A FLAC frame need not fit the block: 4608 samples arriving at an empty block fill it
        // with 4096, deliver it and leave 512 in the next.
        for (int done = 0; done < n;) {
            Blocks& b = c->blocks;
            const int k = std::min(n - done, Block - b.filled);
            for (int i = 0; i < k; ++i) {
                b.left[size_t(b.filled + i)] = float(buffer[0][done + i]) * scale;
                b.right[size_t(b.filled + i)] = float(buffer[stereo][done + i]) * scale;
            }
            b.filled += k;
            done += k;
            if (b.filled == Block)
                b.deliver();
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // libFLAC refuses to initialise without an error callback, so an empty one is passed.
    auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    FLAC__stream_decoder_init_file(decoder, QFile::encodeName(path).constData(), write, nullptr, error,
                                   &client);
    FLAC__stream_decoder_process_until_end_of_stream(decoder);
    FLAC__stream_decoder_delete(decoder);
    client.blocks.deliver();
    return client.blocks.frames;
}

int64_t bareVorbis(const QString& path)
{
    OggVorbis_File file;
    if (ov_fopen(QFile::encodeName(path).constData(), &file) != 0)
        return 0;
    const int stereo = ov_info(&file, 0)->channels > 1 ? 1 : 0;
    Blocks blocks;
    for (;;) {
        float** pcm = nullptr;
        int bitstream = 0;
        // Asks for no more than the room left, so take() below always accepts everything and its
        // return value can be ignored. The planes belong to vorbisfile and are not freed here.
        const long got = ov_read_float(&file, &pcm, Block - blocks.filled, &bitstream);
        // OV_HOLE is negative too, so it must be tested before the end check; it marks a gap in
        // the data, after which reading can go on.
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        blocks.take(pcm[0], pcm[stereo], int(got));
    }
    ov_clear(&file);
    blocks.deliver();
    return blocks.frames;
}

int64_t bareFfmpeg(const QString& path)
{
    SwrContext* resampler = nullptr;
    Blocks blocks;
    fixtures::decodeWithFfmpeg(path, [&](const AVFrame& frame) {
        // Made on the first frame, since the source layout, format and rate are known only then.
        // The rate is the same on both sides, so only format and layout are converted.
        if (!resampler) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            AVChannelLayout source = frame.ch_layout;
            swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLTP, frame.sample_rate, &source,
                                AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
            swr_init(resampler);
        }
        auto in = const_cast<const uint8_t**>(frame.extended_data);
        // The first pass hands over the frame; later passes give no input and draw out what the
        // converter kept for lack of room. With 3456 frames filled, a 1152-frame input yields 640,
        // then 512, then 0, which ends the loop.
        for (int n = frame.nb_samples;; in = nullptr, n = 0) {
            uint8_t* out[] = {reinterpret_cast<uint8_t*>(blocks.left.data() + blocks.filled),
                              reinterpret_cast<uint8_t*>(blocks.right.data() + blocks.filled)};
            const int got = swr_convert(resampler, out, Block - blocks.filled, in, n);
            if (got <= 0)
                break;
            blocks.filled += got;
            if (blocks.filled == Block)
                blocks.deliver();
        }
    });
    blocks.deliver();
    // Still null if no frame was decoded, which swr_free accepts.
    swr_free(&resampler);
    return blocks.frames;
}

int64_t ours(const QString& path)
{
    veyFileFormats formats;
    auto reader = createAudioReader(formats, path);
    if (!reader)
        return 0;
    Blocks blocks;
    float* two[] = {blocks.left.data(), blocks.right.data()};
    for (uint64_t at = 0;;) {
        // Reads straight into the block's planes without take(). A short count means the end; a
        // file of exactly n blocks ends with one extra read of 0 frames.
        const unsigned got = reader->readStereo(two, at, Block);
        blocks.filled = int(got);
        blocks.deliver();
        if (got < unsigned(Block))
            break;
        at += got;
    }
    return blocks.frames;
}

double seconds(const std::function<int64_t()>& run, int64_t& frames)
{
    const auto start = std::chrono::steady_clock::now();
    frames = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void compare(benchmark::State& state, const char* name, int64_t (*bare)(const QString&))
{
    // Asking for the path here encodes the files, if need be, before any timing starts.
    const QString path = files().path(name);
    std::vector<double> ratios;
    int64_t bareFrames = 0;
    int64_t ourFrames = 0;
    bool oursFirst = false;
    for (auto _ : state) {
        double b = 0;
        double o = 0;
        if (oursFirst)
            o = seconds([&] { return ours(path); }, ourFrames);
        b = seconds([&] { return bare(path); }, bareFrames);
        if (!oursFirst)
            o = seconds([&] { return ours(path); }, ourFrames);
        // Swapping the order keeps either side from always running on the caches the other has
        // just warmed. Over nine repetitions the bare decoder goes first five times.
        oursFirst = !oursFirst;
        ratios.push_back(o / b);
        state.SetIterationTime(o);
    }
    std::sort(ratios.begin(), ratios.end());
    // With nine ratios this is index 4, the fifth smallest, so a few disturbed repetitions do not
    // move the result. Above 1 means ours is slower.
    state.counters["ours_per_bare"] = ratios[ratios.size() / 2];
    // The two frame counts, from the last repetition, should be compared before trusting the
    // ratio: it only means something if both sides decoded the same length.
    state.counters["bare_frames"] = double(bareFrames);
    state.counters["our_frames"] = double(ourFrames);
}

void BM_WholeFileFlac(benchmark::State& state)
{
    compare(state, "t.flac", bareFlac);
}
void BM_WholeFileVorbis(benchmark::State& state)
{
    compare(state, "t.ogg", bareVorbis);
}
void BM_WholeFileMp3(benchmark::State& state)
{
    compare(state, "t.mp3", bareFfmpeg);
}
void BM_WholeFileAac(benchmark::State& state)
{
    compare(state, "t.m4a", bareFfmpeg);
}
// Manual time is needed because each iteration also runs the bare decoder, which must not count in
// the reported time.
BENCHMARK(BM_WholeFileFlac)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFileVorbis)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFileMp3)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFileAac)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
