/*
 * Reads and writes files through a stdio stream laid over a POSIX descriptor, and offers static
 * helpers for paths, directories and checksums. Opening fixes the path and flags that later calls
 * consult; reads, writes and seeks then share the stream's one position. The stream sits in a
 * shared pointer, and closing takes effect only for its sole holder. Some failures come back as
 * codes or short counts, while failed positioning and writing without the write flag throw.
 */
#include "QFFramework/Utilities/Storage/File.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QF {

namespace {
const char* const kFile = "Utilities/Storage/QFFile";
}

File::File(const String& pathOrDirectory, const String& name, uint32_t flags)
{
    // The result is not reported here; after a failed open, reads return 0 and Seek returns -1.
    Open(pathOrDirectory, name, flags);
}

File::~File()
{
    Close();
}

QFRESULT File::Open(const String& pathOrDirectory, const String& name, uint32_t flags)
{
    // Already open: the current path, flags and stream stay as they are, and 1 tells this apart
    // from a fresh open.
    if (mStream)
        return 1;
    // Without a name the first argument is the whole path; otherwise the two are joined, so "dir"
    // and "a.txt" give "dir/a.txt".
    if (name.GetLength() == 0) {
        if (pathOrDirectory.GetLength() == 0)
            ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "invalid pathname", kFile, 318).c_str());
        mName = String();
        mPath = pathOrDirectory;
    } else {
        mName = name;
        mPath = pathOrDirectory + String("/") + name;
    }
    mFlags = flags;
    int access = (flags & kWrite) ? O_RDWR : O_RDONLY;
    if (flags & kCreate) {
        access |= O_CREAT;
        if (flags & kExclusive)
            access |= O_EXCL;
    }
    // O_CLOEXEC keeps the descriptor from leaking into programs started later; the 0664
    // permissions are reduced by the process umask.
    const int fd = ::open(mPath.GetCString(), access | O_CLOEXEC, 0664);
    if (fd < 0)
        return QF_E_FAIL;
    // The stream mode follows the descriptor's access ("r+" on a read-only
    // descriptor would fail and leak it).
    const char* mode = (flags & kWrite) ? ((flags & kCreate) ? "w+" : "r+") : "r";
    // fdopen does not truncate, even with "w+", so opening an existing file with kCreate keeps its
    // content.
    FILE* stream = ::fdopen(fd, mode);
    if (!stream) {
        ::close(fd);
        return QF_E_FAIL;
    }
    mStream.reset(stream, [](FILE* f) { std::fclose(f); });
    return 0;
}

QFRESULT File::Close()
{
    // While another holder shares the stream nothing happens here, and the file is neither closed
    // nor deleted.
    if (!mStream || mStream.use_count() != 1)
        return 0;
    mStream.reset();
    if (mFlags & kDeleteOnClose)
        ::unlink(mPath.GetCString());
    return 0;
}

size_t File::Read(void* buffer, size_t count, int64_t offset)
{
    if (!mStream)
        return 0;
    // An offset of -1 continues at the current position. Otherwise ftell confirms that the seek
    // arrived, which also catches an offset that long cannot hold.
    if (offset != -1) {
        std::fseek(mStream.get(), static_cast<long>(offset), SEEK_SET);
        const long at = std::ftell(mStream.get());
        if (at < 0 || at != offset)
            ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "lseek", kFile, 483).c_str());
    }
    return std::fread(buffer, 1, count, mStream.get());
}

size_t File::Write(const void* data, size_t count, int64_t offset)
{
    // Tested before the stream, so a File without kWrite throws here even when it is not open.
    if (!(mFlags & kWrite))
        ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "file is read only", kFile, 579).c_str());
    if (!mStream)
        return 0;
    // Standard C requires a flush or a positioning call when a stream switches from reading to
    // writing; passing an offset provides one.
    if (offset != -1) {
        std::fseek(mStream.get(), static_cast<long>(offset), SEEK_SET);
        const long at = std::ftell(mStream.get());
        if (at < 0 || at != offset)
            ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "lseek", kFile, 605).c_str());
    }
    return std::fwrite(data, 1, count, mStream.get());
}

int64_t File::Seek(int64_t offset, int whence)
{
    if (!mStream)
        return -1;
    std::fseek(mStream.get(), static_cast<long>(offset), whence);
    return std::ftell(mStream.get());
}

QFRESULT File::SetEOF(uint32_t size)
{
    if (!(mFlags & kWrite))
        ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "file is read only", kFile, 156).c_str());
    if (!mStream)
        return QF_E_FAIL;
    // Buffered writes must reach the file before its length is set, or a later flush could extend
    // it again.
    std::fflush(mStream.get());
    if (::ftruncate(fileno(mStream.get()), static_cast<off_t>(size)) != 0)
        ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "ftruncate", kFile, 292).c_str());
    return 0;
}

bool File::Exists(const String& path)
{
    // stat follows symbolic links, so a link whose target is missing counts as absent.
    struct stat st;
    return ::stat(path.GetCString(), &st) == 0;
}

bool File::IsDirectory(const String& path)
{
    struct stat st;
    return ::stat(path.GetCString(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool File::IsFile(const String& path)
{
    struct stat st;
    return ::stat(path.GetCString(), &st) == 0 && S_ISREG(st.st_mode);
}

QFRESULT File::CreateDirectory(const String& path)
{
    if (IsDirectory(path))
        return 1;
    // A private copy: the caller's characters may be shared with copies on
    // other threads, so the prefixes are cut here, not in its buffer.
    std::string text(path.GetCString() ? path.GetCString() : "");
    if (text.empty())
        return QF_E_FAIL;
    ::mkdir(text.c_str(), 0777);
    // Cuts the text at each separator to create the parents in turn: "a/b/c" makes "a", then
    // "a/b", and the call after the loop makes the whole path. Starting at 1 skips a leading
    // slash.
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '/' && text[i] != '\\')
            continue;
        const char kept = text[i];
        text[i] = '\0';
        ::mkdir(text.c_str(), 0777);
        text[i] = kept;
    }
    ::mkdir(text.c_str(), 0777);
    // The mkdir results are ignored because they fail for prefixes that already exist; this test
    // decides instead.
    return ::access(text.c_str(), F_OK) == 0 ? 0 : QF_E_FAIL;
}

String File::MakeValidFileName(const String& name)
{
    String copy(name.GetCString() ? name.GetCString() : "");
    copy.ReplaceChars("\\/:*?\"<>|&;,^()", '_');
    return copy;
}

QFRESULT File::DeleteFile(const String& path)
{
    // Limits the call to regular files, since std::remove would also delete an empty directory.
    if (!IsFile(path))
        return QF_E_FAIL;
    return std::remove(path.GetCString()) == 0 ? 0 : QF_E_FAIL;
}

QFRESULT File::Delete(const String& path)
{
    if (IsDirectory(path))
        ThrowDomainError(BuildExceptionMessage("Domain Error", "Not Implemented", kFile, 1154).c_str());
    return DeleteFile(path);
}

namespace {
// A std::string cannot be built from a null pointer, so a null text becomes an empty one.
std::string Text(const String& s)
{
    return s.GetCString() ? std::string(s.GetCString()) : std::string();
}
} // namespace

String File::GetFileName(const String& path)
{
    const std::string text = Text(path);
    const size_t at = text.find_last_of("/\\");
    // Without a separator, or with one at the very end, the path comes back unchanged.
    if (at == std::string::npos || at + 1 == text.size())
        return path;
    return String(text.substr(at + 1).c_str());
}

String File::GetExtension(const String& path)
{
    const std::string text = Text(path);
    const size_t at = text.rfind('.');
    // "a.tar.gz" yields "gz", but a path without a dot is returned whole, so the result alone does
    // not prove that there is an extension.
    if (at == std::string::npos || at + 1 == text.size())
        return path;
    return String(text.substr(at + 1).c_str());
}

String File::RemoveExtension(const String& path)
{
    const std::string text = Text(path);
    const size_t at = text.rfind('.');
    // A dot in first place is not treated as an extension: ".profile" stays, while "a.tar.gz"
    // becomes "a.tar".
    if (at == std::string::npos || at == 0)
        return path;
    return String(text.substr(0, at).c_str());
}

String File::GetDirectory(const String& path)
{
    const std::string text = Text(path);
    const size_t at = text.rfind('/');
    if (at == std::string::npos)
        return path;
    return String(text.substr(0, at).c_str());
}

// Tries the path as given, then its bare file name in each directory in order; the first regular
// file wins, and an empty string means none was found.
String File::FindFile(const String& path, const std::vector<String>& directories)
{
    if (IsFile(path))
        return path;
    const String name = GetFileName(path);
    for (const String& directory : directories) {
        const String candidate = directory + String("/") + name;
        if (IsFile(candidate))
            return candidate;
    }
    return String();
}

// Carries a running CRC-32 with no initial or final inversion, so data can be fed in pieces;
// ComputeCRC32 starts with all ones and inverts at the end.
uint32_t File::UpdateCRC32(uint32_t crc, const void* bytes, size_t count)
{
    // Built once on the first call, and C++ makes that initialization thread-safe. Each entry is
    // the effect of shifting one byte value through eight steps.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

QFRESULT File::ComputeCRC32(const String& path, uint32_t& crc)
{
    File file;
    if (file.Open(path, String(), kRead) != 0) {
        AssertionFailure(kFile, 1309);
        return QF_E_FAIL;
    }
    std::vector<unsigned char> block(4096);
    uint32_t value = 0xFFFFFFFFu;
    for (;;) {
        const size_t got = file.Read(block.data(), block.size());
        value = UpdateCRC32(value, block.data(), got);
        // A short read marks the end: 5000 bytes arrive as 4096 and 904. A file of exactly 4096
        // takes a second read of 0 bytes, which leaves the value unchanged.
        if (got < block.size())
            break;
    }
    crc = ~value;
    file.Close();
    return 0;
}

uint32_t File::GetEOF() const
{
    if (!mStream)
        return 0;
    struct stat st;
    // Asks the system for the size, so bytes still in the stream's buffer are not counted.
    if (::fstat(fileno(mStream.get()), &st) != 0)
        ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "GetEOF", kFile, 144).c_str());
    return static_cast<uint32_t>(st.st_size);
}

void File::ListDirectory(const String&, std::vector<String>&)
{
    ThrowDomainError(BuildExceptionMessage("Domain Error", "Not Implemented", kFile, 1078).c_str());
}

void File::ListFiles(const String&, const String&, std::vector<String>&)
{
    ThrowDomainError(BuildExceptionMessage("Domain Error", "Not Implemented", kFile, 1154).c_str());
}

} // namespace QF
