/*
 * Mirrors the beat messages of network peers into the state tree. The sender's signals add and
 * remove one child node per peer; each child copies its host's last message onto number properties
 * and turns changes of "Enabled" into subscribe or unsubscribe packets. Each control receives
 * signals through a context object of its own, so the handlers run on the thread that made the
 * control and the connections end with that object.
 */
#include "engine/root/BeatInfoSenderControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/services/BeatInfoSender.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"

#include <QObject>
#include <QThread>

namespace {

// A connection context dies on its own thread: the last reference to its owner may go on the
// collector thread.
void releaseContext(std::unique_ptr<QObject>& context)
{
    if (!context)
        return;
    // Ownership leaves the smart pointer first: with deleteLater the object has to outlive this
    // call until the event loop of its own thread deletes it.
    QObject* object = context.release();
    if (object->thread() == QThread::currentThread())
        delete object;
    else
        object->deleteLater();
}

} // namespace

BeatInfoHostControl::BeatInfoHostControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         const vey::refptr<networkService::BeatInfoHost>& host)
    : RefcountedStateNode(parent, host->peerIdentifier().toString().toStdString(), stateMap), m_host(host),
      m_peer(host->peerIdentifier()), m_context(std::make_unique<QObject>())
{
    const vey::refptr<veyNetworkExchange::Host>& peer = host->host();
    // A host without a peer object gets an empty name.
    m_id = createProperty("Id", StateValue::makeString(peer ? peer->nameOf() : QString()));
    auto number = [this](const std::string& name, double value) {
        vey::refptr<Property> p = createProperty(name, StateValue::makeDouble());
        deckprops::setDouble(p.get(), value);
        return p;
    };
    // Both tables are indexed by Field and must keep its order; a new field needs an entry in
    // each.
    static const double defaults[FieldCount] = {1.414, 500.0, 128.0, -1.0};
    static const char* const names[FieldCount] = {"Beat", "BeatLength", "Tempo", "PositionInSamples"};
    for (int deck = 0; deck < DeckCount; ++deck)
        for (int field = 0; field < FieldCount; ++field)
            m_decks[size_t(deck)][size_t(field)] =
                number(names[field] + std::to_string(deck + 1), defaults[field]);
    // Beat, BeatLength and Tempo also exist without a number and follow the first record; the
    // position has no such copy. The 3 must match the size of m_first.
    for (int field = 0; field < 3; ++field)
        m_first[size_t(field)] = number(names[field], defaults[field]);
    m_enabled = createProperty("Enabled", StateValue::makeTwoStateValue("Off", "On", false), Observe);
    // The host tells on the exchange thread; the records are applied on this control's thread.
    QObject::connect(host.get(), &networkService::BeatInfoHost::beatInfoChanged, m_context.get(),
                     [this] { beatInfoChanged(); });
}

BeatInfoHostControl::~BeatInfoHostControl()
{
    releaseContext(m_context);
    if (m_enabled)
        m_enabled->removeObserver(this);
}

void BeatInfoHostControl::beatInfoChanged()
{
    // Works on a copy, so all decks are filled from one message even if the next arrives
    // meanwhile.
    const networkService::BeatInfoMessage message = m_host->lastMessage();
    if (message.entries.empty())
        return;
    // Bounded by both sizes: with 2 records decks 3 and 4 keep their former values, and with 6 the
    // last two are dropped.
    for (size_t deck = 0; deck < message.entries.size() && deck < size_t(DeckCount); ++deck)
        for (size_t field = 0; field < FieldCount; ++field)
            deckprops::setDouble(m_decks[deck][field].get(), message.entries[deck][field]);
    for (size_t field = 0; field < 3; ++field)
        deckprops::setDouble(m_first[field].get(), message.entries[0][field]);
}

void BeatInfoHostControl::stateChanged(Property* property)
{
    // Only a difference from the last request goes on, so a repeated notification of the same
    // state sends no second packet.
    if (property != m_enabled.get() || deckprops::isOn(property) == m_requested)
        return;
    // Records what was wanted, not what the peer confirmed.
    m_requested = deckprops::isOn(property);
    networkService::BeatInfoMessage request;
    request.type = m_requested ? networkService::BeatInfoMessage::Subscribe
                               : networkService::BeatInfoMessage::Unsubscribe;
    // The result is not examined: the service reports a failed write itself.
    if (const vey::refptr<veyNetworkExchange::Service>& service = m_host->service())
        service->writePacketNonBlocking(request.write());
}

BeatInfoSenderControl::BeatInfoSenderControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                             const vey::refptr<networkService::BeatInfoSender>& sender)
    : RefcountedStateNode(parent, "BeatInfoSenderControl", stateMap), m_context(std::make_unique<QObject>())
{
    if (!sender)
        return;
    QObject::connect(sender.get(), &networkService::BeatInfoSender::beatInfoHostAdded, m_context.get(),
                     [this](vey::refptr<networkService::BeatInfoHost> host) { beatInfoHostAdded(host); });
    QObject::connect(sender.get(), &networkService::BeatInfoSender::beatInfoHostRemoved, m_context.get(),
                     [this](vey::refptr<networkService::BeatInfoHost> host) { beatInfoHostRemoved(host); });
}

BeatInfoSenderControl::~BeatInfoSenderControl()
{
    releaseContext(m_context);
    // The children are detached explicitly, as others may still hold references to them after this
    // vector is gone.
    for (const auto& host : m_hosts)
        host->detach(false);
}

void BeatInfoSenderControl::beatInfoHostAdded(const vey::refptr<networkService::BeatInfoHost>& host)
{
    if (!host)
        return;
    auto control = vey::makeRefcounted<BeatInfoHostControl>(this, stateMap(), host);
    // The vector's reference serves the later lookup by peer; the tree is handed a plain pointer.
    m_hosts.push_back(control);
    addChild(control.get());
}

void BeatInfoSenderControl::beatInfoHostRemoved(const vey::refptr<networkService::BeatInfoHost>& host)
{
    if (!host)
        return;
    for (auto it = m_hosts.begin(); it != m_hosts.end(); ++it) {
        // Matched by peer identifier, not by pointer, so a different host object for the same peer
        // finds its child too. Only the first match goes.
        if ((*it)->peerIdentifier() == host->peerIdentifier()) {
            // Leaves the tree and is detached while the vector still holds its reference, since
            // erasing may drop the last one. The erase also invalidates the iterator, hence the
            // return right after it.
            removeChildNode(it->get());
            (*it)->detach(false);
            m_hosts.erase(it);
            return;
        }
    }
}

vey::refptr<networkService::BeatInfoHost> BeatInfoSenderControl::beatInfoHost(const QUuid& peer) const
{
    for (const auto& control : m_hosts)
        if (control->peerIdentifier() == peer)
            return control->host();
    return {};
}
