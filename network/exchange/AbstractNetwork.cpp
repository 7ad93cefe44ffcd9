#include "exchange/AbstractNetwork.h"

#include "discovery/Discoverer.h"
#include "exchange/Host.h"

namespace veyNetworkExchange {

AbstractNetwork::~AbstractNetwork() = default;

} // namespace veyNetworkExchange

vey::WeakRef<veyDiscoverer::AbstractDiscoverer> veyNetworkExchange::AbstractNetwork::discoverer() const
{
    return vey::WeakRef<veyDiscoverer::AbstractDiscoverer>();
}
