#include "preferences/RecorderControl.h"

#include "deck/controls/PropertyAccess.h"
#include "mixer/Mixer.h"
#include "mixer/MixerControl.h"

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace deckprops;

// Lets writes to "Record" through only while open.
class RecorderControl::Gate : public Property::Filter
{
public:
    bool accept(int, const State&) override { return open; }
    bool open = true;
};

RecorderControl::RecorderControl(vey::INode* mixer, const std::string& name,
                                 const vey::refptr<StateMap>& stateMap,
                                 const vey::refptr<ChannelRecorder>& recorder)
    : RefcountedStateNode(mixer, name, stateMap), m_recorder(recorder), m_gate(vey::makeRefcounted<Gate>())
{
    auto twoState = [](const char* off, const char* on) {
        return StateValue::makeTwoState(false, false, off, on, false);
    };
    m_record = createProperty("Record", twoState("Off", "On"), Observe | ForceDefault);
    m_recordTime = createProperty("RecordTime", StateValue::makeString("00:00:00"), ForceDefault);
    m_recordTimeDecimals =
        createProperty("RecordTimeDecimals", StateValue::makeIntegerWithDefault(0, 0, 9), 0);
    m_warningDiskSpace = createProperty("WarningDiskSpace", twoState("No", "Yes"), ForceDefault);
    m_criticalDiskSpace = createProperty("CriticalDiskSpace", twoState("No", "Yes"), ForceDefault);
    m_fileName = createProperty("FileName", StateValue::makeString(""), ForceDefault);
    m_active = createProperty("Active", twoState("Inactive", "Active"), 0);
    m_abort = createProperty("Abort", StateValue::makeActionTriggerValue("Abort", "Do not abort"), Observe);
    m_blockedByStreaming = createProperty("BlockedByStreaming", twoState("No", "Yes"), 0);
    m_decksBlockedByStreaming = createProperty("DecksBlockedByStreaming", StateValue::makeString(""), 0);
    if (m_record)
        m_record->addFilter(m_gate.get());
    if (stateMap && playerLike()) {
        m_recordingDevices = stateMap->findProperty("/Client/Librarian/DevicesController/RecordingDevices");
        m_recordingDevices->addObserver(this);
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &RecorderControl::onAboutToQuit);
}

RecorderControl::~RecorderControl()
{
    if (m_record)
        m_record->removeFilter(m_gate.get());
    if (m_recordingDevices)
        m_recordingDevices->removeObserver(this);
}

bool RecorderControl::playerLike() const
{
    return configFlag(stateMap().get(), "/Configuration/Player") ||
           configFlag(stateMap().get(), "/Configuration/Console");
}

template <class F> void RecorderControl::stopFromControl(F then)
{
    if (!m_recorder || m_recorder->recorderState() == 0)
        return;
    m_gate->open = false;
    m_recorder->stopRecording();
    then();
    m_gate->open = true;
}

void RecorderControl::updateActive()
{
    setOnIfChanged(m_active.get(), m_recorder && m_recorder->recorderState() != 0);
}

void RecorderControl::resetRecording()
{
    setText(m_recordTime.get(), QStringLiteral("00:00:00"));
    setInteger(m_recordTimeDecimals.get(), 0);
    setText(m_fileName.get(), QString());
    m_recordingFile = QFileInfo();
    m_partFiles.clear();
}

void RecorderControl::stateChanged(Property* property)
{
    if (!property || isBookkeepingChange(property))
        return;
    if (property == m_record.get()) {
        const bool recording = m_recorder && m_recorder->recorderState() == 2;
        const bool on = isOn(property);
        if (recording && !on) {
            stopFromControl([this] { finishRecording(); });
            updateActive();
        }
        // Starting a recording belongs to the recorder's start, which is not here yet.
    } else if (property == m_recordingDevices.get()) {
        const int selected = selectedIndex(property);
        if (selected > 0) {
            m_recordingDevicePath = QFile::encodeName(entries(property).value(selected));
            emit recordingDevicesChanged();
        } else if (m_recorder && m_recorder->recorderState() == 1) {
            onRecorderError(1);
        } else {
            emit recordingDevicesChanged();
        }
    } else if (property == m_abort.get() && isOn(property)) {
        stopFromControl([] {});
        updateActive();
        resetRecording();
        setOn(property, false);
    }
}

void RecorderControl::onRecordSplit(const QString& part)
{
    m_partFiles.append(part);
}

void RecorderControl::onRecorderError(int error)
{
    if (error == 1)
        m_recorderMessage = QStringLiteral("Error when writing to device.");
    emit recordingFailed();
}

void RecorderControl::onAboutToQuit()
{
    stopFromControl([this] { finishRecording(); });
    updateActive();
}

QString RecorderControl::renameFileReplacing(const QString& file, const QString& target)
{
    if (file == target)
        return {};
    if ((QFile::exists(target) && !QFile::remove(target)) || !QFile::rename(file, target))
        return QStringLiteral("\"%1\" exists and could not be removed; original file at: \"%2\"")
            .arg(target, file);
    return {};
}

void RecorderControl::finishRecording()
{
    if (m_recordingFile.filePath().isEmpty()) {
        resetRecording();
        return;
    }
    const QDir folder = m_recordingFile.dir();
    QFileInfo target = m_recordingFile;
    // Only the name part of what the user typed: the recording stays in its folder.
    QString name = QFileInfo(text(m_fileName.get()).trimmed()).fileName();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    const bool driveChosen = m_recordingDevices && selectedIndex(m_recordingDevices.get()) > 0;
    if (playerLike() && !name.isEmpty() && driveChosen) {
        if (!name.endsWith(QLatin1String(".wav")))
            name += QLatin1String(".wav");
        target.setFile(folder, name);
        if (target.absoluteFilePath() != m_recordingFile.absoluteFilePath())
            MixerControl::uniqueNumberedFileName(target, 0, QLatin1Char('_'));
    }
    QStringList messages;
    messages << renameFileReplacing(m_recordingFile.absoluteFilePath(), target.absoluteFilePath());
    static const QRegularExpression base(QStringLiteral("^.+(?=\\.part\\d+\\.wav$)"));
    for (const QString& part : m_partFiles) {
        const QString partName = QFileInfo(part).fileName();
        QString renamed = partName;
        renamed.replace(base, target.completeBaseName());
        messages << renameFileReplacing(folder.absoluteFilePath(partName),
                                        target.dir().absoluteFilePath(renamed));
    }
    messages = messages.filter(QRegularExpression(QStringLiteral(".{1,}")));
    if (!messages.isEmpty())
        m_recorderMessage = messages.join(QLatin1Char('\n'));
    resetRecording();
}
