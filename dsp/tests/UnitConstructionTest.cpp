// What the larger units hold as soon as they are made: the state their processing starts from.

#include "dsp/tests/RandomizerChecks.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/units/X7Part.h"
#include "dsp/units/dj/DJStretcher.h"
#include "dsp/units/instruments/ElectricPianoModel.h"
#include "dsp/units/instruments/ElectricPianoRandomizer.h"
#include "dsp/units/instruments/VocalSynth.h"

#include <dsp/framework/wzStreamInfo.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Creates units by type name through x7CreateUnit and checks them before any audio is processed:
// detune tables, randomiser groups and undo, parameter counts, serial numbers and the default
// phoneme sequence. Ownership goes through a unique_ptr whose deleter calls release() in place of
// delete. A parent or stream info passed at creation is declared ahead of the units in its test,
// so it is destroyed after them.
struct Released
{
    void operator()(wzDSP* dsp) const
    {
        if (dsp)
            dsp->release();
    }
};
// Creates a unit and casts it to the wanted type. A wrong type is reported with EXPECT, because
// the ASSERT macros cannot be used in a function that returns a value; the caller gets a null
// pointer then and has to check it before use.
template <typename T> std::unique_ptr<T, Released> make(const char* name, vey::INode* parent = nullptr)
{
    wzDSP* unit = x7CreateUnit(name, parent, nullptr);
    auto* typed = dynamic_cast<T*>(unit);
    EXPECT_TRUE(typed) << name;
    return std::unique_ptr<T, Released>(typed);
}

} // namespace

TEST(UnitConstruction, ElectricPianoDrawsItsOwnKeyDetune)
{
    X7Patch patch;
    auto a = make<ElectricPianoModel>("ElectricPianoModel", &patch);
    auto b = make<ElectricPianoModel>("ElectricPianoModel", &patch);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->ownerPatch(), &patch);
    EXPECT_EQ(a->patch, &patch.voices()) << "the piano takes its voices from the patch";
    int differing = 0;
    for (int k = 0; k < ElectricPianoModel::Keys; ++k) {
        // The factor stays within a quarter of a percent either side of 1, with the upper end
        // excluded.
        EXPECT_GE(a->detune()[k], 0.9975f) << k;
        EXPECT_LT(a->detune()[k], 1.0025f) << k;
        differing += a->detune()[k] != b->detune()[k];
    }
    // Single keys may happen to draw the same factor in both pianos, so the test asks for more
    // than 100 differing keys and not for all of them.
    EXPECT_GT(differing, 100) << "two pianos must not share their detune";
}

TEST(UnitConstruction, ElectricPianoRandomizerKeepsItsGroupsAndUndoes)
{
    auto piano = make<ElectricPianoModel>("ElectricPianoModel");
    ASSERT_TRUE(piano);
    int size = 0;
    // A static_cast from void* does not adjust the address, so the chunk must hand out a pointer
    // to exactly this base type. The comparison with randomizer() below confirms that before r is
    // used.
    auto* r = static_cast<AbstractRandomizerModel*>(const_cast<void*>(piano->getChunk(x7Tag("rand"), size)));
    ASSERT_EQ(r, &piano->randomizer());
    expectGroupsEnabledInOrder(*r, {"Pickup/Model", "Shape", "Bell", "Noise", "Tremolo"});
    EXPECT_EQ(r->history.capacity(), 30);

    std::vector<float> before(ElectricPianoModel::ParameterCount);
    piano->copyValues(before.data());
    r->setGroupEnabled(ElectricPianoRandomizer::Bell, 0);
    bool moved = false;
    // One draw could leave the watched rows 0 to 12 as they were, so up to four are made, stopping
    // at the first that moves something. That stays well inside the history of 30, so undoing can
    // reach the start.
    for (int attempt = 0; attempt < 4 && !moved; ++attempt) {
        r->randomize();
        for (int i = 0; i <= 12; ++i)
            moved |= piano->getParameterValue(i) != before[size_t(i)];
    }
    EXPECT_TRUE(moved);
    // Rows 13 to 19 belong to the Bell group, which was switched off above.
    for (int i = 13; i <= 19; ++i)
        EXPECT_EQ(piano->getParameterValue(i), before[size_t(i)]) << "disabled group moved at " << i;
    EXPECT_EQ(piano->getParameterValue(32), before[32]) << "polyphony is never randomised";
    EXPECT_EQ(piano->getParameterValue(13), 1.0f);

    // Undoes every draw made above, however many the loop needed, and must end at the exact values
    // saved in before.
    while (r->canUndo())
        r->undo();
    for (int i = 0; i < ElectricPianoModel::ParameterCount; ++i)
        EXPECT_EQ(piano->getParameterValue(i), before[size_t(i)]) << i;
    EXPECT_TRUE(r->canRedo());

    // A turned knob is the new base: with every group off, a randomisation goes back to it.
    piano->setParameterValue(7, 0.25f);
    r->setAllGroupsEnabled(0);
    r->randomize();
    // Going back to the values from before the knob was turned would fail here, because the base
    // has to take in changes made outside the randomiser.
    EXPECT_EQ(piano->getParameterValue(7), 0.25f);
}

// The drum deck's sequencer and a metronome made outside a patch keep their whole tables.
TEST(UnitConstruction, CountsOfUnitsOutsideAPatch)
{
    // Serves as a parent that is a part but not a patch, so the units have a parent and still
    // stand outside any patch.
    X7Part notAPatch(nullptr, nullptr);
    struct Case
    {
        const char* name;
        // The second count adds the rows that the public one leaves out: two for BPCSequencer,
        // none for Metronome and one for VocalSynth.
        int publicCount, totalCount;
    } cases[] = {{"BPCSequencer", 73, 75}, {"Metronome", 7, 7}, {"VocalSynth", 8, 9}};
    for (const Case& c : cases) {
        std::unique_ptr<wzDSP, Released> unit(x7CreateUnit(c.name, &notAPatch, nullptr));
        ASSERT_TRUE(unit) << c.name;
        EXPECT_EQ(unit->parameterCount(false), c.publicCount) << c.name;
        EXPECT_EQ(unit->parameterCount(true), c.totalCount) << c.name;
    }
}

TEST(UnitConstruction, StretchersNumberThemselvesInOrder)
{
    auto a = make<DJStretcher>("DJStretcher");
    auto b = make<DJStretcher>("DJStretcher");
    ASSERT_TRUE(a && b);
    // Compared with the first unit and not with a fixed number, since stretchers made earlier in
    // the same process may have moved the numbering on. Nothing may create another one between the
    // two.
    EXPECT_EQ(b->serialNumber(), a->serialNumber() + 1);
}

TEST(UnitConstruction, VocalSynthStartsWithItsDefaultSequence)
{
    wzStreamInfo info;
    info.setSampleRate(48000.0f);
    std::unique_ptr<wzDSP, Released> unit(x7CreateUnit("VocalSynth", nullptr, &info));
    auto* voice = dynamic_cast<VocalSynth*>(unit.get());
    // Also catches a failed creation, because dynamic_cast of a null pointer gives null.
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->parameterCount(false), 8);
    EXPECT_EQ(voice->parameterCount(true), 9);
    // No setStreamInfo call comes before this, so the rate must have been taken from the info
    // given at creation.
    EXPECT_FLOAT_EQ(voice->inverseRate(), 1.0f / 48000.0f);
    const VocalSynth::PhonemeStep* s = voice->steps();
    EXPECT_EQ(s[0].delay, 0);
    EXPECT_EQ(s[0].transition, 10);
    EXPECT_EQ(s[0].phoneme, 17); // "l"
    EXPECT_EQ(s[1].delay, 80);
    EXPECT_EQ(s[1].transition, 25);
    EXPECT_EQ(s[1].phoneme, 9); // "ah"
    // A phoneme of -1 marks a step as unused; only the first two are filled at the start.
    for (int i = 2; i < VocalSynth::MaxSteps; ++i)
        EXPECT_EQ(s[i].phoneme, -1) << i;
}
