// The loop slots' filled states as the deck's pads show them: only the eight slots exist.

#include "engine/tests/EngineRig.h"

#include <engine/deck/controls/LoopControl.h>
#include <engine/deck/controls/LoopRegionsControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/track/TrackDeckControl.h>

#include <gtest/gtest.h>

using namespace deckprops;

TEST(LoopRegionSlotTest, SlotStatesReachTheirPadsAndSlotsPastTheEighthAreIgnored)
{
    enginetest::EngineRig rig({1});
    LoopRegionsControl& regions = rig.track(0).loopControl().loopRegions();
    // Pads are numbered from 1, so slot 0 reads LoopRegionFilled1 and slot 7 reads
    // LoopRegionFilled8.
    const auto filled = [&](int slot) {
        return isOn(rig.at(rig.deck(0, "Track/LoopRegionFilled%1").arg(slot + 1)));
    };
    // The first and last slots, 0 and 7, are mixed with -1, 8 and 100, whose states must vanish
    // without lighting a neighbouring pad.
    for (int slot : {-1, 0, 7, 8, 100})
        regions.setLoopSlotState(slot, true);
    for (int slot = 0; slot < LoopRegionsControl::RegionCount; ++slot)
        EXPECT_EQ(filled(slot), slot == 0 || slot == 7) << slot;
    // Clearing goes the same way as filling.
    regions.setLoopSlotState(7, false);
    EXPECT_FALSE(filled(7));
}
