#pragma once

#include "OtherStackListener.h"
#include "PositionModifierBase.h"
#include <cstdint>

class SyncModifier : public PositionModifierBase, public OtherStackListener
{
public:
    SyncModifier(PositionModifierStack& stack, int32_t deckCount);
    ~SyncModifier() override = default;
    void process(double&) override {}
    void onJump(const double& delta, const PositionModifierBase& source);
    // The beat position the sync group sees of this deck.
    double deckSyncBeatPosition() const;
};
