/*
 * Connects one MIDI controller to the script thread that runs its assignments. Input arrives in
 * processMidi and fans out to the recorder, the direct listeners, the script thread's queue and
 * the log; commands arrive as property changes in stateChanged, and those for the script are
 * queued to its thread. createProperty lets other threads have the main thread make a property for
 * them. m_threadLock guards the thread pointer against input, m_listenersLock guards the listener
 * list, and the m_waitingForThread count tells a script thread that somebody is blocked on its
 * end. The last part maps device and file names to script files.
 */
#include "assignments/DeviceAdapter.h"

#include "assignments/DeviceItem.h"
#include "assignments/HighSpeedAssignments.h"
#include "assignments/MidiLog.h"
#include "assignments/MidiThread.h"
#include "assignments/RecordAndPlayback.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/thread/HandOver.h"
#include "core/util/ScriptFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace veyAssignments {
namespace Midi {

DeviceAdapter::DeviceAdapter(const vey::refptr<veyIdentifiedDevice>& device, vey::INode* parent,
                             const std::string& name, const vey::refptr<StateMap>& stateMap, int flags)
    : QObject(nullptr), StateNode(parent, name, stateMap, flags), m_device(device),
      m_threadAdapter(new ThreadAdapter(this)), m_midiLog(new MidiLog(this))
{
    const int index = MidiLog::staticMetaObject.indexOfMethod("midi(veyMidiMessage)");
    m_midiLogMethod = MidiLog::staticMetaObject.method(index);

    // The properties created with Observe are the ones stateChanged acts on. EnableMidiLog goes
    // without, because processMidi reads it anew for each batch.
    m_reset = createProperty("Reset", StateValue::makeTwoStateValue("", "", false), Observe);
    m_load = createProperty("Load", StateValue::makeEmptyString(), Observe);
    m_save = createProperty("Save", StateValue::makeEmptyString(), Observe);
    m_midiLogText = createProperty("MidiLog", StateValue::makeEmptyString(), 0);
    m_enableMidiLog = createProperty("EnableMidiLog", StateValue::makeTwoStateValueOn("OFF", "ON"), 0);
    m_clearMidiLog =
        createProperty("ClearMidiLog", StateValue::makeTwoStateValue("OFF", "ON", false), Observe);
    m_sendMessage = createProperty("SendMessage", StateValue::makeEmptyString(), Observe);
    m_deviceInfo = createProperty("DeviceInfo", StateValue::makeEmptyString(), ForceDefault);
    m_deviceName = createProperty("DeviceName", StateValue::makeStdString(name), ForceDefault);
    m_recordAndPlayback = createProperty(
        "RecordAndPlayback",
        StateValue::makeStringList(0, 0, QStringList{"Stopped", "Record", "Play"}, 0, false), Observe);
    m_recorder = new RecordAndPlayback(this);
}

DeviceAdapter::~DeviceAdapter()
{
    // The inputs and the script thread end first, because they send queued calls to the log and
    // the thread adapter deleted below.
    stopThread();
    // Playback delivers into this adapter: it ends first.
    delete m_recorder;
    delete m_midiLog;
    delete m_threadAdapter;
}

void DeviceAdapter::addMidiListener(HighSpeedReceiver* receiver)
{
    // A receiver must not add or remove listeners from inside midiReceived: that thread already
    // holds this lock shared and would wait for itself. A receiver added twice is called twice per
    // batch.
    std::unique_lock<std::shared_mutex> lock(m_listenersLock);
    m_listeners.push_back(receiver);
}

void DeviceAdapter::removeMidiListener(HighSpeedReceiver* receiver)
{
    // The exclusive lock waits for a delivery in progress, so once this returns, a receiver that
    // was added once is no longer being called. Only the first matching entry goes; an unknown
    // receiver changes nothing.
    std::unique_lock<std::shared_mutex> lock(m_listenersLock);
    auto found = std::find(m_listeners.begin(), m_listeners.end(), receiver);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

size_t DeviceAdapter::midiListenerCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_listenersLock);
    return m_listeners.size();
}

void DeviceAdapter::processMidi(veyDevice* device, int count, const veyMidiMessage* messages)
{
    // Held for the whole batch, so that setScriptThread cannot swap the pointer, and its caller
    // cannot delete the thread, while messages are still being queued to it. It is taken before
    // m_listenersLock; keep that order.
    std::shared_lock<std::shared_mutex> threadLock(m_threadLock);
    Thread* thread = m_thread;
    if (count < 1 || !messages || !thread)
        return;
    vey::refptr<TwoStateTranslator> enable = translatorCast<TwoStateTranslator>(m_enableMidiLog);
    const bool logging = enable && enable->state();
    if (m_recorder && m_recorder->state() == RecordAndPlayback::Recording)
        for (int i = 0; i < count; ++i)
            m_recorder->record(messages[i]);
    {
        std::shared_lock<std::shared_mutex> lock(m_listenersLock);
        for (HighSpeedReceiver* receiver : m_listeners)
            receiver->midiReceived(device, count, messages);
    }
    // fetch_add returns the count before the increment. With a limit of 4, an old value of 4 still
    // queues and leaves 5; an old value of 5 is refused and the increment is taken back. The log
    // gets refused messages too. Queued calls copy their argument, so the caller's array may go
    // once this returns.
    for (int i = 0; i < count; ++i) {
        // A script thread that falls behind loses messages, never the input thread its pace.
        if (thread->pendingMessages.fetch_add(1, std::memory_order_acq_rel) <= Thread::MaxPendingMessages)
            thread->midiMethod.invoke(thread, Qt::QueuedConnection, Q_ARG(veyMidiMessage, messages[i]));
        else
            thread->pendingMessages.fetch_sub(1, std::memory_order_acq_rel);
        if (logging)
            m_midiLogMethod.invoke(m_midiLog, Qt::QueuedConnection, Q_ARG(veyMidiMessage, messages[i]));
    }
}

void DeviceAdapter::updateMidiLogText()
{
    QString text;
    for (const QString& line : m_midiLog->lines()) {
        text += line;
        text += QLatin1Char('\n');
    }
    if (vey::refptr<Translator> translator = m_midiLogText ? m_midiLogText->translator() : nullptr)
        translator->setStringValue(text);
}

void DeviceAdapter::stateChanged(Property* property)
{
    if (!property || isDetached())
        return;
    if (property == m_recordAndPlayback.get())
        onRecordAndPlayback();
    else if (property == m_load.get())
        onLoad();
    else if (property == m_save.get())
        onSave();
    else if (property == m_reset.get())
        onReset();
    else if (property == m_sendMessage.get())
        onSendMessage();
    if (property != m_clearMidiLog.get())
        return;
    vey::refptr<TwoStateTranslator> clear = translatorCast<TwoStateTranslator>(m_clearMidiLog);
    if (!clear || !clear->state())
        return;
    m_midiLog->clear();
    updateMidiLogText();
    // The property works as a push button: switching it back lets the next press count as a
    // change, and a call caused by this toggle ends at the state check above.
    clear->toggle(false);
}

void DeviceAdapter::onRecordAndPlayback()
{
    const vey::refptr<StringListTranslator> mode = translatorCast<StringListTranslator>(m_recordAndPlayback);
    if (!mode || !m_recorder)
        return;
    // The list index is compared directly with the recorder's states, so Stopped, Record and Play
    // have to keep the order of that enumeration.
    const int wanted = mode->currentIndex();
    if (wanted == RecordAndPlayback::Idle) {
        m_recorder->stop();
        return;
    }
    // Record and Play start only from Stopped.
    if (m_recorder->state() != RecordAndPlayback::Idle)
        return;
    const bool started =
        wanted == RecordAndPlayback::Recording ? m_recorder->startRecording() : m_recorder->startPlayback();
    if (!started) {
        qCWarning(lcAssignmentsDeviceAdapter()) << "Could not open" << m_recorder->filePath();
        mode->setCurrentIndex(0);
    }
}

namespace {

QString stringOf(const vey::refptr<Property>& property)
{
    // No property and no translator both give an empty text, which the callers treat as nothing to
    // do.
    vey::refptr<Translator> translator = property ? property->translator() : nullptr;
    return translator ? translator->string() : QString();
}

bool isMainThread()
{
    // Without an application object every thread counts as the main one, so createProperty runs
    // directly instead of posting to a null receiver.
    QCoreApplication* app = QCoreApplication::instance();
    return !app || app->thread() == QThread::currentThread();
}

} // namespace

void DeviceAdapter::setScriptThread(Thread* thread)
{
    // Waits until the processMidi calls in progress have left. Clearing the pointer here is
    // therefore what allows the old thread to be deleted afterwards.
    std::unique_lock<std::shared_mutex> lock(m_threadLock);
    m_thread = thread;
}

void DeviceAdapter::startThread()
{
    if (m_thread) {
        m_thread->exit(0);
        if (!waitForThread(10000)) {
            qCWarning(lcAssignmentsDeviceAdapter())
                << "Script thread did not stop:" << m_thread->objectName();
            // This thread still runs and cannot be deleted yet. Messages stop going to it now, and
            // the object is deleted on the application's thread once the finished signal arrives;
            // the wait there covers the moment between that signal and the thread's real end.
            Thread* stuck = m_thread;
            setScriptThread(nullptr);
            QObject::connect(
                stuck, &QThread::finished, QCoreApplication::instance(),
                [stuck] {
                    stuck->wait();
                    vey::handOverTaken(stuck);
                    delete stuck;
                },
                Qt::QueuedConnection);
        } else {
            Thread* ended = m_thread;
            setScriptThread(nullptr);
            vey::handOverTaken(ended);
            delete ended;
        }
    }
    auto* thread = new Thread(this);
    thread->setObjectName(
        QStringLiteral("Midi Thread (%1)")
            .arg(QString::fromLatin1(m_device ? m_device->name().c_str() : name().c_str())));
    // The thread object moves to the thread it manages, so that queued calls such as loadQml and
    // saveQml run in its own event loop. This is done before the start, while the object still
    // belongs to the calling thread.
    thread->moveToThread(thread);
    QObject::connect(thread, &Thread::deviceInfoChanged, m_threadAdapter, &ThreadAdapter::onDeviceInfoChanged,
                     Qt::QueuedConnection);
    setScriptThread(thread);
    thread->start(QThread::HighPriority);
}

void DeviceAdapter::attachPorts()
{
    if (!m_device)
        return;
    // Every input is closed before any is opened for this adapter.
    for (const vey::refptr<veyIdentifiedMidiInPort>& port : m_device->midiInPorts()) {
        vey::refptr<veyDevice> device = port ? port->device.lock() : nullptr;
        if (auto* in = dynamic_cast<veyMidiInDevice*>(device.get()))
            in->stop();
    }
    for (const vey::refptr<veyIdentifiedMidiInPort>& port : m_device->midiInPorts())
        if (port)
            MidiInDeviceRef::invoke(*port, this);
}

void DeviceAdapter::queueLoad(bool searchUserFolder)
{
    if (!m_thread)
        return;
    const QString deviceName = QString::fromUtf8(m_device ? m_device->name().c_str() : name().c_str());
    // The method is found by name at run time, so renaming loadQml or changing its argument types
    // would break this call without a compile error.
    QMetaObject::invokeMethod(m_thread, "loadQml", Qt::QueuedConnection, Q_ARG(QString, deviceName),
                              Q_ARG(bool, searchUserFolder));
}

bool DeviceAdapter::waitForThread(unsigned long milliseconds)
{
    // The count lets createProperty on the script thread see that somebody is blocked here and
    // finish without the main thread; otherwise each would wait for the other until the timeout. A
    // count, unlike a flag, stays right when waits overlap. m_thread must not be null.
    m_waitingForThread.fetch_add(1, std::memory_order_acq_rel);
    const bool finished = m_thread->wait(milliseconds);
    m_waitingForThread.fetch_sub(1, std::memory_order_acq_rel);
    return finished;
}

void DeviceAdapter::stopThread()
{
    // Only inputs that still report to this adapter are stopped; a port taken over by another
    // receiver keeps running. A repeated call passes through here again and then ends at the
    // thread check.
    if (m_device)
        for (const vey::refptr<veyIdentifiedMidiInPort>& port : m_device->midiInPorts()) {
            vey::refptr<veyDevice> device = port ? port->device.lock() : nullptr;
            auto* in = dynamic_cast<veyMidiInDevice*>(device.get());
            if (in && in->callback() == this)
                in->stop();
        }
    if (!m_thread)
        return;
    const QString prefix = automaticSavePrefix();
    if (!prefix.isEmpty())
        QMetaObject::invokeMethod(m_thread, "saveQml", Qt::QueuedConnection, Q_ARG(QString, prefix));
    // The save gets a moment before the event loop is asked to end.
    waitForThread(10);
    m_thread->exit(0);
    // The pointer is cleared before the long wait, so that input is dropped meanwhile.
    // waitForThread reads m_thread and cannot be used after that, so the count is kept by hand.
    Thread* thread = m_thread;
    setScriptThread(nullptr);
    m_waitingForThread.fetch_add(1, std::memory_order_acq_rel);
    const bool finished = thread->wait(10000);
    m_waitingForThread.fetch_sub(1, std::memory_order_acq_rel);
    if (finished) {
        vey::handOverTaken(thread);
        delete thread;
        return;
    }
    // Deleting a running thread aborts the process: it goes once it has ended.
    qCWarning(lcAssignmentsDeviceAdapter()) << "Script thread did not stop in time:" << thread->objectName();
    QObject::connect(
        thread, &QThread::finished, QCoreApplication::instance(),
        [thread] {
            thread->wait();
            vey::handOverTaken(thread);
            delete thread;
        },
        Qt::QueuedConnection);
}

void DeviceAdapter::removeFromTree(bool recursive)
{
    stopThread();
    detach(recursive);
}

void DeviceAdapter::onLoad()
{
    const QString text = stringOf(m_load);
    QUrl deviceUrl;
    QUrl assignmentUrl;
    if (!m_thread || !scriptsNamedBy(text, &deviceUrl, &assignmentUrl))
        return;
    // Asynchronous: the main thread never waits on a script thread that may be waiting on it.
    QPointer<Thread> thread(m_thread);
    QMetaObject::invokeMethod(
        m_thread,
        [thread, deviceUrl, assignmentUrl] {
            if (!thread)
                return;
            // Mind the order: loadQml takes the assignment script first, the reverse of
            // scriptsNamedBy.
            const bool loaded = thread->loadQml(assignmentUrl, deviceUrl);
            qCInfo(lcAssignmentsDeviceAdapter()) << "Loading result:" << loaded;
        },
        Qt::QueuedConnection);
}

void DeviceAdapter::onSave()
{
    const QString text = stringOf(m_save);
    if (!m_thread || text.isEmpty())
        return;
    // The "Save" text comes from the screen or a script: the files stay in the scripts' folders.
    const QString prefix = saveTarget(text);
    if (prefix.isEmpty()) {
        qCWarning(lcAssignmentsDeviceAdapter()) << "Not saving device outside its script folders:" << text;
        return;
    }
    const int slash = prefix.lastIndexOf(QLatin1Char('/'));
    qCInfo(lcAssignmentsDeviceAdapter()) << "Saving device:" << prefix.mid(slash + 1) << "at" << prefix;
    QMetaObject::invokeMethod(m_thread, "saveQml", Qt::QueuedConnection, Q_ARG(QString, prefix));
}

void DeviceAdapter::onReset()
{
    vey::refptr<TwoStateTranslator> reset = translatorCast<TwoStateTranslator>(m_reset);
    if (!reset || !reset->state())
        return;
    // Unlike the first load and onLoad, a reset passes false for searchUserFolder. The toggle back
    // makes the next press a change again.
    queueLoad(false);
    reset->toggle(false);
}

std::vector<unsigned char> DeviceAdapter::parseHexMessage(const QString& text)
{
    std::vector<unsigned char> bytes;
    const QStringList numbers = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& number : numbers) {
        bool ok = false;
        // Values up to FFFF parse, but only the low byte is kept: "90 3C 7F" gives the bytes 90,
        // 3C and 7F, and "190" gives 90. A number that does not parse, such as "zz" or "10000",
        // empties the whole result, so no partial message is sent.
        const ushort value = number.toUShort(&ok, 16);
        if (!ok)
            return {};
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    return bytes;
}

void DeviceAdapter::onSendMessage()
{
    std::vector<unsigned char> bytes = parseHexMessage(stringOf(m_sendMessage));
    if (bytes.empty() || !m_thread)
        return;
    QMetaObject::invokeMethod(m_thread, "sendMidiMessage", Qt::QueuedConnection,
                              Q_ARG(veyMidiMessage, veyMidiMessage(std::move(bytes))));
}

vey::refptr<Property> DeviceAdapter::createCustomProperty(const QString& name, int type)
{
    const vey::refptr<StateMap>& map = stateMap();
    if (!map)
        return nullptr;
    const QByteArray path = propertyPath("Custom") + '/' + name.toUtf8();
    vey::refptr<Property> property = map->findProperty(path);
    // Only a type of -1 or the wanted type passes; a property of another type keeps its value and
    // the caller gets null. A property that already has the type is set back to the default.
    if (property->type() != -1 && property->type() != type)
        return nullptr;
    vey::refptr<TranslatorFactory> factory = map->translatorFactory();
    property->setState(factory ? factory->defaultValue(type) : StateValue::makeEmpty(type));
    return property->type() == type ? property : nullptr;
}

vey::refptr<Property> DeviceAdapter::createProperty(const QString& name, int type)
{
    // The name becomes the last part of the path under Custom; a slash would reach into a deeper
    // node.
    if (name.contains(QLatin1Char('/')))
        return nullptr;
    if (isMainThread())
        return createCustomProperty(name, type);

    // Whichever side claims the call first runs it. While the main thread waits for the script
    // thread to end, the calling thread claims it itself: the controller is going away, so only
    // an existing property of the type is reset (new translators are made on the main thread
    // only) and anything else gives null instead of a deadlock.
    struct Call
    {
        std::mutex mutex;
        std::condition_variable done;
        bool claimed = false;
        bool finished = false;
        vey::refptr<Property> result;
        bool claim()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return !std::exchange(claimed, true);
        }
    };
    // Shared by both sides, because the calling thread may leave with its own claim before the
    // queued call runs. That call then finds the claim taken and does nothing. The self reference
    // keeps the adapter alive until then.
    auto call = std::make_shared<Call>();
    vey::refptr<DeviceAdapter> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        vey::handedOver([call, self, name, type] {
            if (!call->claim())
                return;
            // Runs without the mutex, so that the waiting side can keep checking; only the result
            // is stored under it.
            vey::refptr<Property> result = self->createCustomProperty(name, type);
            std::lock_guard<std::mutex> lock(call->mutex);
            call->result = result;
            call->finished = true;
            call->done.notify_all();
        }),
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(call->mutex);
    // A rise of m_waitingForThread does not signal the condition variable, so the loop wakes every
    // 5 ms to look. If the main thread has already claimed the call, the loop goes on until the
    // result is there.
    while (!call->finished) {
        if (m_waitingForThread.load(std::memory_order_acquire) > 0 && !call->claimed) {
            // Set directly, because this thread already holds the mutex that claim() would lock.
            call->claimed = true;
            lock.unlock();
            const vey::refptr<StateMap>& map = stateMap();
            const QByteArray path = propertyPath("Custom") + '/' + name.toUtf8();
            if (map && map->hasProperty(path) && map->findProperty(path)->type() == type)
                return createCustomProperty(name, type);
            qCWarning(lcAssignmentsDeviceAdapter()) << "No new property while the controller stops:" << name;
            return nullptr;
        }
        call->done.wait_for(lock, std::chrono::milliseconds(5));
    }
    return call->result;
}

namespace {
const QLatin1String AssignmentsSuffix("_Assignments.qml");
const QLatin1String DeviceSuffix("_Device.qml");

QString underscored(QString name)
{
    return name.replace(QLatin1Char(' '), QLatin1Char('_'));
}

bool namesScriptPair(const QString& fileName)
{
    return fileName.endsWith(AssignmentsSuffix, Qt::CaseInsensitive) ||
           fileName.endsWith(DeviceSuffix, Qt::CaseInsensitive);
}
} // namespace

QString deviceScriptFileName(const QString& baseName)
{
    // The base name "My Pad" becomes "My_Pad_Device.qml".
    return underscored(baseName) + DeviceSuffix;
}

QString assignmentScriptFileName(const QString& baseName)
{
    return underscored(baseName) + AssignmentsSuffix;
}

void DeviceAdapter::setScriptFolders(const QString& userAssignmentPath, const QStringList& presetPaths)
{
    m_userAssignmentPath = userAssignmentPath;
    m_presetPaths = presetPaths;
}

QString DeviceAdapter::scriptBaseName() const
{
    if (!m_device)
        return QString::fromUtf8(name().c_str());
    const auto& attributes = m_device->midiProperties();
    // An AssignmentFileName attribute wins over the device's name, so differently named devices
    // can share one script pair.
    const auto found = attributes.find("AssignmentFileName");
    if (found != attributes.end())
        return QString::fromUtf8(found->second.c_str());
    return QString::fromUtf8(m_device->name().c_str());
}

QUrl DeviceAdapter::deviceScriptUrl(bool searchUserFolder) const
{
    return findScript(deviceScriptFileName(scriptBaseName()), QStringLiteral("DefaultDevice.qml"),
                      searchUserFolder);
}

QUrl DeviceAdapter::assignmentScriptUrl(bool searchUserFolder) const
{
    return findScript(assignmentScriptFileName(scriptBaseName()), QStringLiteral("DefaultAssignment.qml"),
                      searchUserFolder);
}

QUrl DeviceAdapter::findScript(const QString& fileName, const QString& fallbackName,
                               bool searchUserFolder) const
{
    // Files from all folders compete and the newest modification time wins: a preset changed at
    // 12:00 beats a user file of 10:00 that day. On a tie the earlier candidate stays, because the
    // comparison is strict, and the user file comes first. With no candidate the fallback from the
    // resources is used.
    std::vector<QFileInfo> candidates;
    if (searchUserFolder) {
        const QFileInfo user(QDir(m_userAssignmentPath), fileName);
        qCDebug(lcAssignmentsDeviceAdapter()) << "\tUserAssignmentPath:" << user.absoluteFilePath();
        if (user.exists())
            candidates.push_back(user);
    }
    for (const QString& folder : m_presetPaths) {
        const QFileInfo preset(QDir(folder), fileName);
        qCDebug(lcAssignmentsDeviceAdapter()) << "\tPreset path:" << preset.absoluteFilePath();
        if (preset.exists())
            candidates.push_back(preset);
        else
            qCWarning(lcAssignmentsDeviceAdapter()) << "Could not find file:" << preset.absoluteFilePath();
    }
    if (candidates.empty())
        return QUrl(QStringLiteral("qrc:/veyAssignments/") + fallbackName, QUrl::TolerantMode);
    const QFileInfo* chosen = &candidates.front();
    for (const QFileInfo& candidate : candidates)
        if (candidate.lastModified() > chosen->lastModified())
            chosen = &candidate;
    return QUrl::fromLocalFile(chosen->absoluteFilePath());
}

bool DeviceAdapter::scriptsNamedBy(const QString& text, QUrl* deviceUrl, QUrl* assignmentUrl) const
{
    if (!namesScriptPair(text.mid(text.lastIndexOf(QLatin1Char('/')) + 1)))
        return false;
    QUrl device = deviceScriptUrl(true);
    QUrl assignment = assignmentScriptUrl(true);
    // For "/a/My_Pad_Device.qml" the last underscore gives the base "/a/My_Pad", and both paths
    // are built from it. A half that does not exist on disk keeps the script found by the folder
    // search, so the result is true even when neither file exists.
    const QString base = text.left(text.lastIndexOf(QLatin1Char('_')));
    const QString assignmentPath = base + AssignmentsSuffix;
    const QString devicePath = base + DeviceSuffix;
    qCInfo(lcAssignmentsDeviceAdapter()) << "Loading assignment from:" << base;
    qCInfo(lcAssignmentsDeviceAdapter()) << "assignmentPathString:" << assignmentPath;
    qCInfo(lcAssignmentsDeviceAdapter()) << "devicePathString:" << devicePath;
    if (QFileInfo::exists(assignmentPath))
        assignment = QUrl::fromLocalFile(assignmentPath);
    if (QFileInfo::exists(devicePath))
        device = QUrl::fromLocalFile(devicePath);
    qCDebug(lcAssignmentsDeviceAdapter()) << "Assignment URL:" << assignment;
    qCDebug(lcAssignmentsDeviceAdapter()) << "Device URL:" << device;
    if (deviceUrl)
        *deviceUrl = device;
    if (assignmentUrl)
        *assignmentUrl = assignment;
    return true;
}

QString DeviceAdapter::savePrefix(const QString& text)
{
    // "/a/My_Pad_Device.qml" gives "/a/My_Pad", "/a/foo.qml" gives "/a/foo", and "foo" stays
    // "foo". A script pair's name is cut at its last underscore, since cutting at the dot would
    // leave "_Device" in the prefix.
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    const QString fileName = text.mid(slash + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString name = dot < 0 ? fileName : fileName.left(dot);
    if (namesScriptPair(fileName))
        name = fileName.left(fileName.lastIndexOf(QLatin1Char('_')));
    // A bare name is a file of the user folder (saveTarget), not of the root folder.
    return slash < 0 ? name : text.left(slash) + QLatin1Char('/') + name;
}

QStringList DeviceAdapter::scriptFolders() const
{
    QStringList folders;
    if (!m_userAssignmentPath.isEmpty())
        folders.append(m_userAssignmentPath);
    for (const QString& folder : m_presetPaths) {
        if (!folder.isEmpty())
            folders.append(folder);
    }
    return folders;
}

QString DeviceAdapter::saveTarget(const QString& text) const
{
    // An empty result makes onSave log the text and save nothing.
    return pathInsideFolders(savePrefix(text), scriptFolders(), m_userAssignmentPath);
}

QString DeviceAdapter::automaticSavePrefix() const
{
    // An empty prefix makes stopThread skip the save.
    if (m_userAssignmentPath.isEmpty())
        return QString();
    // The device's reported name is outside input: keep it to one file name inside the folder.
    QString fileName = underscored(QString::fromUtf8(m_device ? m_device->name().c_str() : name().c_str()));
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    fileName.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // A device name "Pad 2/B" has become "Pad_2_B" by now. An empty name, "." and ".." would mean
    // the folder itself or its parent, so they get a leading underscore: ".." turns into "_..".
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        fileName = QStringLiteral("_") + fileName;
    return QDir(m_userAssignmentPath).absoluteFilePath(fileName);
}

} // namespace Midi
} // namespace veyAssignments
