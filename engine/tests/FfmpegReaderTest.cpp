#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/AudioReaderFixture.h"
#include "engine/tests/fixtures/ReadRecordingFile.h"

#include <engine/audiofile/ffmpegFileReader.h>
#include <engine/audiofile/veyAudioFormatReader.h>
#include <network/file/veyFileFactory.h>

#include <QFile>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace {

constexpr int Frames = 100000;

using FfmpegReaderTest = AudioFileTest;

struct Format
{
    const char* name;
    const char* muxer;
    const char* encoder;
    bool lossless;
    // AAC's noise substitution draws from a generator that a seek does not restore, so
    // its decodes agree only closely; a one-sample shift is still far outside this.
    float tolerance;
};

void expectSame(const std::vector<float>& a, const std::vector<float>& b, float tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    EXPECT_LE(worst, tolerance);
}

const Format formatsTable[] = {
    {"s.wav", "wav", "pcm_s16le", true, 0.0f},  {"s.aiff", "aiff", "pcm_s16be", true, 0.0f},
    {"s.aif", "aiff", "pcm_s16be", true, 0.0f}, {"s.mp3", "mp3", "libmp3lame", false, 0.0f},
    {"s.m4a", "ipod", "aac", false, 5e-4f},     {"s.mp4", "mp4", "aac", false, 5e-4f},
    {"s.aac", "adts", "aac", false, 5e-4f},
};

// The whole file decoded by the bare library from the start, interleaved (float output only).
std::vector<float> bareDecode(const QString& path)
{
    std::vector<float> out;
    fixtures::decodeWithFfmpeg(path, [&out](const AVFrame& frame) {
        const int channels = frame.ch_layout.nb_channels;
        for (int i = 0; i < frame.nb_samples; ++i) {
            for (int c = 0; c < channels; ++c) {
                if (frame.format == AV_SAMPLE_FMT_FLTP)
                    out.push_back(reinterpret_cast<const float*>(frame.extended_data[c])[i]);
                else if (frame.format == AV_SAMPLE_FMT_FLT)
                    out.push_back(reinterpret_cast<const float*>(frame.extended_data[0])[i * channels + c]);
            }
        }
    });
    return out;
}

// A file written by one of FFmpeg's encoders.
struct EncodedFile
{
    const char* name;
    const char* muxer;
    const char* encoder;
    const char* options;
};

} // namespace

TEST_F(FfmpegReaderTest, DecodesEveryFormatWithStablePositions)
{
    for (const Format& f : formatsTable) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(fixtures::writeWithFfmpeg(path(f.name), f.muxer, f.encoder, 2, Frames));
        auto reader = open(f.name);
        ASSERT_TRUE(reader);
        EXPECT_EQ(typeid(*reader), typeid(ffmpegFileReader));
        EXPECT_EQ(reader->numChannels(), 2u);
        EXPECT_EQ(reader->sampleRate(), 44100u);
        if (f.lossless) {
            EXPECT_EQ(reader->lengthInFrames(), uint64_t(Frames));
        } else {
            // Lossy codecs round up to whole codec frames (and MP3 keeps its padding).
            EXPECT_GE(reader->lengthInFrames(), uint64_t(Frames) - 1024);
            EXPECT_LE(reader->lengthInFrames(), uint64_t(Frames) + 3 * 1152);
        }
        const std::vector<float> whole = readAll(*reader, 0, 2 * 60000);
        ASSERT_EQ(whole.size(), 2u * 60000);
        // Past the encoders' start-up, where AAC's first frames are not reproducible.
        auto first = readAll(*reader, 10000, 1000);
        auto second = readAll(*reader, 11000, 1000);
        first.insert(first.end(), second.begin(), second.end());
        expectSame(first, std::vector<float>(whole.begin() + 10000, whole.begin() + 12000), f.tolerance);
        readAll(*reader, 2 * 90000, 64);
        const auto jumped = readAll(*reader, 2 * 44100, 2 * 4096);
        ASSERT_EQ(jumped.size(), 2u * 4096);
        expectSame(jumped, std::vector<float>(whole.begin() + 2 * 44100, whole.begin() + 2 * (44100 + 4096)),
                   f.tolerance);
        if (f.lossless) {
            for (int i : {0, 1, 4095, 44100, 59999})
                EXPECT_NEAR(whole[2 * i + 1], fixtures::expectedFloat(1, i), 1e-4) << i;
        }
        EXPECT_EQ(readAll(*reader, 1001, 10).size(), 0u) << "unaligned";

        // The two-channel read matches the interleaved one.
        std::vector<float> l(4096), r(4096);
        float* two[] = {l.data(), r.data()};
        ASSERT_EQ(reader->readStereo(two, 44100, 4096), 4096u);
        EXPECT_NEAR(l[17], jumped[2 * 17], f.tolerance);
        EXPECT_NEAR(r[4000], jumped[2 * 4000 + 1], f.tolerance);
        auto clone = reader->clone();
        ASSERT_TRUE(clone);
        expectSame(readAll(*clone, 2 * 44100, 2 * 4096), jumped, f.tolerance);
    }
}

TEST_F(FfmpegReaderTest, OffsetsForImportedBeatData)
{
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("plain.aac"), "adts", "aac", 2, 20000));
    auto aac = open("plain.aac");
    ASSERT_TRUE(aac);
    EXPECT_EQ(aac->sampleOffsetForSerato(), 2112);
    EXPECT_EQ(aac->sampleOffsetForTraktor(), 2112);

    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("tagged.mp3"), "mp3", "libmp3lame", 2, 20000));
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("untagged.mp3"), "mp3", "libmp3lame", 2, 20000, 44100,
                                          "write_xing=0"));
    auto tagged = open("tagged.mp3");
    auto untagged = open("untagged.mp3");
    ASSERT_TRUE(tagged);
    ASSERT_TRUE(untagged);
    EXPECT_EQ(tagged->sampleOffsetForRekordbox(), -2292);
    EXPECT_EQ(untagged->sampleOffsetForRekordbox(), -229);
    EXPECT_LT(tagged->sampleOffsetForSerato(), 0);
    EXPECT_EQ(untagged->sampleOffsetForSerato(), 0);

    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("s.wav"), "wav", "pcm_s16le", 2, 2000));
    auto wav = open("s.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->sampleOffsetForSerato(), 0);
    EXPECT_EQ(wav->sampleOffsetForRekordbox(), 0);
}

TEST_F(FfmpegReaderTest, VideoFirstOpensTheAudioStream)
{
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("clip.mp4"), "mp4", "aac", 2, 20000, 44100, nullptr, true));
    auto reader = open("clip.mp4");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->audioStreamIndex(), 0);
    EXPECT_EQ(reader->numChannels(), 2u);
    std::vector<float> out(2000);
    EXPECT_EQ(reader->readInterleaved(out.data(), 0, 2000), 2000u);
    EXPECT_EQ(reader->selectAudioStream(0), 1);
    EXPECT_EQ(reader->selectAudioStream(1), 0) << "there is no second audio stream";
}

TEST_F(FfmpegReaderTest, RefusedFiles)
{
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("silent.mp4"), "mp4", nullptr, 0, 0, 44100, nullptr, true));
    EXPECT_FALSE(open("silent.mp4")) << "no audio stream";

    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("real.wma"), "wav", "pcm_s16le", 2, 2000));
    EXPECT_FALSE(open("real.wma"));
    veyFileFactory factory;
    ffmpegFileReader direct(factory.createFile(path("real.wma").toUtf8().constData(), 0));
    EXPECT_FALSE(direct.isOpened()) << "refused even though FFmpeg could decode it";

    // A stream whose first timestamp lies past 2^24.
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("late.aac"), "mpegts", "aac", 2, 20000, 44100,
                                          "output_ts_offset=200"));
    EXPECT_FALSE(open("late.aac"));
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("early.aac"), "mpegts", "aac", 2, 20000, 44100,
                                          "output_ts_offset=10"));
    EXPECT_TRUE(open("early.aac")) << "the same stream opens when it starts earlier";

    QFile junk(path("junk.mp3"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'j'));
    junk.close();
    EXPECT_FALSE(open("junk.mp3"));
    vey::refptr<veyFile> again = formats.fileFactory()->createFile(path("junk.mp3").toUtf8().constData(), 0);
    ASSERT_TRUE(again->open(veyFile::Read | veyFile::Raw));
    EXPECT_EQ(again->lock(veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS);
}

TEST_F(FfmpegReaderTest, MonoAndManyChannels)
{
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("mono.wav"), "wav", "pcm_s16le", 1, 5000));
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("six.wav"), "wav", "pcm_s16le", 6, 5000));
    std::vector<float> l(256), r(256);
    float* two[] = {l.data(), r.data()};
    auto mono = open("mono.wav");
    ASSERT_TRUE(mono);
    ASSERT_EQ(mono->readStereo(two, 100, 256), 256u);
    EXPECT_EQ(l, r);
    auto six = open("six.wav");
    ASSERT_TRUE(six);
    EXPECT_EQ(six->numChannels(), 6u);
    std::vector<float> block(6 * 256);
    EXPECT_EQ(six->readInterleaved(block.data(), 6 * 10, 6 * 256), 6u * 256);
    EXPECT_NEAR(block[5], fixtures::expectedFloat(5, 10), 1e-4);
}

// The length is the frames that reads deliver, so that the end of the track is where the audio
// ends. With an encoder tag (MP3) or an edit list (M4A) the decoder drops the encoder's delay
// and padding, which the stream's duration still counts; without them (an untagged MP3, raw
// AAC) the length is only an estimate from the bit rate.
TEST_F(FfmpegReaderTest, LengthIsTheFramesDelivered)
{
    struct Case
    {
        EncodedFile file;
        bool exactToTheSource; // the decoder drops delay and padding
    } const cases[] = {
        {{"tagged.mp3", "mp3", "libmp3lame", nullptr}, true},
        {{"untagged.mp3", "mp3", "libmp3lame", "write_xing=0"}, false},
        {{"s.m4a", "ipod", "aac", nullptr}, false},
        {{"s.aac", "adts", "aac", nullptr}, false},
    };
    // Whole codec frames and a length that ends inside one.
    for (const int frames : {1152 * 1024 / 8, 5 * 44100 + 17}) {
        for (const Case& c : cases) {
            const EncodedFile& f = c.file;
            SCOPED_TRACE(testing::Message() << f.name << " " << frames);
            ASSERT_TRUE(
                fixtures::writeWithFfmpeg(path(f.name), f.muxer, f.encoder, 2, frames, 44100, f.options));
            auto reader = open(f.name);
            ASSERT_TRUE(reader);
            std::vector<float> l(4096), r(4096);
            float* two[] = {l.data(), r.data()};
            uint64_t delivered = 0;
            for (unsigned got = 4096; got == 4096; delivered += got)
                got = reader->readStereo(two, delivered, 4096);
            EXPECT_EQ(reader->lengthInFrames(), delivered);
            if (c.exactToTheSource) {
                EXPECT_EQ(reader->lengthInFrames(), uint64_t(frames));
            }
            // The last frames, then nothing, also after a jump from elsewhere.
            const uint64_t end = reader->lengthInFrames();
            EXPECT_EQ(readAll(*reader, 2 * (end - 10), 2 * 100).size(), 20u);
            EXPECT_EQ(readAll(*reader, 2 * 1000, 2 * 100).size(), 200u);
            EXPECT_EQ(reader->readStereo(two, end, 100), 0u);
        }
    }
}

// Our frame 0 is the first frame the library itself delivers from the start, whatever the
// container does with the encoder delay (an encoder tag, an edit list, none) and wherever its
// timestamps start; reads from the start and after a jump give the library's own samples.
TEST_F(FfmpegReaderTest, PositionsFollowTheLibrarysOwnDecode)
{
    struct Case
    {
        EncodedFile file;
        // AAC's noise substitution draws from a generator that no seek or flush restores, so
        // its decodes differ a little anywhere; off by a codec frame they differ by the signal.
        float tolerance;
    } const cases[] = {
        {{"tagged.mp3", "mp3", "libmp3lame", nullptr}, 1e-6f},
        {{"s.m4a", "ipod", "aac", nullptr}, 0.05f},
        {{"s.aac", "adts", "aac", nullptr}, 0.05f},
        {{"late.ts", "mpegts", "aac", "output_ts_offset=10"}, 0.05f},
    };
    for (const Case& c : cases) {
        const EncodedFile& f = c.file;
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(fixtures::writeWithFfmpeg(path(f.name), f.muxer, f.encoder, 2, 60000, 44100, f.options));
        const std::vector<float> bare = bareDecode(path(f.name));
        ASSERT_GT(bare.size(), 2u * 50000);
        auto reader = createAudioReader(formats.fileFactory(), path(f.name));
        if (std::string(f.name) == "late.ts") {
            // Not one of our extensions: the same reader under a name it accepts.
            QFile::copy(path(f.name), path("late.aac"));
            reader = open("late.aac");
        }
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->lengthInFrames(), bare.size() / 2);
        const size_t n = 2 * 4096;
        const std::vector<float> start = readAll(*reader, 0, unsigned(n));
        expectSame(start, std::vector<float>(bare.begin(), bare.begin() + n), c.tolerance);
        const std::vector<float> later = readAll(*reader, 2 * 50000, unsigned(n));
        ASSERT_EQ(later.size(), n);
        expectSame(later, std::vector<float>(bare.begin() + 2 * 50000, bare.begin() + 2 * 50000 + n),
                   c.tolerance);
        const std::vector<float> back = readAll(*reader, 2 * 3000, unsigned(n));
        expectSame(back, std::vector<float>(bare.begin() + 2 * 3000, bare.begin() + 2 * 3000 + n),
                   c.tolerance);
    }
}

namespace {

// An ID3v2.3 tag holding one picture frame of the given size.
QByteArray pictureTag(int pictureBytes)
{
    QByteArray frame("\0image/jpeg\0\x03\0", 14);
    frame += QByteArray(pictureBytes, 'p');
    QByteArray tag("APIC");
    for (int shift : {24, 16, 8, 0})
        tag += char((frame.size() >> shift) & 0xFF);
    tag += QByteArray(2, '\0');
    tag += frame;
    QByteArray header("ID3\x03\0\0", 6);
    for (int shift : {21, 14, 7, 0})
        header += char((tag.size() >> shift) & 0x7F);
    return header + tag;
}

} // namespace

TEST_F(FfmpegReaderTest, AHugeLeadingTagIsNotReadButTheAudioIs)
{
    ASSERT_TRUE(fixtures::writeWithFfmpeg(path("bare.mp3"), "mp3", "libmp3lame", 2, Frames));
    QFile bare(path("bare.mp3"));
    ASSERT_TRUE(bare.open(QIODevice::ReadOnly));
    const QByteArray audio = bare.readAll();
    struct Case
    {
        const char* name;
        int pictureBytes;
        bool readsTheTag;
    };
    for (const Case& c : {Case{"small.mp3", 100 * 1024, true}, Case{"huge.mp3", 50 * 1024 * 1024, false}}) {
        SCOPED_TRACE(c.name);
        QFile tagged(path(c.name));
        ASSERT_TRUE(tagged.open(QIODevice::WriteOnly));
        tagged.write(pictureTag(c.pictureBytes) + audio);
        tagged.close();

        fixtures::ReadRecordingFactory files;
        ffmpegFileReader reader(files.createFile(path(c.name).toUtf8().constData(), 0));
        ASSERT_TRUE(reader.isOpened());
        auto plain = open("bare.mp3");
        ASSERT_TRUE(plain);
        EXPECT_EQ(reader.lengthInFrames(), plain->lengthInFrames());
        EXPECT_EQ(reader.startTimestamp(), plain->startTimestamp());
        const unsigned samples = 2 * 4096;
        EXPECT_EQ(readAll(reader, 2 * 30000, samples), readAll(*plain, 2 * 30000, samples));
        if (!c.readsTheTag) {
            EXPECT_LT(files.record->bytesRead.load(), int64_t(c.pictureBytes) / 4);
        }
    }
}
