#pragma once

#include "core/statetree/StateNode.h"

#include <QObject>

namespace veyNetworkExchange {
class Host;
}

// The node "/Client/HalcyonConnect": which peer to connect to and the uuid of the mixer.
// A network mixer that joins the exchange becomes the mixer; its leaving clears it.
class HalcyonConnectController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
public:
    HalcyonConnectController(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~HalcyonConnectController() override;

    void stateChanged(Property*) override {}

public slots:
    void onHostAdded(vey::refptr<veyNetworkExchange::Host> host);
    void onHostRemoved(vey::refptr<veyNetworkExchange::Host> host);

private:
    vey::refptr<Property> m_startConnectTo;
    vey::refptr<Property> m_mixerUuid;
};
