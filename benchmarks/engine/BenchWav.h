#pragma once

#include <QDataStream>
#include <QFile>
#include <QString>

// Writes a 44.1 kHz stereo 16-bit WAV file of frames frames; sample(i, left, right) gives
// frame i. False when the file cannot be opened.
template <class SampleAt> bool writeStereo16Wav(const QString& path, int frames, SampleAt sample)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QDataStream s(&f);
    s.setByteOrder(QDataStream::LittleEndian);
    f.write("RIFF");
    s << quint32(36 + frames * 4);
    f.write("WAVEfmt ");
    s << quint32(16) << quint16(1) << quint16(2) << quint32(44100) << quint32(176400) << quint16(4)
      << quint16(16);
    f.write("data");
    s << quint32(frames * 4);
    for (int i = 0; i < frames; ++i) {
        qint16 l = 0, r = 0;
        sample(i, l, r);
        s << l << r;
    }
    return true;
}
