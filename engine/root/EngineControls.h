#pragma once

#include "core/refcount/Refcounted.h"

class ITrackDataFactory;
class TesselEngine;
namespace veyNetworkExchange {
class AbstractNetwork;
}

// Fills the engine node with its controls, once, on the main thread, before the engine starts.
namespace EngineControls {

// Without a network exchange the decks' beat information reaches no peer.
void create(TesselEngine& engine, const vey::refptr<ITrackDataFactory>& trackDataFactory,
            const vey::refptr<veyNetworkExchange::AbstractNetwork>& network);
void create(TesselEngine& engine, const vey::refptr<ITrackDataFactory>& trackDataFactory);

} // namespace EngineControls
