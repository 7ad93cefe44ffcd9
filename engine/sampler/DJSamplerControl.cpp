#include "sampler/DJSamplerControl.h"

#include "deck/track/ITrackData.h"
#include "preferences/LocationControl.h"
#include "root/TesselTimer.h"
#include "sampler/SamplerPadControl.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <string>

DJSamplerControl::DJSamplerControl(int deckIndex, const vey::refptr<ITrackDataFactory>& factory,
                                   const vey::refptr<LocationControl>& locations, vey::INode* parent,
                                   const vey::refptr<StateMap>& stateMap,
                                   const vey::refptr<TesselTimer>& timer,
                                   const vey::refptr<SpeedSliderControl>&)
    : Deck(parent, "Sampler", stateMap), m_deckIndex(deckIndex), m_locations(locations), m_factory(factory),
      m_timer(timer)
{
    createProperty("GlobalPlay", StateValue::makeActionTriggerValue("Off", "On"), Keep);
    createProperty("GlobalPlayState", StateValue::makeTwoStateValue("Off", "On", false), Keep);
    createProperty("ClearDeck", StateValue::makeActionTriggerValue("Off", "On"), Keep);
    createProperty("LoadAll", StateValue::makeEmptyString(), Keep);
    for (int bus = 1; bus <= BusCount; ++bus) {
        const std::string name = "Bus" + std::to_string(bus);
        createProperty(name + "Level",
                       StateValue::makeNormalizedFloat("%f", 0, 0, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f), Keep);
        createProperty(name + "Cutoff",
                       StateValue::makeNormalizedFloat("%f", 0, 0, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f), Keep);
        createProperty(name + "Meter",
                       StateValue::makeNormalizedFloat("%f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), Keep);
    }
}

DJSamplerControl::~DJSamplerControl()
{
    for (const auto& pad : m_pads)
        pad->detach(false);
}

void DJSamplerControl::attachSampler(wzDSP* unit)
{
    if (m_pads.empty()) {
        const vey::refptr<DJSamplerControl> self(this);
        for (int p = 0; p < PadCount; ++p)
            m_pads.push_back(
                vey::makeRefcounted<SamplerPadControl>(this, stateMap(), p, self, unit, m_factory, m_timer));
    }
    for (const auto& pad : m_pads)
        pad->attachUnit(unit);
}

void DJSamplerControl::idlePads()
{
    idleTick();
    for (const auto& pad : m_pads)
        pad->idle();
}

vey::refptr<Property> DJSamplerControl::padProperty(const QString& padPath, const QString& name) const
{
    if (!stateMap())
        return {};
    return stateMap()->findProperty(padPath + QLatin1Char('/') + name);
}
