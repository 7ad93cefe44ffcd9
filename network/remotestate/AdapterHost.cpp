#include "network/remotestate/AdapterHost.h"

#include "network/exchange/Host.h"
#include "network/exchange/Service.h"
#include "core/remotestate/AdapterMessage.h"
#include "network/remotestate/StateMapNetworkAdapter.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"
#include "core/util/OutsideJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <cmath>
#include <utility>

using AdapterMessage::Message;
using veyNetworkExchange::Host;
using veyNetworkExchange::Service;

namespace {

// A path below the peer's root: "/" and non-empty elements, none of them "." or "..". Anything
// else would put a mirror beside "RemoteProperties" instead of below it.
bool isRemotePath(const QString& path)
{
    if (path.size() < 2 || path.at(0) != QLatin1Char('/') || path.contains(QChar(0)))
        return false;
    const QVector<QStringRef> elements = path.midRef(1).split(QLatin1Char('/'));
    for (const QStringRef& element : elements) {
        if (element.isEmpty() || element == QLatin1String(".") || element == QLatin1String(".."))
            return false;
    }
    return true;
}

// The host whose peer's value this thread is storing. Per thread: a write that another thread
// makes to a mirror meanwhile is this player's own and must still go out.
thread_local const AdapterHost* t_receivingInto = nullptr;

// Marks the values being stored as the peer's own, so that they are not sent back.
class ReceivingScope
{
public:
    explicit ReceivingScope(const AdapterHost* host) : m_previous(t_receivingInto) { t_receivingInto = host; }
    ~ReceivingScope() { t_receivingInto = m_previous; }
    static bool isReceiving(const AdapterHost* host) { return t_receivingInto == host; }

private:
    const AdapterHost* const m_previous;
};

} // namespace

// ---------------------------------------------------------------------------------------------

int32_t AdapterHost::peerWritableType(const QString& path)
{
    // The deck state that players exchange for following one another (transport, sync,
    // tempo, key and loop), by the tag the local property has. Nothing that names a file or
    // a folder, and no location, preference, configuration or assignment, is on it.
    struct Entry
    {
        const char* suffix;
        int32_t tag;
    };
    static const Entry deckEntries[] = {
        {"PlayState", StateTag::TwoState},
        {"SyncMode", StateTag::SelectableStringList},
        {"CurrentBPM", StateTag::NormalizedFloat},
        {"Track/KeyLock", StateTag::TwoState},
        {"Track/CurrentKeyIndex", StateTag::Integer},
        {"Track/CurrentLoopInPosition", StateTag::Double},
        {"Track/CurrentLoopOutPosition", StateTag::Double},
        {"Track/LoopEnableState", StateTag::TwoState},
    };
    static const QLatin1String prefix("/Engine/Deck");
    // "/Engine/Deck" + 1 to MaxDecks + "/" + an entry, nothing else.
    if (!path.startsWith(prefix) || path.size() < prefix.size() + 3)
        return State::NoValue;
    const QChar deck = path.at(prefix.size());
    if (deck < QLatin1Char('1') || deck > QLatin1Char('0' + MaxDecks) || path.at(prefix.size() + 1) != '/')
        return State::NoValue;
    const QStringRef suffix = path.midRef(prefix.size() + 2);
    for (const Entry& entry : deckEntries) {
        if (suffix == QLatin1String(entry.suffix))
            return entry.tag;
    }
    return State::NoValue;
}

int32_t AdapterHost::parseValueText(const QString& text, QJsonObject& object)
{
    if (text.size() > MaxValueTextLength)
        return State::NoValue;
    QJsonParseError error;
    const QJsonDocument document = parseOutsideJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return State::NoValue;
    object = document.object();
    return object.value(QStringLiteral("type")).toInt(State::NoValue);
}

AdapterObserver::AdapterObserver(AdapterHost* host, const vey::refptr<Property>& property, qint32 interval,
                                 const vey::refptr<AdapterClock>& clock)
    : m_host(host), m_clock(clock), m_interval(interval), m_property(property)
{
    if (m_interval <= 0)
        return;
    m_lastSend = m_clock->now();
    const vey::WeakRef<AdapterObserver> self(this);
    m_timer = m_clock->createTimer(host->thread(), [self] {
        if (vey::refptr<AdapterObserver> observer = self.lock())
            observer->stateChanged(observer->m_property.get());
    });
}

AdapterObserver::~AdapterObserver() = default;

void AdapterObserver::stop()
{
    m_property->removeObserver(this);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_timer)
        m_timer->stop();
}

void AdapterObserver::stateChanged(Property* property)
{
    vey::refptr<AdapterHost> host = m_host.lock();
    if (!host)
        return;
    if (m_interval < 1) {
        if (property->translator())
            host->sendStateChanged(property);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 elapsed = m_clock->now() - m_lastSend;
        if (elapsed < m_interval) {
            // The last change of the interval goes out when it ends.
            if (!m_timer->isActive())
                m_timer->start(int(m_interval - elapsed));
            return;
        }
        m_lastSend = m_clock->now();
        if (m_timer->isActive())
            m_timer->stop();
    }
    host->sendStateChanged(property);
}

// ---------------------------------------------------------------------------------------------

AdapterHost::AdapterHost(StateNode* parent, const vey::refptr<Host>& host,
                         const vey::refptr<AdapterClock>& clock)
    : StateNode(parent, host->peerIdentifier().toString().toStdString(), parent->stateMap()), m_host(host),
      m_hostId(host->peerIdentifier()),
      m_mirrorPrefix(QString::fromStdString(fullPath()) + QStringLiteral("/RemoteProperties")), m_clock(clock)
{
    m_register = createProperty("Register", StateValue::makeEmptyString(), Observe);
    m_unregister = createProperty("Unregister", StateValue::makeEmptyString(), Observe);
    // The peer's services change on the exchange thread, which calls in directly: everything
    // made here is handed over with the connection, so it is made last.
    connect(host.get(), &Host::servicesChanged, this,
            vey::handedOver([this](vey::refptr<Host> changed) { onServiceChanged(changed); }),
            Qt::DirectConnection);
    connect(host.get(), &Host::serviceBroadcast, this,
            vey::handedOver([this](vey::refptr<Host> broadcast) { onServiceBroadcast(broadcast); }),
            Qt::DirectConnection);
}

AdapterHost::~AdapterHost()
{
    shutDown();
}

vey::refptr<Service> AdapterHost::service() const
{
    std::lock_guard<std::mutex> lock(m_bindingMutex);
    return m_service;
}

void AdapterHost::onServiceChanged(vey::refptr<Host> host)
{
    bindService(host);
}

void AdapterHost::onServiceBroadcast(vey::refptr<Host> host)
{
    bindService(host);
}

void AdapterHost::bindService(const vey::refptr<Host>& host)
{
    vey::refptr<Host> own;
    vey::refptr<Service> previous;
    {
        std::lock_guard<std::mutex> lock(m_bindingMutex);
        own = m_host;
        previous = m_service;
    }
    if (!own || host != own)
        return;
    if (previous)
        disconnect(previous.get(), &Service::readyRead, this, &AdapterHost::onReadyRead);
    vey::refptr<Service> current =
        own->service(QString::fromLatin1(StateMapNetworkAdapter::ServiceName)).lock();
    {
        std::lock_guard<std::mutex> lock(m_bindingMutex);
        if (m_host != own)
            return; // the peer went away meanwhile
        m_service = current;
    }
    if (!current)
        return;
    connect(current.get(), &Service::readyRead, this, &AdapterHost::onReadyRead, Qt::UniqueConnection);
    if (current != previous) {
        // Registrations made before this service was bound found nothing to send on, and a
        // new service's peer knows none of them: each mirror registers (again) here.
        QStringList remotePaths;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
            for (auto it = m_mirrors.cbegin(); it != m_mirrors.cend(); ++it)
                remotePaths.append(it.key().mid(m_mirrorPrefix.size()));
        }
        for (const QString& remotePath : qAsConst(remotePaths))
            send(Message::registerPath(remotePath, -1));
    }
    onReadyRead();
}

void AdapterHost::onReadyRead()
{
    vey::refptr<Service> service = this->service();
    if (!service)
        return;
    while (service->packetsAvailable()) {
        const QVector<Message> messages = AdapterMessage::decodePacket(service->readPacket());
        for (const Message& message : messages) {
            qCDebug(lcNetworkAdapter) << "Received:" << message;
            handleMessage(message);
        }
    }
}

void AdapterHost::handleMessage(const Message& message)
{
    switch (message.type) {
    case AdapterMessage::eStateChanged:
        receiveState(message);
        break;
    case AdapterMessage::eSetState:
        applySetState(message);
        break;
    case AdapterMessage::eRegister:
        subscribe(message.path, message.interval);
        break;
    case AdapterMessage::eUnregister:
        unsubscribe(message.path);
        break;
    default:
        break;
    }
}

void AdapterHost::receiveState(const Message& message)
{
    if (!isRemotePath(message.path)) {
        qCDebug(lcNetworkAdapter) << "Refused a value for a malformed path:" << message.path;
        return;
    }
    // Readers of a mirror apply its text to properties of their own; only values that may
    // cross the process boundary are kept.
    QJsonObject object;
    const int32_t tag = parseValueText(message.value, object);
    if (!StateValue::isExternalValueTag(tag)) {
        qCDebug(lcNetworkAdapter) << "Refused a value that is not a value object of an accepted type:"
                                  << message.path;
        return;
    }
    // Only values of properties this player registered with the peer: a peer cannot make
    // mirrors of its own choosing.
    {
        std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
        if (!m_mirrors.contains(mirrorPath(message.path))) {
            qCDebug(lcNetworkAdapter)
                << "Dropped a value for a path not registered with the peer:" << message.path;
            return;
        }
    }
    ReceivingScope receiving(this);
    vey::refptr<Property> mirror = getOrCreateRemoteProperty(message.path);
    if (!mirror || mirror->type() != StateTag::String)
        return;
    if (vey::refptr<Translator> translator = mirror->translator())
        translator->setStringValue(message.value);
}

void AdapterHost::applySetState(const Message& message)
{
    vey::refptr<StateMap> map = stateMap();
    if (!map || !map->hasProperty(message.path))
        return;
    if (!isSubscribed(message.path)) {
        qCDebug(lcNetworkAdapter) << "Dropped eSetState for a path the peer does not subscribe to:"
                                  << message.path;
        return;
    }
    const int32_t writable = peerWritableType(message.path);
    if (writable == State::NoValue) {
        qCDebug(lcNetworkAdapter) << "Refused eSetState for a path peers may not write:" << message.path;
        return;
    }
    QJsonObject object;
    const int32_t tag = parseValueText(message.value, object);
    if (object.isEmpty())
        return;
    vey::refptr<Property> property = map->findProperty(message.path);
    // JSON carries no NaN, but a number too large for a double reads as an infinity.
    const QJsonValue number = object.value(QStringLiteral("value"));
    if (number.isDouble() && !std::isfinite(number.toDouble())) {
        qCDebug(lcNetworkAdapter) << "Refused eSetState with a value that is not finite for" << message.path;
        return;
    }
    if (tag < 0 || tag != property->type() || tag != writable || !StateValue::isExternalValueTag(tag)) {
        qCDebug(lcNetworkAdapter) << "Refused eSetState of type" << tag << "for" << message.path << "of type"
                                  << property->type();
        return;
    }
    if (vey::refptr<Translator> translator = property->translator())
        translator->fromJson(object);
}

void AdapterHost::subscribe(const QString& path, qint32 interval)
{
    vey::refptr<StateMap> map = stateMap();
    if (!map || !map->hasProperty(path))
        return;
    vey::refptr<Property> property = map->findProperty(path);
    vey::refptr<AdapterObserver> observer =
        vey::makeRefcounted<AdapterObserver>(this, property, interval, m_clock);
    vey::refptr<AdapterObserver> previous;
    {
        std::lock_guard<std::mutex> lock(m_subscriptionMutex);
        if (!m_sendingEnabled.load())
            return;
        // The subscriptions that were there first stay; a peer asking for more gets none.
        if (!m_subscriptions.contains(path) && m_subscriptions.size() >= MaxSubscriptions) {
            // Warned once per peer; the rest at debug, a flood must not fill the log too.
            if (!std::exchange(m_subscriptionsRefused, true))
                qCWarning(lcNetworkAdapter) << "Too many subscriptions of one peer; refused:" << path;
            else
                qCDebug(lcNetworkAdapter) << "Too many subscriptions of one peer; refused:" << path;
            return;
        }
        previous = m_subscriptions.take(path);
        m_subscriptions.insert(path, observer);
    }
    if (previous)
        previous->stop();
    // Reports the current value at once.
    property->addObserver(observer.get());
}

void AdapterHost::unsubscribe(const QString& path)
{
    vey::refptr<StateMap> map = stateMap();
    if (!map || !map->hasProperty(path))
        return;
    vey::refptr<AdapterObserver> observer;
    {
        std::lock_guard<std::mutex> lock(m_subscriptionMutex);
        observer = m_subscriptions.take(path);
    }
    if (observer)
        observer->stop();
}

bool AdapterHost::isSubscribed(const QString& localPath) const
{
    std::lock_guard<std::mutex> lock(m_subscriptionMutex);
    return m_subscriptions.contains(localPath);
}

int AdapterHost::subscriptionCount() const
{
    std::lock_guard<std::mutex> lock(m_subscriptionMutex);
    return m_subscriptions.size();
}

vey::refptr<Property> AdapterHost::getOrCreateRemoteProperty(const QString& remotePath)
{
    vey::refptr<StateMap> map = stateMap();
    if (!map || !isRemotePath(remotePath) || !m_sendingEnabled.load())
        return {};
    const QString path = mirrorPath(remotePath);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
        if (!m_mirrors.contains(path) && m_mirrors.size() >= MaxMirrors) {
            qCWarning(lcNetworkAdapter) << "Too many mirrors of one peer; not mirrored:" << remotePath;
            return {};
        }
    }
    vey::refptr<Property> mirror = map->findProperty(path);
    if (mirror->type() != StateTag::String) {
        // Only the idle thread may give a property its first translator.
        if (map->isIdleThread())
            mirror->setState(StateValue::makeEmptyString());
        else
            QMetaObject::invokeMethod(this, "createInitialState", Qt::QueuedConnection, Q_ARG(QString, path));
    }
    std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
    if (!m_mirrors.contains(path)) {
        // Observed before it is listed: the value that observing reports is not sent back.
        mirror->addObserver(this);
        m_mirrors.insert(path, mirror);
    }
    return mirror;
}

void AdapterHost::createInitialState(QString mirrorPath)
{
    vey::refptr<StateMap> map = stateMap();
    if (!map)
        return;
    vey::refptr<Property> mirror = map->findProperty(mirrorPath);
    if (mirror->type() != StateTag::String)
        mirror->setState(StateValue::makeEmptyString());
}

bool AdapterHost::send(const Message& message)
{
    vey::refptr<Service> service = this->service();
    if (!service)
        return false;
    return service->write(AdapterMessage::encode(message), false);
}

void AdapterHost::sendStateChanged(Property* property)
{
    vey::refptr<Service> service = this->service();
    if (!service || !property)
        return;
    vey::refptr<Translator> translator = property->translator();
    if (!translator)
        return;
    const int32_t type = property->type();
    if (!StateValue::isExternalValueTag(type)) {
        // Peers refuse them, and they describe memory of this process.
        qCDebug(lcNetworkAdapter) << "Not sent: value of type" << type << "of" << property->path();
        return;
    }
    QJsonObject json;
    translator->toJson(json, property->currentValue());
    json.insert(QStringLiteral("type"), type);
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    qCDebug(lcNetworkAdapter) << "sendStateChanged:" << property->path() << text;
    service->write(AdapterMessage::encode(Message::stateChanged(property->path(), text)), false);
}

void AdapterHost::stateChanged(Property* property)
{
    const QByteArray& path = property->pathUtf8();
    if (path == propertyPath("Register")) {
        registerLocally(StateValue::stringText(property->currentValue()));
    } else if (path == propertyPath("Unregister")) {
        unregisterLocally(StateValue::stringText(property->currentValue()));
    } else if (QString::fromUtf8(path).startsWith(m_mirrorPrefix + QLatin1Char('/'))) {
        sendSetState(property);
    } else if (m_sendingEnabled.load()) {
        sendStateChanged(property);
    }
}

void AdapterHost::registerLocally(const QString& remotePath)
{
    if (remotePath.isEmpty())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
        if (m_mirrors.contains(mirrorPath(remotePath)))
            return;
    }
    if (!getOrCreateRemoteProperty(remotePath)) {
        qCDebug(lcNetworkAdapter) << "Not registered:" << remotePath;
        return;
    }
    qCInfo(lcNetworkAdapter) << "sendRegister:" << remotePath;
    send(Message::registerPath(remotePath, -1));
}

void AdapterHost::unregisterLocally(const QString& remotePath)
{
    if (remotePath.isEmpty())
        return;
    const QString path = mirrorPath(remotePath);
    bool known = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
        known = m_mirrors.contains(path);
    }
    if (known) {
        qCInfo(lcNetworkAdapter) << "sendUnRegister:" << remotePath;
        send(Message::unregisterPath(remotePath));
    }
    vey::refptr<Property> mirror;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
        if (m_sendingEnabled.load())
            mirror = m_mirrors.take(path);
    }
    if (!mirror)
        return;
    mirror->removeObserver(this);
    mirror->setState(State());
}

void AdapterHost::sendSetState(Property* mirror)
{
    if (ReceivingScope::isReceiving(this))
        return; // the peer's own value
    const QString path = mirror->path();
    {
        std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
        if (!m_mirrors.contains(path))
            return;
    }
    if (mirror->type() != StateTag::String)
        return;
    const QString remotePath = path.mid(m_mirrorPrefix.size());
    const QString text = StateValue::stringText(mirror->currentValue());
    qCDebug(lcNetworkAdapter) << "sendSetState:" << remotePath << text;
    send(Message::setState(remotePath, text));
}

void AdapterHost::shutDown()
{
    m_sendingEnabled.store(false);
    vey::refptr<Host> host;
    vey::refptr<Service> service;
    {
        std::lock_guard<std::mutex> lock(m_bindingMutex);
        host.swap(m_host);
        service.swap(m_service);
    }
    if (m_register)
        m_register->removeObserver(this);
    if (m_unregister)
        m_unregister->removeObserver(this);
    if (service)
        disconnect(service.get(), nullptr, this, nullptr);
    if (host)
        disconnect(host.get(), nullptr, this, nullptr);

    QMap<QString, vey::refptr<AdapterObserver>> subscriptions;
    {
        std::lock_guard<std::mutex> lock(m_subscriptionMutex);
        subscriptions.swap(m_subscriptions);
    }
    for (const vey::refptr<AdapterObserver>& observer : qAsConst(subscriptions))
        observer->stop();

    QMap<QString, vey::refptr<Property>> mirrors;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mirrorMutex);
        mirrors.swap(m_mirrors);
    }
    // The mirrors stay in the map with their last values.
    for (const vey::refptr<Property>& mirror : qAsConst(mirrors))
        mirror->removeObserver(this);
}
