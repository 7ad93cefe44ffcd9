/*
 * Writes small FLAC, Ogg FLAC and Vorbis files into a temporary folder, opens them by name and
 * checks what the readers deliver. FLAC samples are compared with the exact signal the fixture
 * encodes; Vorbis is lossy, so it is compared with itself or with a bare libvorbisfile decode.
 * Positions come in two units: readInterleaved counts single samples over the channels, so stereo
 * frame 1000 is sample 2000, while readStereo, readMono and readDeinterleaved count frames.
 */
#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/AudioReaderFixture.h"
#include "core/tests/TestSupport.h"

#include <engine/audiofile/CompressedAudioSource.h>
#include <engine/audiofile/flacFileReader.h>
#include <engine/audiofile/oggFileReader.h>
#include <engine/audiofile/veyAudioFormatReader.h>
#include <network/file/veyFileFactory.h>

#include <QFile>

#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

// Frames per channel, long enough for far jumps: frame 90000 is still inside, and two threads can
// read from 0 and from 60000 without meeting.
constexpr int Frames = 100000;

using AudioReaderTest = AudioFileTest;

} // namespace

TEST_F(AudioReaderTest, FactoryPicksTheReaderByExtension)
{
    ASSERT_TRUE(fixtures::writeFlac(path("a.FLAC"), 2, 5000));
    ASSERT_TRUE(fixtures::writeFlac(path("b.oga"), 2, 5000, 44100, true));
    ASSERT_TRUE(fixtures::writeVorbis(path("c.ogg"), 2, 5000));
    struct Row
    {
        const char* name;
        const std::type_info* kind;
    };
    const Row rows[] = {{"a.FLAC", &typeid(flacFileReader)},
                        {"b.oga", &typeid(flacFileReader)},
                        {"c.ogg", &typeid(oggFileReader)}};
    for (const Row& r : rows) {
        auto reader = open(r.name);
        ASSERT_TRUE(reader) << r.name;
        EXPECT_EQ(typeid(*reader), *r.kind) << r.name;
        // For 5000 stereo frames this is 10000 samples.
        EXPECT_EQ(reader->lengthInSamples(), reader->lengthInFrames() * reader->numChannels());
    }

    // Ogg FLAC only opens under its lower-case name.
    QFile::copy(path("b.oga"), path("d.flac"));
    EXPECT_FALSE(open("d.flac"));

    // An unknown extension, none at all, and an empty one after the dot: each ends in null and a
    // single log line.
    for (const char* name : {"song.wma", "nodot", "trailing."}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF....");
        f.close();
        qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory);
        EXPECT_FALSE(open(name)) << name;
        EXPECT_EQ(log.count("vey.fileformats: Failed to find a suitable reader for"), 1) << name;
    }
}

TEST_F(AudioReaderTest, CorruptFileGivesNullAndLeavesTheFileUnlocked)
{
    for (const char* name : {"bad.flac", "bad.ogg"}) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Holds neither the fLaC nor the OggS marker, so the extension finds a reader but opening
        // it fails.
        f.write(QByteArray(8192, 'z'));
        f.close();
        EXPECT_FALSE(open(name)) << name;
        // A second file object asks for the exclusive lock, which would be refused had the failed
        // open kept its own.
        vey::refptr<veyFile> again = formats.fileFactory()->createFile(path(name).toUtf8().constData(), 0);
        ASSERT_TRUE(again->open(veyFile::Read | veyFile::Raw));
        EXPECT_EQ(again->lock(veyFileLock::EXCLUSIVE), veyFileLock::SUCCESS) << name;
    }
}

TEST_F(AudioReaderTest, DecodesEveryFormatConsistently)
{
    ASSERT_TRUE(fixtures::writeFlac(path("s.flac"), 2, Frames));
    ASSERT_TRUE(fixtures::writeFlac(path("s.oga"), 2, Frames, 44100, true));
    ASSERT_TRUE(fixtures::writeVorbis(path("s.ogg"), 2, Frames));
    struct Row
    {
        const char* name;
        bool lossless;
    };
    for (const Row& r : {Row{"s.flac", true}, Row{"s.oga", true}, Row{"s.ogg", false}}) {
        SCOPED_TRACE(r.name);
        auto reader = open(r.name);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->numChannels(), 2u);
        EXPECT_EQ(reader->sampleRate(), 44100u);
        EXPECT_EQ(reader->lengthInFrames(), uint64_t(Frames));

        // The first 60000 frames in one read: the reference for the reads compared below, whose
        // ranges therefore have to end before frame 60000.
        const std::vector<float> whole = readAll(*reader, 0, 2 * 60000);
        ASSERT_EQ(whole.size(), 2u * 60000);
        // Sequential reads equal one long read.
        auto first = readAll(*reader, 0, 1000);
        auto second = readAll(*reader, 1000, 1000);
        first.insert(first.end(), second.begin(), second.end());
        EXPECT_EQ(first, std::vector<float>(whole.begin(), whole.begin() + 2000));
        // A read after a jump elsewhere equals decoding from the start.
        readAll(*reader, 2 * 90000, 64);
        // The short read at frame 90000 has moved the decoder past this range, so it has to come
        // back to frame 44100.
        const auto jumped = readAll(*reader, 2 * 44100, 2 * 4096);
        EXPECT_EQ(jumped, std::vector<float>(whole.begin() + 2 * 44100, whole.begin() + 2 * (44100 + 4096)));
        // The two-channel reads copy the same samples, across the decoder's blocks, sequentially
        // and after a jump back.
        for (const int start : {3000, 12000, 3001}) {
            // Covers frames 3000 to 11999, then 12000 to 20999 straight on, then goes back to
            // 3001. The -9 fill shows a frame that was counted but not written.
            std::vector<float> l(9000, -9.0f), r(9000, -9.0f);
            float* two[] = {l.data(), r.data()};
            ASSERT_EQ(reader->readStereo(two, uint64_t(start), 9000), 9000u) << start;
            std::vector<float> left, right;
            for (int i = start; i < start + 9000; ++i) {
                left.push_back(whole[size_t(2 * i)]);
                right.push_back(whole[size_t(2 * i + 1)]);
            }
            EXPECT_EQ(l, left) << start;
            EXPECT_EQ(r, right) << start;
        }
        if (r.lossless) {
            // 4095 and 4096 lie on either side of a block edge, as the fixture encodes 4096 frames
            // per block by default; 59999 is the last frame of the reference.
            for (int i : {0, 1, 4095, 4096, 44100, 59999})
                EXPECT_EQ(whole[2 * i + 1], fixtures::expectedFloat(1, i)) << i;
        }
        // The end: what is left, then nothing.
        EXPECT_EQ(readAll(*reader, 2 * (Frames - 10), 100).size(), 20u);
        EXPECT_EQ(readAll(*reader, 2 * (Frames + 10), 100).size(), 0u);
        // An unaligned start gives nothing for Ogg.
        if (std::string(r.name) == "s.ogg") {
            // Sample 1001 is the right channel of frame 500, so this read would begin in the
            // middle of a frame.
            EXPECT_EQ(readAll(*reader, 1001, 10).size(), 0u);
        }
        // A clone reads the same samples.
        auto clone = reader->clone();
        ASSERT_TRUE(clone);
        EXPECT_EQ(readAll(*clone, 2 * 44100, 2 * 4096), jumped);
    }
}

TEST_F(AudioReaderTest, ChannelLayoutsOfTheDefaultReads)
{
    ASSERT_TRUE(fixtures::writeFlac(path("mono.flac"), 1, 20000));
    ASSERT_TRUE(fixtures::writeFlac(path("six.flac"), 6, 20000));
    ASSERT_TRUE(fixtures::writeFlac(path("stereo.flac"), 2, 20000));
    ASSERT_TRUE(fixtures::writeVorbis(path("mono.ogg"), 1, 20000));

    std::vector<float> l(512, -1.0f), r(512, -2.0f), x(512, -3.0f), y(512, -4.0f);
    float* two[] = {l.data(), r.data()};
    for (const char* name : {"mono.flac", "mono.ogg"}) {
        auto mono = open(name);
        ASSERT_TRUE(mono) << name;
        EXPECT_EQ(mono->readStereo(two, 1000, 512), 512u) << name;
        EXPECT_EQ(l, r) << name;
    }

    auto six = open("six.flac");
    ASSERT_TRUE(six);
    // A value to recognise: readStereo refuses six channels, and a refused read must leave the
    // buffers alone.
    std::fill(l.begin(), l.end(), 5.0f);
    EXPECT_EQ(six->readStereo(two, 0, 512), 0u);
    EXPECT_EQ(l[0], 5.0f) << "nothing written";
    std::vector<float> mix(512);
    // Mono is the plain average of the six channels, here at frame 100; the tolerance is for float
    // rounding.
    ASSERT_EQ(six->readMono(mix.data(), 100, 512), 512u);
    float sum = 0;
    for (int c = 0; c < 6; ++c)
        sum += fixtures::expectedFloat(c, 100);
    EXPECT_NEAR(mix[0], sum / 6, 1e-6);

    // Wanted channels beyond the file's are silence, and nothing is read past the data.
    auto stereo = open("stereo.flac");
    ASSERT_TRUE(stereo);
    float* four[] = {l.data(), r.data(), x.data(), y.data()};
    ASSERT_EQ(stereo->readDeinterleaved(four, 300, 512, 4), 512u);
    EXPECT_EQ(l[0], fixtures::expectedFloat(0, 300));
    EXPECT_EQ(r[511], fixtures::expectedFloat(1, 811));
    EXPECT_EQ(x, std::vector<float>(512, 0.0f));
    EXPECT_EQ(y, std::vector<float>(512, 0.0f));
    EXPECT_EQ(stereo->readDeinterleaved(four, 0, 0, 4), 0u);
}

TEST_F(AudioReaderTest, DamagedFlacHealsAtMostFiveTimes)
{
    // Blocks of 1152 frames make about 87 of them, so the damage leaves a run of whole blocks at
    // the start to decode.
    ASSERT_TRUE(fixtures::writeFlac(path("damaged.flac"), 2, Frames, 44100, false, 1152));
    QFile f(path("damaged.flac"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    // Everything after the first third is noise.
    f.seek(size / 3);
    // The subtraction takes up the rounding of size / 3, so the noise ends exactly at the old end
    // and the file keeps its size.
    QByteArray noise(int(size - size / 3), '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) & 0xff);
    f.write(noise);
    f.close();

    auto reader = open("damaged.flac");
    ASSERT_TRUE(reader);
    std::vector<float> out(2000);
    EXPECT_EQ(reader->readInterleaved(out.data(), 0, 2000), 2000u) << "the intact start plays";
    // Made after the good read, so it counts just the failed seeks of the next one.
    qm25test::MessageCapture log(qm25test::MessageCapture::WithCategory, "vey.fileformats.flac.debug=true");
    // Frame 90000 lies in the noise: the reader gives up with 0 samples after the fifth failed
    // seek.
    EXPECT_EQ(reader->readInterleaved(out.data(), 2 * 90000, 2000), 0u);
    EXPECT_EQ(log.count("seek failed"), 5);
    EXPECT_EQ(reader->readInterleaved(out.data(), 100, 2000), 2000u) << "a later read works again";
}

// Ogg Vorbis decodes to float: the samples are the library's float decode, not a 16-bit
// rounding of it.
TEST_F(AudioReaderTest, OggSamplesAreTheFloatDecode)
{
    ASSERT_TRUE(fixtures::writeVorbis(path("f.ogg"), 2, 20000));
    OggVorbis_File bare;
    ASSERT_EQ(ov_fopen(QFile::encodeName(path("f.ogg")).constData(), &bare), 0);
    std::vector<float> expected;
    // ov_read_float may give fewer frames than the 1024 asked for, so the loop goes on until 8000
    // are there; what it reads beyond them is cut off below.
    while (expected.size() < 2 * 8000) {
        float** planes = nullptr;
        int bitstream = 0;
        const long got = ov_read_float(&bare, &planes, 1024, &bitstream);
        ASSERT_GT(got, 0);
        // The planes belong to libvorbisfile and hold only until its next call, so they are copied
        // at once, interleaved like the reader's output.
        for (long i = 0; i < got; ++i) {
            expected.push_back(planes[0][i]);
            expected.push_back(planes[1][i]);
        }
    }
    ov_clear(&bare);
    expected.resize(2 * 8000);

    auto reader = open("f.ogg");
    ASSERT_TRUE(reader);
    EXPECT_EQ(readAll(*reader, 0, 2 * 8000), expected);
    std::vector<float> l(3000), r(3000);
    float* two[] = {l.data(), r.data()};
    ASSERT_EQ(reader->readStereo(two, 5000, 3000), 3000u);
    EXPECT_EQ(l[2999], expected[2 * 7999]);
    EXPECT_EQ(r[0], expected[2 * 5000 + 1]);
}

TEST_F(AudioReaderTest, ChainedOggIsRefused)
{
    ASSERT_TRUE(fixtures::writeVorbis(path("chain.ogg"), 2, 10000, 44100, 1));
    // A second logical stream with its own serial. Channels and rate agree with the first, yet the
    // whole file is turned down.
    ASSERT_TRUE(fixtures::writeVorbis(path("chain.ogg"), 2, 10000, 44100, 2, true));
    EXPECT_FALSE(open("chain.ogg"));
}

TEST_F(AudioReaderTest, CompressedAudioSourceReadsThroughOneDecoderPerThread)
{
    ASSERT_TRUE(fixtures::writeFlac(path("c.flac"), 2, Frames));
    CompressedAudioSource source(open("c.flac"));
    EXPECT_EQ(source.lengthInFrames(), uint64_t(Frames));
    EXPECT_EQ(source.startTimestamp(), 0);
    std::vector<float> l(1000), r(1000);
    float* two[] = {l.data(), r.data()};
    EXPECT_EQ(source.read(two, 1, 0, 1000), 0u) << "two channels only";

    // Two threads reading far apart at once each keep their own position.
    auto reader = [&](int64_t start, bool* ok) {
        std::vector<float> a(1000), b(1000);
        float* ch[] = {a.data(), b.data()};
        *ok = true;
        // Twenty reads of 1000 frames. After a failure the short circuit keeps ok false and reads
        // no more.
        for (int64_t at = start; at < start + 20000; at += 1000) {
            *ok = *ok && source.read(ch, 2, at, 1000) == 1000u && a[7] == fixtures::expectedFloat(0, at + 7);
        }
    };
    bool first = false, second = false;
    std::thread other(reader, 60000, &second);
    reader(0, &first);
    // The other thread writes second, so it may be looked at only after the join.
    other.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}
