// The performance pads of a deck: the deck's type offers the pad views, the selected view points
// every pad at the deck's own controls, and a change of view keeps the slicer and the loops of
// the view left behind in step.

#include "engine/tests/EngineRig.h"

#include <engine/root/DeckPadControl.h>

#include "core/statetree/RedirectProperty.h"

#include <gtest/gtest.h>

using namespace deckprops;
using enginetest::EngineRig;

namespace {

// Counts the commands a trigger or hold property is sent (a press may send more than one).
struct PressCounter : Property::Filter
{
    // Tallies `Command` only and answers true in every mode, so a watched property still carries
    // out what it is sent while the counter listens.
    bool accept(int mode, const State&) override
    {
        if (mode == Command)
            ++presses;
        return true;
    }
    int presses = 0;
};

// Deck arguments here count from 0 while property paths count from 1: `target(1, 3, "Action")`
// reads `/Engine/Deck2/Pads/Pad3/Action`.
struct PadRig : EngineRig
{
    // One idle pass runs before the test body, so a test can read the first view and its pad
    // targets without selecting anything.
    PadRig() : EngineRig({2, QStringLiteral("QM25"), {QStringLiteral(".flac")}, {}}) { engine->idle(); }
    ~PadRig()
    {
        // A destructor's body runs before members and the base are destroyed, so the filters come
        // off while the engine's properties still exist.
        for (auto& c : counters)
            c->detach();
    }

    Property* pads(int deck, const char* name) { return at(EngineRig::deck(deck, "Pads/") + QLatin1String(name)); }
    // The property a pad property forwards to, as the screen reads it.
    Property* through(int deck, const char* name)
    {
        // The result is null both for a property that is no redirect and for a redirect without a
        // target. Use `target()` where a test must tell the two apart.
        auto* redirect = dynamic_cast<RedirectProperty*>(pads(deck, name));
        return redirect ? redirect->target().get() : nullptr;
    }
    // Where a pad property of deck `deck` (0-based) points now; empty while unassigned.
    QString target(int deck, int pad, const char* role)
    {
        vey::refptr<Property> p = map->findProperty(EngineRig::deck(deck, "Pads/Pad") + QString::number(pad) +
                                                    QLatin1Char('/') + QLatin1String(role));
        auto* redirect = dynamic_cast<RedirectProperty*>(p.get());
        // The marker keeps a wrong path or a plain property from passing as an unassigned pad:
        // only a redirect that points nowhere gives the empty string.
        if (!redirect)
            return QStringLiteral("<no redirect>");
        vey::refptr<Property> aim = redirect->target();
        return aim ? aim->path() : QString();
    }
    QString view(int deck = 0) { return displayText(pads(deck, "View")); }
    void select(const char* view, int deck = 0)
    {
        selectText(pads(deck, "View"), QString::fromLatin1(view));
        // Idling here lets callers check the new view's targets, and what happened to the view
        // left behind, straight after `select`.
        engine->idle();
    }
    int& watch(const char* relative)
    {
        Property* p = at(EngineRig::deck(0, relative));
        auto counter = vey::makeRefcounted<PressCounter>();
        p->addFilter(counter.get());
        // The returned reference points into the counter, not the vector, so it stays valid when
        // later watches make the vector grow. Holding the counter here keeps it alive as long as
        // the rig.
        counters.push_back(counter);
        return counter->presses;
    }
    // Renders a block and idles before each check, for results that appear only after the engine
    // has run. False means the wait gave up.
    bool stepUntil(const std::function<bool()>& done)
    {
        return qm25test::waitUntil([&] {
            block();
            engine->idle();
            return done();
        });
    }
    std::vector<vey::refptr<PressCounter>> counters;
};

} // namespace

// Deck 2 stays on its first view while deck 1 changes, so deck 2's targets also show that the
// views are independent.
TEST(DeckPadControlTest, TheDeckTypeOffersItsViewsAndTheViewBindsEveryPad)
{
    PadRig rig;
    ASSERT_TRUE(rig.engine->decks()[1]->pads());
    EXPECT_FALSE(rig.engine->decks()[1]->secondPads()) << "one set of pads on this model";
    EXPECT_EQ(entries(rig.pads(1, "View")),
              (QStringList{"CUES", "LOOPS", "MANUAL", "AUTO", "ROLL", "SLICER", "FIXED"}));
    EXPECT_EQ(rig.view(1), QStringLiteral("CUES"));
    EXPECT_EQ(rig.target(1, 3, "Action"), QStringLiteral("/Engine/Deck2/Track/QuickCue3"));
    EXPECT_EQ(rig.target(1, 3, "Flash"), QStringLiteral("/Engine/Deck2/Track/QuickCue3"));
    EXPECT_EQ(rig.target(1, 3, "State"), QStringLiteral("/Engine/Deck2/Track/QuickCue3Exists"));
    // The empty string means the redirect is there but this view gives it no target.
    EXPECT_EQ(rig.target(1, 3, "BackgroundActive"), QString());
    EXPECT_EQ(rig.target(1, 8, "Label"), QStringLiteral("/Engine/Deck2/Track/QuickCue8Name"));

    rig.select("MANUAL");
    EXPECT_EQ(rig.target(0, 1, "State"), QStringLiteral("/Engine/Deck1/Track/HalveLoop"));
    EXPECT_EQ(rig.target(0, 5, "State"), QStringLiteral("/Engine/Deck1/Track/LoopInState"));
    EXPECT_EQ(rig.target(0, 5, "ShiftAction"), QStringLiteral("/Engine/Deck1/Track/DeleteLoopIn"));
    EXPECT_EQ(rig.target(1, 1, "Action"), QStringLiteral("/Engine/Deck2/Track/QuickCue1"))
        << "each deck has its own view";

    // The clip deck's views: the second row of sampler pads counts on from 9.
    setSelectedIndex(rig.at(EngineRig::deck(0, "Type")), 1);
    rig.engine->idle();
    EXPECT_EQ(entries(rig.pads(0, "View")), (QStringList{"TOP", "BOTTOM"}));
    EXPECT_EQ(rig.view(), QStringLiteral("TOP"));
    EXPECT_EQ(integer(rig.pads(0, "Pad1/RealPadIndex")), 0);
    rig.select("BOTTOM");
    EXPECT_EQ(rig.target(0, 1, "Action"), QStringLiteral("/Engine/Deck1/Sampler/Pad9/Play"));
    // `RealPadIndex` counts from 0 and the sampler paths from 1: on BOTTOM, pad 1 has index 0 + 8
    // = 8 and plays `Pad9`, and pad 8 has 7 + 8 = 15.
    EXPECT_EQ(integer(rig.pads(0, "Pad1/RealPadIndex")), 8);
    EXPECT_EQ(integer(rig.pads(0, "Pad8/RealPadIndex")), 15);
    setSelectedIndex(rig.at(EngineRig::deck(0, "Type")), 0);
    rig.engine->idle();
    EXPECT_EQ(rig.view(), QStringLiteral("CUES")) << "a new type lands on its first view";
    // The type was changed while BOTTOM was selected, so this also checks that its offset of 8 is
    // gone.
    EXPECT_EQ(integer(rig.pads(0, "Pad1/RealPadIndex")), 0);
}

TEST(DeckPadControlTest, ThePadsOfTheTwoRowModelsComeTwice)
{
    EngineRig rig({1, QStringLiteral("QS41"), {QStringLiteral(".flac")}, {}});
    ASSERT_TRUE(rig.engine->decks()[0]->secondPads());
    EXPECT_EQ(displayText(rig.at(EngineRig::deck(0, "Pads2/View"))), QStringLiteral("CUES"));
}

TEST(DeckPadControlTest, EnteringAndLeavingTheSlicerEndsTheLoopsOfTheViewLeft)
{
    PadRig rig;
    Property* active = rig.at(EngineRig::deck(0, "Track/Slicer/Active"));
    Property* fixed = rig.at(EngineRig::deck(0, "Track/Slicer/Fixed"));
    int& cancels = rig.watch("Track/LoopRegionCancel");
    int& deletes = rig.watch("Track/DeleteLoopIn");

    rig.select("LOOPS");
    rig.select("SLICER");
    // `cancels` is a live reference that goes on counting, so the tally is copied to compare with
    // after later view changes.
    const int cancelled = cancels;
    EXPECT_GT(cancels, 0) << "the saved loop of the view left is cancelled";
    EXPECT_TRUE(isOn(active));
    EXPECT_FALSE(isOn(fixed));
    EXPECT_EQ(rig.target(0, 2, "Action"), QStringLiteral("/Engine/Deck1/Track/Slicer/Slice2"));
    rig.select("FIXED");
    EXPECT_TRUE(isOn(fixed));
    EXPECT_TRUE(isOn(active)) << "from one slicer view to the other the slicer stays on";
    rig.select("CUES");
    EXPECT_FALSE(isOn(active));

    // A loop-in waiting for its loop-out is dropped only when there is one.
    rig.select("MANUAL");
    // No track is loaded yet, so no loop-in can be waiting and leaving MANUAL must send no delete.
    rig.select("FIXED");
    EXPECT_EQ(deletes, 0);
    ASSERT_TRUE(rig.load(0));
    rig.select("MANUAL");
    setOn(rig.pads(0, "Pad5/Action"), true);
    setOn(rig.pads(0, "Pad5/Action"), false);
    ASSERT_TRUE(rig.stepUntil([&] { return isOn(rig.through(0, "Pad5/State")); })) << "a loop-in waits";
    rig.select("FIXED");
    // Read by its own path, because `Pad5/State` no longer points at the loop-in once FIXED is
    // selected.
    EXPECT_FALSE(isOn(rig.at(EngineRig::deck(0, "Track/LoopInState")))) << "the waiting loop-in is dropped";
    EXPECT_EQ(cancels, cancelled) << "only a saved loop is cancelled";

    // A held roll is let go; the others are left alone.
    rig.select("ROLL");
    Property* third = rig.at(EngineRig::deck(0, "Track/Loop/QuickLoop3"));
    setOn(third, true);
    // Watched only after ROLL is selected, so the count covers just what leaving that view sends
    // to a roll nobody holds.
    int& fifth = rig.watch("Track/Loop/QuickLoop5");
    rig.select("SLICER");
    EXPECT_FALSE(isOn(third));
    EXPECT_EQ(fifth, 0);
}

TEST(DeckPadControlTest, TheFixedSlicerThePadLockAndTheBpmEditorChooseTheView)
{
    PadRig rig;
    Property* fixed = rig.at(EngineRig::deck(0, "Track/Slicer/Fixed"));
    setOn(fixed, true);
    rig.engine->idle();
    EXPECT_EQ(rig.view(), QStringLiteral("FIXED"));
    EXPECT_TRUE(isOn(rig.at(EngineRig::deck(0, "Track/Slicer/Active"))));
    rig.select("AUTO");
    // The view has already moved on to AUTO, so switching `Fixed` off must not pull it elsewhere.
    setOn(fixed, false);
    rig.engine->idle();
    EXPECT_EQ(rig.view(), QStringLiteral("AUTO")) << "the slicer going unfixed leaves the view";

    Property* lock = rig.at(QStringLiteral("/Client/Preferences/Profile/Application/PadLock"));
    // `setOn` needs a two-state property, so the lock is given that shape unless it already has
    // it.
    if (lock->type() != StateTag::TwoState)
        lock->setState(StateValue::makeTwoStateValue("Off", "On", false));
    struct Step
    {
        bool locked;
        const char* expected;
    };
    // A change of the lock moves the view, not its level: turning it on takes ROLL to CUES,
    // setting it on again leaves ROLL, and turning it off gives CUES again.
    for (const Step& s : {Step{true, "CUES"}, Step{true, "ROLL"}, Step{false, "CUES"}}) {
        rig.select("ROLL");
        setOn(lock, s.locked);
        rig.engine->idle();
        EXPECT_EQ(rig.view(), QString::fromLatin1(s.expected)) << "lock " << s.locked;
    }

    Property* editBpm = rig.at(QStringLiteral("/GUI/TrackDeckEditBPM1"));
    if (editBpm->type() != StateTag::TwoState)
        editBpm->setState(StateValue::makeTwoStateValue("Off", "On", false));
    // Starts away from CUES, so that the editor's move to that view can be seen.
    rig.select("LOOPS");
    setOn(editBpm, true);
    rig.engine->idle();
    EXPECT_EQ(rig.view(), QStringLiteral("CUES"));
    EXPECT_FALSE(editable(rig.pads(0, "View")));
    setOn(editBpm, false);
    rig.engine->idle();
    EXPECT_TRUE(editable(rig.pads(0, "View")));
}

TEST(DeckPadControlTest, APadPressReachesWhatTheViewBindsItTo)
{
    PadRig rig;
    ASSERT_TRUE(rig.load(0));
    // Watches the cue itself rather than the pad, so a count proves that the press was forwarded.
    int& cue = rig.watch("Track/QuickCue2");
    setOn(rig.pads(0, "Pad2/Action"), true);
    setOn(rig.pads(0, "Pad2/Action"), false);
    EXPECT_GE(cue, 1);
    ASSERT_TRUE(rig.stepUntil([&] { return isOn(rig.at(EngineRig::deck(0, "Track/QuickCue2Exists"))); }));
    EXPECT_TRUE(isOn(rig.through(0, "Pad2/State"))) << "the pad lights with the cue it set";
    EXPECT_EQ(text(rig.through(0, "Pad2/Label")), QStringLiteral("Cue 2"));
}
