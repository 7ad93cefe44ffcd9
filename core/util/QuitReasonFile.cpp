/*
 * Looks up the text for a numeric quit reason and writes it to a fixed path, replacing what was
 * there. The process-wide reason sits in one atomic with its own getter and setter;
 * writeQuitReason takes its number as an argument and does not consult that atomic. A write runs
 * from the text lookup through devicePath to raw POSIX calls, and each failure leaves through
 * fail(), which logs a warning and yields false.
 */
#include "core/util/QuitReasonFile.h"

#include "core/util/LoggingCategories.h"
#include "core/util/SysRoot.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace vey {

namespace {
std::atomic<int> g_quitReason{0};
} // namespace

int processQuitReason()
{
    return g_quitReason.load();
}

void setProcessQuitReason(int reason)
{
    g_quitReason.store(reason);
}

QString quitReasonText(int reason)
{
    // Indexed by the reason, so reordering changes what the file's reader is told: 3 gives
    // "UpdateFromFile".
    static const char* const texts[] = {"Poweroff",       "Reboot",  "UpdateFromLoader", "UpdateFromFile",
                                        "UpdateFirmware", "TestApp", "ControllerMode"};
    if (reason < 0 || reason >= int(sizeof texts / sizeof texts[0]))
        return QString();
    return QString::fromLatin1(texts[reason]);
}

namespace {
bool fail(const char* error)
{
    qCWarning(lcRoot) << "Unable to write quit reason to file! Error:" << error;
    return false;
}
} // namespace

bool writeQuitReason(int reason)
{
    const QByteArray text = quitReasonText(reason).toUtf8();
    if (text.isEmpty())
        return fail("unknown quit reason");
    const QString path = devicePath(QString::fromLatin1(QuitReasonFilePath));
    if (path.isEmpty())
        return fail("path refused");
    // O_NOFOLLOW refuses a link as the last component; O_NONBLOCK keeps a planted FIFO
    // from blocking the quit.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(std::strerror(errno));
    struct stat info;
    // Checked on the open descriptor, not on the path, so the file tested is the one written.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    const char* at = text.constData();
    int left = text.size();
    while (left > 0) {
        // A write may take only part of the bytes; the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Saved first because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            return fail(std::strerror(error));
        }
        at += n;
        left -= int(n);
    }
    if (::close(fd) != 0)
        return fail(std::strerror(errno));
    return true;
}

} // namespace vey
