#pragma once

#include <QDataStream>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace qm25test {

// A short silent mono 16-bit WAV file (441 samples, at 44.1 kHz unless told).
inline void writeSilentWav(const QString& path, quint32 rate = 44100)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    const quint32 samples = 441;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(0);
}

} // namespace qm25test
