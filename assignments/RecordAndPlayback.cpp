#include "assignments/RecordAndPlayback.h"

#include "core/util/SysRoot.h"
#include "engine/host/veyDevice.h"

#include <QDataStream>
#include <QDebug>

#include <algorithm>

namespace veyAssignments {
namespace Midi {

namespace {
// A pass that yields nothing (an empty or corrupt file) waits this long before the next, so
// playback never spins.
constexpr int IdlePassMs = 10;
// Long waits are cut so that a stop is seen soon.
constexpr qint64 LongestSleepMs = 20;
} // namespace

RecordAndPlayback::RecordAndPlayback(veyDeviceCallback* receiver, QObject* parent)
    : QThread(parent), m_receiver(receiver), m_file(defaultFilePath())
{
    setObjectName(QStringLiteral("RecordAndPlayback"));
}

RecordAndPlayback::~RecordAndPlayback()
{
    stop();
}

QString RecordAndPlayback::defaultFilePath()
{
    return vey::devicePath(QStringLiteral("/media/kb90-internal/midi.rec"));
}

void RecordAndPlayback::setFilePath(const QString& path)
{
    stop();
    QMutexLocker lock(&m_lock);
    m_file.setFileName(path);
}

void RecordAndPlayback::stop()
{
    QMutexLocker lock(&m_lock);
    m_state.store(Idle);
    if (isRunning())
        wait();
    m_file.close();
}

bool RecordAndPlayback::startRecording()
{
    stop();
    QMutexLocker lock(&m_lock);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    m_clock.restart();
    m_state.store(Recording);
    return true;
}

bool RecordAndPlayback::startPlayback()
{
    stop();
    QMutexLocker lock(&m_lock);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_state.store(Playing);
    start();
    return true;
}

void RecordAndPlayback::record(const veyMidiMessage& message)
{
    if (m_state.load() != Recording)
        return;
    QMutexLocker lock(&m_lock);
    if (m_state.load() != Recording || !m_file.isOpen())
        return;
    QDataStream out(&m_file);
    out << qint64(m_clock.elapsed()) << quint32(message.bytes.size());
    out.writeRawData(reinterpret_cast<const char*>(message.bytes.data()), int(message.bytes.size()));
}

bool RecordAndPlayback::readRecord(QDataStream& in, qint64* due, std::vector<unsigned char>* bytes)
{
    qint64 time = 0;
    quint32 length = 0;
    in >> time >> length;
    if (in.status() != QDataStream::Ok)
        return false;
    QIODevice* file = in.device();
    const qint64 left = file ? file->size() - file->pos() : 0;
    if (length > MaxRecordLength || qint64(length) > left) {
        // A corrupt length: the rest of the file is not trusted.
        if (file)
            file->seek(file->size());
        return false;
    }
    bytes->resize(length);
    if (length > 0 && in.readRawData(reinterpret_cast<char*>(bytes->data()), int(length)) != int(length))
        return false;
    *due = time;
    return true;
}

void RecordAndPlayback::run()
{
    qDebug() << "Starting playback";
    m_clock.restart();
    QDataStream in(&m_file);
    std::vector<unsigned char> next;
    qint64 due = -1;
    bool deliveredThisPass = false;
    while (m_state.load() == Playing) {
        if (next.empty()) {
            if (m_file.atEnd()) {
                if (!deliveredThisPass)
                    msleep(IdlePassMs);
                deliveredThisPass = false;
                m_clock.restart();
                m_file.seek(0);
                in.resetStatus();
            }
            if (!readRecord(in, &due, &next) || next.empty()) {
                next.clear();
                if (in.status() != QDataStream::Ok) {
                    in.resetStatus();
                    m_file.seek(m_file.size());
                }
                continue;
            }
        }
        const qint64 now = m_clock.elapsed();
        if (now < due) {
            msleep(unsigned(std::min(due - now, LongestSleepMs)));
            continue;
        }
        const veyMidiMessage message(next, 0.0);
        if (m_receiver)
            m_receiver->processMidi(nullptr, 1, &message);
        next.clear();
        deliveredThisPass = true;
    }
    qDebug() << "Playback done";
}

} // namespace Midi
} // namespace veyAssignments
