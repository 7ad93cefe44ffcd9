/*
 * Plays a socket from memory, in two separate directions: feed() queues the bytes that reads will
 * take, while writes collect in written and are never read back.
 */
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

// A socket stand-in: bytes written are appended, bytes read come from the front.
class PipeDevice : public QIODevice
{
public:
    PipeDevice() { open(QIODevice::ReadWrite); }
    bool isSequential() const override { return true; }
    // QIODevice may already have moved bytes from m_data into its own read buffer, so both amounts
    // are summed.
    qint64 bytesAvailable() const override { return m_data.size() + QIODevice::bytesAvailable(); }
    void feed(const QByteArray& bytes) { m_data += bytes; }
    QByteArray written;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size());
        if (n > 0)
            memcpy(data, m_data.constData(), size_t(n));
        m_data.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char* data, qint64 size) override
    {
        written.append(data, int(size));
        return size;
    }

private:
    QByteArray m_data;
};
