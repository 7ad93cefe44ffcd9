/*
 * Runs one device's QML scripts in a thread with its own event loop. run() builds the engine and
 * the objects scripts see, handles queued calls until the loop ends, and tears everything down in
 * the same thread. loadQml builds the device object first and the assignment object second,
 * because the assignment can reach the device through the QML context. Incoming messages are
 * offered to the device item and, if not consumed, go to the assignment item. A recursive mutex
 * covers message handling, loading, rebuilding and teardown, so these do not overlap.
 */
#include "assignments/MidiThread.h"

#include "assignments/DeviceAdapter.h"
#include "assignments/DeviceItem.h"
#include "assignments/MidiAssignmentItem.h"
#include "assignments/QmlMidiDevice.h"
#include "assignments/QmlWriter.h"
#include "assignments/ScriptRoot.h"
#include "core/thread/HandOver.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/StateMap.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariant>

namespace veyAssignments {
namespace Midi {

namespace {

// Shared by all Thread objects, hence atomic: loads running in different threads still draw
// different numbers.
std::atomic<int> nextDeviceSoftId{0};

QMetaMethod methodOf(const char* signature)
{
    // The lookup is by text at run time, so a signature must match its slot exactly; a mismatch
    // yields an invalid QMetaMethod, not a build error.
    const int index = Thread::staticMetaObject.indexOfMethod(signature);
    return index < 0 ? QMetaMethod() : Thread::staticMetaObject.method(index);
}

} // namespace

Thread::Thread(DeviceAdapter* adapter) : m_adapter(adapter)
{
    if (adapter) {
        m_nodePath = QString::fromUtf8(adapter->fullPath().c_str());
        m_nodeName = QString::fromUtf8(adapter->name().c_str());
        m_device = adapter->device();
    }
    if (m_device) {
        const auto& attributes = m_device->midiProperties();
        const auto found = attributes.find("InquiryResponse");
        if (found != attributes.end())
            m_inquiryResponse = QString::fromUtf8(found->second.c_str());
    }
    midiMethod = methodOf("s_midi(veyMidiMessage)");
    updateAssignmentMethod = methodOf("s_updateAssignmentComponent(Serializer::Component*)");
    updateDeviceMethod = methodOf("s_updateDeviceComponent(Serializer::Component*)");
}

Thread::~Thread() = default;

int Thread::processedMessages() const
{
    // The mutex is recursive because signals are emitted with it held, and a directly connected
    // receiver may call back into this object.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_processedMessages;
}

unsigned long long Thread::sentMessages() const
{
    return m_qmlMidiDevice ? m_qmlMidiDevice->sentCount() : 0;
}

void Thread::run()
{
    // QThread ignores setPriority unless the thread is running, so it is called from inside run().
    setPriority(QThread::HighestPriority);
    // Created here and not in the constructor, because a QObject belongs to the thread that
    // creates it and the engine must live in this one.
    m_engine = std::make_shared<QQmlEngine>();
    m_scriptRoot = new ScriptRoot(m_adapter ? m_adapter->stateMap() : vey::refptr<StateMap>(), this);
    m_scriptRoot->setAdapter(m_adapter);
    if (m_adapter)
        m_scriptRoot->setScriptFolders(m_adapter->scriptFolders(), m_adapter->userAssignmentPath());
    m_scriptRoot->moveToThread(this);
    m_qmlMidiDevice = new QmlMidiDevice(m_device, this);
    m_qmlMidiDevice->moveToThread(this);

    // Built-in modules first, then the program's control-surface modules.
    QStringList importPaths{QStringLiteral(":/veyAssignments/")};
    if (m_adapter && m_adapter->importPaths())
        importPaths += *m_adapter->importPaths();
    importPaths += m_engine->importPathList();
    m_engine->setImportPathList(importPaths);

    // Both objects are deleted by hand after the event loop, so the JavaScript garbage collector
    // must not claim them.
    QQmlEngine::setObjectOwnership(m_scriptRoot, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_qmlMidiDevice, QQmlEngine::CppOwnership);
    QQmlContext* context = m_engine->rootContext();
    // Scripts refer to these names, so they are set before the event loop can deliver a load
    // request.
    context->setContextProperty(QStringLiteral("deviceName"), m_nodeName);
    context->setContextProperty(QStringLiteral("devicePath"), m_nodePath);
    context->setContextProperty(QStringLiteral("deviceInquiryResponse"), m_inquiryResponse);
    context->setContextProperty(QStringLiteral("Tessel"), m_scriptRoot);
    context->setContextProperty(QStringLiteral("Midi"), m_qmlMidiDevice);

    qCDebug(lcAssignmentsMidiThread()) << "Thread starting ..." << m_nodePath;
    // Blocks while queued slots run in this thread. Everything after it is teardown and starts
    // once the loop has been told to quit.
    exec();
    qCDebug(lcAssignmentsMidiThread()) << "Thread stopping ..." << m_nodePath;

    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        qCDebug(lcAssignmentsMidiThread()) << "Deleting device item wrapper ..." << m_nodePath;
        // Teardown runs from user to used: the wrapper before the device object it wraps, the
        // assignment before the device, and the scripts before the engine.
        delete m_deviceItem;
        m_deviceItem = nullptr;
        qCDebug(lcAssignmentsMidiThread()) << "Deleting assignment object ..." << m_nodePath;
        m_assignmentScript.reset();
        m_assignmentItem = nullptr;
        qCDebug(lcAssignmentsMidiThread()) << "Deleting device object ..." << m_nodePath;
        m_deviceScript.reset();
        m_deviceObject = nullptr;
        // The context belongs to the engine, so its entries are cleared while the engine still
        // exists and before the objects behind them are deleted.
        context->setContextProperty(QStringLiteral("Tessel"), static_cast<QObject*>(nullptr));
        context->setContextProperty(QStringLiteral("Midi"), static_cast<QObject*>(nullptr));
        qCDebug(lcAssignmentsMidiThread()) << "Resetting engine ..." << m_nodePath;
        m_engine.reset();
        qCDebug(lcAssignmentsMidiThread()) << "Deleting qmlMidiDevice ..." << m_nodePath;
        // Deleted only after this thread has released its engine, so script code has let go of the
        // object first.
        delete m_qmlMidiDevice;
        m_qmlMidiDevice = nullptr;
        qCDebug(lcAssignmentsMidiThread()) << "Deleting script root ..." << m_nodePath;
        delete m_scriptRoot;
        m_scriptRoot = nullptr;
    }
    qCDebug(lcAssignmentsMidiThread()) << "Done stopping.";
    // Its owner deletes it after QThread::wait, whose order the thread checker cannot see.
    vey::handOverGiven(this);
}

void Thread::s_midi(veyMidiMessage message)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Counts every delivered message, even when no script is loaded to receive it.
    ++m_processedMessages;
    // The device item has first refusal; what it consumes does not reach the assignment.
    const bool consumed = m_deviceItem && m_deviceItem->offer(message);
    if (!consumed && m_assignmentItem)
        m_assignmentItem->midiIn(message);
    // Every path gives its place in the queue back, so the bound counts exactly the calls
    // still waiting or running.
    pendingMessages.fetch_sub(1, std::memory_order_acq_rel);
}

void Thread::dropScripts()
{
    if (m_assignmentScript) {
        qCDebug(lcAssignmentsMidiThread()) << "Deleting existing assignmentObject";
        m_assignmentScript.reset();
    }
    if (m_deviceScript) {
        qCDebug(lcAssignmentsMidiThread()) << "Deleting existing deviceObject";
        // The wrapper was built on the device object, so it goes before the script is reset.
        delete m_deviceItem;
        m_deviceItem = nullptr;
        m_deviceScript.reset();
        m_deviceObject = nullptr;
    }
    // Cleared in every case, since the item belonged to the assignment script that is now gone.
    m_assignmentItem = nullptr;
}

// The device item, its information and the context entries of a freshly built device object.
void Thread::attachDeviceObject()
{
    m_deviceItem = new DeviceItem(m_deviceObject);
    // Connected before the explicit call below, so anything that call announces is already passed
    // on.
    connect(m_deviceItem, &DeviceItem::deviceInfoChanged, this, &Thread::deviceInfoChanged);
    m_deviceItem->onDeviceInfoChanged();
    m_deviceObject->setProperty("adapter", QVariant::fromValue<QObject*>(m_adapter));
}

bool Thread::loadQml(QUrl assignmentUrl, QUrl deviceUrl)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The destructor counts the load on every way out, failures included. Being declared after the
    // lock, it runs before the mutex is released.
    struct Count
    {
        std::atomic<int>& loads;
        ~Count() { loads.fetch_add(1, std::memory_order_acq_rel); }
    } count{m_completedLoads};

    // The old scripts go before anything new is tried, so a failed load does not bring them back.
    dropScripts();
    qCInfo(lcAssignmentsMidiThread()) << "Loading:";
    qCInfo(lcAssignmentsMidiThread()) << "\tDevice:" << deviceUrl;
    qCInfo(lcAssignmentsMidiThread()) << "\tAssignment:" << assignmentUrl;
    // The engine exists only from the start of run() until its teardown; outside that span nothing
    // can be loaded.
    if (!m_engine)
        return false;

    // Held locally until it has loaded, so after a failure m_deviceScript stays empty.
    auto device = std::make_unique<Serializer>(m_engine);
    if (!device->loadFromUrl(deviceUrl)) {
        qCWarning(lcAssignmentsMidiThread()) << "Failed parsing" << deviceUrl;
        return false;
    }
    m_deviceScript = std::move(device);
    m_deviceObject = m_deviceScript->object();
    QQmlEngine::setObjectOwnership(m_deviceObject, QQmlEngine::CppOwnership);
    attachDeviceObject();
    QQmlContext* context = m_engine->rootContext();
    // Set before the assignment is loaded, which may use both names. The number goes up with each
    // loaded device object: 0, then 1, even for the same device.
    context->setContextProperty(QStringLiteral("_deviceSoftId_"), nextDeviceSoftId.fetch_add(1));
    context->setContextProperty(QStringLiteral("device"), m_deviceObject);
    emit deviceObjectChanged();

    m_assignmentScript = std::make_unique<Serializer>(m_engine);
    if (!m_assignmentScript->loadFromUrl(assignmentUrl)) {
        qCWarning(lcAssignmentsMidiThread()) << "Failed parsing" << assignmentUrl;
        return false;
    }
    // Null when the loaded object yields no assignment root; the load then fails, though the
    // device object stays in use.
    m_assignmentItem = MidiAssignmentItem::assignmentRoot(m_assignmentScript->object());
    if (!m_assignmentItem)
        return false;
    QQmlEngine::setObjectOwnership(m_assignmentItem, QQmlEngine::CppOwnership);
    emit assignmentObjectChanged();
    return true;
}

// The string is ignored; both addresses come from the adapter, assignment first and device second.
bool Thread::loadQml(QString, bool searchUserFolder)
{
    if (!m_adapter)
        return false;
    return loadQml(m_adapter->assignmentScriptUrl(searchUserFolder),
                   m_adapter->deviceScriptUrl(searchUserFolder));
}

void Thread::saveQml(QString prefix)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The prefix is a path plus the start of a file name: "/tmp/Pad" gives "/tmp/Pad_Device.qml".
    const QUrl deviceUrl = QUrl::fromLocalFile(prefix + QStringLiteral("_Device.qml"));
    const QUrl assignmentUrl = QUrl::fromLocalFile(prefix + QStringLiteral("_Assignments.qml"));
    qCDebug(lcAssignmentsMidiThread()) << "Saving to" << deviceUrl << "and" << assignmentUrl;
    // Write failures are silent: the running scripts stay as they are.
    if (m_deviceScript)
        QmlWriter::writeAssignmentText(m_deviceScript->document(), deviceUrl);
    if (m_assignmentScript)
        QmlWriter::writeAssignmentText(m_assignmentScript->document(), assignmentUrl);
}

void Thread::sendMidiMessage(veyMidiMessage message)
{
    // The message is dropped silently while the device object does not exist or is disabled.
    if (m_qmlMidiDevice && m_qmlMidiDevice->enabled())
        m_qmlMidiDevice->sendMessage(message);
}

void Thread::s_updateAssignmentComponent(Serializer::Component*)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_assignmentScript)
        return;
    // Cleared before the rebuild, which may destroy the object it points to.
    m_assignmentItem = nullptr;
    QObject* root = m_assignmentScript->createComponent();
    // The cast gives null for a root of another type; messages then reach only the device item.
    m_assignmentItem = qobject_cast<MidiAssignmentItem*>(root);
    emit assignmentObjectChanged();
}

void Thread::s_updateDeviceComponent(Serializer::Component*)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_deviceScript)
        return;
    // The assignment may be bound to the device object, so its object is dropped before the device
    // is replaced.
    m_assignmentItem = nullptr;
    if (m_assignmentScript)
        m_assignmentScript->dropObject();
    delete m_deviceItem;
    m_deviceItem = nullptr;
    // Scripts must not find the old device under this name while the new one is being created.
    if (m_engine)
        m_engine->rootContext()->setContextProperty(QStringLiteral("device"), static_cast<QObject*>(nullptr));
    m_deviceObject = m_deviceScript->createComponent();
    if (m_deviceObject && m_assignmentScript) {
        attachDeviceObject();
        if (m_engine) {
            m_engine->rootContext()->setContextProperty(QStringLiteral("devicePath"), m_nodePath);
            m_engine->rootContext()->setContextProperty(QStringLiteral("device"), m_deviceObject);
        }
        // Built last, so its bindings evaluate against the new `device` entry.
        m_assignmentItem = qobject_cast<MidiAssignmentItem*>(m_assignmentScript->createComponent());
    } else {
        qCWarning(lcAssignmentsMidiThread())
            << "Could not create Device Object for Assignment (" << m_nodeName << ")";
    }
    // Sent after a failure too, so listeners learn that the earlier object is no longer current.
    emit deviceObjectChanged();
}

} // namespace Midi
} // namespace veyAssignments
