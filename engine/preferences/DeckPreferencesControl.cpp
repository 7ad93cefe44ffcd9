/*
 * Builds two preference nodes in their constructors and does nothing more: one with two stored
 * two-state choices, one with a table of tuning numbers. Neither class handles changes itself, so
 * the values take effect only through whoever reads the properties from the state tree. Node name
 * and property name together form the path, so renaming either cuts its readers off.
 */
#include "engine/preferences/DeckPreferencesControl.h"

#include "engine/preferences/PreferenceValues.h"

using namespace prefvalues;

DeckPreferencesControl::DeckPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "DeckPreferences", stateMap)
{
    // The first text stands for off and the second for on, so false makes "No" the default.
    m_skipProtection = createProperty("SkipProtection", twoState("No", "Yes", false), Keep | Observe);
    m_relativeModeBehaviour = createProperty(
        "RelativeModeBehaviour", twoState("Normal", "Absolute Rotation Angle", false), Keep | Observe);
}

DeckPreferencesControl::~DeckPreferencesControl() = default;

ScratchPreferencesControl::ScratchPreferencesControl(vey::INode* parent,
                                                     const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "Scratching", stateMap)
{
    struct Tuning
    {
        const char* name;
        const char* format;
        float minimum;
        float maximum;
        float value;
    };
    // One row makes one property. The columns are name, text format, minimum, maximum and starting
    // value.
    static const Tuning tunings[] = {
        {"SpinStopSpeedWhenPlaying", "%.2f RPM", 0.0f, 33.333332f, 0.15f},
        {"MouseScratchMinimumInterpolationTime", "%.2f %%", 0.001f, 0.5f, 0.14f},
        {"MouseScratchMaximumInterpolationTime", "%.2f %%", 0.001f, 0.5f, 0.15f},
        {"MouseMaximumInterpolationAngle", "%.2f %%", 0.1f, 100.0f, 1.0f},
        {"MouseAnglePerMillimeter", "%.2f %%", 0.01f, 10.0f, 0.25f},
        {"MouseScratchDiffFilter", "%.2f %%", 0.0f, 1.0f, 0.9f},
        {"MouseAngleDecayPerSecond", "%.2f RPM", 8.0f, 10.0f, 0.8f},
        {"MouseAngleTillLinearDecay", "%.2f RPM", 100.0f, 200.0f, 0.1f},
        {"TurnsPerMinuteToStopSpin", "%.2f %%", 0.1f, 10.0f, 0.1f},
        {"ScratchMinimumInterpolationTime", "%.2f %%", 0.001f, 0.5f, 0.05f},
        {"ScratchMaximumInterpolationTime", "%.2f %%", 0.001f, 0.5f, 0.12f},
        {"MaximumInterpolationAngle", "%.2f %%", 0.1f, 100.0f, 0.17f},
        {"NudgeStartWaitTime", "%.2f %%", 0.001f, 0.5f, 0.4f},
        {"NudgeLimit", "%.2f %%", 0.0f, 1.0f, 0.5f},
        {"NudgeScaling", "%.2f %%", 10.0f, 360.0f, 1.0f},
    };
    // number() takes the starting value ahead of the limits although the row holds it last, so the
    // two orders must not be mixed up.
    for (const Tuning& tuning : tunings)
        createProperty(tuning.name,
                       number(tuning.format, tuning.value, tuning.minimum, tuning.maximum, -1.0f), Observe);
}

ScratchPreferencesControl::~ScratchPreferencesControl() = default;
