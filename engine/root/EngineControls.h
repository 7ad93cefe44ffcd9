#pragma once

#include "core/refcount/Refcounted.h"

class ITrackDataFactory;
class MixerPlayerController;
class TesselEngine;
namespace veyNetworkExchange {
class AbstractNetwork;
}

// Fills the engine node with its controls, once, on the main thread, before the engine starts.
namespace EngineControls {

// Without a network exchange the decks' beat information reaches no peer. The zone and preview
// players are the library's; the mixer hosts them where the configuration has their chains.
void create(TesselEngine& engine, const vey::refptr<ITrackDataFactory>& trackDataFactory,
            const vey::refptr<veyNetworkExchange::AbstractNetwork>& network,
            const vey::refptr<MixerPlayerController>& zonePlayer = {},
            const vey::refptr<MixerPlayerController>& previewPlayer = {});
void create(TesselEngine& engine, const vey::refptr<ITrackDataFactory>& trackDataFactory);

} // namespace EngineControls
