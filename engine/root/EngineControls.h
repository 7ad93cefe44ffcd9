#pragma once

#include "refcount/Refcounted.h"

class ITrackDataFactory;
class TesselEngine;

// Fills the engine node with its controls, once, on the main thread, before the engine starts.
namespace EngineControls {

void create(TesselEngine& engine, const vey::refptr<ITrackDataFactory>& trackDataFactory);

} // namespace EngineControls
