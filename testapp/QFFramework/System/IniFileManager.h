/*
 * Declares the settings-file interface, the class that does the work and a reference-counted
 * wrapper around it. A caller opens a file, reads and writes values by key through the handle it
 * receives, and closes the file when done. Writes change only the copy in memory, so they must be
 * followed by FlushFile, CloseAll or CloseFile with flush set to reach the disk. A handle is good
 * until its file is closed.
 */
#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <memory>

namespace QF {

// Settings files kept open in memory, values addressed by key paths under a
// per-version prefix dict. Results: 0 success, 1 already open (OpenFile),
// -1 failure, -3 the handle is not open.
class IIniFileManager
{
public:
    using Handle = void*;

    virtual int Initialize(const String& text) = 0;
    // Saves the changed files and closes them all, after which no earlier handle may be used.
    virtual int CloseAll() = 0;
    // When the result is 1, handle is shared with whoever opened the path first. Opens are not
    // counted, so a single CloseFile ends it for all of them.
    virtual int OpenFile(const String& path, const String& keyPrefixSource, const String& applicationName,
                         Handle& handle) = 0;
    // Also 0 when there was nothing to save. After -1 the edits are still held in memory and the
    // call can be repeated.
    virtual int FlushFile(Handle handle) = 0;
    // False both for a missing key and for a handle that is not open.
    virtual bool HasKey(Handle handle, const String& key) = 0;
    virtual int CloseFile(Handle handle, bool flush) = 0;
    // value is set in every case, even when -3 is returned. A result of 0 does not tell whether
    // the key exists; HasKey does.
    virtual int GetInteger(Handle handle, const String& key, int defaultValue, int& value) = 0;
    virtual int SetInteger(Handle handle, const String& key, int value) = 0;
    virtual int GetString(Handle handle, const String& key, const String& defaultValue, String& value) = 0;
    virtual int SetString(Handle handle, const String& key, const String& text) = 0;
    // count is 0 whenever the result is not 0.
    virtual int GetChildCount(Handle handle, const String& key, int& count) = 0;
    virtual int GetChildName(Handle handle, const String& key, int index, String& name) = 0;
    // Unlike GetChildCount, returns -1 for a node that is not an array.
    virtual int GetArraySize(Handle handle, const String& key, int& count) = 0;
    // count must not be negative. The node is made an array whatever type it had before.
    virtual int SetArraySize(Handle handle, const String& key, int count) = 0;
    virtual int GetArrayString(Handle handle, const String& key, int index, String& text) = 0;
    // index must not be negative; one past the end enlarges the array.
    virtual int SetArrayString(Handle handle, const String& key, int index, const String& text) = 0;
    virtual int RemoveArrayItem(Handle handle, const String& key, int index) = 0;
    // Virtual, so that an implementation can be deleted through an IIniFileManager pointer.
    virtual ~IIniFileManager() = default;
};

// Holds its state behind a pointer to MemberData, which keeps XNode and the file list out of this
// header.
class CIniFileManagerProxy : public IIniFileManager
{
public:
    CIniFileManagerProxy();
    // Defined in the .cpp file, because unique_ptr cannot delete MemberData while the type is
    // incomplete, as it is here. Destruction saves nothing, so unsaved edits need CloseAll or
    // FlushFile first.
    ~CIniFileManagerProxy() override;

    int Initialize(const String& text) override;
    int CloseAll() override;
    int OpenFile(const String& path, const String& keyPrefixSource, const String& applicationName,
                 Handle& handle) override;
    int FlushFile(Handle handle) override;
    bool HasKey(Handle handle, const String& key) override;
    int CloseFile(Handle handle, bool flush) override;
    int GetInteger(Handle handle, const String& key, int defaultValue, int& value) override;
    int SetInteger(Handle handle, const String& key, int value) override;
    int GetString(Handle handle, const String& key, const String& defaultValue, String& value) override;
    int SetString(Handle handle, const String& key, const String& text) override;
    int GetChildCount(Handle handle, const String& key, int& count) override;
    int GetChildName(Handle handle, const String& key, int index, String& name) override;
    int GetArraySize(Handle handle, const String& key, int& count) override;
    int SetArraySize(Handle handle, const String& key, int count) override;
    int GetArrayString(Handle handle, const String& key, int index, String& text) override;
    int SetArrayString(Handle handle, const String& key, int index, const String& text) override;
    int RemoveArrayItem(Handle handle, const String& key, int index) override;

    // Public because the .cpp file names MemberData::IniFileInfo from outside the class.
    struct MemberData;

private:
    std::unique_ptr<MemberData> mData;
};

// The counted facade the application holds; every call goes to its proxy.
class LIniFileManager : public IIniFileManager, public virtual LRefCountedObject
{
public:
    // The constructor is private, so code outside the class gets its instances from here, already
    // held by an RCPtr.
    static RCPtr<LIniFileManager> Create();

    int Initialize(const String& text) override { return mProxy->Initialize(text); }
    int CloseAll() override { return mProxy->CloseAll(); }
    int OpenFile(const String& path, const String& keyPrefixSource, const String& applicationName,
                 Handle& handle) override
    {
        return mProxy->OpenFile(path, keyPrefixSource, applicationName, handle);
    }
    int FlushFile(Handle handle) override { return mProxy->FlushFile(handle); }
    bool HasKey(Handle handle, const String& key) override { return mProxy->HasKey(handle, key); }
    int CloseFile(Handle handle, bool flush) override { return mProxy->CloseFile(handle, flush); }
    int GetInteger(Handle handle, const String& key, int defaultValue, int& value) override
    {
        return mProxy->GetInteger(handle, key, defaultValue, value);
    }
    int SetInteger(Handle handle, const String& key, int value) override
    {
        return mProxy->SetInteger(handle, key, value);
    }
    int GetString(Handle handle, const String& key, const String& defaultValue, String& value) override
    {
        return mProxy->GetString(handle, key, String(defaultValue), value);
    }
    int SetString(Handle handle, const String& key, const String& text) override
    {
        return mProxy->SetString(handle, key, String(text));
    }
    int GetChildCount(Handle handle, const String& key, int& count) override
    {
        return mProxy->GetChildCount(handle, key, count);
    }
    int GetChildName(Handle handle, const String& key, int index, String& name) override
    {
        return mProxy->GetChildName(handle, key, index, name);
    }
    int GetArraySize(Handle handle, const String& key, int& count) override
    {
        return mProxy->GetArraySize(handle, key, count);
    }
    int SetArraySize(Handle handle, const String& key, int count) override
    {
        return mProxy->SetArraySize(handle, key, count);
    }
    int GetArrayString(Handle handle, const String& key, int index, String& text) override
    {
        return mProxy->GetArrayString(handle, key, index, text);
    }
    int SetArrayString(Handle handle, const String& key, int index, const String& text) override
    {
        return mProxy->SetArrayString(handle, key, index, String(text));
    }
    int RemoveArrayItem(Handle handle, const String& key, int index) override
    {
        return mProxy->RemoveArrayItem(handle, key, index);
    }

private:
    LIniFileManager() : mProxy(new CIniFileManagerProxy) {}
    // Sole owner of the proxy: the open files and their handles last no longer than this object.
    std::unique_ptr<CIniFileManagerProxy> mProxy;
};

} // namespace QF
