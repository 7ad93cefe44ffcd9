#pragma once

#include "core/statetree/StateNode.h"

#include <QObject>

namespace veyNetworkExchange {
class Host;
}

// The node "/Client/HalcyonConnect": which peer to connect to and the uuid of the mixer.
// Least form: the node, its two properties and the host hand-over of the exchange.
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
