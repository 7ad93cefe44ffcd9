#pragma once

// The tagged fields of another DJ program's collection files, as the benchmarks write them:
// four letters, a big-endian length, the value; texts in UTF-16BE.
#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace benchserato {

inline QByteArray field(const char* tag, const QByteArray& value)
{
    char size[4];
    qToBigEndian<quint32>(quint32(value.size()), size);
    return QByteArray(tag, 4) + QByteArray(size, 4) + value;
}

inline QByteArray textField(const char* tag, const QString& text)
{
    QByteArray utf16;
    for (QChar c : text)
        utf16.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    return field(tag, utf16);
}

} // namespace benchserato
