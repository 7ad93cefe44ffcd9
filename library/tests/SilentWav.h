#pragma once

#include <QDataStream>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace qm25test {

// A mono 16-bit WAV file of `samples` samples at one level (-1 to 1).
inline void writeWav(const QString& path, quint32 samples, double level, quint32 rate = 44100)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    const auto value = qint16(level * 32767.0);
    for (quint32 i = 0; i < samples; ++i)
        out << value;
}

// A short silent mono 16-bit WAV file (441 samples, at 44.1 kHz unless told).
inline void writeSilentWav(const QString& path, quint32 rate = 44100)
{
    writeWav(path, 441, 0.0, rate);
}

} // namespace qm25test
