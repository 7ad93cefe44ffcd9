/*
 * Keeps settings files as XNode trees in memory and reads or writes single values in them by key.
 * OpenFile loads or builds a tree and hands out a handle, which each later call resolves with
 * Lookup. FindNode puts the file's prefix before the key, so callers never name the prefix
 * themselves. Setters alter the tree and set mChanged; nothing reaches the disk until FlushFile
 * runs, directly or through CloseFile or CloseAll.
 */
#include "QFFramework/System/IniFileManager.h"

#include "QFFramework/Application/XNode.h"

#include <string>
#include <vector>

namespace QF {

struct CIniFileManagerProxy::MemberData
{
    // One open file; its address is the handle callers hold. mFiles stores pointers so that the
    // vector can grow without moving the object. The destructor frees the tree, so mRoot must have
    // no other owner.
    struct IniFileInfo
    {
        String mFileName;
        std::string mKeyPrefix;
        XNode* mRoot = nullptr;
        // True while the tree holds edits that are not saved; FlushFile writes nothing when it is
        // false.
        bool mChanged = false;
        ~IniFileInfo() { XNode::Free(mRoot); }
    };

    CIniFileManagerProxy* mOwner = nullptr;
    std::vector<std::unique_ptr<IniFileInfo>> mFiles;

    // The handle is only compared, never dereferenced, so null or an unknown handle simply gives
    // null.
    IniFileInfo* Lookup(Handle handle)
    {
        for (auto it = mFiles.rbegin(); it != mFiles.rend(); ++it)
            if (it->get() == handle)
                return it->get();
        return nullptr;
    }

    // -3 when the handle is not open, -1 when the key cannot be reached.
    int Reach(Handle handle, const String& key, int flags, IniFileInfo*& file, XNode*& node)
    {
        file = Lookup(handle);
        if (!file)
            return -3;
        node = FindNode(*file, key, flags);
        return node ? 0 : -1;
    }

    static XNode* FindNode(IniFileInfo& file, const String& key, int flags)
    {
        // The prefix "1_2." and the key "Audio.Rate" give the path "1_2.Audio.Rate".
        const std::string path = file.mKeyPrefix + key.GetCString();
        return XNode::Find(file.mRoot, path.c_str(), flags);
    }
};

using IniFileInfo = CIniFileManagerProxy::MemberData::IniFileInfo;

CIniFileManagerProxy::CIniFileManagerProxy() : mData(new MemberData)
{
    mData->mOwner = this;
}

CIniFileManagerProxy::~CIniFileManagerProxy() = default;

int CIniFileManagerProxy::Initialize(const String&)
{
    return 0;
}

// Save results are dropped: a file that fails to save is closed all the same, and its edits are
// lost.
int CIniFileManagerProxy::CloseAll()
{
    // FlushFile looks the handle up in mFiles, so the saving has to come before the list is
    // cleared.
    for (auto it = mData->mFiles.rbegin(); it != mData->mFiles.rend(); ++it)
        FlushFile(it->get());
    mData->mFiles.clear();
    return 0;
}

// A path that is already open gives its existing handle, and the prefix and application name of
// the new call are ignored. Paths are compared as text, so two spellings of one path count as two
// files.
int CIniFileManagerProxy::OpenFile(const String& path, const String& keyPrefixSource,
                                   const String& applicationName, Handle& handle)
{
    handle = nullptr;
    for (auto& file : mData->mFiles)
        if (file->mFileName == path) {
            handle = file.get();
            return 1;
        }
    auto file = std::make_unique<IniFileInfo>();
    file->mFileName = path;
    file->mKeyPrefix = keyPrefixSource.GetCString();
    // A source of "1.2.3" becomes "1_2_3", and the prefix "1_2_3." once the dot is added. That dot
    // is then the only one, so the whole version forms a single path element.
    for (char& c : file->mKeyPrefix)
        if (c == '.')
            c = '_';
    file->mKeyPrefix += '.';
    file->mRoot = XNode::LoadFile(path.GetCString());
    if (!file->mRoot) {
        // Built directly: an application name holding < or & cannot break it.
        file->mRoot = XNode::Create(XNode::kDict);
        XNode* name = XNode::Create(XNode::kNone);
        name->SetName("Application", 11);
        name->SetString(applicationName.GetCString());
        file->mRoot->AddChild(name);
        // mChanged is false as well, so a new tree is not written until a setter alters it.
        file->mRoot->ClearChanged();
    }
    // Taken before the move, which leaves file empty; the object itself stays at the same address.
    handle = file.get();
    mData->mFiles.push_back(std::move(file));
    return 0;
}

int CIniFileManagerProxy::FlushFile(Handle handle)
{
    IniFileInfo* file = mData->Lookup(handle);
    if (!file)
        return -3;
    if (!file->mChanged)
        return 0;
    int result = 0;
    // An exception during the save counts as an ordinary failure, so CloseAll still goes on to the
    // remaining files.
    try {
        result = XNode::SaveFile(file->mRoot, file->mFileName.GetCString(), 0);
    } catch (...) {
        result = -1;
    }
    if (result != 0)
        return -1; // the flag stays set: a later flush retries
    file->mChanged = false;
    return 0;
}

bool CIniFileManagerProxy::HasKey(Handle handle, const String& key)
{
    IniFileInfo* file = mData->Lookup(handle);
    return file && MemberData::FindNode(*file, key, 0);
}

// The file is removed even when the flush fails, so a result of -1 means that its edits are gone.
// With flush false they are dropped on purpose and the result is 0.
int CIniFileManagerProxy::CloseFile(Handle handle, bool flush)
{
    IniFileInfo* file = mData->Lookup(handle);
    if (!file)
        return -3;
    const int result = flush ? FlushFile(handle) : 0;
    for (auto it = mData->mFiles.begin(); it != mData->mFiles.end(); ++it)
        if (it->get() == file) {
            mData->mFiles.erase(it);
            break;
        }
    return result;
}

// A missing key counts as success and leaves the default in value. A key that exists but holds no
// number or bool gives 0, not the default.
int CIniFileManagerProxy::GetInteger(Handle handle, const String& key, int defaultValue, int& value)
{
    value = defaultValue;
    IniFileInfo* file = mData->Lookup(handle);
    if (!file)
        return -3;
    if (XNode* node = MemberData::FindNode(*file, key, 0)) {
        switch (node->GetType()) {
        case XNode::kInteger:
            value = node->GetInteger();
            break;
        case XNode::kReal:
            // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
            value = static_cast<int>(node->GetReal());
            break;
        case XNode::kBool:
            value = node->GetBool() ? 1 : 0;
            break;
        default:
            value = 0;
            break;
        }
    }
    return 0;
}

int CIniFileManagerProxy::SetInteger(Handle handle, const String& key, int value)
{
    IniFileInfo* file = nullptr;
    XNode* node = nullptr;
    // The setters pass kFindCreate here, whereas the getters and RemoveArrayItem look up with 0. A
    // nonzero result from Reach means that node must not be used.
    if (const int r = mData->Reach(handle, key, XNode::kFindCreate, file, node))
        return r;
    node->SetType(XNode::kInteger);
    node->SetInteger(value);
    file->mChanged = true;
    return 0;
}

int CIniFileManagerProxy::GetString(Handle handle, const String& key, const String& defaultValue,
                                    String& value)
{
    value = defaultValue;
    IniFileInfo* file = mData->Lookup(handle);
    if (!file)
        return -3;
    if (XNode* node = MemberData::FindNode(*file, key, 0))
        value = String(node->GetText());
    return 0;
}

int CIniFileManagerProxy::SetString(Handle handle, const String& key, const String& text)
{
    IniFileInfo* file = nullptr;
    XNode* node = nullptr;
    if (const int r = mData->Reach(handle, key, XNode::kFindCreate, file, node))
        return r;
    node->SetString(text.GetCString());
    file->mChanged = true;
    return 0;
}

int CIniFileManagerProxy::GetChildCount(Handle handle, const String& key, int& count)
{
    count = 0;
    IniFileInfo* file = nullptr;
    XNode* node = nullptr;
    if (const int r = mData->Reach(handle, key, 0, file, node))
        return r;
    count = node->GetChildCount();
    return 0;
}

// A missing key and an index without a child both give -1 and an empty name.
int CIniFileManagerProxy::GetChildName(Handle handle, const String& key, int index, String& name)
{
    name = String();
    IniFileInfo* file = mData->Lookup(handle);
    if (!file)
        return -3;
    XNode* node = MemberData::FindNode(*file, key, 0);
    XNode* child = node ? node->GetChild(index) : nullptr;
    if (!child)
        return -1;
    name = String(child->GetName());
    return 0;
}

int CIniFileManagerProxy::GetArraySize(Handle handle, const String& key, int& count)
{
    count = 0;
    IniFileInfo* file = nullptr;
    XNode* node = nullptr;
    if (const int r = mData->Reach(handle, key, 0, file, node))
        return r;
    if (node->GetType() != XNode::kArray)
        return -1;
    count = node->GetChildCount();
    return 0;
}

int CIniFileManagerProxy::SetArraySize(Handle handle, const String& key, int count)
{
    IniFileInfo* file = nullptr;
    XNode* node = nullptr;
    if (const int r = mData->Reach(handle, key, XNode::kFindCreate, file, node))
        return r;
    if (count < 0)
        return -1;
    node->SetType(XNode::kArray);
    node->SetArraySize(count);
    // Slots that have no node get one with an empty string, so GetArrayString succeeds on them
    // with empty text instead of returning -1.
    for (int i = 0; i < count; ++i)
        if (!node->GetChild(i)) {
            XNode* element = XNode::Create(XNode::kNone);
            element->SetString("");
            node->SetChildAt(i, element);
        }
    file->mChanged = true;
    return 0;
}

int CIniFileManagerProxy::GetArrayString(Handle handle, const String& key, int index, String& text)
{
    text = String();
    IniFileInfo* file = nullptr;
    XNode* node = nullptr;
    if (const int r = mData->Reach(handle, key, 0, file, node))
        return r;
    if (node->GetType() != XNode::kArray)
        return -1;
    XNode* element = node->GetChild(index);
    if (!element)
        return -1;
    text = String(element->GetText());
    return 0;
}

int CIniFileManagerProxy::SetArrayString(Handle handle, const String& key, int index, const String& text)
{
    IniFileInfo* file = nullptr;
    XNode* node = nullptr;
    if (const int r = mData->Reach(handle, key, XNode::kFindCreate, file, node))
        return r;
    if (index < 0)
        return -1;
    node->SetType(XNode::kArray);
    // Writing index 4 of a two-element array first grows it to 5; the new slots hold empty
    // strings, and the one at 4 is then overwritten below.
    if (index >= node->GetChildCount() && SetArraySize(handle, key, index + 1) != 0)
        return -1;
    XNode* element = node->GetChild(index);
    if (!element)
        return -1;
    element->SetString(text.GetCString());
    file->mChanged = true;
    return 0;
}

int CIniFileManagerProxy::RemoveArrayItem(Handle handle, const String& key, int index)
{
    IniFileInfo* file = mData->Lookup(handle);
    if (!file)
        return -3;
    XNode* node = MemberData::FindNode(*file, key, 0);
    // Needs an existing array and an index from 0 to the count less 1; anything else returns -1
    // with the tree and mChanged as they were.
    if (!node || node->GetType() != XNode::kArray || index < 0 || index >= node->GetChildCount())
        return -1;
    node->RemoveChild(index);
    file->mChanged = true;
    return 0;
}

RCPtr<LIniFileManager> LIniFileManager::Create()
{
    return RCPtr<LIniFileManager>(new LIniFileManager);
}

} // namespace QF
