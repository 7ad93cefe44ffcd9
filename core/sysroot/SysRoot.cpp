#include "core/sysroot/SysRoot.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace qm25::sysroot {

namespace {

bool startsWithFolder(const std::string& path, const std::string& folder)
{
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder.back() == '/';
}

// The process's own view of itself is never a board file.
bool isUnmapped(const std::string& path)
{
    return startsWithFolder(path, "/proc/self");
}

// Board paths that show up inside command texts (mount points, device
// nodes, sysfs and proc files, the player's folders).
const char* const kCommandPathPrefixes[] = {"/sys/", "/proc/stat", "/proc/net/",    "/proc/sys/",
                                            "/dev/", "/media/",    "/usr/Halcyon/", "/var/"};

} // namespace

std::string root()
{
    const char* value = std::getenv("QM25_SYSROOT");
    std::string r = value ? value : "";
    if (r.empty())
        return r;
    // One folder, one spelling: relative to the caller's folder, links and "//" resolved, so
    // that the single-instance key and every device path agree however the folder was named.
    if (r[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            r = std::string(cwd) + "/" + r;
    }
    if (char* real = realpath(r.c_str(), nullptr)) {
        r = real;
        std::free(real);
    } else if (auto normal = normalise(r)) {
        r = *normal;
    }
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    if (r == "/")
        r.clear();
    return r;
}

std::optional<std::string> normalise(const std::string& absolutePath)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= absolutePath.size()) {
        size_t next = absolutePath.find('/', pos);
        if (next == std::string::npos)
            next = absolutePath.size();
        std::string part = absolutePath.substr(pos, next - pos);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        pos = next + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? std::string("/") : out;
}

std::optional<std::string> mapPath(const std::string& boardPath, const std::string& r)
{
    // The player itself runs without a root: its paths are used as given.
    if (r.empty())
        return boardPath;
    std::string path = boardPath;
    if (path.empty() || path[0] != '/')
        path.insert(0, "/");
    // Already rooted paths (e.g. built from another mapped path) stay as they are.
    const bool rooted = startsWithFolder(path, r);
    const std::string board = rooted ? path.substr(r.size()) : path;
    if (board.empty())
        return r;
    auto normal = normalise(board);
    if (!normal)
        return std::nullopt;
    // A trailing slash (a folder) is kept, as callers append to it.
    if (board.back() == '/' && normal->back() != '/')
        *normal += '/';
    if (!rooted && isUnmapped(*normal))
        return *normal;
    return r + *normal;
}

std::optional<std::string> mapPath(const std::string& boardPath)
{
    return mapPath(boardPath, root());
}

std::string devicePath(const std::string& boardPath)
{
    return mapPath(boardPath).value_or(std::string());
}

std::string stripRoot(const std::string& resolvedPath)
{
    const std::string r = root();
    if (r.empty() || !startsWithFolder(resolvedPath, r))
        return resolvedPath;
    std::string rest = resolvedPath.substr(r.size());
    return rest.empty() ? std::string("/") : rest;
}

std::optional<std::string> resolveInside(const std::string& boardPath)
{
    const std::string r = root();
    auto start = normalise(boardPath.empty() || boardPath[0] != '/' ? "/" + boardPath : boardPath);
    if (!start)
        return std::nullopt;
    if (r.empty())
        return start;
    // Walk the board path one component at a time, replacing each link by
    // its target read as a board path.
    std::string pending = *start;
    std::string done;
    int links = 0;
    while (!pending.empty()) {
        size_t begin = pending.find_first_not_of('/');
        if (begin == std::string::npos)
            break;
        size_t end = pending.find('/', begin);
        std::string part = pending.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        pending = end == std::string::npos ? std::string() : pending.substr(end);
        if (part == ".")
            continue;
        if (part == "..") {
            if (done.empty())
                return std::nullopt;
            done.erase(done.rfind('/'));
            continue;
        }
        const std::string candidate = done + "/" + part;
        char target[PATH_MAX];
        const ssize_t n = ::readlink((r + candidate).c_str(), target, sizeof target - 1);
        if (n < 0) {
            done = candidate;
            continue;
        }
        if (++links > 40)
            return std::nullopt;
        target[n] = 0;
        std::string link(target);
        if (startsWithFolder(link, r))
            link = link.substr(r.size());
        // The rest is absolute again: a relative target counts from the
        // link's folder, which it now spells out itself.
        pending = (link.size() && link[0] == '/' ? link : done + "/" + link) + pending;
        done.clear();
    }
    return r + (done.empty() ? std::string() : done);
}

int openInside(const std::string& boardPath, int flags, unsigned mode)
{
    flags |= O_CLOEXEC;
    const std::string r = root();
    if (r.empty())
        return ::open(boardPath.c_str(), flags, mode);
    const std::optional<std::string> mapped = mapPath(boardPath, r);
    if (!mapped) {
        errno = EXDEV;
        return -1;
    }
    if (!startsWithFolder(*mapped, r)) // the process's own files
        return ::open(mapped->c_str(), flags, mode);
    const std::optional<std::string> resolved = resolveInside(mapped->substr(r.size()));
    if (!resolved) {
        errno = EXDEV;
        return -1;
    }
    std::string inside = resolved->substr(r.size());
    while (!inside.empty() && inside.front() == '/')
        inside.erase(0, 1);
    if (inside.empty())
        inside = ".";
    const int rootFd = ::open(r.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return -1;
    open_how how{};
    how.flags = static_cast<unsigned>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, rootFd, inside.c_str(), &how, sizeof how));
    if (fd < 0 && errno == ENOSYS) // kernels before 5.6: the resolved path, no link at its end
        fd = ::openat(rootFd, inside.c_str(), flags | O_NOFOLLOW, mode);
    const int error = errno;
    ::close(rootFd);
    errno = error;
    return fd;
}

std::string mapCommandPaths(const std::string& commandText)
{
    const std::string r = root();
    if (r.empty())
        return commandText;
    std::string out;
    size_t pos = 0;
    while (pos < commandText.size()) {
        const bool wordStart =
            commandText[pos] == '/' &&
            (pos == 0 || std::string(" \t=\"'>:<(").find(commandText[pos - 1]) != std::string::npos);
        if (!wordStart) {
            out += commandText[pos++];
            continue;
        }
        size_t end = commandText.find_first_of(" \t\n;|&)\"'<>", pos);
        if (end == std::string::npos)
            end = commandText.size();
        const std::string word = commandText.substr(pos, end - pos);
        bool board = false;
        for (const char* prefix : kCommandPathPrefixes)
            board = board || word.compare(0, std::string(prefix).size(), prefix) == 0;
        if (board && !startsWithFolder(word, r))
            out += mapPath(word, r).value_or(r); // an escaping path points at the root, never outside
        else
            out += word;
        pos = end;
    }
    return out;
}

} // namespace qm25::sysroot
