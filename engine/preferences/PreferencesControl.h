#pragma once

#include "statetree/StateNode.h"

class ProfilesControl;
class TesselTimer;

// "/Client/Preferences": the player's user settings. The client builds it right after the
// client state is read and before the engine, whose controls read the preferences when they
// are made.
class PreferencesControl : public RefcountedStateNode
{
public:
    PreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<TesselTimer>& timer);
    ~PreferencesControl() override;

    const vey::refptr<ProfilesControl>& profiles() const { return m_profiles; }

private:
    vey::refptr<ProfilesControl> m_profiles;
};
