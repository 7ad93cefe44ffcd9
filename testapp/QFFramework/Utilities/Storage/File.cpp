#include "Utilities/Storage/File.h"

#include "ObjectBase/Exception.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QF {

namespace {
const char* const kFile = "Utilities/Storage/QFFile";
}

File::File(const String& pathOrDirectory, const String& name, uint32_t flags)
{
    Open(pathOrDirectory, name, flags);
}

File::~File()
{
    Close();
}

QFRESULT File::Open(const String& pathOrDirectory, const String& name, uint32_t flags)
{
    if (mStream)
        return 1;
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
    const int fd = ::open(mPath.GetCString(), access | O_CLOEXEC, 0664);
    if (fd < 0)
        return QF_E_FAIL;
    // The stream mode follows the descriptor's access ("r+" on a read-only
    // descriptor would fail and leak it).
    const char* mode = (flags & kWrite) ? ((flags & kCreate) ? "w+" : "r+") : "r";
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
    mStream.reset();
    return 0;
}

size_t File::Read(void* buffer, size_t count, int64_t offset)
{
    if (!mStream)
        return 0;
    if (offset != -1) {
        std::fseek(mStream.get(), static_cast<long>(offset), SEEK_SET);
        const long at = std::ftell(mStream.get());
        if (at < 0 || at != offset)
            ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "lseek", kFile, 483).c_str());
    }
    return std::fread(buffer, 1, count, mStream.get());
}

uint32_t File::GetEOF() const
{
    if (!mStream)
        return 0;
    struct stat st;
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
