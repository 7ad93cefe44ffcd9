/*
 * Takes in one controller's MIDI input and finds the script files that belong to it. A batch goes
 * first to the recorder while that is recording, then to the registered receivers, and last to the
 * MIDI log if logging is on. Two observed properties steer the rest: one clears the log, the other
 * runs recording and playback. Script look-up turns a base name into a pair of file names and
 * searches the user and preset folders, with a built-in resource as fallback.
 */
#include "assignments/DeviceAdapter.h"

#include "assignments/DeviceItem.h"
#include "assignments/HighSpeedAssignments.h"
#include "assignments/MidiLog.h"
#include "assignments/RecordAndPlayback.h"

#include "host/veyDeviceIdentifier.h"
#include "statetree/StateValue.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace veyAssignments {
namespace Midi {

DeviceAdapter::DeviceAdapter(const vey::refptr<veyIdentifiedDevice>& device, vey::INode* parent,
                             const std::string& name, const vey::refptr<StateMap>& stateMap, int flags)
    : QObject(nullptr), StateNode(parent, name, stateMap, flags), m_device(device),
      m_threadAdapter(new ThreadAdapter(this)), m_midiLog(new MidiLog(this))
{
    // Looked up once, so that input need not search by name for each message. The text must match
    // the method's normalized signature; otherwise the method is invalid and invoking it does
    // nothing.
    const int index = MidiLog::staticMetaObject.indexOfMethod("midi(veyMidiMessage)");
    m_midiLogMethod = MidiLog::staticMetaObject.method(index);

    m_midiLogText = createProperty("MidiLog", StateValue::makeEmptyString(), 0);
    m_enableMidiLog = createProperty("EnableMidiLog", StateValue::makeTwoStateValueOn("OFF", "ON"), 0);
    m_clearMidiLog =
        createProperty("ClearMidiLog", StateValue::makeTwoStateValue("OFF", "ON", false), Observe);
    m_deviceInfo = createProperty("DeviceInfo", StateValue::makeEmptyString(), ForceDefault);
    m_deviceName = createProperty("DeviceName", StateValue::makeStdString(name), ForceDefault);
    m_recordAndPlayback = createProperty(
        "RecordAndPlayback",
        StateValue::makeStringList(0, 0, QStringList{"Stopped", "Record", "Play"}, 0, false), Observe);
    m_recorder = new RecordAndPlayback(this);
}

DeviceAdapter::~DeviceAdapter()
{
    // Playback delivers into this adapter: it ends first.
    delete m_recorder;
    delete m_midiLog;
    delete m_threadAdapter;
}

// The list does not own its receivers or check for duplicates: one added twice is called twice and
// must be removed twice. A receiver has to be removed before it is destroyed.
void DeviceAdapter::addMidiListener(HighSpeedReceiver* receiver)
{
    std::unique_lock<std::shared_mutex> lock(m_listenersLock);
    m_listeners.push_back(receiver);
}

// Waits until a running delivery is over. Calling it from inside midiReceived would make the input
// thread wait for its own read lock. An unknown receiver is ignored.
void DeviceAdapter::removeMidiListener(HighSpeedReceiver* receiver)
{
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
    if (count < 1 || !messages)
        return;
    vey::refptr<TwoStateTranslator> enable = translatorCast<TwoStateTranslator>(m_enableMidiLog);
    const bool logging = enable && enable->state();
    if (m_recorder && m_recorder->state() == RecordAndPlayback::Recording)
        for (int i = 0; i < count; ++i)
            m_recorder->record(messages[i]);
    {
        // Receivers run on the calling thread and get the whole batch at once, so a slow one holds
        // up both the input and changes to the list.
        std::shared_lock<std::shared_mutex> lock(m_listenersLock);
        for (HighSpeedReceiver* receiver : m_listeners)
            receiver->midiReceived(device, count, messages);
    }
    if (!logging)
        return;
    // Queued calls copy each message and leave the logging to the log object's own thread.
    for (int i = 0; i < count; ++i)
        m_midiLogMethod.invoke(m_midiLog, Qt::QueuedConnection, Q_ARG(veyMidiMessage, messages[i]));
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
    if (property && property == m_recordAndPlayback.get()) {
        onRecordAndPlayback();
        return;
    }
    if (property != m_clearMidiLog.get())
        return;
    vey::refptr<TwoStateTranslator> clear = translatorCast<TwoStateTranslator>(m_clearMidiLog);
    if (!clear || !clear->state())
        return;
    m_midiLog->clear();
    updateMidiLogText();
    // Makes the property work like a button: once it is off, the next switch-on is a change again.
    // A notification caused by this ends at the state check above.
    clear->toggle(false);
}

void DeviceAdapter::onRecordAndPlayback()
{
    const vey::refptr<StringListTranslator> mode = translatorCast<StringListTranslator>(m_recordAndPlayback);
    if (!mode || !m_recorder)
        return;
    // List positions are compared directly with the recorder's states, so the order "Stopped",
    // "Record", "Play" set in the constructor has to stay in step with them.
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

// Both names of a pair come from one base name: "My Pad" gives "My_Pad_Device.qml" here and
// "My_Pad_Assignments.qml" from the function below.
QString deviceScriptFileName(const QString& baseName)
{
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

// Without a device the node's own name serves. Otherwise the "AssignmentFileName" attribute, even
// an empty one, comes before the device name.
QString DeviceAdapter::scriptBaseName() const
{
    if (!m_device)
        return QString::fromUtf8(name().c_str());
    const auto& attributes = m_device->midiProperties();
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

// Takes the candidate that was modified last. A user file from 10:00 loses to a preset from 11:00
// but wins at equal times, since it is listed first and only a strictly later file replaces the
// choice. A missing preset is logged as a warning, a missing user file is not.
QUrl DeviceAdapter::findScript(const QString& fileName, const QString& fallbackName,
                               bool searchUserFolder) const
{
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

// Accepts a path to either half of a script pair and gives the URLs of both; for other names it
// returns false and leaves the outputs alone. "/x/Pad_Device.qml" also leads to
// "/x/Pad_Assignments.qml". A half that does not exist there falls back to the adapter's normal
// look-up. Either output pointer may be null.
bool DeviceAdapter::scriptsNamedBy(const QString& text, QUrl* deviceUrl, QUrl* assignmentUrl) const
{
    if (!namesScriptPair(text.mid(text.lastIndexOf(QLatin1Char('/')) + 1)))
        return false;
    QUrl device = deviceScriptUrl(true);
    QUrl assignment = assignmentScriptUrl(true);
    // The file name ends in one of the suffixes, and each has a single underscore, so the last
    // underscore marks the end of the base.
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

// Cuts a path down to what precedes the pair suffix or the extension: "/x/Pad_Device.qml" and
// "/x/Pad.qml" both give "/x/Pad". Only the last extension goes, so "/x/Pad.v2.qml" gives
// "/x/Pad.v2".
QString DeviceAdapter::savePrefix(const QString& text)
{
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    const QString fileName = text.mid(slash + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString name = dot < 0 ? fileName : fileName.left(dot);
    if (namesScriptPair(fileName))
        name = fileName.left(fileName.lastIndexOf(QLatin1Char('_')));
    return text.left(std::max(slash, 0)) + QLatin1Char('/') + name;
}

// Gives an empty string without a user folder, since an empty QDir path means the current
// directory. The name comes from the device itself; the "AssignmentFileName" attribute is not
// consulted.
QString DeviceAdapter::automaticSavePrefix() const
{
    if (m_userAssignmentPath.isEmpty())
        return QString();
    // The device's reported name is outside input: keep it to one file name inside the folder.
    QString fileName = underscored(QString::fromUtf8(m_device ? m_device->name().c_str() : name().c_str()));
    // A leading slash would make the name absolute and override the folder, and an inner one would
    // lead into a subfolder. "A/B 1" becomes "A_B_1".
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    fileName.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // The dot names mean the folder itself and the one above it. The underscore makes them
    // ordinary names, so ".." becomes "_..", and an empty name becomes "_".
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        fileName = QStringLiteral("_") + fileName;
    return QDir(m_userAssignmentPath).absoluteFilePath(fileName);
}

} // namespace Midi
} // namespace veyAssignments
