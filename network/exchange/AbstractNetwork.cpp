#include "exchange/AbstractNetwork.h"

#include "exchange/Host.h"

namespace veyNetworkExchange {

AbstractNetwork::~AbstractNetwork() = default;

} // namespace veyNetworkExchange
