/*
 * Collects helpers that find the drive a path lies on, create folders, and turn sizes, durations,
 * dates and names into text. Drive lookups go from deviceRootPath or mapNetworkPath through
 * rootBelowSysRoot, which takes off the system root, to rootOfDevicePath, which knows the path
 * forms; the two entry points differ only in their answer for a path on no drive. The one shared
 * object is the mutex around date formatting.
 */
#include "core/util/Utils.h"

#include "core/util/SysRoot.h"

#include <QDir>
#include <QHostAddress>
#include <QMutex>
#include <QTemporaryDir>

namespace veyUtils {

namespace {

QString cutAtSlashFrom(const QString& path, int from)
{
    const int slash = path.indexOf(QLatin1Char('/'), from);
    return slash < 0 ? path : path.left(slash);
}

QString rootOfDevicePath(const QString& path, const QString& otherwise)
{
    if (path.startsWith(QLatin1String("/net:/"))) {
        // The host name starts at index 6, so the search from 7 finds the slash behind it:
        // "/net:/nas/music/a.flac" gives "/net:/nas/music".
        const int host = path.indexOf(QLatin1Char('/'), 7);
        // A bare host has no drive part: the path is its own root.
        return host < 0 ? path : cutAtSlashFrom(path, host + 1);
    }
    if (path.startsWith(QLatin1String("net:"))) {
        const int host = path.indexOf(QLatin1Char('/'), 5);
        return host < 0 ? path : cutAtSlashFrom(path, host + 1);
    }
    // Starting at 7 skips the slash after "/media", so "/media/usb1/a.flac" gives "/media/usb1".
    if (path.startsWith(QLatin1String("/media")))
        return cutAtSlashFrom(path, 7);
    return otherwise;
}

// Under QM25_SYSROOT the device tree lies below the root folder; its drives keep
// their roots there.
QString rootBelowSysRoot(const QString& path, const QString& otherwise)
{
    const QString root = vey::sysRoot();
    // The added slash keeps a sibling such as "/tmp/dev2" from matching the root "/tmp/dev". mid()
    // then leaves the inner path its leading slash.
    if (!root.isEmpty() && path.startsWith(root + QLatin1Char('/'))) {
        const QString inner = rootOfDevicePath(path.mid(root.size()), otherwise);
        // Puts the drive back below the root; an empty text means "no drive" and has to stay
        // empty.
        return inner.isEmpty() ? inner : vey::devicePath(inner);
    }
    return rootOfDevicePath(path, otherwise);
}

QMutex& dateFormatMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString deviceRootPath(const QString& path)
{
    return rootBelowSysRoot(path, QStringLiteral("/"));
}

QString mapNetworkPath(const QString& path)
{
    return rootBelowSysRoot(path, QString());
}

bool createWritableFolder(const QString& base, const QString& name, QString& path)
{
    QDir dir(base + QLatin1Char('/') + name);
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    // Set before the access checks, so the caller gets the path even when they fail.
    path = dir.absolutePath();
    if (!dir.isReadable())
        return false;
    // Making a real temporary folder proves write access. The trailing separator places it inside
    // the folder, and its destructor removes it.
    QTemporaryDir probe(path + QDir::separator());
    return probe.isValid();
}

QString ensureSubfolder(const QString& base, QString name)
{
    // Keeps the name to a single level: "a/b" becomes "ab".
    name.remove(QLatin1Char('/'));
    QDir dir(base);
    if (!dir.cd(name)) {
        dir.mkdir(name);
        // Entering the folder decides, not the result of mkdir, so one that something else created
        // in the meantime is accepted.
        if (!dir.cd(name))
            qFatal("Could not create path %s/%s", base.toUtf8().constData(), name.toUtf8().constData());
    }
    return dir.path();
}

QString appDataFolder(const QString& application, const QString& organisation)
{
    QString path = vey::devicePath(QStringLiteral("/media/kb90-internal"));
    // The player has its internal drive; a desktop run under a fresh device folder gets it
    // made instead of ending at the first sub-folder.
    QDir().mkpath(path);
    path = ensureSubfolder(path, QStringLiteral("AppDataUser"));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The organisation is the outer level, although it is the second parameter.
    path = ensureSubfolder(path, organisation);
    return ensureSubfolder(path, application);
}

QString lastPathComponent(const QString& path)
{
    QString trimmed = path;
    // Only one closing slash is dropped: "/a/b/" gives "b". A text without a slash comes back
    // whole, since lastIndexOf gives -1.
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString urlToPathString(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (!url.scheme().isEmpty())
        return url.toString();
    return url.path(QUrl::FullyDecoded);
}

std::vector<std::string> toStdStringVector(const QStringList& list)
{
    std::vector<std::string> result;
    result.reserve(list.size());
    for (const QString& s : list)
        result.push_back(s.toStdString());
    return result;
}

bool sameHostAddress(const QHostAddress& a, const QHostAddress& b)
{
    // The raw IPv6 bytes carry no scope, so addresses that differ only in their scope id are equal
    // too.
    return QHostAddress(a.toIPv6Address()) == QHostAddress(b.toIPv6Address());
}

QString formatByteSize(qint64 bytes, bool largerUnits)
{
    const double mb = double(bytes) * 0.0009765625 * 0.0009765625;
    if (mb <= 0.0)
        return QStringLiteral("0.0 MB");
    // Rounds small sizes up, so that a file of one byte does not show as "0.0 MB".
    if (mb <= 0.1)
        return QStringLiteral("0.1 MB");
    if (!largerUnits)
        return QStringLiteral("%L1 MB").arg(mb, 0, 'f', 1);
    const double gb = mb * 0.0009765625;
    // Switches units a little before 1, where one decimal already reads about 1.0: 1000 MB is
    // 0.977 GB and shows as 1.0 GB.
    if (gb <= 0.95)
        return QStringLiteral("%L1 MB").arg(mb, 0, 'f', 1);
    const double tb = gb * 0.0009765625;
    if (tb <= 0.95)
        return QStringLiteral("%L1 GB").arg(gb, 0, 'f', 1);
    return QStringLiteral("%L1 TB").arg(tb, 0, 'f', 1);
}

QString formatDurationHms(int seconds)
{
    // The remainder takes out whole hours, which are printed separately: 3725 seconds give
    // "1hr2m5s".
    const int minutes = (seconds / 60) % 60;
    const int rest = seconds % 60;
    if (seconds >= 3600)
        return QStringLiteral("%1hr%2m%3s").arg(seconds / 3600).arg(minutes).arg(rest);
    if (seconds > 59)
        return QStringLiteral("%1m%2s").arg(minutes).arg(rest);
    return QStringLiteral("%1s").arg(rest);
}

QString formatDurationClock(int seconds)
{
    const int minutes = (seconds / 60) % 60;
    const int rest = seconds % 60;
    const QChar zero(QLatin1Char('0'));
    // Hours appear only from 3600 seconds on and are not padded: 65 gives "01:05", 3725 gives
    // "1:02:05".
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(minutes, 2, 10, zero)
            .arg(rest, 2, 10, zero);
    }
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, zero).arg(rest, 2, 10, zero);
}

std::string formatDurationClockUtf8(int seconds)
{
    return formatDurationClock(seconds).toStdString();
}

QString formatTimestamp(qint64 secondsSinceEpoch, const QString& format)
{
    QMutexLocker lock(&dateFormatMutex());
    // The cast keeps the low 32 bits, so the time counts as unsigned 32-bit seconds.
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(secondsSinceEpoch))).toString(format);
}

QString formatDateTime(const QDateTime& dateTime, const QString& format)
{
    QMutexLocker lock(&dateFormatMutex());
    return dateTime.toString(format);
}

QRegExp extensionsRegExp(const QStringList& extensions)
{
    if (extensions.isEmpty())
        return QRegExp(QStringLiteral(".*"), Qt::CaseInsensitive, QRegExp::RegExp);
    QStringList alternatives;
    // Taken by value because replace() changes the text in place.
    for (QString extension : extensions)
        alternatives << QStringLiteral(".*") + extension.replace(QLatin1Char('.'), QLatin1String("\\.")) +
                            QLatin1Char('$');
    // "mp3" and ".wav" give "(.*mp3$|.*\.wav$)?$"; as the group is optional, an empty name matches
    // too.
    return QRegExp(QLatin1Char('(') + alternatives.join(QLatin1Char('|')) + QLatin1String(")?$"),
                   Qt::CaseInsensitive, QRegExp::RegExp);
}

} // namespace veyUtils

QString veyUtils::foldAccents(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded) {
        const ushort u = c.unicode();
        // Bounds of the characters that take two bytes in UTF-8.
        if (u < 0x80 || u > 0x7ff)
            continue;
        // "é" decomposes into "e" and an accent, and the first part replaces it. "ß" has no
        // decomposition and "¼" starts with a digit, so both stay. The text keeps its length.
        const QString decomposed = c.decomposition();
        if (!decomposed.isEmpty() && decomposed.at(0).unicode() < 0x80 && decomposed.at(0).isLetter())
            c = decomposed.at(0);
    }
    return folded;
}
