// What a deck's performance pads drive in each deck type and pad mode.

#include <engine/root/ControlConstants.h>
#include <engine/root/PadModeTables.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace padtables;

namespace {

// Looks the mode up by name, so the rows below do not depend on numeric mode indexes: the name's
// position in modeNames is the index handed to padModeDescriptor. A deck type without a table, or
// a name not in its list, gives -1 and does not fail here. Pads count from 0 and decks from 1.
PadBinding bind(int type, const char* modeName, int pad, int deck)
{
    const DeckTypePadModes* modes = deckTypePadModes(type);
    const int mode = modes ? int(modes->modeNames.indexOf(QString::fromLatin1(modeName))) : -1;
    return bindPad(padModeDescriptor(type, mode), pad, deck);
}

} // namespace

// The order of the names matters as well as their spelling, since bind() turns a name's position
// into the mode index.
TEST(PadModeTables, ModesPerDeckType)
{
    // Asserted, not expected, because the next check dereferences the pointer.
    ASSERT_TRUE(deckTypePadModes(TrackDeck));
    EXPECT_EQ(deckTypePadModes(TrackDeck)->modeNames,
              (QStringList{"CUES", "LOOPS", "MANUAL", "AUTO", "ROLL", "SLICER", "FIXED"}));
    EXPECT_EQ(deckTypePadModes(ClipDeck)->modeNames, (QStringList{"TOP", "BOTTOM"}));
    EXPECT_EQ(deckTypePadModes(BpcDeck)->modeNames, (QStringList{"SAMPLES", "PATTERNS", "MUTE", "REPEAT"}));
    // Deck types without pad modes give a null table, which callers have to test before reading
    // modeNames.
    EXPECT_FALSE(deckTypePadModes(3));
    EXPECT_FALSE(deckTypePadModes(-1));
    EXPECT_EQ(padCount(), 8u);
    EXPECT_EQ(padModeGroupNames(), (QStringList{"Cue", "Loop1", "Loop2", "Slicer"}));
}

TEST(PadModeTables, PadsBindToTheirDecksProperties)
{
    struct Case
    {
        int type;
        const char* mode;
        int pad;
        int deck;
        Role role;
        const char* path; // "" for no target
    };
    // Pads count from 0 but the property names from 1, so pad 2 is QuickCue3. AUTO adds 4 instead:
    // pads 0 to 7 give SetAutoLoop4 to SetAutoLoop11. BOTTOM continues after the first eight pads,
    // so its pad 0 is Pad9. MANUAL pad 0 has the action's own path as its State, while ROLL leaves
    // State empty.
    const Case cases[] = {
        {TrackDeck, "CUES", 2, 2, Action, "/Engine/Deck2/Track/QuickCue3"},
        {TrackDeck, "CUES", 2, 2, Flash, "/Engine/Deck2/Track/QuickCue3"},
        {TrackDeck, "CUES", 2, 2, BackgroundActive, ""},
        {TrackDeck, "CUES", 2, 2, Rejected, ""},
        {TrackDeck, "MANUAL", 4, 1, Action, "/Engine/Deck1/Track/LoopIn"},
        {TrackDeck, "MANUAL", 4, 1, ShiftAction, "/Engine/Deck1/Track/DeleteLoopIn"},
        {TrackDeck, "MANUAL", 4, 1, State, "/Engine/Deck1/Track/LoopInState"},
        {TrackDeck, "MANUAL", 0, 3, State, "/Engine/Deck3/Track/HalveLoop"},
        {TrackDeck, "MANUAL", 6, 1, State, "/Engine/Deck1/Track/LoopEnableState"},
        {TrackDeck, "AUTO", 0, 1, Action, "/Engine/Deck1/Track/SetAutoLoop4"},
        {TrackDeck, "AUTO", 7, 1, Action, "/Engine/Deck1/Track/SetAutoLoop11"},
        {TrackDeck, "AUTO", 7, 1, State, "/Engine/Deck1/Track/SetAutoLoopState11"},
        {TrackDeck, "AUTO", 7, 1, BackgroundActive, "/Engine/Deck1/Track/SetAutoLoopState11"},
        {TrackDeck, "ROLL", 0, 1, State, ""},
        {TrackDeck, "ROLL", 0, 1, Flash, "/Engine/Deck1/Track/Loop/QuickLoop1"},
        {TrackDeck, "ROLL", 0, 1, ShiftAction, "/Engine/Deck1/Track/Loop/QuickLoop1"},
        {TrackDeck, "LOOPS", 7, 4, BackgroundActive, "/Engine/Deck4/Track/LoopRegion8BackgroundActive"},
        {TrackDeck, "FIXED", 1, 1, Flash, "/Engine/Deck1/Track/Slicer/Slice2"},
        {ClipDeck, "BOTTOM", 0, 1, Action, "/Engine/Deck1/Sampler/Pad9/Play"},
        {ClipDeck, "BOTTOM", 7, 1, Rejected, "/Engine/Deck1/Sampler/Pad16/RejectedContentFlash"},
        {BpcDeck, "MUTE", 3, 2, ShiftAction, ""},
        {BpcDeck, "REPEAT", 3, 2, ShiftAction, "/Engine/Deck2/BPC/Pad4/ShiftRepeat"},
        {BpcDeck, "SAMPLES", 0, 1, Flash, "/Engine/Deck1/BPC/Pad1/SampleTriggered"},
    };
    for (const Case& c : cases) {
        const PadBinding b = bind(c.type, c.mode, c.pad, c.deck);
        // The role is the index into paths. QString compares null and empty strings as equal, so
        // "" matches either.
        EXPECT_EQ(b.paths[size_t(c.role)], QString::fromLatin1(c.path))
            << c.mode << " pad " << c.pad << " role " << c.role;
    }
    // realPadIndex stays zero-based, unlike the number in the path: BOTTOM pad 7 is 8 + 7 = 15,
    // yet its path says Pad16.
    EXPECT_EQ(bind(TrackDeck, "CUES", 2, 2).realPadIndex, 2);
    EXPECT_EQ(bind(ClipDeck, "BOTTOM", 0, 1).realPadIndex, 8);
    EXPECT_EQ(bind(ClipDeck, "BOTTOM", 7, 1).realPadIndex, 15);
}

TEST(PadModeTables, NoModeOrAPadPastItLeavesThePadWithoutTargets)
{
    // One miss for each argument: deck type 3 has no modes, mode 7 is one past the track deck's 0
    // to 6, and pad 8 is one past 0 to 7.
    for (const PadBinding& b :
         {bindPad(padModeDescriptor(3, 0), 0, 1), bindPad(padModeDescriptor(TrackDeck, 7), 0, 1),
          bindPad(padModeDescriptor(TrackDeck, 0), 8, 1)}) {
        // 0 is a real pad, so -1 marks the unbound one.
        EXPECT_EQ(b.realPadIndex, -1);
        for (const QString& path : b.paths)
            EXPECT_TRUE(path.isEmpty());
    }
    // Switching between the two slicer modes changes no target.
    for (int pad = 0; pad < 8; ++pad)
        EXPECT_EQ(bind(TrackDeck, "SLICER", pad, 1).paths, bind(TrackDeck, "FIXED", pad, 1).paths);
}

TEST(PadModeTables, GuiModelsBindWithoutFallingBackToTheAction)
{
    // Here the deck counts from 0, unlike in bind(): deck 0 gives Deck1.
    const auto manual = guiPadPaths(PadsControlModelManualLoops, 0, 0);
    EXPECT_EQ(manual[Action], QStringLiteral("/Engine/Deck1/Track/HalveLoop"));
    EXPECT_TRUE(manual[State].isEmpty()) << "no fall-back in the GUI set";
    EXPECT_TRUE(manual[Label].isEmpty()) << "the GUI manual-loop model has no labels";
    EXPECT_FALSE(bind(TrackDeck, "MANUAL", 0, 1).paths[Label].isEmpty()) << "the engine set has them";
    // The engine's CUES mode does give Flash a path, the same as its action; this model leaves it
    // empty.
    const auto cues = guiPadPaths(PadsControlModelCues, 7, 1);
    EXPECT_EQ(cues[Icon], QStringLiteral("/Engine/Deck2/Track/QuickCue8Icon"));
    EXPECT_TRUE(cues[Flash].isEmpty());
    EXPECT_EQ(guiPadPaths(PadsControlModelSlicer, 2, 0)[Flash],
              QStringLiteral("/Engine/Deck1/Track/Slicer/Slice3"));
}

// The sampler's pad meter over its -40 dB floor.
TEST(ControlConstantsTest, TheSamplerMeterShowsTheLevelAboveMinusFortyDecibels)
{
    // -40 dB as an amplitude: 10^(-40/20) = 0.01.
    EXPECT_FLOAT_EQ(controlconstants::SamplerMeterFloor, 0.01f);
    struct Case
    {
        float level;
        float shown;
    };
    // The meter is linear in decibels between floor and full level: 0.1 is -20 dB, halfway up, so
    // 0.5. A level of 4, about +12 dB, is held at 1. Zero, negative and NaN levels, which have no
    // usable logarithm, show 0.
    for (const Case& c : {Case{controlconstants::SamplerMeterFloor, 0.0f}, Case{0.0f, 0.0f}, Case{-1.0f, 0.0f},
                          Case{std::nanf(""), 0.0f}, Case{0.1f, 0.5f}, Case{1.0f, 1.0f}, Case{4.0f, 1.0f}})
        EXPECT_NEAR(controlconstants::samplerMeterValue(c.level), c.shown, 1e-5) << c.level;
}
