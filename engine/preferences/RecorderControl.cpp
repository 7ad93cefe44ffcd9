/*
 * Runs one mix recording from the switch to the finished files. Turning the record property on
 * opens a new WAV file, in a "Sessions" folder of the chosen drive or in the temporary folder, and
 * starts the recorder; turning it off renames the file and its split parts after the name shown.
 * While it runs, idle steps refresh the elapsed time and measure free space, which can end the
 * recording. Stops share one helper that closes a filter on the switch and collects the parts,
 * before the state is reset for the next recording. Failures leave a message for the view to
 * fetch.
 */
#include "engine/preferences/RecorderControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/mixer/Mixer.h"
#include "engine/mixer/MixerControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>

using namespace deckprops;

namespace {

const QString NoFolderMessage =
    QStringLiteral("Unable to create destination directory on the selected device");
// Shared by the failures of startRecording that come from the recorder: none present, one still
// busy, a file that does not open, or a thread that does not start.
const QString NoFileMessage = QStringLiteral("Unable to start recording; could not open file for writing.");

// Default space provider. On failure the sizes in space are left untouched and error holds the
// system's text.
bool statSpace(const QByteArray& path, RecorderControl::SpaceInfo& space, QString& error)
{
    struct statvfs info;
    if (path.isEmpty() || ::statvfs(path.constData(), &info) != 0) {
        // An empty path skips the statvfs call, so errno would be stale here; ENOENT stands in for
        // it.
        error = QString::fromLocal8Bit(std::strerror(path.isEmpty() ? ENOENT : errno));
        return false;
    }
    // Block counts are in units of f_frsize. Widening before the multiplication keeps the product
    // from overflowing where the count type is 32 bits.
    space.capacity = uint64_t(info.f_blocks) * info.f_frsize;
    space.free = uint64_t(info.f_bfree) * info.f_frsize;
    // f_bavail leaves out blocks reserved for privileged users, so it can be lower than free; the
    // warning levels are compared with this value.
    space.available = uint64_t(info.f_bavail) * info.f_frsize;
    return true;
}

} // namespace

// Lets writes to "Record" through only while open.
class RecorderControl::Gate : public Property::Filter
{
public:
    // A refusal here applies to any writer of the property, the control itself included, so the
    // control's own writes to it must come after the gate has reopened.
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
    // Off a player m_recordingDevices stays null, and the other methods take null to mean that
    // there is no drive to choose.
    if (stateMap && playerLike()) {
        m_recordingDevices = stateMap->findProperty("/Client/Librarian/DevicesController/RecordingDevices");
        m_recordingDevices->addObserver(this);
        // A drive chosen before the control came is measured as well.
        const int selected = selectedIndex(m_recordingDevices.get());
        // Entry 0 is "no drive", so real drives start at index 1.
        if (selected > 0)
            m_recordingDevicePath = QFile::encodeName(entries(m_recordingDevices.get()).value(selected));
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &RecorderControl::onAboutToQuit);
    if (m_recorder) {
        // Emitted on the recorder's writer thread; handled here on the control's.
        connect(m_recorder.get(), &ChannelRecorder::recordSplit, this, &RecorderControl::onRecordSplit);
        connect(m_recorder.get(), &ChannelRecorder::error, this, &RecorderControl::onRecorderError);
    }
    // Both are defaults that setSpaceProvider and setClock can replace, for instance to report a
    // fixed free space or time.
    m_spaceProvider = statSpace;
    m_clock = [] { return QDateTime::currentDateTime(); };
}

RecorderControl::~RecorderControl()
{
    // The filter and the observer are taken off the properties here, as the properties may outlive
    // this control.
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

// Does nothing when the recorder is idle, and then is not run either, so callers put work that
// must happen regardless after the call. The gate stays closed until then returns, which keeps the
// record switch from being written in the middle of a stop.
template <class F> void RecorderControl::stopFromControl(F then)
{
    if (!m_recorder || m_recorder->recorderState() == 0)
        return;
    m_gate->open = false;
    m_recorder->stopRecording();
    // Split signals still queued from the writer thread would arrive after then has renamed and
    // reset everything, so the parts are read from the recorder directly; onRecordSplit drops the
    // ones already listed.
    for (const QString& part : m_recorder->partFiles())
        onRecordSplit(part);
    then();
    m_gate->open = true;
}

void RecorderControl::updateActive()
{
    // Any state but 0 counts as active, including state 1, in which idle and the record switch do
    // not treat the recorder as recording.
    setOnIfChanged(m_active.get(), m_recorder && m_recorder->recorderState() != 0);
}

bool RecorderControl::hasRecordingDevice() const
{
    // Without a drive choice the temporary folder is used, so the answer is true.
    return !m_recordingDevices || selectedIndex(m_recordingDevices.get()) != 0;
}

int RecorderControl::recordingDeviceCount() const
{
    return m_recordingDevices ? entries(m_recordingDevices.get()).size() : 0;
}

void RecorderControl::selectRecordingDevice(int index)
{
    // Writing only a different index avoids a needless change notification.
    if (m_recordingDevices && selectedIndex(m_recordingDevices.get()) != index)
        setSelectedIndex(m_recordingDevices.get(), index);
}

void RecorderControl::stopRecording()
{
    // finishRecording is not called, so the files keep the names they were opened with and
    // recordingFile() and partFiles() stay filled for the caller.
    stopFromControl([this] { updateActive(); });
}

void RecorderControl::clearRecordingName()
{
    setText(m_recordTime.get(), QStringLiteral("00:00:00"));
    setInteger(m_recordTimeDecimals.get(), 0);
    setText(m_fileName.get(), QString());
}

bool RecorderControl::selectOnlyDevice()
{
    // Two entries mean "no drive" plus one real drive.
    if (!m_recordingDevices || entries(m_recordingDevices.get()).size() != 2)
        return false;
    // A drive already selected brings no change to observe, so its space is measured directly;
    // otherwise the selection reaches stateChanged, which takes over the new path.
    if (selectedIndex(m_recordingDevices.get()) != 0)
        checkFreeSpace();
    else
        setSelectedIndex(m_recordingDevices.get(), 1);
    return true;
}

bool RecorderControl::startRecording()
{
    if (!m_recorder) {
        m_recorderMessage = NoFileMessage;
        return false;
    }
    // A running recording counts as success and keeps its file. State 1 passes this test but is
    // refused further down, where the recorder must be in state 0.
    if (m_recorder->recorderState() == 2)
        return true;
    QFileInfo file;
    if (playerLike()) {
        const QStringList drives = m_recordingDevices ? entries(m_recordingDevices.get()) : QStringList();
        const int selected = m_recordingDevices ? selectedIndex(m_recordingDevices.get()) : -1;
        // Without a drive the folder would land relative to the working directory.
        if (selected <= 0 || selected >= drives.size() || drives.at(selected).isEmpty()) {
            m_recorderMessage = NoFolderMessage;
            return false;
        }
        file.setFile(QDir(drives.at(selected) + QStringLiteral("/Sessions")), QStringLiteral("Session.wav"));
        MixerControl::uniqueNumberedFileName(file, 4, QLatin1Char('-'));
    } else {
        const QString folder = QDir(QDir::tempPath()).absolutePath();
        // Off a player no drive selection sets the path, so the temporary folder becomes the place
        // whose free space is measured.
        m_recordingDevicePath = QFile::encodeName(folder);
        file.setFile(
            QDir(folder),
            QStringLiteral("Session_%1.wav").arg(m_clock().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))));
        // Two recordings within one second must not share a file.
        MixerControl::uniqueNumberedFileName(file, 0, QLatin1Char('_'));
    }
    if (!QDir().mkpath(file.absolutePath())) {
        m_recorderMessage = NoFolderMessage;
        return false;
    }
    {
        // The state check, the opening and the thread start happen under one lock, so the
        // recorder's state cannot change between them through code that takes the same mutex.
        QMutexLocker lock(&m_recorder->mutex());
        if (m_recorder->recorderState() != 0 || !m_recorder->open(file)) {
            m_recorderMessage = NoFileMessage;
            return false;
        }
        if (!m_recorder->startThread()) {
            // The file is already open at this point, so a failed thread start is undone: the
            // recorder is stopped first, then the file is removed so that no empty session stays
            // behind.
            m_recorder->stopRecording();
            QFile::remove(file.absoluteFilePath());
            m_recorderMessage = NoFileMessage;
            return false;
        }
    }
    // Set after the recorder has started, since a non-empty path is what makes onRecordSplit
    // accept parts and finishRecording rename files.
    m_recordingFile = file;
    setText(m_fileName.get(), file.fileName());
    updateActive();
    // Restarting the timer puts the first space check of idle about a second after the start.
    m_sinceSpaceCheck.start();
    return true;
}

void RecorderControl::idle()
{
    if (!m_recorder || m_recorder->recorderState() != 2)
        return;
    int tenths = 0;
    const QString shown = MixerControl::recordingTime(double(m_recorder->framesRecorded()),
                                                      double(m_recorder->sampleRate()), tenths);
    // Idle steps come far more often than the text changes, so both counters are written only on a
    // difference.
    if (text(m_recordTime.get()) != shown)
        setText(m_recordTime.get(), shown);
    if (integer(m_recordTimeDecimals.get()) != tenths)
        setInteger(m_recordTimeDecimals.get(), tenths);
    // The drive fills while the set goes on; measuring it on every idle step would only load it.
    if (!m_sinceSpaceCheck.isValid() || m_sinceSpaceCheck.elapsed() >= 1000) {
        m_sinceSpaceCheck.start();
        checkFreeSpace();
    }
}

void RecorderControl::checkFreeSpace()
{
    SpaceInfo space;
    QString reason;
    if (!m_spaceProvider || !m_spaceProvider(m_recordingDevicePath, space, reason)) {
        // A failed measurement forgets the old numbers but leaves both warnings as they were and
        // does not stop a recording.
        m_space = SpaceInfo();
        qCWarning(lcEngine) << "The recording drive's free space cannot be read:" << m_recordingDevicePath
                            << reason;
        return;
    }
    m_space = space;
    if (space.available == std::numeric_limits<uint64_t>::max()) {
        qCWarning(lcEngine) << "`_spaceInfo.available` cannot be determined.";
        return;
    }
    // The levels are 500 MiB and 100 MiB, lower bounds included. With 524288000 bytes both
    // warnings are off; with 314572800 (300 MiB) the warning is on and critical is off; 104857599
    // falls through to the branches below.
    if (space.available >= WarningLevel) {
        setOnIfChanged(m_warningDiskSpace.get(), false);
        setOnIfChanged(m_criticalDiskSpace.get(), false);
    } else if (space.available >= CriticalLevel) {
        setOnIfChanged(m_warningDiskSpace.get(), true);
        setOnIfChanged(m_criticalDiskSpace.get(), false);
    } else if (!m_recorder || m_recorder->recorderState() == 0) {
        // With nothing recording there is nothing to stop, so the user just gets the message and
        // the warning properties keep their values.
        m_recorderMessage = QStringLiteral(
            "There is not enough space on this device to record. Please choose another destination.");
    } else if (!isOn(m_criticalDiskSpace.get())) {
        // Taken before resetRecording clears "FileName". The recording is not renamed on this
        // path, so the message quotes the name as shown.
        const QString name = text(m_fileName.get());
        stopFromControl([] {});
        // Past the gate: the switch shows that nothing records any more.
        setOnIfChanged(m_record.get(), false);
        updateActive();
        m_recorderMessage = QStringLiteral("Recording has stopped because destination drive is low on space. "
                                           "Recording saved as \"%1\".")
                                .arg(name);
        // Once this is on, later checks at the same low level skip this branch, so the stop and
        // the signal are not repeated.
        setOn(m_criticalDiskSpace.get(), true);
        resetRecording(false);
        emit recordingFailed();
    }
}

void RecorderControl::resetRecording(bool deleteFiles)
{
    if (!m_recordingFile.filePath().isEmpty()) {
        const QDir folder = m_recordingFile.dir();
        if (deleteFiles) {
            // Each part is looked up by its bare file name in the recording's folder, whatever
            // directory the recorder reported.
            for (const QString& part : m_partFiles)
                QFile::remove(folder.absoluteFilePath(QFileInfo(part).fileName()));
            QFile::remove(m_recordingFile.absoluteFilePath());
        }
        // Only our own folder goes, and only when nothing is left in it: never the drive or
        // the temporary folder.
        if (folder.dirName() == QLatin1String("Sessions"))
            QDir().rmdir(folder.absolutePath());
    }
    clearRecordingName();
    m_recordingFile = QFileInfo();
    m_partFiles.clear();
    // On a player the path belongs to the selected drive and outlives the recording; elsewhere the
    // next startRecording sets it again.
    if (!playerLike()) {
        m_recordingDevicePath.clear();
        m_space = SpaceInfo();
    }
}

void RecorderControl::stateChanged(Property* property)
{
    if (!property || isBookkeepingChange(property))
        return;
    if (property == m_record.get()) {
        // Read before any stop, so one write leads to a stop or a start but not both. Switching
        // off while idle does nothing, which also ends the nested call made by the reset below.
        const bool recording = m_recorder && m_recorder->recorderState() == 2;
        const bool on = isOn(property);
        if (recording && !on) {
            stopFromControl([this] { finishRecording(); });
            updateActive();
        }
        if (!recording && on && !startRecording())
            // The button shows what happens: no recording, so not on.
            setOn(property, false);
    } else if (property == m_recordingDevices.get()) {
        // Going back to entry 0 keeps the previous path. In recorder state 1 that choice is
        // handled as a write error, which stops the recorder and reports the failure.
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
        // Remembered before the stop, as the recorder's state no longer tells afterwards. An abort
        // with nothing running still resets the state but sends no signal.
        const bool running = m_recorder && m_recorder->recorderState() != 0;
        stopFromControl([] {});
        updateActive();
        resetRecording();
        setOn(property, false);
        if (running)
            emit recordingAborted();
    }
}

void RecorderControl::onRecordSplit(const QString& part)
{
    // A split of a recording already finished arrives late; one already listed came by both ways.
    if (m_recordingFile.filePath().isEmpty() || m_partFiles.contains(part))
        return;
    m_partFiles.append(part);
}

// Codes other than 0 and 1 leave an earlier message standing but stop the recording just the same.
// The files are kept under their opened names.
void RecorderControl::onRecorderError(int error)
{
    if (error == 0)
        m_recorderMessage = QStringLiteral("Recording was stopped because drive speed is too slow to record. "
                                           "Please record to another drive.");
    else if (error == 1)
        m_recorderMessage = QStringLiteral("Error when writing to device.");
    stopFromControl([] {});
    // Past the gate: the switch shows that nothing records any more.
    setOnIfChanged(m_record.get(), false);
    updateActive();
    resetRecording(false);
    emit recordingFailed();
}

void RecorderControl::onAboutToQuit()
{
    // finishRecording runs inside the stop, so the file gets its final name before the application
    // ends, and an idle recorder leaves the files alone.
    stopFromControl([this] { finishRecording(); });
    updateActive();
}

QString RecorderControl::renameFileReplacing(const QString& file, const QString& target)
{
    // Without this test a file renamed to itself would be deleted by the removal of the target
    // below.
    if (file == target)
        return {};
    // QFile::rename refuses to overwrite, so an existing target has to go first. If its removal
    // fails, the rename is not tried and the recording stays under its old name.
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
    // These two would point at a folder rather than a file; an empty name makes the recording keep
    // the one it has.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.clear();
    const bool driveChosen = m_recordingDevices && selectedIndex(m_recordingDevices.get()) > 0;
    if (playerLike() && !name.isEmpty() && driveChosen) {
        if (!name.endsWith(QLatin1String(".wav")))
            name += QLatin1String(".wav");
        target.setFile(folder, name);
        // An unchanged name skips the search for a free one, because the recording itself already
        // occupies it and would be renumbered for nothing.
        if (target.absoluteFilePath() != m_recordingFile.absoluteFilePath())
            MixerControl::uniqueNumberedFileName(target, 0, QLatin1Char('_'));
    }
    QStringList messages;
    messages << renameFileReplacing(m_recordingFile.absoluteFilePath(), target.absoluteFilePath());
    // Matches what stands before the part suffix. With the target "Friday.wav",
    // "Session.part2.wav" becomes "Friday.part2.wav"; a part without such a suffix keeps its name,
    // and its rename does nothing.
    static const QRegularExpression base(QStringLiteral("^.+(?=\\.part\\d+\\.wav$)"));
    for (const QString& part : m_partFiles) {
        const QString partName = QFileInfo(part).fileName();
        QString renamed = partName;
        renamed.replace(base, target.completeBaseName());
        messages << renameFileReplacing(folder.absoluteFilePath(partName),
                                        target.dir().absoluteFilePath(renamed));
    }
    // Successful renames added empty strings; dropping them leaves an earlier message untouched
    // when nothing failed.
    messages = messages.filter(QRegularExpression(QStringLiteral(".{1,}")));
    if (!messages.isEmpty())
        m_recorderMessage = messages.join(QLatin1Char('\n'));
    // Comes last because it clears the file, the parts and the typed name used above; the renamed
    // files are kept.
    resetRecording();
}
