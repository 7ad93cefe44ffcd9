#include "controllers/NetworkApplicationVersionObserver.h"

NetworkApplicationVersionObserver::NetworkApplicationVersionObserver() = default;

NetworkApplicationVersionObserver::~NetworkApplicationVersionObserver() = default;

// Peers do not announce their application version yet.
void NetworkApplicationVersionObserver::onNetworkHostAdded(vey::refptr<veyNetworkExchange::Host>) {}
