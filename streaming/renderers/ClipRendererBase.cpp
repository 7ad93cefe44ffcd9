#include "streaming/renderers/ClipRendererBase.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"

ClipRendererBase::ClipRendererBase(const vey::refptr<StateMap>& stateMap) : m_stateMap(stateMap) {}

ClipRendererBase::~ClipRendererBase() = default;
