#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QF {

// One node of a settings document in the property-list element vocabulary.
// A node may sit in several containers; it is freed when its last container
// lets go of it. A root (no container) is freed with XNode::Free.
class XNode
{
public:
    enum Type
    {
        kNone = 0,
        kString = 1,
        kBool = 2,
        kInteger = 3,
        kReal = 4,
        kDict = 5,
        kArray = 6,
        kData = 7
    };
    enum Flag : uint8_t
    {
        kChanged = 1,
        kVolatile = 2,
        kVisible = 4,
        kLocked = 8
    };
    enum FindFlag
    {
        kFindCreate = 1,
        kFindCreateVolatile = 2,
        kFindRemove = 4
    };
    enum WriteOption
    {
        kWriteFile = 1,
        kWriteStateAttributes = 2,
        kWriteVolatile = 4
    };
    // Dicts and arrays nest at most this deep in files (reader and writer).
    static constexpr int kMaxDepth = 64;

    // Destination of the writer; a non-zero error ends the walk.
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void WriteBytes(const char* data, size_t size) = 0;
        int mOptions = 0;
        const XNode* mRoot = nullptr;
        int mError = 0;
    };

    class StringOutput : public Output
    {
    public:
        void WriteBytes(const char* data, size_t size) override { mText.append(data, size); }
        std::string mText;
    };

    static XNode* Create(int type = kNone);
    static void Free(XNode* root);

    static XNode* Find(XNode* start, const char* path, int flags);

    int GetType() const { return mType; }
    void SetType(int type);
    uint8_t GetFlags() const { return mFlags; }
    void SetFlag(uint8_t flag, bool on);
    bool HasName() const { return !mName.empty(); }
    const char* GetName() const { return mName.c_str(); }
    uint32_t GetNameHash() const { return mNameHash; }
    void SetName(const char* name, size_t length);
    static uint32_t HashName(const char* name, size_t length);

    int GetChildCount() const;
    XNode* GetChild(int index) const;
    XNode* FindChildByName(const char* name, size_t length) const;
    void AddChild(XNode* child);
    void RemoveChild(int index);
    void SetChildAt(int index, XNode* child);
    void SetArraySize(int count);
    int GetParentCount() const { return static_cast<int>(mParents.size()); }

    const char* GetText() const;
    void SetString(const char* text);
    void SetData(const char* text);
    int32_t GetInteger() const { return mInteger; }
    void SetInteger(int32_t value);
    float GetReal() const { return mReal; }
    void SetReal(float value);
    bool GetBool() const { return mBool; }
    void SetBool(bool value);

    void MarkChanged();
    void ClearChanged();

    // Reader: length 0 reads to the NUL; errors go to stderr as "label:line: message".
    static XNode* Parse(const char* text, size_t length, const char* label);
    static XNode* LoadFile(const char* path);
    static int Write(const XNode* root, Output& out, int options);
    // Writes a temporary file beside the target and renames it over the target,
    // so a failed write never leaves a truncated file. 0 or an errno value.
    static int SaveFile(const XNode* root, const char* path, int options);

private:
    XNode() = default;
    ~XNode();
    XNode(const XNode&) = delete;
    XNode& operator=(const XNode&) = delete;

    void ReleaseFrom(XNode* parent);
    void ClearValue();

    int32_t mRefCount = 0;
    std::vector<XNode*> mParents;
    int32_t mType = kNone;
    uint8_t mFlags = 0;
    std::string mName;
    uint32_t mNameHash = 0;
    std::string mText;
    std::vector<XNode*> mChildren;
    int32_t mInteger = 0;
    float mReal = 0.0f;
    bool mBool = false;

    friend struct XNodeReader;
};

} // namespace QF
