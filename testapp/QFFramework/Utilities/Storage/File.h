#pragma once

// The framework's file object over a descriptor and a stdio stream, whose
// copies share one stream that the last holder closes; and path utilities.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/ObjectBase/Result.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace QF {

class File
{
public:
    enum : uint32_t
    {
        kRead = 0x10000,
        kWrite = 0x20000,
        kExclusive = 0x40000,
        kCreate = 0x80000,
        kDeleteOnClose = 0x100000,
    };

    File() = default;
    File(const File& other) = default;
    File& operator=(const File& other) = delete;
    File(const String& pathOrDirectory, const String& name, uint32_t flags = kRead);
    virtual ~File();

    // 0 opened, 1 already open, QF_E_FAIL when the path cannot be opened.
    virtual QFRESULT Open(const String& pathOrDirectory, const String& name, uint32_t flags = kRead);
    // Closes the stream when this is its last holder (and unlinks the path
    // with kDeleteOnClose); a shared stream stays open. Always 0.
    virtual QFRESULT Close();
    // Reads at offset (-1: the current position); "lseek" when the offset
    // cannot be reached. 0 on a closed file.
    virtual size_t Read(void* buffer, size_t count, int64_t offset = -1);
    // "file is read only" without kWrite; "lseek" as Read. 0 on a closed file.
    virtual size_t Write(const void* data, size_t count, int64_t offset = -1);
    // The position after the move (C whence values); -1 on a closed file.
    virtual int64_t Seek(int64_t offset, int whence);
    // The size of the open file, 0 when closed.
    uint32_t GetEOF() const;
    // "file is read only" without kWrite, "ftruncate" when it fails.
    QFRESULT SetEOF(uint32_t size);
    uint32_t GetFlags() const { return mFlags; }

    static bool Exists(const String& path);
    static bool IsDirectory(const String& path);
    static bool IsFile(const String& path);
    // 1 when already a directory; else every level is made: 0 when the path
    // exists afterwards, QF_E_FAIL when not. The caller's string is untouched.
    static QFRESULT CreateDirectory(const String& path);
    // \/:*?"<>|&;,^() each become '_'.
    static String MakeValidFileName(const String& name);
    static QFRESULT DeleteFile(const String& path);
    // A directory raises the domain error "Not Implemented".
    static QFRESULT Delete(const String& path);
    static String GetFileName(const String& path);
    static String GetExtension(const String& path);
    static String RemoveExtension(const String& path);
    static String GetDirectory(const String& path);
    // The path when it is a file, else the first directory holding its name.
    static String FindFile(const String& path, const std::vector<String>& directories);
    // The standard reflected CRC-32 of the file's bytes; QF_E_FAIL when it
    // cannot be opened.
    static QFRESULT ComputeCRC32(const String& path, uint32_t& crc);
    static uint32_t UpdateCRC32(uint32_t crc, const void* bytes, size_t count);
    bool IsOpen() const { return mStream != nullptr; }

    // Listings are not available on this system: both raise the domain
    // error "Not Implemented" (sub-directories line 1078, files line 1154).
    static void ListDirectory(const String& directory, std::vector<String>& out);
    static void ListFiles(const String& directory, const String& filter, std::vector<String>& out);
    const String& GetPath() const { return mPath; }

private:
    std::shared_ptr<FILE> mStream;
    String mName;
    String mPath;
    uint32_t mFlags = kRead;
};

} // namespace QF
