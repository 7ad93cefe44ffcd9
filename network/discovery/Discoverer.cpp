/*
 * Runs discovery on a thread of its own and passes its findings to the thread the discoverer lives
 * on. Discoverer::start launches the thread and blocks until init has built the controller,
 * receiver and sender there. From then on the receiver's signals feed the controller, and the
 * controller's reports cross back through queued relays. Stopping ends the event loop, and deinit
 * takes the three objects down on the same thread. m_mutex guards the pointers to them, since
 * other threads ask for them too.
 */
#include "network/discovery/Discoverer.h"

#include "network/discovery/HostController.h"
#include "network/discovery/Receiver.h"
#include "network/discovery/Sender.h"
#include "core/thread/HandOver.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QSettings>
#include <QUdpSocket>
#include <QVariant>

namespace veyDiscoverer {

// The QThread object belongs to the thread that made it, so a default connection would queue init
// there. That thread sits in waitForInit during start, and neither would get any further.
DiscovererThread::DiscovererThread(Discoverer* discoverer) : m_discoverer(discoverer)
{
    setObjectName(QStringLiteral("Network Discovery Thread"));
    // Both run on the discovery thread itself.
    connect(this, &QThread::started, this, &DiscovererThread::init, Qt::DirectConnection);
    connect(this, &QThread::finished, this, &DiscovererThread::deinit, Qt::DirectConnection);
    if (lcDiscoverer().isDebugEnabled()) {
        connect(
            this, &QThread::started, this, [] { qCDebug(lcDiscoverer) << "SendReceiveThread::started"; },
            Qt::DirectConnection);
        connect(
            this, &QThread::finished, this, [] { qCDebug(lcDiscoverer) << "SendReceiveThread::finished"; },
            Qt::DirectConnection);
    }
}

// After a normal run deinit has already emptied these fields, and resetting or deleting null does
// nothing. On a thread that never started, wait returns at once.
DiscovererThread::~DiscovererThread()
{
    quit();
    wait();
    // Under the lock that deinit used, so the hand-over is visible to the thread checker.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controller.reset();
    delete m_receiver;
    m_receiver = nullptr;
    delete m_sender;
    m_sender = nullptr;
}

std::shared_ptr<HostController> DiscovererThread::hostController() const
{
    // The caller gets a shared copy, so the controller cannot be destroyed under it when deinit
    // runs meanwhile.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controller;
}

Receiver* DiscovererThread::receiver() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receiver;
}

void DiscovererThread::waitForInit()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_initialised.wait(lock, [this] { return m_initDone; });
}

void DiscovererThread::init()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controller = std::make_shared<HostController>(m_discoverer->uuid());
    m_receiver = new Receiver(m_port);
    // The receiver has to exist first, because the sender is given the port its socket is actually
    // bound to.
    m_sender = new Sender(m_receiver->socket()->localPort(), m_discoverer->uuid(), m_discoverer->appId(),
                          m_discoverer->appVersion(), m_discoverer->announcedPort());
    HostController* controller = m_controller.get();
    connect(m_receiver, &Receiver::newHost, controller, &HostController::addHost);
    connect(m_receiver, &Receiver::removeHost, controller, &HostController::removeHost);
    connect(controller, &HostController::hostAdded, m_sender, &Sender::sendGreeting);
    // The host was made (or last changed) on this thread and reaches the discoverer's through
    // Qt's queue; the relay takes it over before anything reads it, by reference, as the
    // controller handed it (HostController marks it given before each report).
    AbstractDiscoverer* discoverer = m_discoverer;
    // The discoverer is the context object, so reports still queued when it is destroyed are
    // dropped with it.
    connect(
        controller, &HostController::hostAdded, discoverer,
        [discoverer](const vey::refptr<Host>& host) {
            vey::handOverTaken(host.get());
            emit discoverer->hostAdded(host);
        },
        Qt::QueuedConnection);
    connect(
        controller, &HostController::hostRemoved, discoverer,
        [discoverer](const vey::refptr<Host>& host) {
            vey::handOverTaken(host.get());
            emit discoverer->hostRemoved(host);
        },
        Qt::QueuedConnection);
    // Started only after the connections above are in place.
    m_sender->start();
    m_initDone = true;
    m_initialised.notify_all();
}

void DiscovererThread::deinit()
{
    std::shared_ptr<HostController> controller;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The controller is taken out under the lock but destroyed outside it: its destructor
        // emits hostRemoved, and a slot calling hostController() on this thread would otherwise
        // deadlock.
        controller.swap(m_controller);
        m_initDone = false;
    }
    // Its end reports every host gone.
    controller.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    delete m_receiver;
    m_receiver = nullptr;
    delete m_sender;
    m_sender = nullptr;
    m_initialised.notify_all();
}

// A fresh uuid is not written here; the destructor of the Discoverer that is given it saves it.
QUuid Discoverer::storedUuid()
{
    const QUuid stored = QSettings().value(QStringLiteral("NetworkUuid")).toUuid();
    return stored.isNull() ? QUuid::createUuid() : stored;
}

namespace {
QString appProperty(const char* name)
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->property(name).toString() : QString();
}
} // namespace

Discoverer::Discoverer(const QUuid& uuid)
    : m_organizationName(QCoreApplication::organizationName()),
      m_applicationName(QCoreApplication::applicationName()), m_appVersion(appProperty("Version")),
      m_appId(appProperty("ProductCode")), m_uuid(uuid), m_thread(new DiscovererThread(this))
{
    registerDiscoveryMetaTypes();
}

Discoverer::~Discoverer()
{
    // The thread has to end first, as init reads this object's members through its pointer.
    m_thread->quit();
    m_thread->wait();
    QSettings(m_organizationName, m_applicationName).setValue(QStringLiteral("NetworkUuid"), m_uuid);
    delete m_thread;
}

QList<vey::WeakRef<Host>> Discoverer::hosts() const
{
    QList<vey::WeakRef<Host>> list;
    if (std::shared_ptr<HostController> controller = m_thread->hostController()) {
        for (const vey::refptr<Host>& host : controller->hosts())
            list << vey::WeakRef<Host>(host);
    }
    return list;
}

void Discoverer::start(quint16 port)
{
    if (m_thread->isRunning())
        qFatal("Discoverer started twice!");
    // Set before the thread starts, because init hands it to the sender.
    m_announcedPort = port;
    m_thread->start(QThread::InheritPriority);
    m_thread->waitForInit();
}

// When this returns, deinit has queued the hostRemoved reports, but they are emitted only once the
// discoverer's thread is back in its event loop.
void Discoverer::stop()
{
    if (m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
}

} // namespace veyDiscoverer
