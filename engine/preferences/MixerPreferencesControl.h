#pragma once

#include "core/statetree/StateNode.h"

#include <vector>

// The mixer preferences directly under "/Client/Preferences": microphone talk-over and
// thresholds, EQ and filter character, headphone and recording levels. The models with a mixer
// of their own add their microphone attenuation.
class MixerPreferencesControl : public RefcountedStateNode
{
public:
    MixerPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~MixerPreferencesControl() override;

    // Back to the factory settings, but the fader curve, limiter, recording gain and booth send
    // stay as the DJ set them.
    virtual void resetToDefaults();

protected:
    vey::refptr<Property> add(const char* name, const State& value, int flags);
    void resetNamed(std::initializer_list<const char*> names);
    void resetEngineValue(const char* path);

private:
    std::vector<vey::refptr<Property>> m_own;
};

class QN31MixerPreferencesControl : public MixerPreferencesControl
{
public:
    QN31MixerPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    void resetToDefaults() override;
};

class QN32MixerPreferencesControl : public MixerPreferencesControl
{
public:
    QN32MixerPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    void resetToDefaults() override;
};

class QM23MixerPreferencesControl : public QN32MixerPreferencesControl
{
public:
    QM23MixerPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
};
