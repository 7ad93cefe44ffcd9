#include "scratch/ScratchControlBase.h"

#include "scratch/ScratchControl.h"
#include "scratch/ScratchReceiver.h"

#include "statetree/StateMap.h"

ScratchControlBase::ScratchControlBase(ScratchControl* hub, const vey::refptr<StateMap>& stateMap)
    : RefcountedStateNode(hub, "", stateMap), m_hub(hub)
{
}

ScratchControlBase::~ScratchControlBase()
{
    for (const auto& property : m_observed)
        property->removeObserver(this);
}

void ScratchControlBase::setSampleRate(float rate)
{
    if (!(rate > 0.0f))
        return;
    m_sampleRate = rate;
    m_inverseSampleRate = 1.0f / rate;
}

void ScratchControlBase::reset()
{
    m_state = Idle;
}

vey::refptr<Property> ScratchControlBase::observeExisting(const QString& path)
{
    const vey::refptr<StateMap>& map = stateMap();
    if (!map || !map->hasProperty(path))
        return nullptr;
    vey::refptr<Property> property = map->findProperty(path);
    property->addObserver(this);
    m_observed.push_back(property);
    return property;
}

vey::refptr<Property> ScratchControlBase::createObserved(const char* name, const State& value)
{
    return createProperty(name, value, Observe | Keep);
}
