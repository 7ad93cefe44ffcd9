// Every registered type as a patch lives with it: made by name, rendered through silence, an
// impulse and (for the types that take MIDI) a held note, then released.

#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7Part.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Released
{
    void operator()(wzDSP* dsp) const
    {
        if (dsp)
            dsp->release();
    }
};
using Unit = std::unique_ptr<wzDSP, Released>;

constexpr int kChannels = 8; // the widest layout a unit may switch the block to
constexpr int kBlock = 128;

struct Outcome
{
    bool finite = true;
    float peak = 0.0f;
    int firstBadBlock = -1;
};

// Renders blocks in place on a wide buffer, as the patch does; the impulse lands on the first
// frame of the first block on every channel.
Outcome render(wzDSP& unit, int blocks, bool impulse)
{
    std::vector<std::vector<float>> buffers(kChannels, std::vector<float>(kBlock, 0.0f));
    float* channels[kChannels];
    for (int c = 0; c < kChannels; ++c)
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
    Outcome out;
    for (int b = 0; b < blocks; ++b) {
        for (auto& buffer : buffers)
            std::fill(buffer.begin(), buffer.end(), 0.0f);
        const bool pulse = impulse && b == 0;
        if (pulse)
            for (auto& buffer : buffers)
                buffer[0] = 1.0f;
        int flags = pulse ? 0 : wzDSP::InputSilent;
        unit.process(channels, channels, kBlock, &flags, 0);
        for (const auto& buffer : buffers)
            for (float x : buffer) {
                if (!std::isfinite(x)) {
                    if (out.finite)
                        out.firstBadBlock = b;
                    out.finite = false;
                } else {
                    out.peak = std::max(out.peak, std::fabs(x));
                }
            }
    }
    return out;
}

std::vector<std::string> registeredNames()
{
    std::vector<std::string> names;
    X7UnitRegistry& registry = X7UnitRegistry::instance();
    for (int i = 0; i < registry.count(); ++i)
        names.emplace_back(registry.at(i)->name);
    return names;
}

class EveryUnit : public ::testing::TestWithParam<std::string>
{
};

} // namespace

TEST_P(EveryUnit, LivesThroughSilenceAndAnImpulse)
{
    const std::string& name = GetParam();
    const X7UnitRegistry::Entry* entry = X7UnitRegistry::instance().find(name.c_str());
    ASSERT_NE(entry, nullptr);
    wzStreamInfo info;
    info.setSampleRate(48000.0f);
    info.setBlockSize(kBlock);
    info.setTempo(120.0);

    // Outside a patch (no parent, or a parent that is not a patch and answers no patch
    // services) a unit either stands alone or is refused without a crash.
    X7Part notAPatch(nullptr, &info);
    for (vey::INode* parent : {static_cast<vey::INode*>(nullptr), static_cast<vey::INode*>(&notAPatch)}) {
        SCOPED_TRACE(parent ? "under a part" : "without a parent");
        Unit alone(x7CreateUnit(name.c_str(), parent, &info));
        if (alone) {
            EXPECT_EQ(alone->parameterCount(true), entry->table->totalCount);
            const Outcome quiet = render(*alone, 8, false);
            EXPECT_TRUE(quiet.finite) << "silence, block " << quiet.firstBadBlock;
            const Outcome pulse = render(*alone, 64, true);
            EXPECT_TRUE(pulse.finite) << "impulse, block " << pulse.firstBadBlock;
        }
    }

    X7Patch patch;
    Unit unit(x7CreateUnit(name.c_str(), &patch, &info));
    ASSERT_TRUE(unit) << "not created inside a patch";
    EXPECT_EQ(unit->parameterCount(true), entry->table->totalCount);

    const Outcome quiet = render(*unit, 16, false);
    EXPECT_TRUE(quiet.finite) << "silence, block " << quiet.firstBadBlock;
    const Outcome pulse = render(*unit, 375, true); // a second at 48 kHz: feedback paths ring out
    EXPECT_TRUE(pulse.finite) << "impulse, block " << pulse.firstBadBlock;
    EXPECT_LT(pulse.peak, 64.0f) << "an impulse of 1 should not blow up";

    unit.reset();
}

// The same type as the one part of a patch on an instance: the host's input carries an impulse,
// the transport runs and a note is held and let go through the instance's MIDI entry.
TEST_P(EveryUnit, PlaysAsThePartOfAPatch)
{
    const std::string& name = GetParam();
    if (name == "X7Part")
        GTEST_SKIP() << "the patch's own part type";
    wzStreamInfo info;
    info.setSampleRate(48000.0f);
    info.setBlockSize(kBlock);
    info.setInputChannels(2);
    info.setOutputChannels(2);
    info.setTempo(120.0);
    X7Instance instance(nullptr, &info);
    instance.setStreamInfo(&info);
    const std::string doc = "<X7Patch><X7Part Type=\"" + name + "\" Name=\"U\"/></X7Patch>";
    X7Patch* patch = instance.loadPatch(doc.data(), static_cast<int>(doc.size()));
    ASSERT_TRUE(patch);
    instance.addPatch(patch);

    std::vector<float> in[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    double beat = 0.0;
    bool finite = true;
    int firstBad = -1;
    auto play = [&](int blocks, bool impulse) {
        for (int b = 0; b < blocks; ++b) {
            for (auto& v : in)
                std::fill(v.begin(), v.end(), 0.0f);
            if (impulse && b == 0)
                in[0][0] = in[1][0] = 1.0f;
            info.setBeatPosition(beat);
            instance.process(inputs, outputs, kBlock, nullptr, 0);
            beat += kBlock * info.beatsPerSample();
            for (const auto& v : out)
                for (float x : v)
                    if (!std::isfinite(x) && finite) {
                        finite = false;
                        firstBad = b;
                    }
        }
    };
    play(8, false);
    play(64, true);
    const uint8_t on[3] = {0x90, 60, 100};
    instance.midiEvent(on, 3);
    play(100, false);
    const uint8_t off[3] = {0x80, 60, 0};
    instance.midiEvent(off, 3);
    play(100, false);
    EXPECT_TRUE(finite) << "block " << firstBad;
}

INSTANTIATE_TEST_SUITE_P(Registry, EveryUnit, ::testing::ValuesIn(registeredNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
