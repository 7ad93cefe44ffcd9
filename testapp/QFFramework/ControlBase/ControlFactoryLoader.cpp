// The skin loader of the control factory: the string-table files with their
// locale fall-backs, then the skin file, read with expat in one final buffer.

#include "QFFramework/ControlBase/ControlFactory.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/Utilities/Storage/File.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace QF {

namespace {

const char* const kFile = "ControlBase/ControlFactory.cpp";
// Lines of the loader's own reports: an absent expected or required
// attribute, an unresolved name, a rejected value, and an element met outside
// the context it needs (skipped).
constexpr int kLineMissingAttribute = 700;
constexpr int kLineUnresolvedName = 1300;
constexpr int kLineRejectedValue = 1400;
constexpr int kLineOutOfContext = 1460;

// Raised for paths that begin with "::". The load methods call it outside any parse, so the
// exception goes straight to their caller instead of becoming an error code.
[[noreturn]] void ThrowBadPath(int line)
{
    ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "Bad Resource Path", kFile, line).c_str());
}

// A file that cannot be opened reads as empty text; seek and read errors of
// the file layer pass to the caller.
std::string ReadWholeFile(const String& path)
{
    File file;
    if (file.Open(path, String(), File::kRead) < 0)
        return std::string();
    // The buffer takes the reported size and is then cut to the bytes really read, so a short read
    // leaves no trailing zeros for the parser. An empty file skips the read.
    const uint32_t size = file.GetEOF();
    std::string text(size, '\0');
    const size_t got = size ? file.Read(&text[0], size, 0) : 0;
    text.resize(got);
    file.Close();
    return text;
}

void ReportOutOfContext(const char* element)
{
    gDebugTracer.Trace(1, "Skin element %s out of its context, skipped.\n", element);
    AssertionFailure(kFile, kLineOutOfContext);
}

// The state one parse shares with its C callbacks. It lives on the stack of ParseXml, which is
// enough because the callbacks run only inside XML_Parse; a callback leaves its exception in error
// for ParseXml to pick up.
struct ParseContext
{
    LControlFactory* factory;
    XML_Parser parser;
    std::exception_ptr error;
    LControlFactory::AttributeMap attributes;
    // A file names a few dozen kinds of element thousands of times: each
    // name is made into a String once per parse and shared after that.
    std::vector<std::pair<std::string, String>> names;

    // The reference points into the vector, and adding another new name may move the elements. It
    // is good for the one handler call it is passed to and must not be stored.
    const String& Name(const XML_Char* name)
    {
        for (const auto& known : names)
            if (known.first == name)
                return known.second;
        names.emplace_back(name, String(name));
        return names.back().second;
    }
};

void XMLCALL StartHandler(void* user, const XML_Char* name, const XML_Char** attributes)
{
    auto* context = static_cast<ParseContext*>(user);
    try {
        LControlFactory::AttributeMap& map = context->attributes;
        map.clear();
        // Expat passes names and values alternately and ends the array with a null name, hence the
        // step of two.
        for (const XML_Char** a = attributes; a && a[0]; a += 2)
            map.emplace(a[0], a[1] ? a[1] : "");
        // AttributeMap::find is a binary search, so the map has to be sorted before the factory
        // sees it.
        map.Sort();
        context->factory->OnStartElement(context->Name(name), map);
    } catch (...) {
        // Exceptions must not unwind through the C parser.
        context->error = std::current_exception();
        XML_StopParser(context->parser, XML_FALSE);
    }
}

void XMLCALL EndHandler(void* user, const XML_Char* name)
{
    auto* context = static_cast<ParseContext*>(user);
    try {
        // In string-table mode OnEndElement does not look at the name, so a shared empty one saves
        // the search through the known names.
        static const String kUnnamed;
        context->factory->OnEndElement(context->factory->WantsEndElementName() ? context->Name(name) : kUnnamed);
    } catch (...) {
        context->error = std::current_exception();
        XML_StopParser(context->parser, XML_FALSE);
    }
}

void XMLCALL CharacterHandler(void* user, const XML_Char* text, int length)
{
    auto* context = static_cast<ParseContext*>(user);
    try {
        // Expat's text is not null-terminated, so its length has to be applied before the String
        // is made. Asking first avoids building strings for the white space between elements.
        if (context->factory->WantsCharacterData())
            context->factory->OnCharacterData(String(std::string(text, static_cast<size_t>(length)).c_str()));
    } catch (...) {
        context->error = std::current_exception();
        XML_StopParser(context->parser, XML_FALSE);
    }
}

// Gives the locale for the second attempt at the application's strings. In general the low byte is
// kept: 1033 (0x409) becomes 9. The three listed values would all become 4 by that rule and go to
// 31748 instead.
int32_t NeutralLocale(int32_t locale)
{
    if (locale == 1028 || locale == 3076 || locale == 5124)
        return 31748;
    return locale & 0xFF;
}

} // namespace

// ---- Attribute readers ----

void LControlFactory::AttributeMap::Sort()
{
    // An element has a handful of attributes: a stable insertion sort needs
    // no temporary buffer, which a merge sort would take from the heap for
    // every element.
    for (size_t i = 1; i < mEntries.size(); ++i) {
        // Equal names count as in order, so they stay in their order of arrival and the unique
        // step at the end keeps the first. In the common case of sorted input nothing is moved.
        if (std::strcmp(mEntries[i - 1].first.c_str(), mEntries[i].first.c_str()) <= 0)
            continue;
        // The entry is lifted out, larger ones shift up by one, and it drops into the gap. For
        // "Name", "Width", "Height", the last is lifted, the other two shift, and it lands at
        // index 0. The first shift needs no test because the check above has already found the
        // pair out of order.
        Entry moving = std::move(mEntries[i]);
        size_t j = i;
        do {
            mEntries[j] = std::move(mEntries[j - 1]);
            --j;
        } while (j > 0 && std::strcmp(mEntries[j - 1].first.c_str(), moving.first.c_str()) > 0);
        mEntries[j] = std::move(moving);
    }
    mEntries.erase(std::unique(mEntries.begin(), mEntries.end(),
                               [](const Entry& a, const Entry& b) { return a.first == b.first; }),
                   mEntries.end());
}

LControlFactory::AttributeMap::const_iterator LControlFactory::AttributeMap::find(const char* name) const
{
    // Relies on the byte order that Sort sets up. After emplace without a following Sort, an
    // attribute that is present may not be found.
    auto it = std::lower_bound(mEntries.begin(), mEntries.end(), name, [](const Entry& e, const char* n) {
        return std::strcmp(e.first.c_str(), n) < 0;
    });
    return it != mEntries.end() && std::strcmp(it->first.c_str(), name) == 0 ? it : mEntries.end();
}

bool LControlFactory::GetStringAttribute(const AttributeMap& a, const char* name, String& out)
{
    auto it = a.find(name);
    if (it == a.end())
        return false;
    out = String(it->second.c_str());
    return true;
}

int32_t LControlFactory::ParseIntHex(const char* text)
{
    // "0x1F" gives 31, and "0x12345" stops after four digits with 0x1234, or 4660. The prefix must
    // have a small x: "0X1F" goes to atoi, which stops at the X and gives 0.
    if (text[0] == '0' && text[1] == 'x') {
        int32_t value = 0;
        const char* p = text + 2;
        for (int n = 0; n < 4 && HexDigitValue(*p) >= 0; ++n, ++p)
            value = value * 16 + HexDigitValue(*p);
        return value;
    }
    return std::atoi(text);
}

bool LControlFactory::GetIntAttribute(const AttributeMap& a, const char* name, int32_t& out)
{
    auto it = a.find(name);
    if (it == a.end())
        return false;
    out = ParseIntHex(it->second.c_str());
    return true;
}

bool LControlFactory::GetFloatAttribute(const AttributeMap& a, const char* name, float& out)
{
    auto it = a.find(name);
    if (it == a.end())
        return false;
    // Text that does not start with a number reads as 0 and still counts as given; only an absent
    // attribute leaves the caller's value alone.
    out = static_cast<float>(std::atof(it->second.c_str()));
    return true;
}

bool LControlFactory::GetBoolAttribute(const AttributeMap& a, const char* name, bool& out)
{
    auto it = a.find(name);
    if (it == a.end())
        return false;
    // The match is exact: "true" and "1" read as false. The return value says whether the
    // attribute exists, not what it holds.
    out = it->second == "True";
    return true;
}

ColorF LControlFactory::ParseColor(const char* text)
{
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    uint32_t value = 0;
    size_t digits = 0;
    // One character that is not a hex digit discards the whole colour. More than eight digits
    // overflow the unsigned value harmlessly, as the digit count then picks the default case.
    for (const char* p = text; *p; ++p, ++digits) {
        const int d = HexDigitValue(*p);
        if (d < 0)
            return ColorF();
        value = value * 16 + static_cast<uint32_t>(d);
    }
    auto byte = [](uint32_t v) { return static_cast<float>(v & 0xFF) / 255.0f; };
    ColorF color;
    // "FF8000" has six digits and gives red 1, green 128/255 or about 0.5, and blue 0. "80" sets
    // just the alpha, to 128/255. Eight digits set the alpha from the top byte and fall through
    // for the rest.
    switch (digits) {
    case 8:
        color.alpha = byte(value >> 24);
        [[fallthrough]];
    case 6:
        color.red = byte(value >> 16);
        color.green = byte(value >> 8);
        color.blue = byte(value);
        break;
    case 2:
        color.alpha = byte(value);
        break;
    default:
        break;
    }
    return color;
}

// Tests for presence alone and reads nothing; the caller decides whether to go on without the
// attribute.
bool LControlFactory::Expect(const AttributeMap& a, const char* name, int line)
{
    if (a.count(name))
        return true;
    AssertionFailure(kFile, line);
    return false;
}

// ---- Files ----

QFRESULT LControlFactory::LoadResources(const String& folder, int32_t locale)
{
    // The string tables must load first: they settle mRequestedLocale, which the skin's font
    // translations are compared with. mResourcePrefix must also be set before the skin is parsed,
    // because StartPart builds its image paths from it.
    String stringsPath, frameworkPath, skinsPath;
    if (folder == String("::")) {
        mResourcePrefix = String("::");
        stringsPath = String("::APP_STRINGS");
        frameworkPath = String("::FRAMEWORK_STRINGS");
        skinsPath = String("::APP_SKINS");
    } else {
        mResourcePrefix = folder + String("/");
        stringsPath = mResourcePrefix + String("StringTables.xml");
        frameworkPath = mResourcePrefix + String("FrameworkStrings.xml");
        skinsPath = mResourcePrefix + String("Skins.xml");
    }
    QFRESULT result = LoadStringTables(stringsPath, frameworkPath, locale);
    if (result >= 0)
        result = LoadSkins(skinsPath);
    return result;
}

// Runs one pass over a file for the locale in mRequestedLocale. The parse result is not passed on;
// callers judge the pass by mMatchedCount, and a parse failure leaves its text in mLastParseError.
void LControlFactory::ParseStringTableFile(const std::string& text)
{
    mStringTableMode = true;
    mLocaleMatched = false;
    mMatchedCount = 0;
    mCurrentTable = nullptr;
    mCurrentText = nullptr;
    ParseXml(text.c_str(), text.size());
}

QFRESULT LControlFactory::LoadStringTables(const String& applicationPath, const String& frameworkPath,
                                           int32_t locale)
{
    if (std::strncmp(applicationPath.GetCString(), "::", 2) == 0)
        ThrowBadPath(407);
    const std::string applicationText = ReadWholeFile(applicationPath);
    // Up to three passes, each for a wider locale: for 1036 the file is searched for 1036, then
    // 12, then 9. A pass that matched nothing has appended no text, so parsing the same file again
    // cannot double a string.
    mRequestedLocale = locale;
    ParseStringTableFile(applicationText);
    if (mMatchedCount == 0) {
        mRequestedLocale = NeutralLocale(locale);
        ParseStringTableFile(applicationText);
    }
    if (mMatchedCount == 0) {
        AssertionFailure(kFile, 341);
        mRequestedLocale = 9;
        ParseStringTableFile(applicationText);
    }

    if (std::strncmp(frameworkPath.GetCString(), "::", 2) == 0)
        ThrowBadPath(478);
    // The framework strings are read with the locale the application's file settled on, which
    // keeps both in one language where possible. There is no neutral step here, just the fall-back
    // to 9, and that value then stays in mRequestedLocale for the skin.
    const std::string frameworkText = ReadWholeFile(frameworkPath);
    ParseStringTableFile(frameworkText);
    if (mMatchedCount == 0) {
        AssertionFailure(kFile, 436);
        mRequestedLocale = 9;
        ParseStringTableFile(frameworkText);
    }
    // The result is 0 even if both files were absent or had no matching locale; the signs of that
    // are the assertions above and empty tables.
    mStringTableMode = false;
    return 0;
}

QFRESULT LControlFactory::LoadSkins(const String& path)
{
    if (std::strncmp(path.GetCString(), "::", 2) == 0)
        ThrowBadPath(286);
    std::string text;
    // Errors from the file layer become QF_E_FAIL here, while LoadStringTables lets them through.
    // A file that cannot be opened gives empty text, which expat rejects, so it ends in QF_E_FAIL
    // as well.
    try {
        text = ReadWholeFile(path);
    } catch (const std::exception&) {
        return QF_E_FAIL;
    }
    // A parse that stopped halfway skips the end tags that would clear these, so they are reset
    // before the next one. A leftover descriptor would make StartSkin treat a new top-level skin
    // as the skin of a sub-control.
    mStringTableMode = false;
    mInCreateParam = false;
    mInLooks = false;
    mCurrentDescriptor = nullptr;
    const QFRESULT result = ParseXml(text.c_str(), text.size());
    mCurrentDescriptor = nullptr;
    // StartSkin moves the index to each new root while parsing; afterwards the first skin is
    // current again, on failure too.
    mCurrentSkinIndex = 0;
    return result;
}

QFRESULT LControlFactory::ParseXml(const char* text, size_t length)
{
    mSkipRootElement = true;
    // A length of 0 asks for null-terminated text to be measured. Null text is parsed as an empty
    // document, which expat reports as an error.
    if (length == 0 && text)
        length = std::strlen(text);
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return QF_E_OUTOFMEMORY;
    ParseContext context{this, parser, nullptr, {}, {}};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, &StartHandler, &EndHandler);
    XML_SetCharacterDataHandler(parser, &CharacterHandler);
    const XML_Status status = XML_Parse(parser, text ? text : "", static_cast<int>(length), XML_TRUE);
    QFRESULT result = 0;
    // The stored exception is looked at first, because stopping the parser also makes XML_Parse
    // return an error, and the handler's message says more than the parser's. Message and line
    // must be read before the parser is freed.
    if (context.error) {
        try {
            std::rethrow_exception(context.error);
        } catch (const std::exception& e) {
            mLastParseError = String(e.what());
        } catch (...) {
            mLastParseError = String("handler failed");
        }
        mLastParseErrorLine = static_cast<uint32_t>(XML_GetCurrentLineNumber(parser));
        result = QF_E_FAIL;
    } else if (status != XML_STATUS_OK) {
        mLastParseError = String(XML_ErrorString(XML_GetErrorCode(parser)));
        mLastParseErrorLine = static_cast<uint32_t>(XML_GetCurrentLineNumber(parser));
        result = QF_E_FAIL;
    }
    XML_ParserFree(parser);
    // Pointers into the tables are valid only during one parse.
    mCurrentText = nullptr;
    return result;
}

// ---- Handlers ----

void LControlFactory::OnStartElement(const String& name, const AttributeMap& a)
{
    // Dispatches the start tags of both kinds of file. The document element is passed over by
    // position, whatever its name. References are resolved at once through the Find methods, so a
    // skin file has to define colorizers before parts, parts before looks, and looks before the
    // look lists that use them.
    if (mSkipRootElement) {
        mSkipRootElement = false;
        return;
    }
    const char* element = name.GetCString();
    // Handled before the split by mode, so either kind of file can set the application name.
    // Without a Name attribute the name becomes empty.
    if (std::strcmp(element, "Application") == 0) {
        String appName;
        if (!Expect(a, "Name", kLineMissingAttribute))
            appName = String();
        else
            GetStringAttribute(a, "Name", appName);
        if (!(appName == mApplicationName))
            mApplicationName = appName;
        return;
    }
    if (mStringTableMode) {
        StartStringTableElement(name, a);
        return;
    }
    // Pure containers: their children are dispatched one by one and need no state from them.
    if (std::strcmp(element, "Skins") == 0 || std::strcmp(element, "Parts") == 0 ||
        std::strcmp(element, "Colorizers") == 0)
        return;
    if (std::strcmp(element, "Skin") == 0)
        StartSkin(a);
    else if (std::strcmp(element, "FontLocale") == 0)
        GetIntAttribute(a, "LCID", mFontLocale);
    else if (std::strcmp(element, "FontXLat") == 0) {
        if (!mCurrentDescriptor || !mCurrentDescriptor->mSkinRCPtr) {
            ReportOutOfContext(element);
            return;
        }
        // The translations count for the locale of the latest FontLocale element, which therefore
        // has to come before them.
        if (mFontLocale != mRequestedLocale)
            return;
        String from, to;
        if (!GetStringAttribute(a, "Name", from) || !GetStringAttribute(a, "XLat", to)) {
            AssertionFailure(kFile, kLineMissingAttribute);
            return;
        }
        mFontTranslations.emplace(from.GetCString(), to.GetCString());
        // The top-level font was stored by StartSkin before any translation was known, so it is
        // corrected here. Fonts of sub-controls come later and are translated when their own Skin
        // element starts.
        if (mCurrentDescriptor->mSkinRCPtr->mFontName == from)
            mCurrentDescriptor->mSkinRCPtr->mFontName = to;
    } else if (std::strcmp(element, "SubControl") == 0)
        StartSubControl(a);
    else if (std::strcmp(element, "CreateParamList") == 0)
        mCurrentCreateParams = LStringTable::Create();
    else if (std::strcmp(element, "CreateParam") == 0) {
        // Without an ID, mInCreateParam stays off and the element's text is dropped, so it cannot
        // land under the previous ID.
        if (Expect(a, "ID", kLineMissingAttribute)) {
            GetStringAttribute(a, "ID", mCurrentId);
            mInCreateParam = true;
        }
    } else if (std::strcmp(element, "LookList") == 0)
        StartLookList(a);
    else if (std::strcmp(element, "LookLists") == 0)
        mCurrentDescriptor = nullptr;
    else if (std::strcmp(element, "Look") == 0)
        StartLook(a);
    else if (std::strcmp(element, "Looks") == 0)
        mInLooks = true;
    else if (std::strcmp(element, "ClientPart") == 0)
        StartClientPart(a);
    else if (std::strcmp(element, "TextProperties") == 0)
        StartTextProperties(a);
    else if (std::strcmp(element, "NonClientParts") == 0)
        mNonClientPartIndex = -1;
    else if (std::strcmp(element, "NonClientPart") == 0)
        StartNonClientPart(a);
    else if (std::strcmp(element, "Part") == 0)
        StartPart(a);
    else if (std::strcmp(element, "Colorizer") == 0)
        StartColorizer(a);
    else
        AssertionFailure(kFile, 1449);
}

void LControlFactory::StartStringTableElement(const String& name, const AttributeMap& a)
{
    const char* element = name.GetCString();
    if (std::strcmp(element, "StringTable") == 0) {
        String id;
        if (!GetStringAttribute(a, "ID", id))
            AssertionFailure(kFile, kLineMissingAttribute);
        // The reference is the map's own slot, so a new table is stored by the assignment below.
        // An ID met again, in a second pass or in the other file, continues the same table.
        RCPtr<LStringTable>& table = mStringTables[id.GetCString()];
        if (!table)
            table = LStringTable::Create();
        mCurrentTable = table;
    } else if (std::strcmp(element, "String") == 0) {
        if (!GetStringAttribute(a, "ID", mCurrentId))
            AssertionFailure(kFile, kLineMissingAttribute);
    } else if (std::strcmp(element, "Locale") == 0) {
        int32_t lcid = 0;
        if (!GetIntAttribute(a, "LCID", lcid) || !mCurrentTable) {
            ReportOutOfContext(element);
            return;
        }
        // Text of other locales is dropped because mLocaleMatched stays false until a matching
        // Locale element starts.
        if (lcid != mRequestedLocale)
            return;
        mLocaleMatched = true;
        ++mMatchedCount;
        // Points straight at the entry in the table, so character data is appended in place. The
        // pointer is cleared at the end of the parse.
        mCurrentText = &mCurrentTable->Entry(mCurrentId.GetCString());
    }
}

void LControlFactory::StartSkin(const AttributeMap& a)
{
    String skinName;
    if (!GetStringAttribute(a, "Name", skinName)) {
        ReportOutOfContext("Skin");
        return;
    }
    RCPtr<LSkinDescriptor> skin(new LSkinDescriptor(skinName));
    // With no current descriptor this is a top-level skin and opens a new root. Otherwise the
    // element belongs to the sub-control being read, and its font comes from the values
    // StartSubControl has put aside.
    if (!mCurrentDescriptor) {
        RCPtr<LControlDescriptor> root = LControlDescriptor::Create(String("Application"), mApplicationName);
        mRootDescriptors.push_back(root);
        // CurrentRoot must give the new root from here on, because OnEndElement compares with it
        // to tell the end of a top-level skin from that of a sub-control's skin.
        mCurrentSkinIndex = static_cast<int32_t>(mRootDescriptors.size()) - 1;
        mCurrentDescriptor = root;
        GetStringAttribute(a, "FontName", skin->mFontName);
        GetFloatAttribute(a, "FontSize", skin->mFontSize);
        GetIntAttribute(a, "FontStyle", skin->mFontStyle);
        // Translations hold for one top-level skin; those of the skin before must not reach this
        // one.
        mFontTranslations.clear();
    } else {
        // A font without a translation keeps its name. The look-up works only for FontXLat
        // elements that came before this control.
        auto it = mFontTranslations.find(mCurrentFontName.GetCString());
        skin->mFontName = it == mFontTranslations.end() ? mCurrentFontName : String(it->second.c_str());
        skin->mFontSize = mCurrentFontSize;
        skin->mFontStyle = mCurrentFontStyle;
        skin->mFontInheritsFromParent = mCurrentFontInherits;
        skin->mFontSizeIsRelative = mCurrentFontSizeIsRelative;
        String list;
        // The name must belong to a list already defined; otherwise the skin gets a null look
        // list.
        if (GetStringAttribute(a, "LookList", list))
            skin->mLookListRCPtr = FindLookList(list.GetCString());
    }
    mCurrentDescriptor->mSkinRCPtr = skin;
}

namespace {

// Any text that is not one of the four fixed words is taken as the name of another control, so
// "OkButton" gives kRefPositionControl with that name. "Self" has no special meaning for a
// position; ReadSizeReference does know it.
void ReadPositionReference(const std::string& text, PlacementReference& ref)
{
    if (text == "Parent" || text == "Screen")
        ref.mKind = kRefParent;
    else if (text == "Client" || text == "Active Window")
        ref.mKind = kRefClient;
    else {
        ref.mKind = kRefPositionControl;
        ref.mControlName = String(text.c_str());
    }
}

void ReadSizeReference(const std::string& text, PlacementReference& ref)
{
    if (text == "Parent" || text == "Screen")
        ref.mKind = kRefParent;
    else if (text == "Client" || text == "Active Window")
        ref.mKind = kRefClient;
    else if (text == "Self")
        ref.mKind = kRefSelf;
    else {
        ref.mKind = kRefSizeControl;
        ref.mControlName = String(text.c_str());
    }
}

} // namespace

void LControlFactory::StartSubControl(const AttributeMap& a)
{
    String classKey, controlName;
    // Here a missing attribute ends the load instead of skipping the element. StartHandler catches
    // the exception and stops the parser, and ParseXml returns QF_E_FAIL with its text in
    // mLastParseError.
    if (!GetStringAttribute(a, "Class", classKey) || !GetStringAttribute(a, "Name", controlName)) {
        AssertionFailure(kFile, 730);
        ThrowRuntimeError(
            BuildExceptionMessage("Runtime Error", "Bad Subcontrol Element", kFile, 1089).c_str());
    }
    if (!mCurrentDescriptor) {
        ReportOutOfContext("SubControl");
        return;
    }
    // Roots have no parent, so a null mParent on the enclosing descriptor marks this control as
    // top-level. It has to be read before mCurrentDescriptor moves on to the new one.
    const bool topLevel = mCurrentDescriptor->mParent == nullptr;
    RCPtr<LControlDescriptor> d = LControlDescriptor::Create(classKey, controlName, mCurrentDescriptor);
    mCurrentDescriptor = d;
    LLayoutDescriptor& layout = *d->mLayoutRCPtr;

    // These helpers report an absent attribute and leave the field at the value the new descriptor
    // came with, so an incomplete element still yields a control.
    auto boolAttr = [&](const char* attr, bool& field) {
        if (!GetBoolAttribute(a, attr, field))
            AssertionFailure(kFile, kLineMissingAttribute);
    };
    auto floatAttr = [&](const char* attr, float& field) {
        if (!GetFloatAttribute(a, attr, field))
            AssertionFailure(kFile, kLineMissingAttribute);
    };
    // Uses plain atoi, so "0x10" reads as 0 here, while LayoutOrder below goes through
    // GetIntAttribute and accepts hex.
    auto intAttr = [&](const char* attr, int32_t& field) {
        auto it = a.find(attr);
        if (it == a.end())
            AssertionFailure(kFile, kLineMissingAttribute);
        else
            field = std::atoi(it->second.c_str());
    };
    // The field is a double but the text is read as a whole number: "12.5" gives 12.
    auto absAttr = [&](const char* attr, double& field) {
        int32_t value = 0;
        auto it = a.find(attr);
        if (it == a.end()) {
            AssertionFailure(kFile, kLineMissingAttribute);
            return;
        }
        value = std::atoi(it->second.c_str());
        field = value;
    };
    auto textAttr = [&](const char* attr, auto&& apply) {
        auto it = a.find(attr);
        if (it == a.end())
            AssertionFailure(kFile, kLineMissingAttribute);
        else
            apply(it->second);
    };

    boolAttr("ClipToParent", layout.mClipToParent);
    intAttr("Z_Order", layout.mZOrder);
    // A top-level control is not expected to carry these two, so their absence is not reported;
    // CreateControl makes it visible.
    if (!topLevel) {
        intAttr("TabStop", layout.mTabStop);
        boolAttr("IsVisible", layout.mIsVisible);
    }
    if (!GetIntAttribute(a, "LayoutOrder", layout.mLayoutOrder))
        AssertionFailure(kFile, kLineMissingAttribute);

    // Holds references into the layout, so one loop can fill both axes and its writes land in the
    // descriptor itself.
    struct Axis
    {
        AxisPlacement& placement;
        bool& docked;
        PlacementReference& size;
        SizeLimit& minimum;
        SizeLimit& maximum;
    };
    Axis axes[2] = {
        {layout.mXPlacement, layout.mXIsDocked, layout.mXSize, layout.mXMinSize, layout.mXMaxSize},
        {layout.mYPlacement, layout.mYIsDocked, layout.mYSize, layout.mYMinSize, layout.mYMaxSize},
    };
    // The attribute names per axis, X then Y, built once.
    static const char* const kNames[2][14] = {
        {"XPlacementAnchor", "XIsDocked", "XPositionToControl", "XPositionRel", "XPositionAbs",
         "XSizeToControl", "XSizeRel", "XSizeAbs", "XMinSizeToControl", "XMinSizeRel", "XMinSizeAbs",
         "XMaxSizeToControl", "XMaxSizeRel", "XMaxSizeAbs"},
        {"YPlacementAnchor", "YIsDocked", "YPositionToControl", "YPositionRel", "YPositionAbs",
         "YSizeToControl", "YSizeRel", "YSizeAbs", "YMinSizeToControl", "YMinSizeRel", "YMinSizeAbs",
         "YMaxSizeToControl", "YMaxSizeRel", "YMaxSizeAbs"},
    };
    // Position in kNames decides the meaning: 0 to 4 are anchor, docking and position, 5 to 7 the
    // size, 8 to 10 the minimum and 11 to 13 the maximum. Both rows must keep this order.
    for (int index = 0; index < 2; ++index) {
        Axis& axis = axes[index];
        const char* const* name = kNames[index];
        floatAttr(name[0], axis.placement.mAnchor);
        boolAttr(name[1], axis.docked);
        textAttr(name[2], [&](const std::string& v) { ReadPositionReference(v, axis.placement.mPosition); });
        floatAttr(name[3], axis.placement.mPosition.mRel);
        absAttr(name[4], axis.placement.mPosition.mAbs);
        textAttr(name[5], [&](const std::string& v) { ReadSizeReference(v, axis.size); });
        floatAttr(name[6], axis.size.mRel);
        absAttr(name[7], axis.size.mAbs);
        for (int limit = 0; limit < 2; ++limit) {
            SizeLimit& l = limit == 0 ? axis.minimum : axis.maximum;
            // For the maximum, limit is 1 and the offset is 8 + 3 = 11, so on the Y axis the names
            // start at "YMaxSizeToControl".
            const char* const* limitName = name + 8 + 3 * limit;
            textAttr(limitName[0], [&](const std::string& v) {
                // "Self" means that the limit refers to no other control, and no name is stored.
                l.mToControl = v != "Self";
                if (l.mToControl)
                    l.mControlName = String(v.c_str());
            });
            floatAttr(limitName[1], l.mRel);
            absAttr(limitName[2], l.mAbs);
        }
    }
    textAttr("TextDecoration", [&](const std::string& v) { layout.mTextDecoration = String(v.c_str()); });
    // Optional, unlike most attributes above: an absent or unknown value keeps the default without
    // a report. "Wrap" is known for X but not for Y.
    auto x = a.find("TextOverflowXType");
    if (x != a.end()) {
        if (x->second == "Clip")
            layout.mTextOverflowX = kTextClip;
        else if (x->second == "Expand")
            layout.mTextOverflowX = kTextExpand;
        else if (x->second == "Wrap")
            layout.mTextOverflowX = kTextWrap;
    }
    auto y = a.find("TextOverflowYType");
    if (y != a.end()) {
        if (y->second == "Clip")
            layout.mTextOverflowY = kTextClip;
        else if (y->second == "Expand")
            layout.mTextOverflowY = kTextExpand;
    }

    // The font is put aside in members because the control's Skin element, which takes it, comes
    // as a later call. All values are reset first, so that nothing is carried over from the
    // control before.
    mCurrentFontInherits = false;
    GetBoolAttribute(a, "FontInheritsFromParent", mCurrentFontInherits);
    mCurrentFontSizeIsRelative = false;
    GetBoolAttribute(a, "FontSizeIsRelative", mCurrentFontSizeIsRelative);
    mCurrentFontName = String();
    GetStringAttribute(a, "FontName", mCurrentFontName);
    // Without a size there is nothing to be relative to, so that flag is dropped even if the
    // attribute set it.
    if (!GetFloatAttribute(a, "FontSize", mCurrentFontSize)) {
        mCurrentFontSize = 0;
        mCurrentFontSizeIsRelative = false;
    }
    // Stays -1 if no style is given; 0 would count as a real style, as GetSkinFont tests against
    // -1.
    mCurrentFontStyle = -1;
    GetIntAttribute(a, "FontStyle", mCurrentFontStyle);
}

void LControlFactory::StartLookList(const AttributeMap& a)
{
    String listName;
    int32_t count = 0;
    if (!GetStringAttribute(a, "Name", listName) || !GetIntAttribute(a, "NumLooks", count)) {
        AssertionFailure(kFile, kLineMissingAttribute);
        mCurrentLookList = nullptr;
        return;
    }
    // The first definition of a list wins. For a name met again the current list is set to null,
    // which makes StartLook ignore the Look elements inside, while the existing list can still be
    // attached to the skin below.
    RCPtr<LLookList> list = FindLookList(listName.GetCString());
    if (list) {
        mCurrentLookList = nullptr;
    } else {
        // A negative or absurd count would allocate without bound.
        if (count < 0 || count > kMaxLookCount) {
            ReportOutOfContext("LookList");
            mCurrentLookList = nullptr;
            return;
        }
        list = new LLookList(count);
        mLookLists.emplace(listName.GetCString(), list);
        mCurrentLookList = list;
    }
    // Happens for new and known lists alike. A LookLists element clears mCurrentDescriptor, so
    // lists declared inside it are just stored by name and go to no skin.
    if (mCurrentDescriptor && mCurrentDescriptor->mSkinRCPtr)
        mCurrentDescriptor->mSkinRCPtr->mLookListRCPtr = list;
}

void LControlFactory::StartLook(const AttributeMap& a)
{
    String lookName;
    // The same element has two meanings: inside Looks it defines a look, and inside a LookList it
    // puts an already defined look at an index.
    if (mInLooks) {
        if (!GetStringAttribute(a, "Name", lookName))
            AssertionFailure(kFile, kLineMissingAttribute);
        // Becomes the target of the ClientPart, TextProperties and NonClientPart elements that
        // follow. For a duplicate name they fill this new object, but FindLook keeps returning the
        // first.
        mCurrentLook = LLookDescriptor::Create(lookName);
        mLooks.emplace(lookName.GetCString(), mCurrentLook);
        return;
    }
    if (!mCurrentLookList)
        return;
    auto index = a.find("Index");
    if (!GetStringAttribute(a, "Name", lookName) || index == a.end()) {
        AssertionFailure(kFile, kLineMissingAttribute);
        return;
    }
    RCPtr<LLookDescriptor> look = FindLook(lookName.GetCString());
    if (!look) {
        AssertionFailure(kFile, kLineUnresolvedName);
        return;
    }
    // The list decides whether the index is acceptable; a refused look is reported and the rest of
    // the list is still read.
    if (!mCurrentLookList->Set(std::atoi(index->second.c_str()), look))
        ReportOutOfContext("Look");
}

void LControlFactory::StartClientPart(const AttributeMap& a)
{
    if (!mCurrentLook) {
        ReportOutOfContext("ClientPart");
        return;
    }
    String partName;
    DockInfo dock;
    if (!GetStringAttribute(a, "Name", partName) || !GetIntAttribute(a, "OffsetLeft", dock.mOffsetLeft) ||
        !GetIntAttribute(a, "OffsetTop", dock.mOffsetTop) ||
        !GetIntAttribute(a, "OffsetRight", dock.mOffsetRight) ||
        !GetIntAttribute(a, "OffsetBottom", dock.mOffsetBottom)) {
        AssertionFailure(kFile, kLineMissingAttribute);
        return;
    }
    RCPtr<LVisualPartDescriptor> part = FindPart(partName.GetCString());
    // An unknown part leaves the look without this client part and is not reported, unlike in
    // StartNonClientPart.
    if (!part)
        return;
    // All four offsets are required above, so the anchors are a fixed value here, where
    // StartNonClientPart collects them from the offsets present.
    dock.mAnchors = 15;
    mCurrentLook->mClientPartRCPtr = LDockedPart::Create(part, dock);
}

void LControlFactory::StartTextProperties(const AttributeMap& a)
{
    if (!mCurrentLook) {
        ReportOutOfContext("TextProperties");
        return;
    }
    float leftRel = 0, rightRel = 0, hAlign = 0, topRel = 0, bottomRel = 0, vAlign = 0;
    int32_t leftAbs = 0, rightAbs = 0, topAbs = 0, bottomAbs = 0;
    String foreground;
    // Everything is read into locals first, so an incomplete element leaves the look untouched
    // instead of half filled. The chain stops at the first missing attribute.
    const bool all =
        GetFloatAttribute(a, "TextLeftRel", leftRel) && GetIntAttribute(a, "TextLeftAbs", leftAbs) &&
        GetFloatAttribute(a, "TextRightRel", rightRel) && GetIntAttribute(a, "TextRightAbs", rightAbs) &&
        GetFloatAttribute(a, "TextHAlign", hAlign) && GetFloatAttribute(a, "TextTopRel", topRel) &&
        GetIntAttribute(a, "TextTopAbs", topAbs) && GetFloatAttribute(a, "TextBottomRel", bottomRel) &&
        GetIntAttribute(a, "TextBottomAbs", bottomAbs) && GetFloatAttribute(a, "TextVAlign", vAlign) &&
        GetStringAttribute(a, "TextForegroundPart", foreground);
    if (!all) {
        AssertionFailure(kFile, kLineMissingAttribute);
        return;
    }
    RCPtr<LVisualPartDescriptor> part = FindPart(foreground.GetCString());
    if (!part)
        return;
    LLookDescriptor& look = *mCurrentLook;
    look.mTextLeftRel = leftRel;
    look.mTextLeftAbs = leftAbs;
    look.mTextRightRel = rightRel;
    look.mTextRightAbs = rightAbs;
    look.mTextHAlign = hAlign;
    look.mTextTopRel = topRel;
    look.mTextTopAbs = topAbs;
    look.mTextBottomRel = bottomRel;
    look.mTextBottomAbs = bottomAbs;
    look.mTextVAlign = vAlign;
    look.mTextForegroundPartRCPtr = part;
    // Set after all the values, so the flag holds only for a look with a resolved foreground part.
    look.mHasTextProperties = true;
}

void LControlFactory::StartNonClientPart(const AttributeMap& a)
{
    if (!mCurrentLook) {
        ReportOutOfContext("NonClientPart");
        return;
    }
    // Counted before the checks, so a skipped part uses up its index too. The NonClientParts
    // element sets the counter back to -1, which gives the first part index 0.
    ++mNonClientPartIndex;
    String partName;
    if (!GetStringAttribute(a, "Name", partName)) {
        AssertionFailure(kFile, kLineMissingAttribute);
        return;
    }
    RCPtr<LVisualPartDescriptor> part = FindPart(partName.GetCString());
    if (!part) {
        AssertionFailure(kFile, kLineUnresolvedName);
        return;
    }
    DockInfo dock;
    // A side is anchored if its offset is present, even if the offset is 0. With OffsetLeft 4,
    // Width 20 and no OffsetRight, the part is anchored at the left and has a width of 20.
    if (GetIntAttribute(a, "OffsetLeft", dock.mOffsetLeft))
        dock.mAnchors |= DockInfo::AnchorLeft;
    if (GetIntAttribute(a, "OffsetTop", dock.mOffsetTop))
        dock.mAnchors |= DockInfo::AnchorTop;
    if (GetIntAttribute(a, "OffsetRight", dock.mOffsetRight))
        dock.mAnchors |= DockInfo::AnchorRight;
    if (GetIntAttribute(a, "OffsetBottom", dock.mOffsetBottom))
        dock.mAnchors |= DockInfo::AnchorBottom;
    GetIntAttribute(a, "Width", dock.mWidth);
    GetIntAttribute(a, "Height", dock.mHeight);
    // Zero or a negative number counts as no fixed size, the same as an absent attribute.
    dock.mHasWidth = dock.mWidth > 0;
    dock.mHasHeight = dock.mHeight > 0;
    auto& parts = mCurrentLook->mNonClientParts;
    parts.push_back(LDockedPart::Create(part, dock));
    // A part skipped earlier in this look shifts the indices.
    if (static_cast<int32_t>(parts.size()) - 1 != mNonClientPartIndex)
        AssertionFailure(kFile, kLineRejectedValue);
}

void LControlFactory::StartPart(const AttributeMap& a)
{
    String partName, resize;
    PartSize size;
    if (!GetStringAttribute(a, "Name", partName) || !GetIntAttribute(a, "Width", size.width) ||
        !GetIntAttribute(a, "Height", size.height) || !GetStringAttribute(a, "ResizeType", resize)) {
        AssertionFailure(kFile, kLineMissingAttribute);
        return;
    }
    // An unknown resize type is reported and the part is kept, with Stretch.
    ResizeType resizeType = ResizeType::Stretch;
    if (resize == String("Tile"))
        resizeType = ResizeType::Tile;
    else if (resize == String("Center"))
        resizeType = ResizeType::Center;
    else if (!(resize == String("Stretch")))
        AssertionFailure(kFile, kLineRejectedValue);

    BitmapSource image;
    String file;
    if (GetStringAttribute(a, "ImageFile", file) && file.GetLength() > 0) {
        int32_t x = 0, y = 0;
        // The rectangle takes its origin from these two and its extent from the part: location 32,
        // 0 and size 16 by 16 give {32, 0, 16, 16}. Both coordinates are needed, or the part has
        // no image.
        if (GetIntAttribute(a, "ImageLocX", x) && GetIntAttribute(a, "ImageLocY", y))
            image = BitmapSource(mResourcePrefix + file.ToLower(), {x, y, size.width, size.height});
        else
            AssertionFailure(kFile, kLineMissingAttribute);
    }
    RCPtr<LColorizer> colorizer;
    String colorizerName;
    if (GetStringAttribute(a, "ColorizerName", colorizerName))
        colorizer = FindColorizer(colorizerName.GetCString());
    // A part needs something to draw, an image or a colorizer. An unknown colorizer name gives
    // null, so without an image such a part is dropped, and looks that name it will not find it.
    if (!image.HasFile() && !colorizer) {
        AssertionFailure(kFile, kLineRejectedValue);
        return;
    }
    float alphaMod = 1.0f;
    GetFloatAttribute(a, "ColorizerAlphaMod", alphaMod);
    BitmapSource mask;
    if (GetStringAttribute(a, "ColorizerMaskFile", file)) {
        int32_t x = 0, y = 0;
        if (GetIntAttribute(a, "MaskLocX", x) && GetIntAttribute(a, "MaskLocY", y))
            mask = BitmapSource(mResourcePrefix + file, {x, y, size.width, size.height});
        else
            AssertionFailure(kFile, kLineMissingAttribute);
    }
    RCPtr<LVisualPartDescriptor> part(
        new LVisualPartDescriptor(partName, image, resizeType, alphaMod, colorizer, size, mask));
    // The first part of a name stays; a later duplicate is discarded.
    mParts.emplace(partName.GetCString(), part);
}

void LControlFactory::StartColorizer(const AttributeMap& a)
{
    String colorizerName, type;
    auto color = a.find("Color");
    if (!GetStringAttribute(a, "Name", colorizerName) || !GetStringAttribute(a, "ColorType", type) ||
        color == a.end()) {
        AssertionFailure(kFile, kLineMissingAttribute);
        return;
    }
    // A type that is neither of the two gradients is treated as Solid, without a report.
    ColorType colorType = ColorType::Solid;
    if (type == String("LinearGradient"))
        colorType = ColorType::LinearGradient;
    else if (type == String("RadialGradient"))
        colorType = ColorType::RadialGradient;
    ColorF endColor;
    float startX = 0, startY = 0, endX = 0, endY = 0;
    // A gradient needs its end colour and all four coordinates. If one is missing, the colorizer
    // is kept as a solid one with its main colour.
    if (colorType != ColorType::Solid) {
        auto end = a.find("GradientEndColor");
        if (end != a.end() && GetFloatAttribute(a, "GradientStartX", startX) &&
            GetFloatAttribute(a, "GradientStartY", startY) && GetFloatAttribute(a, "GradientEndX", endX) &&
            GetFloatAttribute(a, "GradientEndY", endY)) {
            endColor = ParseColor(end->second.c_str());
        } else {
            AssertionFailure(kFile, kLineMissingAttribute);
            colorType = ColorType::Solid;
            // The chain above may have filled some coordinates before it failed, so all are set
            // back to zero.
            startX = startY = endX = endY = 0;
        }
    }
    RCPtr<LColorizer> colorizer(new LColorizer(colorizerName, colorType, ParseColor(color->second.c_str()),
                                               startX, startY, endX, endY, endColor));
    mColorizers.emplace(colorizerName.GetCString(), colorizer);
}

void LControlFactory::OnEndElement(const String& name)
{
    // Any end tag closes the matched locale, so the white space after a Locale element is not
    // appended to the string.
    if (mStringTableMode) {
        mLocaleMatched = false;
        return;
    }
    const char* element = name.GetCString();
    if (std::strcmp(element, "SubControl") == 0) {
        if (!mCurrentDescriptor)
            return;
        // Sorted at the end tag, when all nested controls have been read.
        mCurrentDescriptor->SortChildren();
        // Steps back to the enclosing control, or to the root after a top-level control, so that
        // the next SubControl becomes a sibling.
        LControlDescriptor* parent = mCurrentDescriptor->mParent;
        mCurrentDescriptor = RCPtr<LControlDescriptor>(parent);
    } else if (std::strcmp(element, "Skin") == 0) {
        // The Skin element of a sub-control ends here too; the comparison keeps that control
        // current and lets go of the descriptor only at the root.
        if (mCurrentDescriptor && mCurrentDescriptor == CurrentRoot())
            mCurrentDescriptor = nullptr;
    } else if (std::strcmp(element, "CreateParamList") == 0) {
        // Attached at the end of the list to the control still open around it. The table is
        // shared, not copied, and stays in mCurrentCreateParams until the next list replaces it.
        if (!mCurrentDescriptor)
            AssertionFailure(kFile, 1482);
        else
            mCurrentDescriptor->mCreateParamsRCPtr = mCurrentCreateParams;
    } else if (std::strcmp(element, "CreateParam") == 0) {
        mInCreateParam = false;
    } else if (std::strcmp(element, "Looks") == 0) {
        mInLooks = false;
    }
}

void LControlFactory::OnCharacterData(const String& text)
{
    if (mStringTableMode) {
        // Expat may deliver one text in several pieces, for example around an entity such as
        // &amp;, so each piece is appended.
        if (mLocaleMatched && mCurrentText)
            mCurrentText->Append(text);
        return;
    }
    if (!mInCreateParam)
        return;
    // Text of a CreateParam with no CreateParamList started before it has no table to go to, so it
    // is reported and dropped.
    if (!mCurrentCreateParams) {
        AssertionFailure(kFile, 1515);
        return;
    }
    mCurrentCreateParams->SetString(mCurrentId.GetCString(), text);
}

} // namespace QF
