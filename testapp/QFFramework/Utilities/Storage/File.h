#pragma once

// The framework's file object, in the least form its readers need: open for
// reading or writing, size, positioned reads; one stream closed with the last
// holder.

#include "ObjectBase/RefCountedObject.h"
#include "ObjectBase/Result.h"
#include "Utilities/Storage/StringT.h"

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
    };

    File() = default;
    File(const String& pathOrDirectory, const String& name, uint32_t flags = kRead);
    virtual ~File();

    // 0 opened, 1 already open, QF_E_FAIL when the path cannot be opened.
    virtual QFRESULT Open(const String& pathOrDirectory, const String& name, uint32_t flags = kRead);
    virtual QFRESULT Close();
    // Reads at offset (-1: the current position); "lseek" when the offset
    // cannot be reached.
    virtual size_t Read(void* buffer, size_t count, int64_t offset = -1);
    // The size of the open file, 0 when closed.
    uint32_t GetEOF() const;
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
