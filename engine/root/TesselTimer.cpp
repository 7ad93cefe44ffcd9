#include "root/TesselTimer.h"

#include "statetree/Property.h"
#include "statetree/StateMap.h"

TesselTimer::TesselTimer(const vey::refptr<StateMap>& stateMap) : m_stateMap(stateMap) {}

TesselTimer::~TesselTimer() = default;
