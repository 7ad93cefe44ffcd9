#pragma once

#include "core/statetree/StateNode.h"

#include <QUuid>

#include <array>
#include <memory>
#include <vector>

class QObject;
namespace networkService {
class BeatInfoHost;
class BeatInfoSender;
} // namespace networkService

// "/Engine/BeatInfoSenderControl/<peer>": the last beat information of one peer for its decks
// 1 to 4, and "Enabled", which asks the peer to send it or to stop.
class BeatInfoHostControl : public RefcountedStateNode
{
public:
    static constexpr int DeckCount = 4;

    BeatInfoHostControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                        const vey::refptr<networkService::BeatInfoHost>& host);
    ~BeatInfoHostControl() override;

    const vey::refptr<networkService::BeatInfoHost>& host() const { return m_host; }
    QUuid peerIdentifier() const { return m_peer; }
    // Main thread: the host's last records onto the properties; records past the fourth and an
    // empty message change nothing.
    void beatInfoChanged();
    void stateChanged(Property* property) override;

private:
    enum Field
    {
        Beat,
        BeatLength,
        Tempo,
        Position,
        FieldCount
    };
    vey::refptr<networkService::BeatInfoHost> m_host;
    QUuid m_peer;
    vey::refptr<Property> m_id;
    std::array<std::array<vey::refptr<Property>, FieldCount>, DeckCount> m_decks;
    std::array<vey::refptr<Property>, 3> m_first;
    vey::refptr<Property> m_enabled;
    // What the peer was last asked for: registering hears "Off" without asking anything.
    bool m_requested = false;
    std::unique_ptr<QObject> m_context;
};

// "/Engine/BeatInfoSenderControl": one child per peer that offers "BeatInfo", in the order the
// peers came.
class BeatInfoSenderControl : public RefcountedStateNode
{
public:
    BeatInfoSenderControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                          const vey::refptr<networkService::BeatInfoSender>& sender);
    ~BeatInfoSenderControl() override;

    void beatInfoHostAdded(const vey::refptr<networkService::BeatInfoHost>& host);
    void beatInfoHostRemoved(const vey::refptr<networkService::BeatInfoHost>& host);
    // The host of the first child for that peer, or none.
    vey::refptr<networkService::BeatInfoHost> beatInfoHost(const QUuid& peer) const;
    const std::vector<vey::refptr<BeatInfoHostControl>>& hosts() const { return m_hosts; }

private:
    std::vector<vey::refptr<BeatInfoHostControl>> m_hosts;
    // Receives the sender's signals on this control's thread.
    std::unique_ptr<QObject> m_context;
};
