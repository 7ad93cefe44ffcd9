#include "Engine/KB90Common/Platform/KB90Platform.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "core/sysroot/SysRoot.h"

#include <cstdlib>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QF {
namespace KB90 {

namespace {

// Device-tree properties and sysfs values are small; a bigger file is read
// in part.
constexpr size_t kMaxValueFile = 1 << 20;

} // namespace

// Board files are opened through the device folder with their links resolved
// inside it, so that no link can carry a read or a write onto the machine.
bool ReadFileValue(const String& path, String& value)
{
    const int fd = qm25::sysroot::openInside(path.GetCString(), O_RDONLY);
    if (fd < 0)
        return false;
    std::string text;
    char chunk[4096];
    ssize_t n;
    while (text.size() < kMaxValueFile &&
           ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0)
            text.append(chunk, static_cast<size_t>(n));
    ::close(fd);
    const size_t begin = text.find_first_not_of(" \t\n\v\f\r");
    if (begin == std::string::npos)
        return false;
    std::string word = text.substr(begin, text.find_first_of(" \t\n\v\f\r", begin) - begin);
    value = String(word.substr(0, word.find('\0')).c_str());
    return true;
}

bool WriteFileValue(const String& path, const String& value)
{
    const int fd = qm25::sysroot::openInside(path.GetCString(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return false;
    // One write: kernel files take a value whole.
    const size_t length = std::strlen(value.GetCString());
    ssize_t written;
    do
        written = ::write(fd, value.GetCString(), length);
    while (written < 0 && errno == EINTR);
    const bool whole = written == static_cast<ssize_t>(length);
    return ::close(fd) == 0 && whole;
}

bool ListDirectory(const String& directory, bool files, bool directories, const String& prefix,
                   StringArrayT& out)
{
    out.RemoveAll();
    const std::string folder = directory.GetCString();
    const int fd = qm25::sysroot::openInside(folder, O_RDONLY | O_DIRECTORY);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const size_t prefixLength = std::strlen(prefix.GetCString());
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (std::strncmp(entry->d_name, prefix.GetCString(), prefixLength) != 0)
            continue;
        // Links are followed as the board would, inside the device folder; one
        // that leads out counts as no entry.
        const std::string entryPath = folder + "/" + entry->d_name;
        const int entryFd = qm25::sysroot::openInside(entryPath, O_PATH);
        if (entryFd < 0)
            continue;
        struct stat status;
        const bool known = ::fstat(entryFd, &status) == 0;
        ::close(entryFd);
        if (!known)
            continue;
        const bool isDirectory = S_ISDIR(status.st_mode);
        if ((isDirectory && directories) || (!isDirectory && files))
            out.Add(String(entryPath.c_str()));
    }
    ::closedir(dir);
    return true;
}

bool IsFileAccessible(const String& path)
{
    const int fd = qm25::sysroot::openInside(path.GetCString(), O_RDWR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

namespace detail {

int ExecuteScript(const String& script)
{
    std::string text = script.GetCString();
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin != std::string::npos)
        text.erase(0, begin);
    // The process's own temporary folder: the test sysroot's in tests, /tmp
    // on the board.
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/testapp-script-XXXXXX";
    const int fd = ::mkstemp(&path[0]);
    if (fd < 0) {
        gDebugTracer.TraceLine(-1, "KB90::detail::ExecuteScript: mkstemp failed");
        return -1;
    }
    const char* failure = nullptr;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        failure = "KB90::detail::ExecuteScript: write failed";
    else if (::fchmod(fd, 0700) != 0)
        failure = "KB90::detail::ExecuteScript: chmod failed";
    const bool closed = ::close(fd) == 0;
    if (!failure && !closed)
        failure = "KB90::detail::ExecuteScript: close failed";
    if (failure) {
        gDebugTracer.TraceLine(-1, "%s", failure);
        ::unlink(path.c_str());
        return -1;
    }
    gDebugTracer.TraceLine(-1, ">>> script start <<<");
    const int status = RunCommand("sh -v " + ShellQuote(path));
    gDebugTracer.TraceLine(-1, ">>> script end <<<");
    ::unlink(path.c_str());
    return status;
}

} // namespace detail

} // namespace KB90
} // namespace QF
