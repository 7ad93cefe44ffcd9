// The clip deck in the engine as the client builds it: the sampler's patch instance is the
// deck's mixer source, and what the pads play is heard on the main output.

#include "engine/tests/ClipDeckFixtures.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/Mixer.h>
#include <engine/mixer/MixerChannelControl.h>
#include <dsp/patch/X7PartTable.h>
#include <dsp/patch/X7Patch.h>
#include <engine/sampler/DJSamplerControl.h>
#include <engine/sampler/SamplerPadControl.h>
#include <engine/sampler/X7TesselInstance.h>
#include <dsp/units/dj/DJSampler.h>
#include <dsp/units/dj/DJStretcher.h>

#include <QDataStream>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace deckprops;
using enginetest::writeWav;

namespace {

// Samples of two seconds read as one bar at 120 bpm: the first pad loaded keeps the set at the
// deck's default tempo.
constexpr uint32_t Frames = 256;

struct ClipDeckEngine : enginetest::EngineRig
{
    ClipDeckEngine()
        : EngineRig({1, QStringLiteral("VEYDJ"), {QStringLiteral(".flac")}, [](StateMap& map) {
                         map.findProperty("/Configuration/InternalMixerMode")
                             ->setState(StateValue::makeString("true"));
                     }})
    {
    }
    DJSamplerControl& sampler() { return *engine->decks()[0]->sampler(); }
    Property* sampler(const char* name) { return at(deck(0, (QByteArray("Sampler/") + name).constData())); }
    Property* pad(int p, const char* name)
    {
        return at(QStringLiteral("/Engine/Deck1/Sampler/Pad%1/%2").arg(p).arg(QLatin1String(name)));
    }
    void useClipDeck()
    {
        setSelectedIndex(at(deck(0, "Type")), DeckControl::ClipDeckType);
        engine->idle();
    }
    // One block and one idle pass; the loudest sample of the main output's left channel.
    float step()
    {
        block(Frames);
        engine->idle();
        float peak = 0.0f;
        for (float v : left())
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
    float steps(int n)
    {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = step();
        return peak;
    }
    // Pads launch on the deck's beat: enough blocks for a beat to pass, then the last block's peak.
    float settle() { return steps(100); }
    void press(Property* trigger)
    {
        setOn(trigger, true);
        setOn(trigger, false);
    }
};

} // namespace

TEST(SamplerHostingTest, ThePatchIsHostedAndIsTheChannelsSource)
{
    ClipDeckEngine rig;
    DJSamplerControl& sampler = rig.sampler();
    ASSERT_TRUE(sampler.instance());
    ASSERT_TRUE(sampler.samplerUnit());
    EXPECT_EQ(int(std::strlen(DJSamplerControl::PatchText)) + 1, 1035);
    X7Patch* patch = sampler.instance()->patchAt(0);
    ASSERT_TRUE(patch);
    // The patch's first part is the sampler, owning the twenty after it: pads, then bus filters.
    ASSERT_EQ(patch->partCount(), 21);
    for (int i = 1; i <= 16; ++i) {
        auto* pad = dynamic_cast<DJStretcher*>(patch->part(i)->unit);
        ASSERT_TRUE(pad) << i;
        EXPECT_EQ(sampler.samplerUnit()->pad(i - 1), pad) << i;
    }
    for (const auto& pad : sampler.pads())
        EXPECT_EQ(pad->unit(), sampler.samplerUnit());

    MixerChannelControl& channel = *rig.engine->decks()[0]->mixerChannel();
    EXPECT_EQ(channel.dspType(), MixerChannelControl::Track);
    rig.useClipDeck();
    EXPECT_EQ(channel.dspType(), MixerChannelControl::SuperLooper);
    EXPECT_EQ(channel.chain().masterNodes().at(MixerChannelControl::SourceSlot).node.get(),
              static_cast<vey::Dsp*>(sampler.instance().get()));
    setSelectedIndex(rig.at(rig.deck(0, "Type")), DeckControl::TrackDeckType);
    rig.engine->idle();
    EXPECT_EQ(channel.dspType(), MixerChannelControl::Track);
}

TEST(SamplerHostingTest, APadDroppedAndPressedIsHeardAndStops)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    const QString wav = writeWav(rig.folder.filePath("kick.wav"), 44100 * 2, 16384);
    setText(rig.pad(1, "NewSamplePath"), wav);
    ASSERT_EQ(text(rig.pad(1, "SamplePath")), wav);
    EXPECT_EQ(rig.steps(2), 0.0f);

    // A toggled loop starts from its top on the next beat of the deck.
    setInteger(rig.pad(1, "Play"), 127);
    const float heard = rig.settle();
    EXPECT_GT(heard, 0.05f);
    EXPECT_TRUE(isOn(rig.pad(1, "PlayState")));
    EXPECT_TRUE(rig.sampler().isPlaying());

    rig.press(rig.pad(1, "Stop"));
    EXPECT_EQ(rig.steps(2), 0.0f);
    EXPECT_FALSE(isOn(rig.pad(1, "PlayState")));
}

TEST(SamplerHostingTest, SamplerControlsActOnWhatIsHeard)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    const QString wav = writeWav(rig.folder.filePath("loop.wav"), 44100 * 2, 8192);
    for (int p : {1, 2, 5})
        setText(rig.pad(p, "NewSamplePath"), wav);
    setOn(rig.sampler("BusExclusive"), false); // pads of one bus play together
    rig.steps(1);

    // Row 1 launches its loaded pads: pads 1 and 2, in buses 1 and 2.
    rig.press(rig.sampler("Row1Play"));
    const float row = rig.settle();
    EXPECT_GT(row, 0.05f);
    setInteger(rig.pad(5, "Play"), 127);
    const float three = rig.settle();
    EXPECT_NEAR(three / row, 1.5f, 0.05f);

    // Bus 1 stop silences pads 1 and 5, pad 2 plays on.
    rig.press(rig.sampler("Bus1Stop"));
    const float busTwo = rig.steps(3);
    EXPECT_NEAR(busTwo / row, 0.5f, 0.05f);

    // A muted bus is not heard; its solo brings it back and silences the others.
    setInteger(rig.pad(1, "Play"), 127);
    rig.settle();
    setOn(rig.sampler("Bus2Mute"), true);
    EXPECT_NEAR(rig.steps(3) / row, 0.5f, 0.05f); // pad 1 alone
    setOn(rig.sampler("Bus2Solo"), true);
    EXPECT_FALSE(isOn(rig.sampler("Bus2Mute")));
    EXPECT_NEAR(rig.steps(3) / row, 0.5f, 0.05f); // pad 2 alone
    setOn(rig.sampler("Bus2Solo"), false);
    EXPECT_NEAR(rig.steps(3) / row, 1.0f, 0.05f);

    rig.press(rig.sampler("GlobalStop"));
    EXPECT_EQ(rig.steps(2), 0.0f);
    EXPECT_FALSE(rig.sampler().isPlaying());
}

TEST(SamplerHostingTest, ImportedAudioResolvesThroughTheClientLocations)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    const QString folder = rig.folder.filePath("imported");
    ASSERT_TRUE(QDir().mkpath(folder + "/ClipDeck/Party"));
    writeWav(folder + "/ClipDeck/Party/hit.wav", 44100, 16384);
    rig.at("/Client/Locations/ImportedAudioPath")->setState(StateValue::makeString(folder));
    setText(rig.pad(2, "NewSamplePath"), QStringLiteral("$ImportedAudio/ClipDeck/Party/hit.wav"));
    EXPECT_TRUE(isOn(rig.pad(2, "Filled")));
    setInteger(rig.pad(2, "Play"), 127);
    EXPECT_GT(rig.settle(), 0.05f);
}

TEST(SamplerHostingTest, GlobalPlayStartsThePreparedPadsAndStopsThemAgain)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    const QString wav = writeWav(rig.folder.filePath("loop.wav"), 44100 * 2, 8192);
    for (int p : {1, 3})
        setText(rig.pad(p, "NewSamplePath"), wav);
    DJSampler& unit = *rig.sampler().samplerUnit();
    // An empty pad cannot be prepared; pads 1 and 3 can, and a second mark takes it back.
    for (int p : {1, 2, 3, 4, 4})
        rig.press(rig.pad(p, "PreparePlay"));
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(rig.sampler().isPrepared(p), p == 0 || p == 2) << p;

    rig.press(rig.sampler("GlobalPlay"));
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(unit.getParameterValue(DJSampler::Play + p), p == 0 || p == 2 ? 1.0f : 0.0f) << p;
    EXPECT_GT(rig.settle(), 0.05f);
    EXPECT_TRUE(rig.sampler().isPlaying());
    EXPECT_TRUE(isOn(rig.sampler("GlobalPlayState")));
    EXPECT_GT(unnormalized(rig.sampler("Bus1Meter")), 0.5f);
    EXPECT_GT(unnormalized(rig.sampler("Bus3Meter")), 0.5f);
    EXPECT_EQ(unnormalized(rig.sampler("Bus2Meter")), 0.0f);
    EXPECT_GE(rig.sampler().instancePosition(), 0.0);

    // Pressed while playing it stops everything; the looping pads stay prepared for the next
    // start, and a second press before the pads have stopped does nothing.
    rig.press(rig.sampler("GlobalPlay"));
    rig.press(rig.sampler("GlobalPlay"));
    EXPECT_EQ(rig.steps(3), 0.0f);
    EXPECT_FALSE(rig.sampler().isPlaying());
    EXPECT_FALSE(isOn(rig.sampler("GlobalPlayState")));
    EXPECT_EQ(rig.sampler().instancePosition(), -1.0);
    EXPECT_TRUE(rig.sampler().isPrepared(0) && rig.sampler().isPrepared(2));
    rig.press(rig.sampler("GlobalPlay"));
    EXPECT_GT(rig.settle(), 0.05f);
}

TEST(SamplerHostingTest, OnlyTheTransportActsWhileTheChannelPlaysTheTrack)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    const QString wav = writeWav(rig.folder.filePath("loop.wav"), 44100 * 2, 8192);
    setText(rig.pad(1, "NewSamplePath"), wav);
    setInteger(rig.pad(1, "Play"), 127);
    rig.settle();
    ASSERT_TRUE(rig.sampler().isPlaying());

    // Back to the track: every voice of the patch goes, and rows and buses are not taken.
    setSelectedIndex(rig.at(rig.deck(0, "Type")), DeckControl::TrackDeckType);
    rig.steps(3);
    EXPECT_FALSE(rig.sampler().isPlaying());
    DJSampler& unit = *rig.sampler().samplerUnit();
    rig.press(rig.sampler("Row1Play"));
    setOn(rig.sampler("Bus1Mute"), true);
    EXPECT_EQ(unit.getParameterValue(DJSampler::Play), 0.0f);
    EXPECT_EQ(unit.getParameterValue(DJSampler::Silent), 0.0f);
    // GlobalPlay still acts (on the prepared pads: none).
    rig.press(rig.pad(1, "PreparePlay"));
    EXPECT_FALSE(rig.sampler().isPrepared(0));
    // Set files are neither saved, exported nor loaded; the requests are taken back.
    const QString filename = text(rig.sampler("SamplerFilename"));
    const QString bundle = rig.folder.filePath("Party.clipset");
    for (const char* request : {"SaveAll", "ExportSet", "LoadAll"}) {
        setText(rig.sampler(request),
                request == QLatin1String("ExportSet") ? bundle : QStringLiteral("Party"));
        EXPECT_TRUE(text(rig.sampler(request)).isEmpty()) << request;
    }
    EXPECT_EQ(text(rig.sampler("SamplerFilename")), filename);
    EXPECT_FALSE(QFileInfo::exists(bundle));
    EXPECT_FALSE(isOn(rig.at(rig.deck(0, "RejectedContentFlash"))));

    // The clip deck made key master gives it up with the channel.
    Property* keyMaster = rig.at("/Engine/Sync/KeySync/ManualKeyMasterDeck");
    ASSERT_TRUE(keyMaster);
    rig.useClipDeck();
    rig.steps(2);
    setSelectedIndex(keyMaster, 1);
    ASSERT_EQ(selectedIndex(keyMaster), 1);
    setSelectedIndex(rig.at(rig.deck(0, "Type")), DeckControl::TrackDeckType);
    rig.steps(2);
    EXPECT_EQ(selectedIndex(keyMaster), 0);
}

TEST(SamplerHostingTest, PadPressesFollowTheTriggerModes)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    const QString wav = writeWav(rig.folder.filePath("loop.wav"), 44100 * 2, 8192);
    for (int p : {1, 5, 9})
        setText(rig.pad(p, "NewSamplePath"), wav);
    DJSampler& unit = *rig.sampler().samplerUnit();
    auto running = [&](int p) { return unit.getParameterValue(DJSampler::Running + p - 1) > 0.5f; };
    auto play = [&](int p, int v) { setInteger(rig.pad(p, "Play"), v); };

    // A looped pad toggles: a release does nothing, the next press stops it (on the grid).
    play(1, 127);
    play(1, 0);
    rig.settle();
    EXPECT_TRUE(running(1));
    play(1, 127);
    play(1, 0);
    rig.settle();
    EXPECT_FALSE(running(1));

    // Held, it plays while pressed.
    setSelectedIndex(rig.pad(1, "LoopTriggerMode"), 1);
    play(1, 100);
    rig.settle();
    EXPECT_TRUE(running(1));
    play(1, 0);
    rig.settle();
    EXPECT_FALSE(running(1));
    setSelectedIndex(rig.pad(1, "LoopTriggerMode"), 0);

    // Bus exclusivity: a start takes the waiting starts of the bus's other pads away.
    ASSERT_TRUE(isOn(rig.sampler("BusExclusive")));
    play(1, 127);
    play(5, 127);
    rig.settle();
    EXPECT_FALSE(running(1));
    EXPECT_TRUE(running(5));
    // ... and a pad starting later chokes the one that plays.
    play(9, 127);
    rig.settle();
    EXPECT_TRUE(running(9));
    EXPECT_FALSE(running(5));
}

TEST(SamplerHostingTest, TheSetsTempoAndKeyReachTheInstance)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    X7TesselInstance& instance = *rig.sampler().instance();
    EXPECT_DOUBLE_EQ(instance.currentTempo(), 120.0);
    setUnnormalized(rig.sampler("BaseTempo"), 90.0f);
    EXPECT_NEAR(instance.baseTempo(), 90.0, 1e-3);
    EXPECT_NEAR(instance.currentTempo(), 90.0, 1e-3);
    // The clock runs at the set's tempo: one block of 256 frames is 256 × 90 / (60 × 44100) beats.
    const double before = instance.connector()->syncInfo()->currentBeat;
    rig.step();
    EXPECT_NEAR(instance.connector()->syncInfo()->currentBeat - before, 256 * 90.0 / (60 * 44100.0), 1e-6);

    struct Case
    {
        int index, key, mode;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {13, 1, 2}, {24, 12, 2}};
    for (const Case& c : cases) {
        setSelectedIndex(rig.sampler("Key"), c.index);
        EXPECT_EQ(instance.keyInfo().key, c.key) << c.index;
        EXPECT_EQ(instance.keyInfo().mode, c.mode) << c.index;
    }
}

TEST(SamplerHostingTest, APadWaitingForItsBeatOrMarkedForGlobalPlayFlashes)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    const QString wav = writeWav(rig.folder.filePath("loop.wav"), 44100 * 2, 8192);
    for (int p : {1, 2})
        setText(rig.pad(p, "NewSamplePath"), wav);
    Property* state = rig.pad(1, "PlayState");
    // Marked for the next GlobalPlay: on and flashing.
    rig.press(rig.pad(2, "PreparePlay"));
    rig.engine->idle();
    EXPECT_TRUE(isOn(rig.pad(2, "PlayState")) && flashing(rig.pad(2, "PlayState")));

    // Pressed in the middle of a beat: it flashes until the beat, then stays on.
    rig.steps(30);
    setInteger(rig.pad(1, "Play"), 127);
    rig.engine->idle();
    EXPECT_TRUE(isOn(state));
    EXPECT_TRUE(flashing(state));
    ASSERT_TRUE(qm25test::waitUntil([&] {
        rig.step();
        return !flashing(state);
    }));
    EXPECT_TRUE(isOn(state));
    EXPECT_GT(rig.steps(1), 0.05f);
}

TEST(SamplerHostingTest, TheDryBusIsHeardAndTheSubMixFaderIsTheBusLevel)
{
    enginetest::EngineRig rig({1, QStringLiteral("VEYDJ"), {QStringLiteral(".flac")}, [](StateMap& map) {
                                   for (const char* key :
                                        {"/Configuration/InternalMixerMode", "/Configuration/CueChannel",
                                         "/Configuration/ChannelVolumeControl"})
                                       map.findProperty(key)->setState(StateValue::makeString("true"));
                               }});
    setSelectedIndex(rig.at(rig.deck(0, "Type")), DeckControl::ClipDeckType);
    rig.engine->idle();
    DJSamplerControl& sampler = *rig.engine->decks()[0]->sampler();
    DJSampler& unit = *sampler.samplerUnit();
    const QString wav = writeWav(rig.folder.filePath("loop.wav"), 44100 * 2, 8192);
    setText(rig.at("/Engine/Deck1/Sampler/Pad1/NewSamplePath"), wav);
    setOn(rig.at("/Engine/Deck1/Sampler/Bus1ToFX"), false); // bus 1 dry
    setOn(rig.at("/Engine/Deck1/Sampler/Bus1Cue"), true);   // ... and in the cue
    EXPECT_EQ(unit.getParameterValue(DJSampler::BusFXOn), 0.0f);
    EXPECT_EQ(unit.getParameterValue(DJSampler::BusCue), 1.0f);
    setInteger(rig.at("/Engine/Deck1/Sampler/Pad1/Play"), 127);

    std::vector<float> left(256), right(256), cueLeft(256), cueRight(256);
    float* outs[2] = {nullptr, nullptr};
    float master = 0.0f, cue = 0.0f;
    for (int i = 0; i < 120; ++i) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(cueLeft.begin(), cueLeft.end(), 0.0f);
        rig.engine->processBlock({left.data(), right.data()}, outs, {cueLeft.data(), cueRight.data()}, {}, {},
                                 nullptr, nullptr, 256);
        rig.engine->idle();
        master = std::fabs(left[128]);
        cue = std::fabs(cueLeft[128]);
    }
    EXPECT_TRUE(sampler.isPlaying());
    EXPECT_GT(master, 0.05f);
    EXPECT_GT(cue, 0.01f);

    // The deck's sub-mix fader of bus 1 is the bus level: down, the bus is not heard.
    setUnnormalized(rig.at("/Engine/Deck1/SubMix/Volume1"), 0.0f);
    EXPECT_EQ(unit.getParameterValue(DJSampler::BusLevel), 0.0f);
    for (int i = 0; i < 60; ++i) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(cueLeft.begin(), cueLeft.end(), 0.0f);
        rig.engine->processBlock({left.data(), right.data()}, outs, {cueLeft.data(), cueRight.data()}, {}, {},
                                 nullptr, nullptr, 256);
    }
    EXPECT_LT(std::fabs(left[128]), 1e-4f);
}

TEST(SamplerHostingTest, TheBusFilterIsHeardAndFollowsTheMixersSlope)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    setText(rig.pad(1, "NewSamplePath"), writeWav(rig.folder.filePath("dc.wav"), 44100 * 2, 8192));
    setInteger(rig.pad(1, "Play"), 127);
    const float open = rig.settle();
    ASSERT_GT(open, 0.05f);
    // A constant level is all lows: the filter turned fully to high pass takes it away, and
    // the middle gives it back unchanged.
    setNormalized(rig.sampler("Bus1Cutoff"), 1.0f);
    EXPECT_LT(rig.steps(60), 0.01f * open);
    setNormalized(rig.sampler("Bus1Cutoff"), 0.5f);
    EXPECT_NEAR(rig.steps(60), open, 0.01f * open);
    // Another bus's filter leaves pad 1 alone.
    setNormalized(rig.sampler("Bus2Cutoff"), 1.0f);
    EXPECT_NEAR(rig.steps(10), open, 0.01f * open);

    DJSampler& unit = *rig.sampler().samplerUnit();
    setNormalized(rig.sampler("Bus3Reso"), 1.0f);
    EXPECT_EQ(unit.getParameterValue(DJSampler::BusReso + 2), 1.0f);
    // The mixer's "4 Pole" is the buses' "4 Poles", for all four.
    Property* poles = rig.at("/Engine/Mixer/DualFilterPoles");
    ASSERT_TRUE(poles);
    ASSERT_EQ(entries(poles).value(2), QStringLiteral("4 Pole"));
    setSelectedIndex(poles, 2);
    for (int b = 1; b <= 4; ++b) {
        const QString order = QStringLiteral("Bus%1Order").arg(b);
        EXPECT_EQ(displayText(rig.sampler(order.toUtf8().constData())), QStringLiteral("4 Poles")) << b;
        EXPECT_NEAR(unit.getParameterValue(DJSampler::BusOrder + b - 1), 1.0f / 3.0f, 1e-6) << b;
    }
}

TEST(SamplerHostingTest, APadPressedOnALoneClipDeckStartsAtOnce)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    setText(rig.pad(1, "NewSamplePath"), writeWav(rig.folder.filePath("loop.wav"), 44100 * 2, 8192));
    // The clock has run on by a third of a beat: a start from the top would wait for the next one.
    rig.steps(30);
    setInteger(rig.pad(1, "Play"), 127);
    EXPECT_GT(rig.steps(3), 0.05f);
}

TEST(SamplerHostingTest, APadAtItsDefaultLevelPlaysAtTheFilesLevel)
{
    ClipDeckEngine rig;
    rig.useClipDeck();
    // A constant quarter of full scale, looped: what the main output carries is the gain.
    const QString wav = writeWav(rig.folder.filePath("loop.wav"), 44100 * 2, 8192);
    setText(rig.pad(1, "NewSamplePath"), wav);
    setInteger(rig.pad(1, "Play"), 127);
    rig.settle();
    ASSERT_TRUE(isOn(rig.pad(1, "PlayState")));
    double sum = 0.0;
    size_t count = 0;
    for (int i = 0; i < 40; ++i) {
        rig.step();
        for (float v : rig.left()) {
            sum += double(v) * v;
            ++count;
        }
    }
    const double decibels = 20.0 * std::log10(std::sqrt(sum / double(count)) / 0.25);
    EXPECT_NEAR(decibels, 0.0, 0.5);
}
