/*
 * Holds a typed property tree and converts it from and to plist XML: expat callbacks build nodes
 * from text, and Write sends a tree to an Output. Nodes are counted by the parents that hold them,
 * so one node may sit under several parents and goes when the last lets go; a root has no parent
 * and is given back through Free. A change climbs from a node to its parents as a flag, which
 * Parse clears once a tree is built. Paths such as a.b[2] lead from a start node to a descendant
 * and can create or remove it.
 */
#include "QFFramework/Application/XNode.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace QF {

// The new node has no parent, so it belongs to the caller until AddChild or SetChildAt counts it,
// or Free deletes it.
XNode* XNode::Create(int type)
{
    XNode* node = new XNode;
    node->mType = type;
    return node;
}

// Does nothing for a node that a parent still counts, so a subtree in use stays whole.
void XNode::Free(XNode* root)
{
    if (root && root->mRefCount <= 0)
        delete root;
}

XNode::~XNode()
{
    ClearValue();
}

void XNode::ClearValue()
{
    mText.clear();
    // The list is taken out first, so mChildren is already empty while the children are released
    // and perhaps deleted.
    std::vector<XNode*> children;
    children.swap(mChildren);
    for (XNode* child : children)
        if (child)
            child->ReleaseFrom(this);
    mInteger = 0;
    mReal = 0.0f;
    mBool = false;
}

// Drops one link and one count. A child held twice by the same parent has two entries in mParents,
// and one of them stays. The node may delete itself here, so callers must not touch it afterwards.
void XNode::ReleaseFrom(XNode* parent)
{
    auto it = std::find(mParents.begin(), mParents.end(), parent);
    if (it != mParents.end())
        mParents.erase(it);
    if (--mRefCount <= 0)
        delete this;
}

// Setting the present type keeps the value; any other type discards the old value, children
// included. Setters therefore store their value after this call, not before.
void XNode::SetType(int type)
{
    if (type == mType)
        return;
    ClearValue();
    mType = type;
    MarkChanged();
}

// Does not call MarkChanged, so a new flag alone is not reported to the parents.
void XNode::SetFlag(uint8_t flag, bool on)
{
    mFlags = on ? (mFlags | flag) : (mFlags & ~flag);
}

// Setting bit 0x20 folds ASCII case, and the product with the previous character makes order
// count. For "ab": 98*1 + 99*98 = 9800, the same as for "AB"; "ba" gives 99*1 + 98*99 = 9801.
// Overflow wraps, as the type is unsigned.
uint32_t XNode::HashName(const char* name, size_t length)
{
    uint32_t h = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t x = static_cast<uint8_t>(name[i]) | 0x20u;
        h += (x + 1) * (previous + 1);
        previous = x;
    }
    return h;
}

void XNode::SetName(const char* name, size_t length)
{
    mName.assign(name ? name : "", name ? length : 0);
    mNameHash = HashName(mName.data(), mName.size());
}

int XNode::GetChildCount() const
{
    return (mType == kDict || mType == kArray) ? static_cast<int>(mChildren.size()) : 0;
}

// Null means either an index out of range or an empty slot of an array.
XNode* XNode::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        return nullptr;
    return mChildren[static_cast<size_t>(index)];
}

// Hash and length rule out most children cheaply; the letters are then compared, since different
// names can share a hash. The comparison must fold as HashName does, or equal names would be
// missed. The first match wins when names repeat.
XNode* XNode::FindChildByName(const char* name, size_t length) const
{
    if (mType != kDict && mType != kArray)
        return nullptr;
    const uint32_t hash = HashName(name, length);
    for (XNode* child : mChildren) {
        if (!child || child->mNameHash != hash || child->mName.size() != length)
            continue;
        bool same = true;
        for (size_t i = 0; i < length && same; ++i)
            same = (static_cast<uint8_t>(child->mName[i]) | 0x20u) == (static_cast<uint8_t>(name[i]) | 0x20u);
        if (same)
            return child;
    }
    return nullptr;
}

// The child must not be null. The type is not checked, but GetChildCount reports 0 unless this is
// a dict or array, so set the type first.
void XNode::AddChild(XNode* child)
{
    mChildren.push_back(child);
    ++child->mRefCount;
    child->mParents.push_back(this);
    MarkChanged();
}

void XNode::RemoveChild(int index)
{
    if (index < 0 || index >= static_cast<int>(mChildren.size()))
        return;
    XNode* child = mChildren[static_cast<size_t>(index)];
    mChildren.erase(mChildren.begin() + index);
    if (child)
        child->ReleaseFrom(this);
    MarkChanged();
}

// Grows the array as needed: index 5 in an array of 2 gives 6 slots, with 2 to 4 empty. A null
// child empties the slot.
void XNode::SetChildAt(int index, XNode* child)
{
    if (mType != kArray || index < 0)
        return;
    if (index >= static_cast<int>(mChildren.size()))
        mChildren.resize(static_cast<size_t>(index) + 1, nullptr);
    XNode* old = mChildren[static_cast<size_t>(index)];
    if (child) {
        // The new child is counted before the old one is released. Putting the same child into its
        // own slot thus takes its count from 1 to 2 and back, instead of deleting it.
        ++child->mRefCount;
        child->mParents.push_back(this);
    }
    mChildren[static_cast<size_t>(index)] = child;
    if (old)
        old->ReleaseFrom(this);
    MarkChanged();
}

// Shrinking releases children from the end; growing adds empty slots, not nodes.
void XNode::SetArraySize(int count)
{
    if (mType != kArray || count < 0)
        return;
    while (static_cast<int>(mChildren.size()) > count)
        RemoveChild(static_cast<int>(mChildren.size()) - 1);
    if (static_cast<int>(mChildren.size()) < count)
        mChildren.resize(static_cast<size_t>(count), nullptr);
    MarkChanged();
}

const char* XNode::GetText() const
{
    return (mType == kString || mType == kData) ? mText.c_str() : "";
}

void XNode::SetString(const char* text)
{
    SetType(kString);
    mText = text ? text : "";
    MarkChanged();
}

void XNode::SetData(const char* text)
{
    SetType(kData);
    mText = text ? text : "";
    MarkChanged();
}

void XNode::SetInteger(int32_t value)
{
    // Must be compared before SetType, which resets mInteger to 0 on a change of type. Storing 5
    // over 5 leaves the node unmarked, while the other setters mark it even for an equal value.
    const bool changed = mType != kInteger || mInteger != value;
    SetType(kInteger);
    mInteger = value;
    if (changed)
        MarkChanged();
}

void XNode::SetReal(float value)
{
    SetType(kReal);
    mReal = value;
    MarkChanged();
}

void XNode::SetBool(bool value)
{
    SetType(kBool);
    mBool = value;
    MarkChanged();
}

// Stops at a node already marked, on the footing that its parents were told then; this also keeps
// shared nodes from being climbed repeatedly. A volatile node neither takes the mark nor passes it
// on.
void XNode::MarkChanged()
{
    if (mFlags & (kChanged | kVolatile))
        return;
    mFlags |= kChanged;
    for (XNode* parent : mParents)
        parent->MarkChanged();
}

// Goes through all children, marked or not, because a clean parent does not prove that its
// children are clean. Parents are left alone.
void XNode::ClearChanged()
{
    mFlags &= ~kChanged;
    for (XNode* child : mChildren)
        if (child)
            child->ClearChanged();
}

// Walks the path one step per turn: a name, or a number in brackets; extra dots are skipped. An
// empty path gives the start node. Without a create flag, a missing step gives null.
XNode* XNode::Find(XNode* start, const char* path, int flags)
{
    if (!start)
        return nullptr;
    if (!path || !*path)
        return start;
    // Both flags create missing nodes; the second also marks the new ones volatile. Nodes that
    // already exist keep their flags.
    const bool create = (flags & (kFindCreate | kFindCreateVolatile)) != 0;
    const bool markVolatile = (flags & kFindCreateVolatile) != 0;
    XNode* node = start;
    XNode* parent = nullptr;
    const char* p = path;
    while (*p) {
        parent = node;
        if (*p == '[') {
            ++p;
            long index = 0;
            while (*p >= '0' && *p <= '9')
                index = index * 10 + (*p++ - '0');
            if (*p == ']')
                ++p;
            XNode* child = node->GetChild(static_cast<int>(index));
            if (!child) {
                if (!create)
                    return nullptr;
                if (node->GetChildCount() == 0)
                    node->SetType(kArray);
                // Fills up to the index with dicts. Creating a[1].b under an empty dict makes a,
                // turns it into an array, adds two dicts, and puts b into the second.
                while (node->GetChildCount() <= index) {
                    XNode* added = Create(kDict);
                    if (markVolatile)
                        added->SetFlag(kVolatile, true);
                    node->AddChild(added);
                }
                child = node->GetChild(static_cast<int>(index));
            }
            node = child;
            if (*p == '.')
                ++p;
            continue;
        }
        if (*p == '.') {
            ++p;
            continue;
        }
        const char* end = p;
        while (*end && *end != '.' && *end != '[')
            ++end;
        const size_t length = static_cast<size_t>(end - p);
        XNode* child = node->FindChildByName(p, length);
        if (!child) {
            if (!create)
                return nullptr;
            // No effect on a dict, but any other node loses its value here, an array its elements
            // too, to make room for the named child.
            node->SetType(kDict);
            child = Create(kNone);
            child->SetName(p, length);
            if (markVolatile)
                child->SetFlag(kVolatile, true);
            node->AddChild(child);
        }
        node = child;
        p = end;
    }
    // Only the link from this parent is cut; the node lives on if another parent holds it. The
    // result is null even after a successful removal, since the node may be gone.
    if ((flags & kFindRemove) && parent && node != start) {
        for (int i = 0; i < static_cast<int>(parent->mChildren.size()); ++i)
            if (parent->mChildren[static_cast<size_t>(i)] == node) {
                parent->RemoveChild(i);
                break;
            }
        return nullptr;
    }
    return node;
}

// ---- reader -------------------------------------------------------------

struct XNodeReader
{
    XML_Parser parser = nullptr;
    XNode* root = nullptr;
    // Index of the level being read. A key and its value share one node in current at this level;
    // a dict or array opens the next level for its children.
    int depth = 0;
    XNode* current[XNode::kMaxDepth] = {};
    // True while text at that level is to be dropped, such as the white space between elements.
    bool ignore[XNode::kMaxDepth] = {};
    std::string pending; // text of the number element being read
    bool tooDeep = false;

    static bool Is(const char* name, const char* what) { return strcasecmp(name, what) == 0; }

    // A key makes a node and the value element after it gives that node its type. For key "n" with
    // integer 7, the node starts as kNone, collects "n" as its name, becomes kInteger, and leaves
    // current at the end tag. Array elements have no key, so their value element makes the node.
    static void Start(void* user, const char* name, const char** attributes)
    {
        auto* r = static_cast<XNodeReader*>(user);
        if (r->tooDeep)
            return;
        const int d = r->depth;
        XNode* node = r->current[d];
        if (!node) {
            node = XNode::Create(XNode::kNone);
            if (d > 0 && r->current[d - 1])
                r->current[d - 1]->AddChild(node);
            else if (!r->root)
                r->root = node;
            else {
                // A second top-level element: nothing holds it.
                XNode::Free(node);
                node = nullptr;
                return;
            }
            r->current[d] = node;
            r->ignore[d] = true;
        }
        // Expat passes names and values in turn, ended by null. Any value but "true" clears the
        // flag; other attributes, such as the writer's volatile and dirty, are passed over.
        for (int i = 0; attributes && attributes[i]; i += 2) {
            const bool on = strcasecmp(attributes[i + 1], "true") == 0;
            if (Is(attributes[i], "visible"))
                node->SetFlag(XNode::kVisible, on);
            else if (Is(attributes[i], "locked"))
                node->SetFlag(XNode::kLocked, on);
        }
        if (Is(name, "plist")) {
            r->ignore[d] = true;
        } else if (Is(name, "key")) {
            node->SetName("", 0);
            r->ignore[d] = false;
        } else if (Is(name, "dict") || Is(name, "array")) {
            node->SetType(Is(name, "dict") ? XNode::kDict : XNode::kArray);
            // Keeps d + 1 inside the two arrays. Callbacks may still arrive after the parser is
            // stopped, so each of them tests tooDeep first.
            if (d + 1 >= XNode::kMaxDepth) {
                r->tooDeep = true;
                XML_StopParser(r->parser, XML_FALSE);
                return;
            }
            r->depth = d + 1;
            r->current[d + 1] = nullptr;
            r->ignore[d + 1] = true;
        } else if (Is(name, "integer") || Is(name, "real")) {
            node->SetType(Is(name, "integer") ? XNode::kInteger : XNode::kReal);
            r->pending.clear();
            r->ignore[d] = false;
        } else if (Is(name, "string") || Is(name, "data")) {
            node->SetType(Is(name, "string") ? XNode::kString : XNode::kData);
            r->ignore[d] = false;
        } else if (Is(name, "true") || Is(name, "false")) {
            node->SetBool(Is(name, "true"));
            r->ignore[d] = true;
        }
    }

    static void Text(void* user, const char* text, int length)
    {
        auto* r = static_cast<XNodeReader*>(user);
        const int d = r->depth;
        XNode* node = r->current[d];
        if (r->tooDeep || !node || r->ignore[d])
            return;
        // Expat may deliver one run of text in several pieces, so everything is appended. The type
        // tells where it goes: a node still kNone is collecting its name, whose hash is renewed
        // with each piece.
        switch (node->mType) {
        case XNode::kNone:
            node->mName.append(text, static_cast<size_t>(length));
            node->mNameHash = XNode::HashName(node->mName.data(), node->mName.size());
            break;
        case XNode::kString:
        case XNode::kData:
            node->mText.append(text, static_cast<size_t>(length));
            break;
        case XNode::kInteger:
        case XNode::kReal:
            r->pending.append(text, static_cast<size_t>(length));
            break;
        default:
            break;
        }
    }

    static void End(void* user, const char* name)
    {
        auto* r = static_cast<XNodeReader*>(user);
        if (r->tooDeep)
            return;
        // The level is lowered first, so that the code below finishes the container itself and not
        // its last child. A plist element never raised the level, hence the lower bound of 0.
        if (Is(name, "plist") || Is(name, "dict") || Is(name, "array"))
            r->depth = std::max(0, r->depth - 1);
        const int d = r->depth;
        XNode* node = r->current[d];
        if (node && (Is(name, "integer") || Is(name, "real"))) {
            // Converted only now that all pieces are in. Base 0 accepts prefixes: "0x10" reads as
            // 16 and "010" as 8. Text without a number gives 0.
            if (node->mType == XNode::kInteger)
                node->mInteger = static_cast<int32_t>(std::strtol(r->pending.c_str(), nullptr, 0));
            else if (node->mType == XNode::kReal) {
                float value = 0.0f;
                std::sscanf(r->pending.c_str(), "%f", &value);
                node->mReal = value;
            }
            r->pending.clear();
        }
        r->ignore[d] = true;
        // After a key the node stays, still kNone, to receive its value. After a value the place
        // is emptied, so the next element makes a new node.
        if (node && node->mType != XNode::kNone)
            r->current[d] = nullptr;
    }
};

// A length of 0 means text ended by a null character. Errors go to stderr under the label, and the
// half-built tree is freed. The caller owns the returned root.
XNode* XNode::Parse(const char* text, size_t length, const char* label)
{
    if (!text)
        return nullptr;
    if (length == 0)
        length = std::strlen(text);
    XNodeReader reader;
    reader.parser = XML_ParserCreate(nullptr);
    if (!reader.parser)
        return nullptr;
    XML_SetUserData(reader.parser, &reader);
    XML_SetElementHandler(reader.parser, &XNodeReader::Start, &XNodeReader::End);
    XML_SetCharacterDataHandler(reader.parser, &XNodeReader::Text);
    const XML_Status status = XML_Parse(reader.parser, text, static_cast<int>(length), XML_TRUE);
    const char* where = label ? label : "XML Load Error";
    bool failed = false;
    // Tested first, because the stopped parser also reports an error, and a less telling one.
    if (reader.tooDeep) {
        std::fprintf(stderr, "%s:%d: %s\n", where, static_cast<int>(XML_GetCurrentLineNumber(reader.parser)),
                     "nesting deeper than 64 levels");
        failed = true;
    } else if (status != XML_STATUS_OK) {
        std::fprintf(stderr, "%s:%d: %s\n", where, static_cast<int>(XML_GetCurrentLineNumber(reader.parser)),
                     XML_ErrorString(XML_GetErrorCode(reader.parser)));
        failed = true;
    }
    XML_ParserFree(reader.parser);
    if (failed) {
        Free(reader.root);
        return nullptr;
    }
    // Building the tree marked its nodes; a freshly read tree should count as unchanged.
    if (reader.root)
        reader.root->ClearChanged();
    return reader.root;
}

XNode* XNode::LoadFile(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    std::string text;
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    // An empty file gives null without a message, like one that can't be opened.
    if (text.empty())
        return nullptr;
    return Parse(text.data(), text.size(), path);
}

// ---- writer -------------------------------------------------------------

namespace {

// After the first error nothing more is sent, so callers can go on writing and look at mError at
// the end.
void Put(XNode::Output& out, const char* text)
{
    if (!out.mError)
        out.WriteBytes(text, std::strlen(text));
}

void Put(XNode::Output& out, const std::string& text)
{
    if (!out.mError)
        out.WriteBytes(text.data(), text.size());
}

// The whole text, whatever its length; & and < must never reach the file bare.
void PutEscaped(XNode::Output& out, const char* text, size_t length)
{
    std::string escaped;
    escaped.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        switch (text[i]) {
        case '"':
            escaped += "&quot;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += text[i];
            break;
        }
    }
    Put(out, escaped);
}

std::string Attributes(const XNode& node, int options)
{
    std::string text;
    const uint8_t flags = node.GetFlags();
    if (flags & XNode::kVisible)
        text += " visible=\"true\"";
    if (flags & XNode::kLocked)
        text += " locked=\"true\"";
    if (options & XNode::kWriteStateAttributes) {
        if (flags & XNode::kVolatile)
            text += " volatile=\"true\"";
        if (flags & XNode::kChanged)
            text += " dirty=\"true\"";
    }
    return text;
}

// Empty array slots are left out too, so elements behind them move up when the text is read again.
bool Writable(const XNode* node, int options)
{
    return node && ((options & XNode::kWriteVolatile) || !(node->GetFlags() & XNode::kVolatile));
}

bool HasWritableChild(const XNode& node, int options)
{
    for (int i = 0; i < node.GetChildCount(); ++i)
        if (Writable(node.GetChild(i), options))
            return true;
    return false;
}

// A container whose start tag is written, with the index of the next child to look at.
struct Level
{
    const XNode* node;
    int next;
};

} // namespace

// Walks the tree with its own stack rather than by recursion. In file mode a null or unwritable
// root still gives a complete, empty plist; otherwise it gives no output.
int XNode::Write(const XNode* root, Output& out, int options)
{
    out.mOptions = options;
    out.mRoot = root;
    const bool fileMode = (options & kWriteFile) != 0;
    if (fileMode) {
        Put(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        Put(out, "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n");
        Put(out, "<plist version=\"1.0\">\n");
    }
    if (!root || !Writable(root, options)) {
        if (fileMode)
            Put(out, "</plist>\n");
        return out.mError;
    }

    // Each node is visited once on the way down (prefix and value) and each
    // written container once more after its children (closing tag).
    std::vector<Level> stack;
    stack.reserve(kMaxDepth);
    auto tabs = [&](size_t level) { Put(out, std::string(level, '\t')); };
    // Writes the key, where one is due, and the value; true means a container whose children and
    // end tag are still to come. The root's key is left out in file mode, and array elements are
    // written without keys.
    auto open = [&](const XNode* node, size_t level, const XNode* container) {
        if (node->GetType() == kNone || !node->HasName()) {
            tabs(level);
        } else if (level == 0) {
            if (!fileMode) {
                Put(out, "<key>");
                PutEscaped(out, node->GetName(), std::strlen(node->GetName()));
                Put(out, "</key>");
            }
        } else if (container && container->GetType() == kArray) {
            tabs(level);
        } else {
            tabs(level);
            Put(out, "<key>");
            PutEscaped(out, node->GetName(), std::strlen(node->GetName()));
            Put(out, "</key>");
        }
        const std::string attributes = Attributes(*node, options);
        char number[64];
        switch (node->GetType()) {
        case kString:
            Put(out, "<string" + attributes + ">");
            PutEscaped(out, node->GetText(), node->mText.size());
            Put(out, "</string>\n");
            return false;
        case kBool:
            Put(out, std::string("<") + (node->GetBool() ? "true" : "false") + attributes + "/>\n");
            return false;
        case kInteger:
            std::snprintf(number, sizeof number, "%ld", static_cast<long>(node->GetInteger()));
            Put(out, "<integer" + attributes + ">" + number + "</integer>\n");
            return false;
        case kReal:
            std::snprintf(number, sizeof number, "%f", static_cast<double>(node->GetReal()));
            Put(out, "<real" + attributes + ">" + number + "</real>\n");
            return false;
        case kData:
            // Escaped like strings: the reader takes element text unchanged, so it reads back.
            Put(out, "<data" + attributes + ">");
            PutEscaped(out, node->GetText(), node->mText.size());
            Put(out, "</data>\n");
            return false;
        case kDict:
        case kArray: {
            const char* tag = node->GetType() == kDict ? "dict" : "array";
            // Judged by what will be written, not by the child count: a dict with only volatile
            // children becomes an empty element unless those are asked for.
            if (!HasWritableChild(*node, options)) {
                Put(out, std::string("<") + tag + attributes + "/>\n");
                return false;
            }
            Put(out, std::string("<") + tag + attributes + ">\n");
            return true;
        }
        default:
            return false;
        }
    };
    auto close = [&](const XNode* node, size_t level) {
        tabs(level);
        Put(out, node->GetType() == kDict ? "</dict>\n" : "</array>\n");
    };

    if (open(root, 0, nullptr))
        stack.push_back({root, 0});
    while (!stack.empty() && !out.mError) {
        Level& top = stack.back();
        const XNode* child = nullptr;
        // The index moves on before the child is handled, so the search resumes behind it once the
        // child's own level is done.
        while (top.next < top.node->GetChildCount() && !child) {
            const XNode* candidate = top.node->GetChild(top.next++);
            if (Writable(candidate, options))
                child = candidate;
        }
        if (!child) {
            close(top.node, stack.size() - 1);
            stack.pop_back();
            continue;
        }
        const size_t level = stack.size();
        const XNode* container = top.node;
        if (open(child, level, container)) {
            if (stack.size() >= static_cast<size_t>(kMaxDepth)) {
                out.mError = EOVERFLOW; // deeper than a reader accepts
                break;
            }
            stack.push_back({child, 0});
        }
    }
    if (fileMode)
        Put(out, "</plist>\n");
    return out.mError;
}

namespace {

// Borrows the file; SaveFile opens and closes it.
class FileOutput : public XNode::Output
{
public:
    explicit FileOutput(FILE* file) : mFile(file) {}
    void WriteBytes(const char* data, size_t size) override
    {
        // Should errno be 0, the 5 keeps a failed write from looking like success.
        if (!mError && size && std::fwrite(data, 1, size, mFile) != size)
            mError = errno ? errno : 5;
    }

private:
    FILE* mFile;
};

} // namespace

// Writes beside the target and renames at the end, so a failed write leaves the existing file as
// it was. Returns 0 or the first error met.
int XNode::SaveFile(const XNode* root, const char* path, int options)
{
    const std::string temporary = std::string(path) + ".tmp";
    errno = 0;
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file)
        return errno ? errno : 5;
    FileOutput out(file);
    int result = Write(root, out, options | kWriteFile);
    errno = 0;
    if (std::fflush(file) != 0 && !result)
        result = errno ? errno : 5;
    // The close stands first in the condition so that it runs even after an earlier error. Its own
    // failure counts, as buffered data may be refused this late.
    if (std::fclose(file) != 0 && !result)
        result = errno ? errno : 5;
    if (!result && std::rename(temporary.c_str(), path) != 0)
        result = errno ? errno : 5;
    if (result)
        std::remove(temporary.c_str());
    return result;
}

} // namespace QF
