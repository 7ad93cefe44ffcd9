#pragma once

#include "core/statetree/StateNode.h"

#include <memory>
#include <string>

class DeckPreferencesControl;
class EmbeddedPreferencesControl;
class MixerPreferencesControl;
class ProfilesControl;
class ScratchPreferencesControl;
class TesselTimer;
namespace Tessel::Utils {
class TimedRepeater;
}

// "/Client/Preferences": the player's user settings. The client builds it right after the
// client state is read and before the engine, whose controls read the preferences when they
// are made. Besides its own settings it builds the profile node, the device node (players and
// consoles), the mixer node of the model, "DeckPreferences" and "Scratching".
class PreferencesControl : public RefcountedStateNode
{
public:
    PreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                       const vey::refptr<TesselTimer>& timer);
    ~PreferencesControl() override;

    const vey::refptr<ProfilesControl>& profiles() const { return m_profiles; }
    const vey::refptr<EmbeddedPreferencesControl>& device() const { return m_device; }
    const vey::refptr<MixerPreferencesControl>& mixer() const { return m_mixer; }

    void stateChanged(Property* property) override;

private:
    enum Hold
    {
        InputUp,
        InputDown,
        OutputUp,
        OutputDown,
        ToleranceUp,
        ToleranceDown,
        HoldCount
    };

    vey::refptr<Property> add(const char* name, const State& value, int flags);
    void createRampDownTime(const std::string& name);
    void createRampDownTimes();
    void createNodes();
    void stepInteger(Property* property, int delta);
    void stepTolerance(float delta);
    void resetAll();

    vey::refptr<TesselTimer> m_timer;
    vey::refptr<ProfilesControl> m_profiles;
    vey::refptr<EmbeddedPreferencesControl> m_device;
    vey::refptr<MixerPreferencesControl> m_mixer;
    vey::refptr<DeckPreferencesControl> m_deck;
    vey::refptr<ScratchPreferencesControl> m_scratching;
    std::unique_ptr<Tessel::Utils::TimedRepeater> m_repeaters[HoldCount];
    vey::refptr<Property> m_holds[HoldCount];

    vey::refptr<Property> m_resetSampleCounter;
    vey::refptr<Property> m_sampleCounter;
    vey::refptr<Property> m_nudgeSensitivity;
    vey::refptr<Property> m_inputCompensation;
    vey::refptr<Property> m_outputCompensation;
    vey::refptr<Property> m_quantTolerance;
    vey::refptr<Property> m_crashOnFreeze;
    vey::refptr<Property> m_simDisconnects;
    vey::refptr<Property> m_resetAll;
    std::vector<vey::refptr<Property>> m_own;
};
