#pragma once

#include "core/statetree/StateNode.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>

class ChannelRecorder;

// "/Engine/Mixer/Recorder", the mix recorder's node beside the mixer's channel recorder: the
// record switch, the abort trigger, the recording drive and the final names of a finished
// recording and its split parts.
class RecorderControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    RecorderControl(vey::INode* mixer, const std::string& name, const vey::refptr<StateMap>& stateMap,
                    const vey::refptr<ChannelRecorder>& recorder);
    ~RecorderControl() override;

    // What the file system says of the recording drive, in bytes.
    struct SpaceInfo
    {
        uint64_t capacity = 0, free = 0, available = 0;
    };
    // Measures a folder; false (with the system's reason) when it cannot.
    using SpaceProvider = std::function<bool(const QByteArray& path, SpaceInfo& space, QString& error)>;
    static constexpr uint64_t WarningLevel = 524288000;
    static constexpr uint64_t CriticalLevel = 104857600;

    ChannelRecorder* recorder() const { return m_recorder.get(); }

    // Opens a new "Session" file on the selected drive (or, off a player, in the temporary
    // folder) and starts the recorder; on failure only recorderMessage() changes.
    bool startRecording();
    // Applies the warning levels to the recording drive's free space; stops a recording that
    // ran out of it.
    void checkFreeSpace();
    // Clears the state after a recording, deleting its files when asked.
    void resetRecording(bool deleteFiles = false);
    void updateActive();
    // The mixer's idle step: the elapsed time shown, and now and then the free space.
    void idle();
    bool hasRecordingDevice() const;
    // The entries of the recording-drive choice (the first is "no drive"), and choosing one.
    int recordingDeviceCount() const;
    void selectRecordingDevice(int index);
    // Stops a recording for the view, the record switch's gate closed meanwhile; the files
    // stay for the view to save or remove.
    void stopRecording();
    // The name shown and the time counters back to none.
    void clearRecordingName();
    // The message for the user, handed over once.
    QString takeRecorderMessage() { return std::exchange(m_recorderMessage, QString()); }
    // With a single drive, selects it; true then.
    bool selectOnlyDevice();
    void setSpaceProvider(SpaceProvider provider) { m_spaceProvider = std::move(provider); }
    // For the name of a recording made off a player.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    const SpaceInfo& spaceInfo() const { return m_space; }

    void stateChanged(Property* property) override;
    // Renames the recording to "FileName" (made unique) and its parts after it, then resets
    // the recording state; rename failures are collected into recorderMessage().
    void finishRecording();

    // Set by the start of a recording.
    void setRecordingFile(const QFileInfo& file) { m_recordingFile = file; }
    const QFileInfo& recordingFile() const { return m_recordingFile; }
    const QStringList& partFiles() const { return m_partFiles; }
    const QString& recorderMessage() const { return m_recorderMessage; }
    const QByteArray& recordingDevicePath() const { return m_recordingDevicePath; }

    // Renames file to target, replacing an existing target; the message for the user, empty
    // when it worked or nothing was to do.
    static QString renameFileReplacing(const QString& file, const QString& target);

signals:
    void recordingFailed();
    void recordingDevicesChanged();
    // A running recording was stopped from outside the view (the streaming block aborts it).
    void recordingAborted();

public slots:
    void onRecordSplit(const QString& part);
    void onRecorderError(int error);
    void onAboutToQuit();

private:
    class Gate;
    // Stops the recorder with the record switch's gate closed, then runs then.
    template <class F> void stopFromControl(F then);
    bool playerLike() const;

    vey::refptr<ChannelRecorder> m_recorder;
    QFileInfo m_recordingFile;
    QStringList m_partFiles;
    QByteArray m_recordingDevicePath;
    QString m_recorderMessage;
    SpaceInfo m_space;
    SpaceProvider m_spaceProvider;
    std::function<QDateTime()> m_clock;
    QElapsedTimer m_sinceSpaceCheck;
    vey::refptr<Gate> m_gate;
    vey::refptr<Property> m_record, m_recordTime, m_recordTimeDecimals, m_warningDiskSpace,
        m_criticalDiskSpace, m_fileName, m_active, m_abort, m_blockedByStreaming, m_decksBlockedByStreaming;
    vey::refptr<Property> m_recordingDevices;
};
