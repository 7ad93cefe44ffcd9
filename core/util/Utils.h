#pragma once

#include <QDateTime>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>
#include <vector>

class QHostAddress;

namespace veyUtils {

// Root of the device that holds a path: "/media/<drive>", "/net:/<host>/<drive>",
// "net:/<host>/<drive>", or "/" for the internal file system.
QString deviceRootPath(const QString& path);
// The same drive root for paths on drives, and an empty text for any other path: the key
// under which jobs hold a drive.
QString mapNetworkPath(const QString& path);

// Creates base/name (all missing levels); true when it can be read and written.
bool createWritableFolder(const QString& base, const QString& name, QString& path);
// Enters base/name, creating it; a folder that can be neither ends the program.
QString ensureSubfolder(const QString& base, QString name);
// The application's data folder on the internal drive, created level by level.
QString appDataFolder(const QString& application, const QString& organisation);

QString lastPathComponent(const QString& path);
QString urlToPathString(const QUrl& url);
std::vector<std::string> toStdStringVector(const QStringList& list);

// IPv4 addresses equal their IPv4-mapped IPv6 form.
bool sameHostAddress(const QHostAddress& a, const QHostAddress& b);

QString formatByteSize(qint64 bytes, bool largerUnits);
QString formatDurationHms(int seconds);
QString formatDurationClock(int seconds);
std::string formatDurationClockUtf8(int seconds);
// Any thread may format dates; the conversions share one lock.
QString formatTimestamp(qint64 secondsSinceEpoch, const QString& format);
QString formatDateTime(const QDateTime& dateTime, const QString& format);

// Accented letters that UTF-8 writes in two bytes become their plain letters ("é" to "e"); any
// other character stays.
QString foldAccents(const QString& text);

// Case-insensitive filter of file names by extension; callers use exactMatch.
QRegExp extensionsRegExp(const QStringList& extensions);

} // namespace veyUtils
