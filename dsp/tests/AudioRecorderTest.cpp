// The audio recorder against a running transport: bar-aligned mode switches, the play loop
// and the WAV file it writes.

#include "dsp/units/effects/AudioRecorder.h"
#include "dsp/tests/EffectDriver.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace effects;

namespace {

constexpr int Rate = 48000;
constexpr double SamplesPerBeat = 24000.0; // 120 BPM

struct Transport
{
    Stream stream{static_cast<float>(Rate), 128, 120.0};
    Unit unit;
    long frame = 0;
    Transport()
    {
        stream.info.setBeatsPerSample(1.0 / SamplesPerBeat);
        stream.info.setSamplesPerBeat(SamplesPerBeat);
        unit = make("AudioRecorder", &stream.info);
        unit->setStreamInfo(&stream.info);
        unit->tempoChanged(wzDSP::TempoChange);
    }
    // Frames carry their own index on the left (scaled) and its negative on the right.
    void run(long frames, std::vector<float>* outLeft = nullptr, bool mirrored = true)
    {
        Render r(128);
        for (long done = 0; done < frames; done += 128) {
            stream.info.setBeatPosition(static_cast<double>(frame) / SamplesPerBeat);
            for (int i = 0; i < 128; ++i) {
                r.left[i] = static_cast<float>(frame + i) / 1048576.0f;
                r.right[i] = mirrored ? -r.left[i] : r.left[i];
            }
            r.run(*unit, 128);
            if (outLeft)
                outLeft->insert(outLeft->end(), r.left.begin(), r.left.end());
            frame += 128;
        }
    }
};

uint32_t u32(const QByteArray& b, int at)
{
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

int32_t sample24(const QByteArray& b, int at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + at);
    int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return v & 0x800000 ? v - 0x1000000 : v;
}

} // namespace

TEST(AudioRecorder, WritesTheLastBarsEndingOnABarLine)
{
    Transport t;
    auto* rec = as<AudioRecorder>(t.unit);
    EXPECT_EQ(rec->ringLength(), 32 * Rate);
    t.run(static_cast<long>(2.5 * 4 * SamplesPerBeat)); // two and a half bars recorded
    EXPECT_EQ(rec->barStart(), 2 * 2 * 96000);

    QTemporaryDir dir;
    const QByteArray path = dir.filePath("take.wav").toUtf8();
    ASSERT_TRUE(t.unit->setChunk(8, path.constData(), path.size() + 1));
    QFile f(QString::fromUtf8(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    const int floats = 2 * 2 * 96000; // "2 Bars" of stereo
    ASSERT_EQ(b.size(), 36 + 8 + floats * 3 + 32);
    EXPECT_EQ(b.left(4), QByteArray("RIFF"));
    EXPECT_EQ(u32(b, 4), static_cast<uint32_t>(b.size() - 8));
    EXPECT_EQ(b.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u32(b, 20), 1u | (2u << 16)); // PCM, 2 channels
    EXPECT_EQ(u32(b, 24), static_cast<uint32_t>(Rate));
    EXPECT_EQ(u32(b, 28), static_cast<uint32_t>(6 * Rate));
    EXPECT_EQ(u32(b, 32), 6u | (24u << 16));
    EXPECT_EQ(b.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(u32(b, 40), static_cast<uint32_t>(floats * 3));
    // The last frame written is the one before the current bar's start (±1 LSB of dither).
    const int last = 44 + (floats - 2) * 3;
    EXPECT_NEAR(sample24(b, last) / 8.0, 2 * 96000 - 1, 0.25);
    EXPECT_NEAR(sample24(b, last + 3) / 8.0, -(2 * 96000 - 1), 0.25);
    EXPECT_NEAR(sample24(b, 44) / 8.0, 0, 0.25);
    const int acid = 44 + floats * 3;
    EXPECT_EQ(b.mid(acid, 4), QByteArray("acid"));
    EXPECT_EQ(u32(b, acid + 4), 24u);
    EXPECT_EQ(u32(b, acid + 8), 5u);
    float tempo;
    std::memcpy(&tempo, b.constData() + acid + 28, 4);
    EXPECT_EQ(tempo, 120.0f);

    // A path that cannot be opened writes nothing and reports it.
    const QByteArray bad = dir.filePath("missing/dir/take.wav").toUtf8();
    EXPECT_FALSE(t.unit->setChunk(8, bad.constData(), bad.size() + 1));
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(bad)));
}

TEST(AudioRecorder, PlayStartsAtTheNextBarLineAndLoopsTheLastBars)
{
    Transport t;
    auto* rec = as<AudioRecorder>(t.unit);
    set(*t.unit, "Bars", entry(*t.unit, "Bars", 0)); // one bar
    t.run(static_cast<long>(1.5 * 96000));
    set(*t.unit, "Mode", entry(*t.unit, "Mode", 2));
    std::vector<float> out;
    t.run(96000, &out); // the rest of bar 2, then half a bar of playing
    EXPECT_FALSE(rec->recording());
    // Still recording (and passing) up to the bar line at frame 192000.
    const long base = static_cast<long>(1.5 * 96000);
    const long line = 2 * 96000 - base;
    EXPECT_NEAR(out[line - 1] * 1048576.0f, 2 * 96000 - 1, 0.5f);
    // From the bar line on, the last recorded bar (frames 96000 ...) plays again.
    EXPECT_NEAR(out[line] * 1048576.0f, 96000, 0.5f);
    EXPECT_NEAR(out[line + 1000] * 1048576.0f, 97000, 0.5f);
    EXPECT_EQ(rec->writePosition(), 2 * 2 * 96000);
    int size = 0;
    const float progress = *static_cast<const float*>(t.unit->getChunk(7, size));
    EXPECT_GT(progress, 0.0f);
    EXPECT_LT(progress, 1.0f);
}

TEST(AudioRecorder, OverviewWidthAndChunks)
{
    Transport t;
    int32_t w = 0;
    EXPECT_FALSE(t.unit->setChunk(9, &w, 4));
    w = 321;
    EXPECT_FALSE(t.unit->setChunk(9, &w, 4));
    w = 100;
    EXPECT_TRUE(t.unit->setChunk(9, &w, 4));
    int size = 0;
    const int before = *static_cast<const int*>(t.unit->getChunk(5, size));
    t.run(96000, nullptr, false); // the same on both sides: the mono overview sees it
    EXPECT_GT(*static_cast<const int*>(t.unit->getChunk(5, size)), before);
    const auto* points = static_cast<const int16_t*>(t.unit->getChunk(6, size));
    ASSERT_EQ(size, 4 * 100);
    bool any = false;
    for (int i = 0; i < 200; ++i)
        any |= points[i] != 0;
    EXPECT_TRUE(any);
    EXPECT_EQ(*static_cast<const float*>(t.unit->getChunk(7, size)), -1.0f); // not playing
}
