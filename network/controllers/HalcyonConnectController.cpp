#include "network/controllers/HalcyonConnectController.h"

#include "network/exchange/Host.h"
#include "core/statetree/StateValue.h"

HalcyonConnectController::HalcyonConnectController(vey::INode* parent, const vey::refptr<StateMap>& stateMap)
    : QObject(nullptr), RefcountedStateNode(parent, "HalcyonConnect", stateMap)
{
    m_startConnectTo = createProperty("StartConnectTo", StateValue::makeEmptyString(), 0);
    m_mixerUuid = createProperty("MixerUuid", StateValue::makeEmptyString(), Observe);
}

HalcyonConnectController::~HalcyonConnectController()
{
    if (m_mixerUuid)
        m_mixerUuid->removeObserver(this);
}

void HalcyonConnectController::onHostAdded(vey::refptr<veyNetworkExchange::Host>) {}

void HalcyonConnectController::onHostRemoved(vey::refptr<veyNetworkExchange::Host>) {}
