#include "preferences/ProfilesControl.h"

#include "preferences/ProfilePreferencesControl.h"
#include "root/TesselTimer.h"

ProfilesControl::ProfilesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                 const vey::refptr<TesselTimer>& timer)
    : RefcountedStateNode(parent, "Profile", stateMap)
{
    m_application = makeProfilePreferencesControl("Application", this, stateMap, timer);
    m_user = makeProfilePreferencesControl("User", this, stateMap, timer);
    // Only the values in force are listed, and so kept between runs.
    addChildNode(m_application.get(), "Node", 0);
}

ProfilesControl::~ProfilesControl()
{
    if (m_user)
        m_user->detach(true);
    if (m_application)
        m_application->detach(true);
}
