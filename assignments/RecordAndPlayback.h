#pragma once

#include "engine/host/veyMidiDevice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <vector>

class QDataStream;
class veyDeviceCallback;

namespace veyAssignments {
namespace Midi {

// Records a controller's incoming MIDI with time stamps into one file and plays it back in an
// endless loop into the adapter's input path. Records: int64 milliseconds, uint32 length, the
// bytes; big-endian.
class RecordAndPlayback : public QThread
{
    Q_OBJECT
public:
    enum State
    {
        Idle = 0,
        Recording = 1,
        Playing = 2
    };
    // A longer length field is taken as the end of a corrupt file, not allocated.
    static constexpr quint32 MaxRecordLength = 64 * 1024;

    explicit RecordAndPlayback(veyDeviceCallback* receiver, QObject* parent = nullptr);
    ~RecordAndPlayback() override;

    static QString defaultFilePath();
    void setFilePath(const QString& path);
    QString filePath() const { return m_file.fileName(); }
    int state() const { return m_state.load(); }

    // Truncates the file and starts recording; false (and idle) when it cannot be opened.
    bool startRecording();
    // Starts the playback thread; false (and idle) when the file cannot be opened.
    bool startPlayback();
    // The MIDI input thread's record of one message while recording.
    void record(const veyMidiMessage& message);
    void stop();

    // The next record of the file the stream reads: its time and bytes. False at the end or on
    // a corrupt record, after which the rest of the file is passed over.
    static bool readRecord(QDataStream& in, qint64* due, std::vector<unsigned char>* bytes);

protected:
    void run() override;

private:
    std::atomic<int> m_state{Idle};
    veyDeviceCallback* m_receiver;
    QFile m_file;
    QElapsedTimer m_clock;
    QMutex m_lock;
};

} // namespace Midi
} // namespace veyAssignments
