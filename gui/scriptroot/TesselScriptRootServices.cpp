#include "gui/scriptroot/TesselScriptRootServices.h"

#include "gui/scriptroot/TesselWindowHandler.h"
#include "core/sysroot/SysRoot.h"
#include "core/util/KeyNames.h"
#include "core/util/ScriptFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>

#include <QDebug>
#include <QtGlobal>

#include <algorithm>

#ifdef QM25_DEVICE_BUILD
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

TesselScriptRootServices::TesselScriptRootServices(QObject* parent) : QObject(parent) {}

TesselScriptRootServices::~TesselScriptRootServices() = default;

void TesselScriptRootServices::setGuiWindow(QWindow* window)
{
    m_window = window;
}

QWindow* TesselScriptRootServices::guiWindow() const
{
    return m_window;
}

void TesselScriptRootServices::raise()
{
    if (!m_window)
        return;
    if (m_window->windowStates().testFlag(Qt::WindowMinimized))
        m_window->showNormal();
    m_window->raise();
}

QString TesselScriptRootServices::localMusicFolder()
{
    for (QStandardPaths::StandardLocation kind :
         {QStandardPaths::MusicLocation, QStandardPaths::DocumentsLocation}) {
        const QStringList locations = QStandardPaths::standardLocations(kind);
        if (!locations.isEmpty())
            return locations.first();
    }
    return QDir::homePath();
}

QString TesselScriptRootServices::abbreviateText(const QString& text, int availableSpace,
                                                 const std::function<int(const QString&)>& width)
{
    static const QRegularExpression wordStart(QStringLiteral(" (.)"));
    static const QRegularExpression vowel(QStringLiteral("[aeiouAEIOU]"));
    QString current = text;
    int stage = -1;
    while (stage != 3 && width(current) > availableSpace) {
        if (stage < 1) {
            stage = 1;
            const QString simplified = current.simplified();
            if (simplified != current) {
                current = simplified;
                continue;
            }
        }
        if (stage < 2) {
            stage = 2;
            // "two words" becomes "twoWords".
            QString joined;
            int from = 0;
            QRegularExpressionMatchIterator it = wordStart.globalMatch(current);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                joined += current.midRef(from, m.capturedStart() - from);
                joined += m.captured(1).toUpper();
                from = m.capturedEnd();
            }
            joined += current.midRef(from);
            if (joined != current) {
                current = joined;
                continue;
            }
        }
        const int last = current.lastIndexOf(vowel);
        if (last >= 0) {
            current.remove(last, 1);
        } else {
            stage = 3;
            if (!current.isEmpty())
                current.remove(current.size() / 2, 1);
        }
    }
    return current;
}

QString TesselScriptRootServices::abbreviate(const QString& str, int availableSpace, const QFont& font)
{
    const QFontMetrics metrics(font);
    return abbreviateText(str, availableSpace,
                          [&metrics](const QString& t) { return metrics.tightBoundingRect(t).width(); });
}

void TesselScriptRootServices::sleepFor(int msecs)
{
    if (msecs > 0)
        QThread::msleep(ulong(msecs));
}

void TesselScriptRootServices::fullscreenWindowOnScreen(QWindow* window, int location, int visibility)
{
    if (!m_windowHandler)
        m_windowHandler = new TesselWindowHandler(this);
    m_windowHandler->place(window, location, visibility);
}

void TesselScriptRootServices::setGeometry(int width, int height)
{
    if (m_window)
        m_window->resize(width, height);
}

bool TesselScriptRootServices::urlExists(const QUrl& url)
{
    const QString path = ::localFileFromUrl(url);
    return !path.isEmpty() && QFileInfo::exists(path);
}

QStringList TesselScriptRootServices::entryList(const QUrl& url, const QStringList& nameFilters,
                                                bool recursive)
{
    return scriptEntryList(::localFileFromUrl(url), nameFilters, recursive);
}

QString TesselScriptRootServices::localFileFromUrl(const QUrl& url)
{
    return ::localFileFromUrl(url);
}

QUrl TesselScriptRootServices::urlFromLocalFile(const QString& localFile)
{
    return QUrl::fromLocalFile(localFile);
}

QStringList TesselScriptRootServices::removeFileTypesFromList(const QStringList& fileTypes,
                                                              const QStringList& list)
{
    if (fileTypes.isEmpty())
        return list;
    QStringList kept;
    for (const QString& entry : list) {
        const bool dropped = std::any_of(fileTypes.begin(), fileTypes.end(), [&](const QString& type) {
            return entry.endsWith(type, Qt::CaseInsensitive);
        });
        if (!dropped)
            kept << entry;
    }
    return kept;
}

QString TesselScriptRootServices::roundNumber(double number, int decimals)
{
    return QString::asprintf("%.*f", qBound(0, decimals, 64), number);
}

QString TesselScriptRootServices::hostName()
{
    return QHostInfo::localHostName();
}

bool TesselScriptRootServices::isDirectory(const QUrl& url)
{
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (url.scheme().isEmpty())
        path = url.path(QUrl::FullyDecoded);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString TesselScriptRootServices::executeCommand(const QString& command)
{
    return executeProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}

QString TesselScriptRootServices::executeProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return QString();
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

uint TesselScriptRootServices::getHardwareCheckRegisterValue()
{
#ifdef QM25_DEVICE_BUILD
    // Only the board has the register; the path still goes through the system root.
    const std::string path = qm25::sysroot::devicePath("/dev/mem");
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_SYNC);
    if (fd < 0) {
        qCritical() << "Failed to open /dev/mem when trying to check hardware! [Stage 1]";
        return NoHardwareCheck;
    }
    void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0xFF7E0000);
    if (map == MAP_FAILED) {
        qCritical() << "Failed to open /dev/mem when trying to check hardware! [Stage 2]";
        ::close(fd);
        return NoHardwareCheck;
    }
    const uint value = *reinterpret_cast<volatile const uint32_t*>(static_cast<const char*>(map) + 0x50);
    ::munmap(map, 4096);
    ::close(fd);
    return value;
#else
    return NoHardwareCheck;
#endif
}

bool TesselScriptRootServices::contains(const QStringList& list, const QString& value)
{
    return !value.isEmpty() && list.contains(value, Qt::CaseSensitive);
}

void TesselScriptRootServices::writeToFile(const QString& filename, const QString& content)
{
    scriptWriteToFile(filename, content);
}

QString TesselScriptRootServices::getTextFromFile(const QUrl& url)
{
    const QString path = ::localFileFromUrl(url);
    if (path.isEmpty())
        return QStringLiteral("Couldn't find ") + url.toString();
    return scriptTextFromFile(path);
}

QString TesselScriptRootServices::writeTextToFile(const QUrl& url, const QString& text, bool append)
{
    if (url.scheme() != QLatin1String("file"))
        return QStringLiteral("Unable to write to file: %1 does not match file scheme").arg(url.toString());
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
        return QStringLiteral("Unable to write text to file: %1").arg(file.errorString());
    file.write(text.toUtf8());
    return QString();
}

QString TesselScriptRootServices::removeFile(const QUrl& url)
{
    if (url.scheme() != QLatin1String("file"))
        return QStringLiteral("Unable to remove file: %1 does not match file scheme").arg(url.toString());
    const QString path = url.toLocalFile();
    if (!QFileInfo::exists(path))
        return QStringLiteral("Unable to remove file: %1 does not exist").arg(path);
    QFile file(path);
    if (!file.remove())
        return QStringLiteral("Unable to remove file: %1").arg(file.errorString());
    return QString();
}

QString TesselScriptRootServices::resolvePath(const QString& path)
{
    return QFileInfo(path).canonicalFilePath().normalized(QString::NormalizationForm_C);
}

int TesselScriptRootServices::keyIndexOfName(const QString& key)
{
    if (key.isEmpty())
        return -1;
    for (int notation = 0; notation < keyNotationCount; ++notation)
        for (int k = 0; k < keyCount; ++k)
            if (keyName(notation, k) == key)
                return k;
    return -1;
}
