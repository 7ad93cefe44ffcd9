/*
 * Writes bytes to a temporary file beside the target and renames it into place. The steps run in a
 * fixed order: permissions, data, sync, close, rename. The first one to fail stores its errno and
 * a short description, which skips the rename, and one common exit removes the temporary file and
 * reports. Helpers handle the write loop, the umask and the error text.
 */
#include "core/util/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(QString* error, const QString& what, int code)
{
    if (error)
        *error = what + QStringLiteral(": ") + systemReason(code);
    return false;
}

int currentUmask()
{
    // POSIX offers no plain read of the umask: setting it returns the old one, which the second
    // call puts back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(mask);
}

bool writeAll(int fd, const char* at, qint64 left)
{
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        // A signal that came before any byte was written is no failure; the same range is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write of 0 bytes sets no errno, so one is supplied for the caller to report.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        // A short write is normal: with 10 bytes left and 4 taken, the loop goes on with the other
        // 6.
        at += n;
        left -= n;
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString& fileName, const QByteArray& bytes, QString* error, int newFileMode,
                         bool forceMode)
{
    if (fileName.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return false;
    }
    const QFileInfo info(fileName);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    // With a umask of 022 the default is 0666 & ~022 = 0644.
    int mode = newFileMode < 0 ? (0666 & ~currentUmask()) : newFileMode;
    struct stat old;
    if (!forceMode && ::stat(target.constData(), &old) == 0)
        mode = int(old.st_mode & 07777);

    QByteArray temporary = folder + '/' + QFile::encodeName(info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, QStringLiteral("cannot create a temporary file"), errno);

    int code = 0;
    QString what;
    // mkostemp creates the file with mode 0600, so the wanted bits are set on the descriptor;
    // fchmod does not apply the umask.
    if (::fchmod(fd, mode_t(mode)) != 0) {
        // errno is saved at once, because the close and unlink below may overwrite it.
        code = errno;
        what = QStringLiteral("cannot set permissions");
    } else if (!writeAll(fd, bytes.constData(), bytes.size())) {
        code = errno;
        what = QStringLiteral("cannot write");
    } else if (::fsync(fd) != 0) {
        code = errno;
        what = QStringLiteral("cannot sync");
    }
    // A close can report a failed delayed write too.
    if (::close(fd) != 0 && code == 0) {
        code = errno;
        what = QStringLiteral("cannot close");
    }
    if (code == 0 && ::rename(temporary.constData(), target.constData()) != 0) {
        code = errno;
        what = QStringLiteral("cannot replace the file");
    }
    if (code != 0) {
        ::unlink(temporary.constData());
        return fail(error, what, code);
    }

    // The rename itself lasts only once the folder's entry is on disk. The new file is in
    // place by now, so a folder that cannot be synced does not make the write a failure.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
