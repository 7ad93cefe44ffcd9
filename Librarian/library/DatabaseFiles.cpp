/*
 * Supports library databases at the file level: it copies database files into a new folder, picks
 * a database type from a flag word, and turns track paths into their stored form. The folder copy
 * goes file by file through a POSIX copy helper, which also reports whether the target was
 * touched, so that a failed run can remove what it wrote. Stored paths are computed from text
 * alone, by splitting both paths into elements and dropping the shared beginning. Nothing here
 * opens a database or keeps state between calls.
 */
#include "Librarian/library/DatabaseFiles.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/tables/Track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace librarian {

namespace fs = std::filesystem;

bool isNetworkPath(const std::string& path)
{
    return path.rfind("net://", 0) == 0;
}

namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

// Copies one file in 64 KiB blocks with the source's permission bits; created tells
// whether the target was touched.
bool copyFile(const fs::path& source, const fs::path& target, bool& created)
{
    created = false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat status
    {
    };
    if (::fstat(in, &status) != 0) {
        ::close(in);
        return false;
    }
    // The mode applies only when the file is created, and the umask still narrows it; an existing
    // target is emptied and keeps its own mode.
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, status.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // From here on the target counts as touched, even if the first read fails, so the caller knows
    // to remove it.
    created = true;
    std::vector<char> block(kCopyBlock);
    bool ok = true;
    for (;;) {
        const ssize_t read = ::read(in, block.data(), block.size());
        if (read == 0)
            break;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // One write may take less than asked: if 40000 of 65536 bytes go out, the next round
        // writes the other 25536 from offset 40000.
        for (ssize_t written = 0; written < read;) {
            const ssize_t result =
                ::write(out, block.data() + written, static_cast<std::size_t>(read - written));
            if (result < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
                break;
            }
            written += result;
        }
        if (!ok)
            break;
    }
    // Closing can report a delayed write error, so it counts towards the result; it stands before
    // ok so that it also runs after a failure.
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// The elements of a path: "/" for the root, then the names between the slashes.
std::vector<std::string> pathElements(const std::string& path)
{
    // The root is an element of its own, so "/a" and "a" share no beginning. Empty names are
    // dropped: "/a//b/" gives "/", "a", "b".
    std::vector<std::string> elements;
    if (!path.empty() && path.front() == '/')
        elements.emplace_back("/");
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            elements.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return elements;
}

// The path as seen from the base folder, without touching the file system.
std::string lexicallyRelative(const std::string& path, const std::string& base)
{
    const std::vector<std::string> to = pathElements(path);
    const std::vector<std::string> from = pathElements(base);
    std::size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common])
        ++common;
    std::string relative;
    const auto append = [&relative](const std::string& element) {
        if (!relative.empty())
            relative += '/';
        relative += element;
    };
    // One step up for each base element beyond the shared part. Equal paths give an empty string.
    for (std::size_t i = common; i < from.size(); ++i)
        append("..");
    for (std::size_t i = common; i < to.size(); ++i)
        append(to[i]);
    return relative;
}

} // namespace

// Copies the .db and .db-journal files lying directly in the parent of the target folder. If a
// copy fails, the files written so far are removed and LegacyCopyFailed is thrown; the target
// folder itself stays.
void copyLegacyDatabaseFiles(const std::string& targetFolder)
{
    const fs::path target(targetFolder);
    const fs::path source = target.parent_path();
    std::vector<fs::path> written;
    const auto fail = [&written] {
        std::error_code ignored;
        for (const fs::path& file : written)
            fs::remove(file, ignored);
        throw exception(error::LegacyCopyFailed, std::string());
    };

    std::error_code error;
    if (!fs::is_directory(source, error))
        fail();
    fs::create_directories(target, error);
    if (error && !fs::is_directory(target))
        fail();
    fs::directory_iterator entries(source, error);
    if (error)
        fail();
    for (const fs::directory_entry& entry : entries) {
        std::error_code statusError;
        // This also passes over the target folder, which lies inside the folder being listed.
        if (entry.is_directory(statusError))
            continue;
        const std::string extension = entry.path().extension().string();
        // A rollback journal must travel with its database under the same name, or SQLite could
        // not undo an interrupted transaction in the copy.
        if (extension != ".db" && extension != ".db-journal")
            continue;
        const fs::path destination = target / entry.path().filename();
        bool created = false;
        const bool copied = copyFile(entry.path(), destination, created);
        // Noted before the result is checked, so that a half-written file is removed too.
        if (created)
            written.push_back(destination);
        if (!copied)
            fail();
    }
}

// The first match wins, so the order of the tests is the priority: 0x120 gives Traktor, not
// ITunes. Without a known bit the result is Library.
unsigned databaseTypeForFlags(std::uint32_t flags)
{
    if (flags & 0x800)
        return EDatabaseType::Rekordbox;
    if (flags & 0x100)
        return EDatabaseType::Traktor;
    if (flags & 0x80)
        return EDatabaseType::Serato;
    if (flags & 0x20)
        return EDatabaseType::ITunes;
    if (flags & 0x08)
        return EDatabaseType::FileSystem;
    return EDatabaseType::Library;
}

// Pairs keep the order of the categories, repeats included, and hold the addresses of the track's
// values, not copies.
std::vector<std::pair<ValueBase*, std::int32_t>>
metaDataTypesOf(Track& track, const std::vector<std::pair<std::int32_t, std::int32_t>>& categories)
{
    std::vector<std::pair<ValueBase*, std::int32_t>> values;
    values.reserve(categories.size());
    for (const auto& [category, option] : categories)
        values.emplace_back(&track.valueForCategory(category), option);
    return values;
}

std::string Database::storedTrackPath(const std::string& path) const
{
    constexpr unsigned kPathsUnchanged = EDatabaseType::FileSystem | EDatabaseType::ITunes |
                                         EDatabaseType::Traktor | EDatabaseType::Streaming |
                                         EDatabaseType::Rekordbox;
    if (m_pathsAsGiven || (m_type & kPathsUnchanged))
        return path;
    // An empty or already relative path is kept, so converting a stored relative path again does
    // not change it.
    if (path.empty() || (path.front() != '/' && !isNetworkPath(path)))
        return path;
    // With the library in /Music/Lib, /Music/House/a.mp3 shares "/" and "Music" and becomes
    // ../House/a.mp3.
    return lexicallyRelative(path, m_libraryFolder);
}

} // namespace librarian
