// The clip deck as a DJ meets it: a sample dropped on a pad, the pad pressed, the sampler
// unit rendering it; bad files flash and change nothing.

#include "engine/tests/ClipDeckFixtures.h"

#include <dsp/content/X7ContentCache.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <dsp/framework/wzStreamInfo.h>
#include <dsp/patch/X7File.h>
#include <engine/sampler/DJSamplerControl.h>
#include <engine/sampler/SamplerPadControl.h>
#include <dsp/units/dj/DJSampler.h>
#include <dsp/units/dj/DJStretcher.h>

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace deckprops;
using enginetest::writeWav;

namespace {

constexpr int Block = enginetest::SamplerUnitRig::Block;

struct ClipDeckRig : enginetest::SamplerUnitRig
{
    ClipDeckRig() { attachUnit(); }

    QTemporaryDir dir;
};

} // namespace

TEST(SamplerPadPlayTest, DroppedSamplePlaysWhenThePadIsPressed)
{
    ClipDeckRig rig;
    ASSERT_TRUE(rig.sampler);
    ASSERT_EQ(rig.sampler->pads().size(), 16u);
    for (int p = 1; p <= 16; ++p)
        ASSERT_NE(rig.pad(p, "Play"), nullptr) << p;

    const QString wav = writeWav(rig.dir.filePath("kick.wav"), 44100, 16384);
    setText(rig.pad(3, "NewSamplePath"), wav);
    EXPECT_EQ(text(rig.pad(3, "SamplePath")), wav);
    EXPECT_TRUE(isOn(rig.pad(3, "Filled")));
    EXPECT_EQ(text(rig.pad(3, "Name")), QStringLiteral("kick"));
    EXPECT_EQ(rig.render(), 0.0f);

    setInteger(rig.pad(3, "Play"), 100);
    rig.sampler->idlePads();
    EXPECT_TRUE(isOn(rig.pad(3, "PlayState")));
    // Pad 3 sits in column 3, on the FX pair at the fresh level, about unity gain.
    EXPECT_NEAR(rig.render(), 0.5f * DJStretcher::levelGain(DJSampler::DefaultLevel), 1e-4);

    setNormalized(rig.pad(3, "Level"), 1.0f);
    float v = 0;
    for (int i = 0; i < 4; ++i)
        v = rig.render();              // the level glides, so a fader move never clicks
    EXPECT_NEAR(v, 0.5f * 4.0f, 1e-3); // the top of the level is +12 dB

    setOn(rig.pad(3, "Stop"), true);
    setOn(rig.pad(3, "Stop"), false);
    rig.sampler->idlePads();
    EXPECT_FALSE(isOn(rig.pad(3, "PlayState")));
    EXPECT_EQ(rig.render(), 0.0f);
}

TEST(SamplerPadPlayTest, RejectedFileFlashesAndKeepsThePad)
{
    ClipDeckRig rig;
    ASSERT_TRUE(rig.sampler);
    const QString good = writeWav(rig.dir.filePath("loop.wav"), 1000, 8192);
    setText(rig.pad(1, "NewSamplePath"), good);
    ASSERT_TRUE(isOn(rig.pad(1, "Filled")));

    // Counts the pulses the screen would show.
    struct FlashCounter : Property::Observer, vey::refcounted
    {
        int on = 0;
        void stateChanged(Property* p) override { on += isOn(p) ? 1 : 0; }
    };
    auto counter = vey::makeRefcounted<FlashCounter>();
    rig.pad(1, "RejectedContentFlash")->addObserver(counter.get());
    QFile junk(rig.dir.filePath("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not audio");
    junk.close();
    for (const QString& bad : {junk.fileName(), rig.dir.filePath("missing.wav")}) {
        SCOPED_TRACE(bad.toStdString());
        setText(rig.pad(1, "NewSamplePath"), bad);
        EXPECT_EQ(text(rig.pad(1, "NewSamplePath")), QString());
        EXPECT_EQ(text(rig.pad(1, "SamplePath")), good);
    }
    EXPECT_EQ(counter->on, 2);
    rig.pad(1, "RejectedContentFlash")->removeObserver(counter.get());

    // An empty pad refuses to play and says so in its play state.
    setText(rig.pad(2, "NewSamplePath"), rig.dir.filePath("missing.wav"));
    EXPECT_FALSE(isOn(rig.pad(2, "Filled")));
    setInteger(rig.pad(2, "Play"), 127);
    rig.sampler->idlePads();
    EXPECT_FALSE(isOn(rig.pad(2, "PlayState")));

    setInteger(rig.pad(1, "Play"), 127);
    EXPECT_NEAR(rig.render(), 0.25f * DJStretcher::levelGain(DJSampler::DefaultLevel), 1e-4);
}

TEST(SamplerPadPlayTest, SetPropertiesRowsBusesAndGlobalStop)
{
    ClipDeckRig rig;
    ASSERT_TRUE(rig.sampler);
    auto sampler = [&](const char* name) {
        return rig.map->findProperty(QStringLiteral("/Engine/Deck1/Sampler/%1").arg(name)).get();
    };
    EXPECT_EQ(text(sampler("SetName")), QStringLiteral("Clip Launch Set 1"));
    EXPECT_EQ(entries(sampler("Key")).size(), 25);
    EXPECT_EQ(selectedIndex(sampler("Key")), 0);
    EXPECT_NEAR(unnormalized(sampler("BaseTempo")), 120.0f, 1e-3);

    const QString wav = writeWav(rig.dir.filePath("hit.wav"), 44100, 16384);
    setOn(sampler("BusExclusive"), false); // pads of one bus play together
    for (int p : {1, 2, 5, 6})
        setText(rig.pad(p, "NewSamplePath"), wav);
    auto playing = [&](int p) { return rig.unit->getParameterValue(DJSampler::Play + p - 1) > 0.5f; };

    // A row launches its loaded pads at the next block, and the same button stops it again.
    setOn(sampler("Row1Play"), true);
    setOn(sampler("Row1Play"), false);
    EXPECT_TRUE(playing(3)); // the whole row reads as started until its block
    rig.render();
    EXPECT_TRUE(playing(1) && playing(2));
    EXPECT_FALSE(playing(3));
    EXPECT_TRUE(isOn(sampler("Row1PlayState")));
    setOn(sampler("Row1Play"), true);
    setOn(sampler("Row1Play"), false);
    EXPECT_FALSE(playing(1) || playing(2));
    rig.render(); // the pads take the stop
    rig.sampler->idlePads();
    EXPECT_FALSE(isOn(sampler("Row1PlayState")));

    // Bus 1 stop takes column 1 only.
    for (int p : {1, 2, 5, 6})
        setInteger(rig.pad(p, "Play"), 100);
    setOn(sampler("Bus1Stop"), true);
    EXPECT_FALSE(playing(1) || playing(5));
    EXPECT_TRUE(playing(2) && playing(6));

    // Solo of a muted bus unmutes it and silences every other bus.
    auto silent = [&](int p) { return rig.unit->getParameterValue(DJSampler::Silent + p - 1) > 0.5f; };
    setOn(sampler("Bus2Mute"), true);
    EXPECT_TRUE(silent(2) && silent(6));
    EXPECT_FALSE(silent(1));
    setOn(sampler("Bus2Solo"), true);
    EXPECT_FALSE(isOn(sampler("Bus2Mute")));
    for (int p = 1; p <= 16; ++p)
        EXPECT_EQ(silent(p), (p - 1) % 4 != 1) << p;
    // What is heard is pads 2 and 6, the two playing pads of the soloed bus.
    EXPECT_NEAR(rig.render(), 2 * 0.5f * DJStretcher::levelGain(DJSampler::DefaultLevel), 1e-4);
    setOn(sampler("Bus2Solo"), false);
    for (int p = 1; p <= 16; ++p)
        EXPECT_FALSE(silent(p)) << p;

    setOn(sampler("GlobalStop"), true);
    setOn(sampler("GlobalStop"), false);
    for (int p = 1; p <= 16; ++p)
        EXPECT_FALSE(playing(p)) << p;
}

TEST(SamplerPadPlayTest, ThePadShowsWhatTheUnitHoldsAndItsEditsReachTheUnit)
{
    ClipDeckRig rig;
    ASSERT_TRUE(rig.sampler);
    auto sampler = [&](const char* name) {
        return rig.map->findProperty(QStringLiteral("/Engine/Deck1/Sampler/%1").arg(name)).get();
    };
    // Four seconds read as one bar at 60 bpm; the first pad of an empty set gives it its tempo.
    setText(rig.pad(2, "NewSamplePath"), writeWav(rig.dir.filePath("slow.wav"), 44100 * 4, 8192));
    EXPECT_NEAR(unnormalized(rig.pad(2, "OriginalTempo")), 60.0f, 0.01f);
    EXPECT_NEAR(unnormalized(rig.pad(2, "BarLength")), 1.0f, 1e-4);
    EXPECT_EQ(text(rig.pad(2, "Length")), QStringLiteral("4.00 Sec"));
    EXPECT_NEAR(unnormalized(sampler("BaseTempo")), 60.0f, 0.01f);

    // The screen's tempo edit reaches the unit, and the bar length follows the new tempo.
    setUnnormalized(rig.pad(2, "OriginalTempo"), 130.0f);
    EXPECT_NEAR(rig.unit->getParameterValue(DJSampler::Tempo + 1), 0.13f, 1e-6);
    EXPECT_NEAR(unnormalized(rig.pad(2, "BarLength")), 130.0f * 4.0f / 60.0f / 4.0f, 0.01f);
    EXPECT_FALSE(editable(rig.pad(2, "DoubleOriginalTempo")));
    EXPECT_TRUE(editable(rig.pad(2, "HalveOriginalTempo")));
    // Bars beyond what the tempo limits allow are pulled back before the unit hears of them.
    rig.sampler->idlePads();
    setUnnormalized(rig.pad(2, "BarLength"), 10.0f);
    EXPECT_NEAR(unnormalized(rig.pad(2, "BarLength")), 4.0f * 180.0f / 240.0f, 1e-3);
    EXPECT_NEAR(unnormalized(rig.pad(2, "OriginalTempo")), 180.0f, 0.01f);

    // The unit's own changes come back to the screen; the pitch knob is finer near the middle.
    rig.unit->setParameterValue(DJSampler::Level + 1, 0.25f);
    EXPECT_NEAR(normalized(rig.pad(2, "Level")), 0.25f, 1e-6);
    setNormalized(rig.pad(2, "Pitch"), 0.625f);
    EXPECT_NEAR(rig.unit->getParameterValue(DJSampler::Pitch + 1), 0.75f, 1e-6);
    setSelectedIndex(rig.pad(2, "BeatAlign"), 4); // Bar
    EXPECT_EQ(entries(rig.pad(2, "BeatAlign")).size(), 5);
    EXPECT_NEAR(rig.unit->getParameterValue(DJSampler::BeatAlign + 1), 1.0f, 1e-6);

    // The level law is square: twice the level, four times the signal.
    setText(rig.pad(3, "NewSamplePath"), writeWav(rig.dir.filePath("bar.wav"), 44100 * 2, 8192));
    setNormalized(rig.pad(3, "Level"), 0.5f);
    setInteger(rig.pad(3, "Play"), 127);
    float quiet = 0, loud = 0;
    for (int i = 0; i < 8; ++i)
        quiet = std::fabs(rig.render());
    setNormalized(rig.pad(3, "Level"), 1.0f);
    for (int i = 0; i < 8; ++i)
        loud = std::fabs(rig.render());
    EXPECT_GT(quiet, 0.0f);
    EXPECT_NEAR(loud / quiet, 4.0f, 0.04f);
    rig.unit->idle();
    EXPECT_GT(normalized(rig.pad(3, "PlayPosition")), 0.0f);
}

namespace {

// Mono 16-bit WAV of a sine, so that a jump in the read position shows as a step.
QString writeSineWav(const QString& path, int frames, double hz)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(frames) * 2;
    f.write("RIFF");
    s << quint32(36 + bytes);
    f.write("WAVEfmt ");
    s << quint32(16) << quint16(1) << quint16(1) << quint32(44100) << quint32(88200) << quint16(2)
      << quint16(16);
    f.write("data");
    s << bytes;
    for (int i = 0; i < frames; ++i)
        s << qint16(std::lround(16000.0 * std::sin(2.0 * M_PI * hz * i / 44100.0)));
    return path;
}

} // namespace

TEST(SamplerPadPlayTest, ARetriggeredShotStartsAgainWithoutAClick)
{
    ClipDeckRig rig;
    ASSERT_TRUE(rig.sampler);
    // 100 Hz: from frame to frame the sine moves by at most 1.5 % of its peak.
    setText(rig.pad(1, "NewSamplePath"), writeSineWav(rig.dir.filePath("tone.wav"), 44100 * 2, 100.0));
    setOn(rig.pad(1, "Loop"), false);
    ASSERT_EQ(selectedIndex(rig.pad(1, "OneshotTriggerMode")), 0); // Retrigger
    setInteger(rig.pad(1, "Play"), 127);
    std::vector<float> out[DJSampler::Channels];
    float* o[DJSampler::Channels];
    auto block = [&] {
        for (int c = 0; c < DJSampler::Channels; ++c) {
            out[c].assign(Block, 0.0f);
            o[c] = out[c].data();
        }
        int flags = 0;
        rig.unit->process(nullptr, o, Block, &flags, 0);
    };
    float peak = 0.0f, last = 0.0f;
    for (int i = 0; i < 40; ++i) {
        block();
        for (float v : out[0])
            peak = std::max(peak, std::fabs(v));
    }
    ASSERT_GT(peak, 0.05f);
    last = out[0].back();

    setInteger(rig.pad(1, "Play"), 0);
    setInteger(rig.pad(1, "Play"), 127); // pressed again while it sounds
    float step = 0.0f;
    bool restarted = false;
    double position = rig.padUnits[0]->voicePosition();
    for (int i = 0; i < 200; ++i) {
        block();
        for (float v : out[0]) {
            step = std::max(step, std::fabs(v - last));
            last = v;
        }
        restarted = restarted || rig.padUnits[0]->voicePosition() < position;
        position = rig.padUnits[0]->voicePosition();
    }
    EXPECT_TRUE(restarted);
    EXPECT_LT(step, 0.05f * peak);
}

TEST(SamplerPadPlayTest, LoopsFollowTheDeckAndShotsPlayAtTheirOwnSpeed)
{
    ClipDeckRig rig;
    ASSERT_TRUE(rig.sampler);
    rig.stream.setTempo(120.0);
    // One bar at 60 bpm: a loop synced to the deck at 120 plays twice as fast.
    setText(rig.pad(1, "NewSamplePath"), writeWav(rig.dir.filePath("slow.wav"), 44100 * 4, 8192));
    ASSERT_TRUE(isOn(rig.pad(1, "Loop")));
    EXPECT_TRUE(isOn(rig.pad(1, "Keylock")));
    DJStretcher& pad = *rig.padUnits[0];
    pad.idle(); // the maintenance pass takes the new sample up
    rig.render();
    EXPECT_NEAR(pad.speed(), 2.0f, 1e-3);

    struct Case
    {
        bool loop, keylock;
        int method;
        float sync, algorithm;
        bool pitchEditable;
    } cases[] = {
        {true, true, 0, 1.0f, 1.0f / 3 + 0.01f, true}, // Elastique
        {true, true, 2, 1.0f, 1.0f, true},             // Vocals/Solo
        {true, false, 1, 1.0f, 0.0f, false},           // repitched: the deck sets the pitch
        {false, true, 1, 0.0f, 0.0f, true},            // a shot keeps its own speed
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.loop << k.keylock << k.method);
        setOn(rig.pad(1, "Loop"), k.loop);
        setOn(rig.pad(1, "Keylock"), k.keylock);
        setSelectedIndex(rig.pad(1, "TimeStretchAlgorithm"), k.method);
        EXPECT_EQ(rig.unit->getParameterValue(DJSampler::TempoSync), k.sync);
        EXPECT_NEAR(rig.unit->getParameterValue(DJSampler::Algo), k.algorithm, 1e-6);
        EXPECT_EQ(editable(rig.pad(1, "Pitch")), k.pitchEditable);
    }
    rig.render();
    EXPECT_NEAR(pad.speed(), 1.0f, 1e-3);

    // Imported samples show where they are; Eject empties the pad.
    setText(rig.map->findProperty("/Client/Locations/ImportedAudioPath").get(), rig.dir.path());
    setText(rig.pad(1, "SamplePath"), QStringLiteral("$ImportedAudio/ClipDeck/missing.wav"));
    EXPECT_EQ(text(rig.pad(1, "SamplePathFull")), rig.dir.path() + "/ClipDeck/missing.wav");
    setText(rig.pad(2, "NewSamplePath"), writeWav(rig.dir.filePath("hit.wav"), 44100, 8192));
    ASSERT_TRUE(isOn(rig.pad(2, "Filled")));
    rig.padUnits[1]->idle();
    setOn(rig.pad(2, "Eject"), true);
    EXPECT_FALSE(isOn(rig.pad(2, "Eject")));
    EXPECT_FALSE(isOn(rig.pad(2, "Filled")));
    EXPECT_TRUE(text(rig.pad(2, "SamplePath")).isEmpty());
    EXPECT_FALSE(rig.sampler->padLoaded(1));
}
