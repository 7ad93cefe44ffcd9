#include "renderers/ClipRendererBase.h"

#include "statetree/Property.h"
#include "statetree/StateMap.h"

ClipRendererBase::ClipRendererBase(const vey::refptr<StateMap>& stateMap) : m_stateMap(stateMap) {}

ClipRendererBase::~ClipRendererBase() = default;
