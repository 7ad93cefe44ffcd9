/*
 * Declares the mixer settings as properties with their ranges and start values, and puts a chosen
 * part of them back to default on request. The base constructor adds the common settings and each
 * model's constructor then adds its own through the same add method. Resetting follows the same
 * chain: an override calls its base first and then names its additions. Some reset values belong
 * to the engine and are reached by full path instead of through this node.
 */
#include "engine/preferences/MixerPreferencesControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/preferences/PreferenceValues.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

using namespace prefvalues;

MixerPreferencesControl::MixerPreferencesControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, std::string(), stateMap)
{
    // The fader curve follows the hardware and is sent its attributes each start.
    add("FaderCurve", number("", 80.0f / 127.0f, 0.0f, 127.0f, 1.0f), AttributeFlagB);
    // The second argument of number is a position from 0 to 1 within the range, not a value in dB:
    // 1.0 over -40 to -20 starts at -20 dB.
    add("MicTalkoverLevel", number("%.0f dB", 1.0f, -40.0f, -20.0f, 1.0f), Keep);
    add("MicTalkoverResume", twoState("Normal", "Fast", true), Keep);
    // 0.6 of the 50 dB span above -80 gives a start of -50 dB, the same for both microphones.
    const State threshold = number("%.0f dB", 0.6f, -80.0f, -30.0f, 1.0f);
    add("Mic1Threshold", threshold, Keep);
    add("Mic2Threshold", threshold, Keep);
    add("EQType", twoState("Isolate", "Norm", true), Keep);
    // Index 7 counts from zero and selects "2200 Hz"; inserting an entry before it would shift the
    // default.
    add("EQHighXO",
        list({"1000 Hz", "1100 Hz", "1300 Hz", "1400 Hz", "1600 Hz", "1800 Hz", "2000 Hz", "2200 Hz",
              "2500 Hz", "2800 Hz", "3200 Hz", "3600 Hz", "4000 Hz", "4500 Hz", "5000 Hz", "5600 Hz",
              "6300 Hz", "7100 Hz", "8000 Hz"},
             7),
        Keep);
    // Index 7 is "220 Hz" here.
    add("EQLowXO",
        list({"100 Hz", "110 Hz", "130 Hz", "140 Hz", "160 Hz", "180 Hz", "200 Hz", "220 Hz", "250 Hz",
              "280 Hz", "320 Hz", "360 Hz", "400 Hz", "450 Hz", "500 Hz", "560 Hz", "630 Hz", "710 Hz",
              "800 Hz"},
             7),
        Keep);
    add("DualFilterRes", number("%.0f", 9.0f / 15.0f, 0.0f, 15.0f, 1.0f), Keep);
    add("FilterExtremeType", twoState("Kill", "Bleed", false), Keep);
    // 0.65 of the 20 dB span above -10 gives 3 dB.
    add("HeadphoneGain", number("%.0f dB", 0.65f, -10.0f, 10.0f, 1.0f), Keep);
    add("CueSolo", twoState("Off", "On", false), Keep);
    // 0.571429 is 20/35, which places the start at 0 dB in the range -20 to 15.
    add("NoiseSweepLevel", number("%.0f dB", 0.571429f, -20.0f, 15.0f, 1.0f), Keep);
    // The minus sign comes from the format, so the range holds positive amounts and 1.0 shows as
    // "-13 dB".
    add("MasterLimiter", number("-%.0f dB", 1.0f, 6.0f, 13.0f, 1.0f), Keep);
    add("RecordingGain", number("%.0f dB", 0.5f, -20.0f, 20.0f, 1.0f), Keep);
    add("SendMicBooth", twoState("Off", "On", false), Keep);
}

MixerPreferencesControl::~MixerPreferencesControl() = default;

vey::refptr<Property> MixerPreferencesControl::add(const char* name, const State& value, int flags)
{
    vey::refptr<Property> property = createProperty(name, value, flags);
    // The stored reference keeps the property alive for as long as this node holds it.
    m_own.push_back(property);
    return property;
}

void MixerPreferencesControl::resetNamed(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        deckprops::setToDefault(propertyByName(name).get());
}

void MixerPreferencesControl::resetEngineValue(const char* path)
{
    StateMap* map = stateMap().get();
    // Engine properties live outside this node and may not exist, so presence is checked before
    // the lookup.
    if (map && map->hasProperty(QByteArray(path)))
        deckprops::setToDefault(map->findProperty(path).get());
}

void MixerPreferencesControl::resetToDefaults()
{
    resetNamed({"MicTalkoverLevel", "MicTalkoverResume", "Mic1Threshold", "Mic2Threshold", "EQType",
                "EQHighXO", "EQLowXO", "DualFilterRes", "FilterExtremeType", "NoiseSweepLevel",
                "HeadphoneGain", "CueSolo"});
    resetEngineValue("/Engine/Mixer/Cue/CueMix/Split");
    resetEngineValue("/Engine/Mixer/Cue/CueMix/InvertSplit");
}

QN31MixerPreferencesControl::QN31MixerPreferencesControl(vey::INode* parent,
                                                         const vey::refptr<StateMap>& stateMap)
    : MixerPreferencesControl(parent, stateMap)
{
    // 0.8 of the 15 dB span above -15 gives -3 dB.
    const State attenuation = number("%.0f dB", 0.8f, -15.0f, 0.0f, 1.0f);
    add("Mic1Attenuation", attenuation, Keep);
    add("Mic2Attenuation", attenuation, Keep);
}

void QN31MixerPreferencesControl::resetToDefaults()
{
    MixerPreferencesControl::resetToDefaults();
    resetNamed({"Mic1Attenuation", "Mic2Attenuation"});
    resetEngineValue("/Engine/Mixer/Zone/SendMainMixToZoneOut");
}

QN32MixerPreferencesControl::QN32MixerPreferencesControl(vey::INode* parent,
                                                         const vey::refptr<StateMap>& stateMap)
    : MixerPreferencesControl(parent, stateMap)
{
    const QStringList attenuation{"0dB", "-10dB", "-20dB"};
    // indexOf compares whole strings, so "0dB" matches the first entry and not the end of "-10dB".
    // The label must stay in the list, or the index becomes -1.
    add("MicAttenuation", list(attenuation, int(attenuation.indexOf(QStringLiteral("0dB")))), Keep);
}

void QN32MixerPreferencesControl::resetToDefaults()
{
    MixerPreferencesControl::resetToDefaults();
    resetNamed({"MicAttenuation"});
}

QM23MixerPreferencesControl::QM23MixerPreferencesControl(vey::INode* parent,
                                                         const vey::refptr<StateMap>& stateMap)
    : QN32MixerPreferencesControl(parent, stateMap)
{
    // The inherited reset does not name this property, so a reset leaves it as it is.
    add("MicTalkover", twoState("", "", false), Observe);
}
