#include "dsp/tests/PatchFixtures.h"

#include "dsp/patch/X7SendAndOutput.h"
#include "dsp/patch/X7StreamManager.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace PatchTest;

namespace {

// An instance with one patch, rendered as the engine renders it.
class Rendered : public ::testing::Test
{
protected:
    void start(const std::string& document, float rate = 48000.0f, int block = 512, int channels = 2)
    {
        registerUnits();
        stream = std::make_unique<Stream>(rate, block, channels, channels);
        instance = std::make_unique<X7Instance>(nullptr, &stream->info);
        instance->setStreamInfo(&stream->info);
        host.assign(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(block)));
        for (auto& h : host)
            outputs.push_back(h.data());
        patch = instance->loadPatch(document.data(), static_cast<int>(document.size()));
        ASSERT_TRUE(patch);
        instance->addPatch(patch);
        this->block = block;
    }
    void render(int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
            instance->process(nullptr, outputs.data(), block, nullptr, 0);
    }
    X7PartRecord& part(const char* name) { return const_cast<X7PartRecord&>(*partNamed(*patch, name)); }

    std::unique_ptr<Stream> stream;
    std::unique_ptr<X7Instance> instance;
    std::vector<std::vector<float>> host;
    std::vector<float*> outputs;
    X7Patch* patch = nullptr;
    int block = 0;
};

} // namespace

TEST_F(Rendered, MuteFadesOutOverBlocksAndIdleResets)
{
    start("<X7Patch><X7Part Type=\"TestSource\" Name=\"S\"/><X7Part Type=\"TestPassThrough\" "
          "Name=\"FX\"/></X7Patch>");
    X7PartRecord& fx = part("FX");
    EXPECT_EQ(fx.fadeState, 0); // a format change starts unmuted parts active
    render();
    patch->setPartParameter(fx, X7Patch::MuteCode, 0.4f);
    EXPECT_FALSE(fx.muted);
    patch->setPartParameter(fx, X7Patch::MuteCode, 0.5f);
    EXPECT_TRUE(fx.muted);
    // 48 kHz, 512-frame blocks: a ramp of 32 / 48000 per sample needs ceil(1500 / 512) = 3 blocks.
    render(2);
    EXPECT_EQ(fx.fadeState, 1);
    render();
    EXPECT_EQ(fx.fadeState, 2);
    auto* unit = static_cast<PassThrough*>(fx.unit);
    const int rendered = unit->rendered;
    render();
    EXPECT_EQ(unit->rendered, rendered); // bypassed: the unit no longer runs
    instance->idle();
    EXPECT_EQ(fx.fadeState, 3);

    // Unmuted, it fades back in and becomes active.
    patch->setPartParameter(fx, X7Patch::MuteCode, 0.0f);
    render();
    EXPECT_EQ(fx.fadeState, 1);
    EXPECT_NEAR(fx.fadeGain, 1.0f - 512 * patch->rampStep(), 1e-5f);
    render(2);
    EXPECT_EQ(fx.fadeState, 0);
}

TEST_F(Rendered, SoloSilencesOtherInstrumentsFromTheNextBlock)
{
    start("<X7Patch><X7Part Type=\"TestSource\" Name=\"A\"/><X7Part Type=\"TestSource\" Name=\"B\"/>"
          "<X7Part Type=\"TestPassThrough\" Name=\"FX\"/></X7Patch>");
    render();
    X7PartRecord& a = part("A");
    X7PartRecord& b = part("B");
    X7PartRecord& fx = part("FX");
    patch->setPartParameter(b, X7Patch::SoloCode, 1.0f);
    render();
    EXPECT_EQ(a.fadeState, 0); // this block still saw no solo
    EXPECT_TRUE(patch->soloSeen());
    render();
    EXPECT_EQ(a.fadeState, 1);
    EXPECT_EQ(b.fadeState, 0);
    render(2);
    EXPECT_EQ(a.fadeState, 2);
    EXPECT_EQ(fx.fadeState, 0); // effects are not affected
    EXPECT_EQ(b.fadeState, 0);
    render();
    // The soloed source alone reaches the host: gain 0.5 through the router's left gain.
    EXPECT_NEAR(host[0][100], 0.5f * patch->router().targetLeft, 1e-5f);
}

TEST_F(Rendered, StereoHostFoldsCentreAndLfe)
{
    const float weights[8] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f};
    std::memcpy(Source::weights, weights, sizeof weights);
    start("<X7Patch><X7Part Type=\"TestSource\" Name=\"S\"><Gain>1.0</Gain><Six>1</Six></X7Part></X7Patch>",
          44100.0f, 128);
    render(3);
    const float centre = patch->router().targetCentre;
    const float expected = centre * (0.7071067f * 1.0f + 0.1f * 0.5f);
    EXPECT_NEAR(host[0][64], expected, 1e-5f);
    EXPECT_NEAR(host[1][64], expected, 1e-5f);
    for (float& w : Source::weights)
        w = 1.0f;
}

TEST_F(Rendered, MetersFollowTheRenderedPeak)
{
    start("<X7Patch><X7Part Type=\"TestSource\" Name=\"S\"/></X7Patch>", 44100.0f, 128);
    int size = 0;
    EXPECT_EQ(*static_cast<const float*>(patch->getChunk(X7Patch::MonoMeterChunk, size)), 0.0f);
    render();
    const float mono = *static_cast<const float*>(patch->getChunk(X7Patch::MonoMeterChunk, size));
    EXPECT_EQ(size, 4);
    EXPECT_NEAR(mono, 1.0f + 0.14f * std::log(0.5f), 1e-5f);
    render();
    const float* stereo = static_cast<const float*>(patch->getChunk(X7Patch::StereoMeterChunk, size));
    EXPECT_EQ(size, 8);
    EXPECT_NEAR(stereo[0], 1.0f + 0.14f * std::log(0.25f), 1e-5f); // pan 0.5 halves each side
    EXPECT_NEAR(stereo[1], stereo[0], 1e-6f);
    part("S").unit->setParameterValue(0, 0.0f);
    render();
    EXPECT_EQ(*static_cast<const float*>(patch->getChunk(X7Patch::MonoMeterChunk, size)), 0.0f);
}

TEST_F(Rendered, PatchMidiInput)
{
    start("<X7Patch><X7Part Type=\"TestRecorder\" Name=\"R\"/></X7Patch>", 44100.0f, 64);
    render();
    auto* recorder = unitNamed<Recorder>(*patch, "R");
    struct Bend
    {
        uint8_t lsb, msb;
        float value;
    } bends[] = {{0, 64, 0.0f}, {127, 127, 1.0f}, {0, 0, -1.0f}, {0, 96, 0.5079365f}};
    for (const Bend& b : bends) {
        const uint8_t m[3] = {0xE0, b.lsb, b.msb};
        EXPECT_EQ(patch->midiEvent(m), 1);
        EXPECT_NEAR(patch->pitchBend(), b.value, 1e-6f);
    }
    // Bends are the patch's own: the parts hear of them as one record with the bend ranges.
    ASSERT_EQ(recorder->received.size(), 4u);
    const Received& bend = recorder->received[3];
    EXPECT_EQ(bend.bytes[0], 48);
    EXPECT_EQ(bend.bytes[1], 2); // "BendRangeUp" 0.1 of 0..24
    float value = 0.0f;
    std::memcpy(&value, bend.bytes + 4, 4);
    EXPECT_NEAR(value, 0.5079365f, 1e-6f);
    std::memcpy(&value, bend.bytes + 8, 4);
    EXPECT_NEAR(value, 0.0f, 1e-6f); // no transposition at the defaults
    recorder->received.clear();

    // Data entry on registered parameter 0 sets both bend ranges.
    for (const auto& cc : {std::array<uint8_t, 3>{0xB0, 101, 0}, std::array<uint8_t, 3>{0xB0, 100, 0},
                           std::array<uint8_t, 3>{0xB0, 6, 12}})
        patch->midiEvent(cc.data());
    EXPECT_FLOAT_EQ(patch->getParameterValue(X7Patch::BendRangeUp), 0.5f);
    EXPECT_FLOAT_EQ(patch->getParameterValue(X7Patch::BendRangeDown), 0.5f);
    recorder->received.clear();

    const uint8_t on[3] = {0x93, 62, 90};
    const uint8_t silentOn[3] = {0x93, 62, 0};
    EXPECT_EQ(patch->midiEvent(on), 1);
    EXPECT_EQ(patch->heldNotes().count, 1);
    EXPECT_EQ(patch->midiEvent(silentOn), 1);
    EXPECT_EQ(patch->heldNotes().count, 0); // velocity 0 acts as note-off
    ASSERT_EQ(recorder->received.size(), 2u);
    EXPECT_EQ(recorder->received[0].bytes[0], 16);
    EXPECT_EQ(recorder->received[1].bytes[0], 0x90); // the channel bits are cleared
    EXPECT_EQ(recorder->received[1].bytes[2], 0);
    const uint8_t clock[3] = {0xF8, 0, 0};
    EXPECT_EQ(patch->midiEvent(clock), 0);

    patch->setParameterValue(X7Patch::Disabled, 1.0f);
    EXPECT_EQ(patch->midiEvent(on), 0);
}

TEST(PatchRouter, GainsAndRamps)
{
    X7StreamManager buses;
    buses.prepare(1024, 2, 2);
    X7SendAndOutput router;
    router.streamManager = &buses;
    router.outputBus = 1;
    router.updateGains();
    // The pan law's constant is rounded: centre gives 1.0 to within 1e-5.
    EXPECT_NEAR(router.targetLeft, 1.0f, 1e-5f);
    EXPECT_NEAR(router.targetRight, 1.0f, 1e-5f);
    router.pan = 0.0f;
    router.updateGains();
    EXPECT_NEAR(router.targetLeft, 1.4142137f, 1e-6f);
    EXPECT_EQ(router.targetRight, 0.0f);

    // From 0 to 1 at 1/512 per sample: 1.0 after 512 samples, snapped once within 1e-4.
    router.pan = 0.5f;
    router.updateGains();
    router.rampStep = 1.0f / 512.0f;
    router.currentLeft = router.currentRight = router.currentCentre = 0.0f;
    std::vector<float> a(1024, 1.0f), b(1024, 1.0f), l(1024), r(1024);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {l.data(), r.data()};
    buses.beginBlock(out, 512, 0);
    router.process(in, 512, 0, 2);
    EXPECT_EQ(router.currentLeft, router.targetLeft);
    EXPECT_EQ(router.currentCentre, router.targetCentre);
    EXPECT_NEAR(l[511], 1.0f, 1e-4f);
    EXPECT_NEAR(l[0], 1.0f / 512.0f, 1e-6f);

    // A send whose gains are both 0 leaves its bus untouched.
    router.process(in, 16, 0, 2);
    EXPECT_EQ(buses.aux[0].channelsUsed, 0);
    router.sendOn[0] = true;
    router.sendLevel[0] = 0.5f;
    router.updateGains();
    router.process(in, 16, 0, 2);
    EXPECT_EQ(buses.aux[0].channelsUsed, 2);
}

TEST(PatchRouter, SurroundSlotsAndBusDownmix)
{
    for (int channels = 3; channels <= 8; ++channels) {
        for (bool fixed : {false, true}) {
            X7StreamManager buses;
            buses.fixedLayout = fixed;
            buses.prepare(64, channels, channels);
            std::vector<std::vector<float>> host(static_cast<std::size_t>(channels), std::vector<float>(64));
            std::vector<float*> out;
            for (auto& h : host)
                out.push_back(h.data());
            buses.beginBlock(out.data(), 64, 0);
            const int* table = X7StreamManager::kSurroundSlots[fixed ? 0 : channels - 2];
            for (int s = 0; s < X7StreamManager::Channels; ++s) {
                if (table[s] >= 0 && table[s] < channels)
                    EXPECT_EQ(buses.buses[0].routes[s], out[static_cast<std::size_t>(table[s])])
                        << channels << " slot " << s;
                else
                    EXPECT_EQ(buses.buses[0].routes[s], buses.buses[0].own[s].data())
                        << channels << " slot " << s;
            }
            EXPECT_EQ(buses.buses[0].channelsWritten, channels);
        }
    }
    const int expectedSix[8] = {0, 2, 3, 4, 1, 5, 0, 2};
    EXPECT_TRUE(std::equal(expectedSix, expectedSix + 8, X7StreamManager::kSurroundSlots[4]));

    // An output bus that received 6 channels folds its centre only; its LFE stays.
    X7StreamManager buses;
    buses.prepare(32, 2, 4);
    buses.buses[1].connected = true;
    std::vector<std::vector<float>> host(4, std::vector<float>(32));
    float* out[4] = {host[0].data(), host[1].data(), host[2].data(), host[3].data()};
    buses.beginBlock(out, 32, 0);
    float** bus = buses.outputBus(1, 6);
    EXPECT_EQ(bus[X7StreamManager::L], out[2]);
    EXPECT_EQ(bus[X7StreamManager::R], out[3]);
    bus[X7StreamManager::C][5] = 1.0f;
    bus[X7StreamManager::LFE][5] = 1.0f;
    buses.endBlock(32, 0);
    EXPECT_NEAR(host[2][5], 0.7071067f, 1e-7f);
    EXPECT_NEAR(host[3][5], 0.7071067f, 1e-7f);
    EXPECT_EQ(bus[X7StreamManager::C][5], 0.0f);
    EXPECT_EQ(bus[X7StreamManager::LFE][5], 1.0f);
}

// What reaches the host from a source that writes 0.5: level and trim, the master volume of
// the instance, and mute, each once its ramp has settled.
TEST_F(Rendered, LevelTrimMasterVolumeAndMuteSetTheOutputGain)
{
    struct Case
    {
        const char* name;
        float trim, level, master;
        bool mute;
        float expected;
    } cases[] = {
        {"defaults", 0.5f, 0.7072f, 0.5f, false, 0.5f * 8.0f * 0.3536f * 0.3536f},
        {"trim down", 0.25f, 0.7072f, 0.5f, false, 0.5f * 8.0f * 0.1768f * 0.1768f},
        {"level up", 0.5f, 1.0f, 0.5f, false, 0.5f * 2.0f},
        {"master volume", 0.5f, 0.7072f, 0.25f, false, 0.5f * 8.0f * 0.3536f * 0.3536f * 0.25f},
        {"muted", 0.5f, 1.0f, 0.5f, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outputs.clear();
        start("<X7Patch><X7Part Type=\"TestSource\" Name=\"S\"/></X7Patch>");
        render();
        patch->setParameterValue(X7Patch::LevelTrim, c.trim);
        patch->setParameterValue(X7Patch::Level, c.level);
        // As the screen sets it: on the instance, which passes it on to its patches.
        instance->setGlobalParameter(0, c.master);
        patch->setParameterValue(X7Patch::Mute, c.mute ? 1.0f : 0.0f);
        // Each block closes a third of what is left of the distance to the target gain.
        render(24);
        EXPECT_NEAR(host[0][block - 1], c.expected, 1e-3f);
        EXPECT_NEAR(host[1][block - 1], c.expected, 1e-3f);
    }
}

namespace {

// Advances the transport by block, as the host does while playing.
void renderPlaying(X7Instance& instance, wzStreamInfo& info, float** inputs, float** outputs, int block,
                   int blocks, double& beat)
{
    for (int b = 0; b < blocks; ++b) {
        info.setBeatPosition(beat);
        instance.process(inputs, outputs, block, nullptr, 0);
        beat += block * info.beatsPerSample();
    }
}

float peakOf(const float* data, int frames)
{
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i)
        peak = std::max(peak, std::fabs(data[i]));
    return peak;
}

} // namespace

TEST_F(Rendered, MetronomeClicksIntoItsOutputBusAndStartsThePatchsPlayer)
{
    // "Output Bus" 3 is the instance's output bus 2; the sequencer stand-in takes 'play'.
    start("<X7Patch><X7Part Type=\"Metronome\" Name=\"M\"><On>1</On></X7Part>"
          "<X7Part Type=\"TestRecorder\" Name=\"Seq\"/></X7Patch>",
          48000.0f, 512);
    stream->info.setBeatsPerSample(2.0 / 48000.0);
    stream->info.setSamplesPerBeat(24000.0);
    auto* player = static_cast<Recorder*>(part("Seq").unit);
    patch->setUnitParameter(part("M").unit, 6, 3.0f / 16.0f);
    double beat = 3.9; // the bar line falls in the fifth block
    float bus = 0.0f;
    float main = 0.0f;
    for (int b = 0; b < 8; ++b) {
        renderPlaying(*instance, stream->info, nullptr, outputs.data(), block, 1, beat);
        const X7StreamManager::Bus& two = instance->streamManager().buses[2];
        bus = std::max({bus, peakOf(two.own[0].data(), block), peakOf(two.own[1].data(), block)});
        main = std::max({main, peakOf(outputs[0], block), peakOf(outputs[1], block)});
    }
    EXPECT_GT(bus, 0.1f);
    EXPECT_EQ(main, 0.0f);
    EXPECT_EQ(instance->streamManager().buses[2].channelsWritten, 2);
    // Long after the click has died away the bus is silent again: each block starts it clean.
    beat = 0.5;
    renderPlaying(*instance, stream->info, nullptr, outputs.data(), block, 40, beat);
    EXPECT_LT(peakOf(instance->streamManager().buses[2].own[0].data(), block), 1e-3f);

    ASSERT_EQ(player->played.size(), 1u);
    EXPECT_EQ(player->played[0], 1);
    patch->setUnitParameter(part("M").unit, 0, 0.0f);
    renderPlaying(*instance, stream->info, nullptr, outputs.data(), block, 2, beat);
    ASSERT_EQ(player->played.size(), 2u);
    EXPECT_EQ(player->played[1], 0);
}

TEST_F(Rendered, AudioInputMixesTheDeviceInputOfTheBlock)
{
    start("<X7Patch><X7Part Type=\"AudioInput\" Name=\"In\"/></X7Patch>", 48000.0f, 512);
    // A 1 kHz tone on the left input only; the right input is silent.
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block), 0.0f);
    for (int i = 0; i < block; ++i)
        left[static_cast<std::size_t>(i)] = 0.5f * std::sin(6.2831853f * 1000.0f * i / 48000.0f);
    float* inputs[2] = {left.data(), right.data()};
    double beat = 0.0;
    renderPlaying(*instance, stream->info, inputs, outputs.data(), block, 4, beat);
    const float l = peakOf(outputs[0], block);
    EXPECT_GT(l, 0.1f);
    EXPECT_LT(peakOf(outputs[1], block), 1e-3f * l);
    // Without a device input the unit adds nothing.
    renderPlaying(*instance, stream->info, nullptr, outputs.data(), block, 1, beat);
    EXPECT_LT(peakOf(outputs[0], block), 1e-3f);
}
