/*
 * Gives the exchange interface its destructor and a default discoverer() that answers with an
 * empty weak reference.
 */
#include "network/exchange/AbstractNetwork.h"

#include "network/discovery/Discoverer.h"
#include "network/exchange/Host.h"

namespace veyNetworkExchange {

AbstractNetwork::~AbstractNetwork() = default;

} // namespace veyNetworkExchange

vey::WeakRef<veyDiscoverer::AbstractDiscoverer> veyNetworkExchange::AbstractNetwork::discoverer() const
{
    return vey::WeakRef<veyDiscoverer::AbstractDiscoverer>();
}
