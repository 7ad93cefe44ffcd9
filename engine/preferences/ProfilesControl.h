#pragma once

#include "statetree/StateNode.h"

class ProfilePreferencesControl;
class TesselTimer;

// "/Client/Preferences/Profile": the two profile nodes, "Application" (the values in force,
// the only one kept in the client state) and "User" (the profile the GUI edits).
class ProfilesControl : public RefcountedStateNode
{
public:
    ProfilesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                    const vey::refptr<TesselTimer>& timer);
    ~ProfilesControl() override;

    const vey::refptr<ProfilePreferencesControl>& application() const { return m_application; }
    const vey::refptr<ProfilePreferencesControl>& user() const { return m_user; }

private:
    vey::refptr<ProfilePreferencesControl> m_application;
    vey::refptr<ProfilePreferencesControl> m_user;
};
