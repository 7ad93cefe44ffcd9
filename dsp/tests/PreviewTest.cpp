// The audition unit as the library's preview drives it: a file path in, Play, Sync and Duck
// set as the screen sets them, blocks rendered into the bus the unit names.

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/dj/SlicePlayer.h"
#include "dsp/units/dj/Stretcher.h"
#include "dsp/units/instruments/Preview.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ContentTest;

namespace {

// Every bus number gets the same buffer pair, so a test learns which bus was requested from asked,
// not from where the audio lands.
struct Buses : X7RenderContext
{
    std::vector<float> l = std::vector<float>(512), r = std::vector<float>(512);
    // Declared after l and r because members are initialised in declaration order and these
    // pointers need the vectors built. A copied Buses would still point into the original's
    // vectors.
    float* pair[2] = {l.data(), r.data()};
    std::vector<int> asked;
    float** outputBus(int bus, int) override
    {
        asked.push_back(bus);
        return pair;
    }
};

struct PreviewRig : ::testing::Test
{
    QTemporaryDir dir;
    // The unit is handed plain pointers to the stream, voices, cache and buses, so it is declared
    // after them and is destroyed first. Keep that order when adding members.
    X7ContentCache cache{new DefaultX7PathHandler};
    wzStreamInfo stream;
    std::unique_ptr<X7VoiceManager> pool = std::make_unique<X7VoiceManager>();
    X7PatchVoices voices;
    Buses buses;
    std::unique_ptr<Preview> unit;
    std::vector<float> inL = std::vector<float>(512), inR = std::vector<float>(512);

    // Four beats to the bar at 120 BPM put bar lines at beats 0, 4 and 8. A block of 512 frames
    // lasts about 0.023 beats.
    void SetUp() override
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(512);
        stream.setTempo(120.0);
        stream.setBarLength(4.0);
        voices.pool = pool.get();
        unit = std::make_unique<Preview>(nullptr, &stream);
        unit->attach(&voices, &cache, &buses);
    }
    // Writes one second of mono 16-bit sine whatever extension the name carries, so a .rex made
    // here still holds WAV data. The QFile closes when it leaves scope, which flushes the data
    // before the caller loads the path.
    std::string wav(const std::string& name)
    {
        Bytes pcm;
        for (int f = 0; f < 44100; ++f)
            putLe(pcm, uint16_t(int16_t(10000.0 * std::sin(2.0 * M_PI * 440.0 * f / 44100.0))), 2);
        const Bytes bytes = wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm)}));
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    bool load(const std::string& path)
    {
        // The size counts the terminating zero, so the chunk arrives as a complete C string.
        return unit->setChunk(Preview::LoadChunk, path.c_str(), int(path.size()) + 1);
    }
    // Processing is in place, so the input is refilled with 1.0 before each block. What remains in
    // inL afterwards is then the duck gain itself, frame by frame.
    void block()
    {
        std::fill(inL.begin(), inL.end(), 1.0f);
        std::fill(inR.begin(), inR.end(), 1.0f);
        float* in[2] = {inL.data(), inR.data()};
        int flags = wzDSP::OutputSilent;
        unit->process(in, in, 512, &flags, 0);
    }
    bool stretcherSounds()
    {
        // Relies on the voice states being ordered, with those above Released counting as
        // sounding. A null voice pointer counts as silence.
        return unit->stretcher().voices && unit->stretcher().voices->state > X7Voice::Released;
    }
};

} // namespace

TEST_F(PreviewRig, RexPathsGoToTheSlicePlayerAndOthersToTheStretcher)
{
    // The extension has to be wholly lower or wholly upper case, and something must precede the
    // dot.
    struct Case
    {
        const char* path;
        bool rex;
    } cases[] = {{"a.rex", true}, {"a.RX2", true},  {"a.rx2", true},  {"a.REX", true},
                 {".rex", false}, {"a.Rex", false}, {"a.wav", false}, {"rex", false}};
    for (const Case& c : cases)
        EXPECT_EQ(Preview::isRexPath(c.path), c.rex) << c.path;

    // The content loader reads no REX files: the slice player keeps the path as missing.
    const std::string rex = wav("loop.rex");
    // The path alone picks the player, before any reading succeeds, so rexMode is true although
    // the load fails.
    EXPECT_FALSE(load(rex));
    EXPECT_TRUE(unit->rexMode());
    int size = 0;
    EXPECT_STREQ(static_cast<const char*>(unit->slicePlayer().getChunk(SlicePlayer::Content, size)),
                 rex.c_str());
    EXPECT_EQ(unit->stretcher().getChunk(Stretcher::Content, size), nullptr);
    EXPECT_TRUE(load(rex)) << "the same path again only restarts";
    EXPECT_EQ(unit->getParameterValue(Preview::Play), 1.0f);

    EXPECT_FALSE(load(".rex")) << "no such file";
    EXPECT_FALSE(unit->rexMode());
    EXPECT_STREQ(static_cast<const char*>(unit->stretcher().getChunk(Stretcher::Content, size)), ".rex");
}

TEST_F(PreviewRig, SyncedPlayStartsOnTheNextBarAndStopIsImmediate)
{
    ASSERT_TRUE(load(wav("clip.wav")));
    EXPECT_EQ(unit->getParameterValue(Preview::Play), 1.0f) << "a load starts playing";
    stream.setPlaying(true);
    // Even the block at 3.75 ends near beat 3.773, short of the bar line, so none of these
    // positions may start the voice.
    for (double beat : {1.5, 2.0, 3.75}) {
        stream.setBeatPosition(beat);
        block();
        EXPECT_FALSE(stretcherSounds()) << "mid-bar at beat " << beat;
    }
    stream.setBeatPosition(4.0);
    block();
    EXPECT_TRUE(stretcherSounds()) << "the first block of the next bar";
    int size = 0;
    EXPECT_EQ(*static_cast<const uint8_t*>(unit->getChunk(Preview::PlayingChunk, size)), 1);

    unit->setParameterValue(Preview::Play, 0.0f);
    // Beat 4.25 is far from the next bar line at 8, so silence here shows that stopping does not
    // wait for the grid.
    stream.setBeatPosition(4.25);
    block();
    EXPECT_FALSE(stretcherSounds());

    unit->setParameterValue(Preview::Sync, 0.0f);
    unit->setParameterValue(Preview::Play, 1.0f);
    block();
    EXPECT_TRUE(stretcherSounds()) << "unsynced, Play starts at once";
}

TEST_F(PreviewRig, DuckFollowsThePreviewAndReturnsToExactlyOne)
{
    unit->setParameterValue(Preview::Sync, 0.0f);
    unit->setParameterValue(Preview::Duck, 1.0f);
    ASSERT_TRUE(load(wav("clip.wav")));
    block();
    // The gain ramps down inside the first block: the last frame is already ducked, and lower than
    // the first.
    EXPECT_LT(inL[511], 1.0f);
    EXPECT_GT(inL[0], inL[511]);
    // With the block above this makes 61 blocks, about 0.71 seconds, which is shorter than the
    // one-second clip.
    for (int i = 0; i < 60; ++i)
        block();
    EXPECT_LT(unit->duckGain(), 1e-5f);
    unit->setParameterValue(Preview::Play, 0.0f);
    // Stops as soon as the gain is exactly 1 and gives up after 200 blocks, about 2.3 seconds. A
    // recovery that only approached 1 would fail the exact comparison below.
    for (int i = 0; i < 200 && unit->duckGain() != 1.0f; ++i)
        block();
    EXPECT_EQ(unit->duckGain(), 1.0f);
    block();
    EXPECT_EQ(inL[100], 1.0f) << "no ducking once recovered";
}

TEST_F(PreviewRig, OutNamesTheBusTheUnitRendersInto)
{
    block();
    ASSERT_FALSE(buses.asked.empty());
    EXPECT_EQ(buses.asked.back(), 0) << "Out 1 is the main bus";
    unit->setParameterValue(Preview::Out, 1.0f);
    block();
    // The top of the normalised range selects bus 31, counting from 0.
    EXPECT_EQ(buses.asked.back(), 31);
}

TEST_F(PreviewRig, UnsyncedAuditionLoadsWithoutTheAnalysesItDoesNotPlayFrom)
{
    constexpr uint32_t BeatTag = 0x42337461;
    // Sync is set before each load because the analyses are chosen while loading. The second load
    // uses another file, so it is a new load and not a restart of the first.
    unit->setParameterValue(Preview::Sync, 0.0f); // Varispeed
    ASSERT_TRUE(load(wav("plain.wav")));
    ASSERT_NE(unit->stretcher().sample(), nullptr);
    EXPECT_EQ(unit->stretcher().sample()->findMetadata(BeatTag), nullptr);
    unit->setParameterValue(Preview::Sync, 1.0f);
    ASSERT_TRUE(load(wav("synced.wav")));
    EXPECT_NE(unit->stretcher().sample()->findMetadata(BeatTag), nullptr) << "synced play needs the beats";
}
