#include "preferences/PreferencesControl.h"

#include "preferences/ProfilesControl.h"
#include "root/TesselTimer.h"

PreferencesControl::PreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                       const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, "Preferences", stateMap)
{
    m_profiles = vey::makeRefcounted<ProfilesControl>(this, stateMap, timer);
    addChildNode(m_profiles.get(), "Node", 0);
}

PreferencesControl::~PreferencesControl()
{
    if (m_profiles)
        m_profiles->detach(true);
}
