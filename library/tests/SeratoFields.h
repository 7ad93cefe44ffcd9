#pragma once

// The tagged fields of another DJ program's collection and crate files, as the tests, the
// benchmarks and the fuzz seeds write them: four letters, a big-endian length (the value's,
// unless another is given), the value; texts in UTF-16BE.
#include <QByteArray>
#include <QString>
#include <QtEndian>

namespace seratotest {

inline QByteArray field(const char* tag, const QByteArray& value, int length = -1)
{
    char size[4];
    qToBigEndian<quint32>(quint32(length < 0 ? value.size() : length), size);
    return QByteArray(tag, 4) + QByteArray(size, 4) + value;
}

inline QByteArray utf16(const QString& text)
{
    QByteArray out;
    for (QChar c : text)
        out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    return out;
}

inline QByteArray textField(const char* tag, const QString& text)
{
    return field(tag, utf16(text));
}

// A collection's track with its path and, when given, its title.
inline QByteArray track(const QString& path, const QString& title = QString())
{
    QByteArray body = textField("pfil", path);
    if (!title.isEmpty())
        body += textField("tsng", title);
    return field("otrk", body);
}

inline QByteArray collectionHead()
{
    return textField("vrsn", "2.0/Serato Scratch LIVE Database");
}

} // namespace seratotest
