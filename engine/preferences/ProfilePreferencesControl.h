#pragma once

#include "core/statetree/StateNode.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class TesselTimer;
namespace Tessel::Utils {
class TimedRepeater;
}

// One user profile's preferences: the node "/Client/Preferences/Profile/<name>" with the deck,
// key, sync, loop, tempo-range, colour and display settings that the engine and the GUI read
// ("Application" holds the ones in force, "User" the profile the GUI edits). Holding one of
// the two track-end warning steppers steps the warning time a second at a time.
class ProfilePreferencesControl : public RefcountedStateNode
{
public:
    ProfilePreferencesControl(const std::string& name, vey::INode* parent,
                              const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer);
    ~ProfilePreferencesControl() override;

    void stateChanged(Property* property) override;

    QString nodePath() const;
    // The profile node's path ("/Client/Preferences/Profile").
    QString parentPath() const;
    void setProfileName(const QString& name);
    // "Name" empty and the profile's value set back to the factory settings.
    void resetToDefaults();
    // Makes the sibling "User" node equal to this node on the profile's value set.
    void copyToUserProfile();
    // Writes the "User" node as a profile file (after copying this node into it, unless this is
    // "User"). Nothing for an empty path; false when nothing was written.
    bool saveToFile(const QString& path);

private:
    vey::refptr<Property> add(const char* name, const State& value, int flags);
    void stepWarningTime(float seconds);

    std::unique_ptr<Tessel::Utils::TimedRepeater> m_increment;
    std::unique_ptr<Tessel::Utils::TimedRepeater> m_decrement;
    // Every property, in creation order.
    std::vector<vey::refptr<Property>> m_own;
    vey::refptr<Property> m_warningTime;
    vey::refptr<Property> m_incrementWarningTime;
    vey::refptr<Property> m_decrementWarningTime;
};

vey::refptr<ProfilePreferencesControl> makeProfilePreferencesControl(const std::string& name,
                                                                     vey::INode* parent,
                                                                     const vey::refptr<StateMap>& stateMap,
                                                                     const vey::refptr<TesselTimer>& timer);

// Applies the "User" values of a profile file to the node. A file that is not a profile (no
// "data" object holding "User") changes nothing and gives false; values the file lacks, of
// another kind or not kept by the node stay as they are.
bool loadProfileSubtree(ProfilePreferencesControl* node, const QString& path);
