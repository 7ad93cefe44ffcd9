#pragma once

// The control factory: the class registry (class key → creator), the skin's
// control descriptors with their colorizers, parts, looks and look lists, and
// the string tables by key; it loads all of them from the resource folder's
// XML files and creates controls from them.

#include "QFFramework/ControlBase/ControlDescriptor.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QF {

class LRootWindow;

class LControlFactory : public virtual LRefCountedObject
{
public:
    // A start tag's attributes, sorted by name once filled; the storage is
    // reused from tag to tag.
    class AttributeMap
    {
    public:
        using Entry = std::pair<std::string, std::string>;
        using const_iterator = std::vector<Entry>::const_iterator;
        AttributeMap() = default;
        AttributeMap(std::initializer_list<Entry> entries) : mEntries(entries) { Sort(); }
        const_iterator find(const char* name) const;
        size_t count(const char* name) const { return find(name) == end() ? 0 : 1; }
        const_iterator end() const { return mEntries.end(); }
        void emplace(const char* name, const char* value) { mEntries.emplace_back(name, value); }
        // Byte-wise order; of two equal names the first stays.
        void Sort();
        void clear() { mEntries.clear(); }

    private:
        std::vector<Entry> mEntries;
    };

    explicit LControlFactory(const String& applicationName = String());
    ~LControlFactory() override;

    // The application's factory (the framework application holds it).
    static LControlFactory& Get();

    // An already registered key keeps its first creator; always 0.
    QFRESULT RegisterControlClass(const String& classKey, ControlCreator create);
    QFRESULT RegisterClass(const String& classKey, ControlCreator create)
    {
        return RegisterControlClass(classKey, std::move(create));
    }
    // Programmatic skins: a table under a key, a top-level descriptor of the
    // current skin. Clear empties every store.
    void RegisterStringTable(const String& key, const RCPtr<LStringTable>& table);
    void RegisterDescriptor(const RCPtr<LControlDescriptor>& descriptor);
    void Clear();

    RCPtr<LControl> CreateControl(const String& name, const RCPtr<LRootWindow>& rootWindow);
    RCPtr<LControl> CreateChildControl(const RCPtr<LControlDescriptor>& descriptor,
                                       const RCPtr<LControl>& parent);
    // The later of two top-level descriptors of one name wins.
    const RCPtr<LControlDescriptor>& FindControlDescriptor(const String& name) const;
    // The current skin's descriptor for the control's name re-applied; QF_E_FAIL without
    // control or descriptor.
    QFRESULT ReapplyDescriptor(const RCPtr<LControl>& control);
    RCPtr<LControlDescriptor> CloneDescriptor(const RCPtr<LControlDescriptor>& descriptor,
                                              const RCPtr<LLayoutDescriptor>& layout, const String& newName);
    // 0 when the current skin gives any of the three, else 1; outputs not
    // given keep the caller's values.
    QFRESULT GetSkinFont(String& name, float& size, int32_t& style) const;

    // One shared, read-only table per key; null when there is none.
    RCPtr<LStringTable> GetStringTable(const RCPtr<LControl>& owner, const String& name) const;
    RCPtr<LStringTable> GetApplicationStringTable() const;
    RCPtr<LStringTable> GetFrameworkStringTable() const;
    RCPtr<LStringTable> FindStringTable(const std::string& key) const;

    // Loading: the string tables, then the skin, from the resource folder.
    QFRESULT LoadResources(const String& folder, int32_t locale);
    QFRESULT LoadStringTables(const String& applicationPath, const String& frameworkPath, int32_t locale);
    QFRESULT LoadSkins(const String& path);
    QFRESULT ParseXml(const char* text, size_t length);

    void OnStartElement(const String& name, const AttributeMap& attributes);
    void OnEndElement(const String& name);
    void OnCharacterData(const String& text);
    // What the parse handlers may skip: the text between elements that no
    // element keeps, and the names of ending elements of string tables.
    bool WantsCharacterData() const
    {
        return mStringTableMode ? mLocaleMatched && mCurrentText != nullptr : mInCreateParam;
    }
    bool WantsEndElementName() const { return !mStringTableMode; }

    static bool GetStringAttribute(const AttributeMap& a, const char* name, String& out);
    static bool GetIntAttribute(const AttributeMap& a, const char* name, int32_t& out);
    static bool GetFloatAttribute(const AttributeMap& a, const char* name, float& out);
    static bool GetBoolAttribute(const AttributeMap& a, const char* name, bool& out);
    // The int-hex rule: "0x" and at most four hex digits, else atoi.
    static int32_t ParseIntHex(const char* text);
    // Colour by digit count: 8 AARRGGBB, 6 RRGGBB (alpha 0), 2 AA, else all 0.
    static ColorF ParseColor(const char* text);

    // The largest look list a skin may declare.
    static constexpr int32_t kMaxLookCount = 4096;

    const String& GetApplicationName() const { return mApplicationName; }
    int32_t GetRequestedLocale() const { return mRequestedLocale; }
    const String& GetResourcePrefix() const { return mResourcePrefix; }
    const std::vector<RCPtr<LControlDescriptor>>& GetRootDescriptors() const { return mRootDescriptors; }
    int32_t GetCurrentRootIndex() const { return mCurrentSkinIndex; }
    RCPtr<LColorizer> FindColorizer(const std::string& name) const;
    RCPtr<LVisualPartDescriptor> FindPart(const std::string& name) const;
    RCPtr<LLookDescriptor> FindLook(const std::string& name) const;
    RCPtr<LLookList> FindLookList(const std::string& name) const;
    const String& GetLastParseError() const { return mLastParseError; }

    // A skin given by hand (tests, and skins not read from a file): its font and its
    // descriptors of top-level controls, kept as one more root descriptor.
    struct Skin
    {
        String mFace;
        float mHeight = 0.0f;
        int32_t mStyle = -1;
        std::vector<RCPtr<LControlDescriptor>> mDescriptors;
    };
    void AddSkin(const Skin& skin);
    int32_t GetSkinCount() const { return static_cast<int32_t>(mRootDescriptors.size()); }
    // Selects the skin of look-ups, font and skin application; the caller keeps
    // it inside the skin list.
    int32_t mCurrentSkinIndex = 0;
    uint32_t mLastParseErrorLine = 0;

private:
    int32_t LookupCreator(const String& classKey, ControlCreator& creator);
    RCPtr<LControlDescriptor> CurrentRoot() const;
    void StartSkin(const AttributeMap& a);
    void StartSubControl(const AttributeMap& a);
    void StartLookList(const AttributeMap& a);
    void StartLook(const AttributeMap& a);
    void StartClientPart(const AttributeMap& a);
    void StartTextProperties(const AttributeMap& a);
    void StartNonClientPart(const AttributeMap& a);
    void StartPart(const AttributeMap& a);
    void StartColorizer(const AttributeMap& a);
    void StartStringTableElement(const String& name, const AttributeMap& a);
    void ParseStringTableFile(const std::string& text);
    // Reports an absent expected attribute of the loader.
    bool Expect(const AttributeMap& a, const char* name, int line);

    String mApplicationName;
    int32_t mRequestedLocale = 9;
    String mResourcePrefix;
    std::vector<RCPtr<LControlDescriptor>> mRootDescriptors;
    std::map<std::string, ControlCreator> mClassRegistry;
    std::map<std::string, RCPtr<LStringTable>> mStringTables;

    bool mSkipRootElement = false;
    bool mStringTableMode = false;
    bool mInCreateParam = false;
    RCPtr<LStringTable> mCurrentTable;
    String* mCurrentText = nullptr;
    String mCurrentId;
    bool mLocaleMatched = false;
    uint32_t mMatchedCount = 0;
    RCPtr<LControlDescriptor> mCurrentDescriptor;
    RCPtr<LLookDescriptor> mCurrentLook;
    RCPtr<LLookList> mCurrentLookList;
    RCPtr<LStringTable> mCurrentCreateParams;
    int32_t mNonClientPartIndex = -1;
    bool mInLooks = false;

    std::map<std::string, RCPtr<LColorizer>> mColorizers;
    std::map<std::string, RCPtr<LVisualPartDescriptor>> mParts;
    std::map<std::string, RCPtr<LLookDescriptor>> mLooks;
    std::map<std::string, RCPtr<LLookList>> mLookLists;

    String mCurrentFontName;
    float mCurrentFontSize = 0;
    int32_t mCurrentFontStyle = -1;
    bool mCurrentFontInherits = false;
    bool mCurrentFontSizeIsRelative = false;
    std::map<std::string, std::string> mFontTranslations;
    int32_t mFontLocale = 0;

    String mLastParseError;
    uint32_t mUnregisteredCount = 0;
};

} // namespace QF
