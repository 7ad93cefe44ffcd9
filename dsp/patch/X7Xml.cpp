/*
 * Converts between XML text and a tree of X7XmlNode, where attributes and child elements share one
 * linked list under their parent. Reader builds the tree by mutual recursion of level and element,
 * placing attributes before child elements, an order x7PartTypeAndName relies on. Trees can also
 * be built by hand with the add functions, and writeNodes turns them back into text through
 * X7StringBuffer. Nodes own their strings, children and following siblings. Number and switch
 * texts have their own tolerant parsers at the end.
 */
#include "dsp/patch/X7Xml.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The source needs no terminator. The copy comes from new[], matching the delete[] in the node
// destructor.
char* copyText(const char* text, std::size_t length)
{
    char* copy = new char[length + 1];
    if (length)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* copyText(const char* text)
{
    // Null stays null, because the writer tells a missing value (<a/>) from an empty one
    // (<a></a>).
    return text ? copyText(text, std::strlen(text)) : nullptr;
}

// Replaces the five standard entities; any other ampersand stays as it is.
char* decode(const char* text, std::size_t length, bool trimEnd)
{
    if (trimEnd) {
        while (length > 0) {
            const char c = text[length - 1];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                break;
            --length;
        }
    }
    static const struct
    {
        const char* entity;
        std::size_t size;
        char character;
    } kEntities[] = {
        {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
    // An entity only ever shrinks to one character, so the source length is enough room.
    char* out = new char[length + 1];
    if (!std::memchr(text, '&', length)) {
        std::memcpy(out, text, length);
        out[length] = '\0';
        return out;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < length;) {
        if (text[i] == '&') {
            bool replaced = false;
            for (const auto& e : kEntities) {
                // The length test comes first, so an entity cut off at the end is not compared
                // past the text.
                if (length - i >= e.size && std::memcmp(text + i, e.entity, e.size) == 0) {
                    out[n++] = e.character;
                    // Output is not scanned again: "&amp;lt;" becomes "&lt;" and not "<".
                    i += e.size;
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        out[n++] = text[i++];
    }
    out[n] = '\0';
    return out;
}

// Inside a tag these characters also count as separators. Bytes not listed, such as ':' or those
// of UTF-8 letters, belong to the name.
bool endsName(char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '"':
    case '\'':
    case '/':
    case '<':
    case '=':
    case '>':
        return true;
    default:
        return false;
    }
}

// The node may head a whole chain, but last then points at the head. Appending again would cut off
// the rest of the chain, so a chain has to be the final addition.
void appendChild(X7XmlNode* parent, X7XmlNode*& last, X7XmlNode* node)
{
    if (last)
        last->next = node;
    else
        parent->firstChild = node;
    last = node;
}

// A cursor over text that is neither copied nor terminated, so each read is checked against end
// and the text must outlive the reader. level collects siblings and calls element for each one;
// element calls level for its children.
class Reader
{
public:
    Reader(const char* text, std::size_t length) : p(text), end(text + length) {}

    // One level: elements up to the closing tag of the enclosing element (or the end).
    // With `single`, stops after the first complete element.
    X7XmlNode* level(int depth, bool single)
    {
        X7XmlNode* first = nullptr;
        X7XmlNode* last = nullptr;
        while (p < end) {
            // Text ahead of a tag is dropped here, so in <a>x<b/>y</a> only x is kept, read by
            // element before it descends.
            while (p < end && *p != '<')
                ++p;
            if (p >= end)
                break;
            // Declarations and comments are skipped to the next '>' and leave no node.
            if (p + 1 < end && (p[1] == '?' || p[1] == '!')) {
                skipPast('>');
                continue;
            }
            // The name of a closing tag is not compared; it closes whichever element is open at
            // this level.
            if (p + 1 < end && p[1] == '/') {
                skipPast('>');
                break;
            }
            ++p; // '<'
            X7XmlNode* element = this->element(depth);
            // A '<' without a name ends the level; the siblings read so far are kept.
            if (!element)
                break;
            if (last)
                last->next = element;
            else
                first = element;
            last = element;
            if (single || stopped)
                break;
        }
        return first;
    }

    // Set when the depth limit is reached. Each enclosing level tests it after its current
    // element, so the whole recursion unwinds with the nodes read so far.
    bool stopped = false;
    // Public because x7ParseXmlText reports where reading ended.
    const char* p;

private:
    void skipPast(char c)
    {
        while (p < end && *p != c)
            ++p;
        if (p < end)
            ++p;
    }

    // Leaves p on the character that ended the name. An empty name leaves p unmoved, which is how
    // element detects it.
    const char* name()
    {
        const char* start = p;
        while (p < end && !endsName(*p))
            ++p;
        return start;
    }

    // Expects p just behind '<'. For an element with content, the nested level call consumes the
    // closing tag, so p ends up behind it.
    X7XmlNode* element(int depth)
    {
        const char* start = name();
        if (p == start) {
            skipPast('>');
            return nullptr;
        }
        auto* node = new X7XmlNode(nullptr, nullptr, false);
        node->name = decode(start, static_cast<std::size_t>(p - start), true);
        X7XmlNode* last = nullptr;
        bool empty = false;
        while (p < end && *p != '>') {
            if (*p == '/' && p + 1 < end && p[1] == '>') {
                empty = true;
                // Stops on '>' so that both tag forms share the step past it below.
                ++p;
                break;
            }
            // Skipping separators here guarantees that the name read next has at least one
            // character, so each pass moves forward.
            if (endsName(*p)) {
                ++p;
                continue;
            }
            const char* attributeName = name();
            auto* attribute = new X7XmlNode(nullptr, nullptr, true);
            attribute->name = decode(attributeName, static_cast<std::size_t>(p - attributeName), true);
            appendChild(node, last, attribute);
            // An attribute without '=' keeps a null value.
            if (p < end && *p == '=') {
                ++p;
                // A quoted value runs to its own closing quote, so that "=" and the other
                // quote survive inside it; an unquoted one to the next blank or tag end.
                char quote = 0;
                if (p < end && (*p == '"' || *p == '\'')) {
                    quote = *p;
                    ++p;
                }
                const char* valueStart = p;
                while (p < end && *p != '<' &&
                       (quote ? *p != quote
                              : (*p != '>' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')))
                    ++p;
                // Entities are decoded after the value has been delimited, so &quot; cannot end
                // it. Blanks at its end are kept, unlike those of names.
                attribute->value = decode(valueStart, static_cast<std::size_t>(p - valueStart), false);
                if (quote && p < end && *p == quote)
                    ++p;
            }
        }
        if (p >= end)
            return node; // unterminated start tag: what was read is kept
        ++p;             // '>'
        if (empty)
            return node;
        // Spaces are not skipped, so leading ones stay part of the text. A line break and tabs
        // before a child element produce no value.
        while (p < end && (*p == '\r' || *p == '\n' || *p == '\t'))
            ++p;
        if (p < end && *p != '<') {
            const char* textStart = p;
            while (p < end && *p != '<')
                ++p;
            node->value = decode(textStart, static_cast<std::size_t>(p - textStart), false);
        }
        // The root has depth 0, so a tree has at most X7XmlMaxDepth levels, which bounds the
        // recursion here, in the writer and in the destructor. A self-closing element has already
        // returned and does not trigger the stop.
        if (depth + 1 >= X7XmlMaxDepth) {
            stopped = true;
            return node;
        }
        // Children arrive as one finished chain and are attached last, behind the attributes.
        if (X7XmlNode* children = level(depth + 1, false))
            appendChild(node, last, children);
        return node;
    }

    const char* end;
};

// Plain stretches are copied in one piece between entities: a<b is appended as "a", "&lt;" and
// "b".
void writeEscaped(X7StringBuffer& out, const char* text)
{
    if (!text)
        return;
    const char* run = text;
    for (const char* c = text; *c; ++c) {
        const char* entity = nullptr;
        switch (*c) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        default:
            continue;
        }
        // The test is essential: append takes a size of 0 as a request to measure the text and
        // would add the whole remainder.
        if (c > run)
            out.append(run, static_cast<int>(c - run));
        out.append(entity);
        run = c + 1;
    }
    out.append(run);
}

void writeTabs(X7StringBuffer& out, int depth)
{
    for (int i = 0; i < depth; ++i)
        out.append("\t", 1);
}

// Only these nodes fit into a start tag. An attribute that has children or lacks a value is
// written as a child element instead.
bool isValueAttribute(const X7XmlNode* node)
{
    return node->isAttribute && node->value && !node->firstChild;
}

// Siblings are handled by the loop and children by recursion, so siblings following the root are
// written as well.
void writeNodes(X7StringBuffer& out, const X7XmlNode* node, int depth)
{
    for (; node; node = node->next) {
        // At depth 0 no parent has written the attribute, so it goes out as an element.
        if (depth > 0 && isValueAttribute(node))
            continue; // its parent wrote it
        // A node without a name is left out together with its children.
        if (!node->name)
            continue;
        writeTabs(out, depth);
        out.append("<", 1);
        out.append(node->name);
        bool elementChildren = false;
        for (const X7XmlNode* c = node->firstChild; c; c = c->next) {
            if (isValueAttribute(c)) {
                out.append(" ", 1);
                out.append(c->name);
                out.append("=\"", 2);
                writeEscaped(out, c->value);
                out.append("\"", 1);
            } else {
                elementChildren = true;
            }
        }
        // Three forms: <a/> with neither value nor element children, <a>v</a> on one line with a
        // value alone, and children on lines of their own, one tab deeper.
        if (!elementChildren && !node->value) {
            out.append("/>\r\n", 4);
        } else if (!elementChildren) {
            out.append(">", 1);
            writeEscaped(out, node->value);
            out.append("</", 2);
            out.append(node->name);
            out.append(">\r\n", 3);
        } else {
            out.append(">", 1);
            if (node->value) {
                out.append("\r\n", 2);
                writeTabs(out, depth + 1);
                writeEscaped(out, node->value);
            }
            out.append("\r\n", 2);
            writeNodes(out, node->firstChild, depth + 1);
            writeTabs(out, depth);
            out.append("</", 2);
            out.append(node->name);
            out.append(">\r\n", 3);
        }
    }
}

} // namespace

X7XmlNode::X7XmlNode(const char* name, const char* value, bool attribute)
    : name(copyText(name)), value(copyText(value)), isAttribute(attribute)
{
}

// Deleting a node also frees all siblings after it. To remove a single node, unlink it and set its
// next to null first.
X7XmlNode::~X7XmlNode()
{
    delete[] name;
    delete[] value;
    delete firstChild;
    // Siblings are freed one after the other, not recursively: long lists must not nest
    // destructor calls.
    X7XmlNode* sibling = next;
    while (sibling) {
        X7XmlNode* following = sibling->next;
        // Cutting the link leaves each sibling's destructor without a list to follow.
        sibling->next = nullptr;
        delete sibling;
        sibling = following;
    }
}

// The meaning of at depends on the flags: with Append it is the parent and the node goes to the
// end of its children, otherwise it is a sibling and the node is inserted right behind it. Without
// at, the caller owns the new node.
X7XmlNode* X7XmlNode::add(X7XmlNode* at, const char* name, const char* value, int flags)
{
    if (!name)
        return nullptr;
    auto* node = new X7XmlNode(name, value, flags & Attribute);
    if (!at)
        return node;
    if (flags & Append) {
        X7XmlNode** link = &at->firstChild;
        // Walks the whole child list, so each append costs time in proportion to the children
        // already there.
        while (*link)
            link = &(*link)->next;
        *link = node;
    } else {
        node->next = at->next;
        at->next = node;
    }
    return node;
}

X7XmlNode* X7XmlNode::addv(X7XmlNode* at, const char* name, int flags, const char* format, va_list args)
{
    if (!format)
        return add(at, name, nullptr, flags);
    // A format longer than 128 characters is stored literally, without expanding placeholders.
    if (std::strlen(format) > 128)
        return add(at, name, format, flags);
    char buffer[1024];
    // Formatted text is cut to 1023 characters to fit the buffer.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return add(at, name, buffer, flags);
}

// Despite the name, at is treated as a sibling unless flags contains Append.
X7XmlNode* X7XmlNode::addChildf(X7XmlNode* at, const char* name, int flags, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    X7XmlNode* node = addv(at, name, flags, format, args);
    va_end(args);
    return node;
}

X7XmlNode* X7XmlNode::appendAttributef(X7XmlNode* parent, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    X7XmlNode* node = addv(parent, name, Attribute | Append, format, args);
    va_end(args);
    return node;
}

// Without flags the new node is an element, placed directly behind after in the same list.
X7XmlNode* X7XmlNode::addElementf(X7XmlNode* after, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    X7XmlNode* node = addv(after, name, 0, format, args);
    va_end(args);
    return node;
}

X7XmlNode* X7XmlNode::addAttributef(X7XmlNode* after, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    X7XmlNode* node = addv(after, name, Attribute, format, args);
    va_end(args);
    return node;
}

const char* x7NumberText(char* buffer, float value)
{
    const int n = std::snprintf(buffer, 64, "%.8f", static_cast<double>(value));
    int end = n < 63 ? n : 63;
    while (end > 3 && buffer[end - 1] == '0')
        --end;
    buffer[end] = '\0';
    return buffer;
}

// Returns the first match in list order; the node still belongs to this tree.
X7XmlNode* X7XmlNode::child(const char* childName, bool attribute) const
{
    for (X7XmlNode* c = firstChild; c; c = c->next)
        if (c->isAttribute == attribute && xmlNameEqualsNoCase(c->name, childName))
            return c;
    return nullptr;
}

bool xmlNameEqualsNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    const std::size_t n = std::strlen(a);
    if (n != std::strlen(b))
        return false;
    // Setting bit 0x20 folds ASCII case without a locale: 'A' (0x41) becomes 'a' (0x61). It also
    // equates a few other pairs, such as '[' and '{'.
    for (std::size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(a[i]) | 0x20) != (static_cast<unsigned char>(b[i]) | 0x20))
            return false;
    return true;
}

// The presence of end selects the mode: without it one element is read, with it all siblings up to
// the end or an unmatched closing tag, and the stopping position is returned. The caller owns the
// returned list.
X7XmlNode* x7ParseXmlText(const char* text, std::size_t length, const char** end)
{
    if (!text)
        return nullptr;
    Reader reader(text, length);
    X7XmlNode* root = reader.level(0, end == nullptr);
    if (end)
        *end = reader.p;
    return root;
}

X7XmlNode* x7ParseDocument(const char* text, std::size_t length)
{
    if (!text || length == 0)
        return nullptr;
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r'))
        ++i;
    // The first character after blanks must be '<', so plain text is rejected before any node is
    // made.
    if (i >= length || text[i] != '<')
        return nullptr;
    // Passing no end reads just the root; text behind it is ignored.
    return x7ParseXmlText(text + i, length - i, nullptr);
}

// The caller frees the result with delete[]. length leaves out the terminator and is 0 when null
// is returned.
char* x7WriteXmlDocument(const X7XmlNode* root, std::size_t& length, const char* encoding)
{
    length = 0;
    if (!root || !root->name)
        return nullptr;
    X7StringBuffer out(1024);
    out.append("<?xml version=\"1.0\"");
    // The encoding is only named in the declaration; the text itself is not converted.
    if (encoding && *encoding) {
        out.append(" encoding=\"");
        out.append(encoding);
        out.append("\"");
    }
    out.append("?>\r\n");
    writeNodes(out, root, 0);
    length = static_cast<std::size_t>(out.length());
    return out.take();
}

// Both results point into the node's own strings and last only as long as it does. The name can be
// set even when the returned type is null.
const char* x7PartTypeAndName(const X7XmlNode* node, const char** name)
{
    if (name)
        *name = nullptr;
    if (!node || node->isAttribute || !xmlNameEqualsNoCase(node->name, "X7Part"))
        return nullptr;
    const char* type = nullptr;
    const char* partName = nullptr;
    // Stops at the first element or valueless attribute, so it only sees attributes at the front
    // of the list.
    for (const X7XmlNode* c = node->firstChild; c && c->isAttribute && c->value; c = c->next) {
        if (!type && xmlNameEqualsNoCase(c->name, "Type"))
            type = c->value;
        else if (!partName && xmlNameEqualsNoCase(c->name, "Name"))
            partName = c->value;
        if (type && partName)
            break;
    }
    if (name)
        *name = partName;
    return type;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads sign, integer and fraction digits; false when there are none.
bool readDecimal(const char*& p, double& result)
{
    // Blanks and the sign are consumed even when no number follows, so p may have moved on
    // failure.
    while (*p == ' ' || *p == '\t')
        ++p;
    double sign = 1.0;
    if (*p == '-' || *p == '+') {
        sign = *p == '-' ? -1.0 : 1.0;
        ++p;
    }
    double value = 0.0;
    if (!isDigit(*p) && !((*p == '.' || *p == ',') && isDigit(p[1])))
        return false;
    while (isDigit(*p))
        value = value * 10.0 + (*p++ - '0');
    // A comma counts as the decimal separator, never as grouping: "1,5" is 1.5 and "1,000" is 1.
    if ((*p == '.' || *p == ',') && isDigit(p[1])) {
        ++p;
        double weight = 0.1;
        while (isDigit(*p)) {
            value += (*p++ - '0') * weight;
            weight *= 0.1;
        }
    }
    result = sign * value;
    return true;
}

} // namespace

// Text after the number is ignored, so "3 dB" gives 3. On failure value keeps what it had.
bool x7ParseNumber(const char* text, float& value)
{
    if (!text)
        return false;
    const char* p = text;
    double result = 0.0;
    if (!readDecimal(p, result))
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        double exponent = 0.0;
        // A missing exponent stays 0 and multiplies by 1, so "2e" reads as 2 while "2e3" gives
        // 2000.
        readDecimal(p, exponent);
        result *= std::pow(10.0, exponent);
    }
    value = static_cast<float>(result);
    return true;
}

// Only the first letters count: "10", "true" and "On" are true, while "2" and "yes" are false.
// Reading v[1] is within bounds because v[0] is not the terminator there.
bool x7TextIsTrue(const char* v)
{
    if (!v)
        return false;
    if (v[0] == '1' || v[0] == 'T' || v[0] == 't')
        return true;
    return (v[0] == 'O' || v[0] == 'o') && (v[1] == 'N' || v[1] == 'n');
}

bool x7TextIsTrue(const X7XmlNode* node)
{
    return node && x7TextIsTrue(node->value);
}

// At least one byte is reserved, since the buffer always holds a terminated string.
X7StringBuffer::X7StringBuffer(int capacity)
{
    reserve(capacity > 0 ? capacity : 1);
    m_data[0] = '\0';
}

X7StringBuffer::~X7StringBuffer()
{
    delete[] m_data;
}

void X7StringBuffer::reserve(int bytes)
{
    if (bytes <= m_capacity)
        return;
    char* grown = new char[static_cast<std::size_t>(bytes)];
    // The extra byte carries the terminator along.
    if (m_data)
        std::memcpy(grown, m_data, static_cast<std::size_t>(m_length) + 1);
    delete[] m_data;
    m_data = grown;
    m_capacity = bytes;
}

void X7StringBuffer::append(const char* text, int size)
{
    if (!text)
        return;
    const int bytes = size > 0 ? size : static_cast<int>(std::strlen(text));
    // Growing by half beyond the need keeps many small appends from copying each time: a need of
    // 1100 bytes reserves 1650. The text must not lie inside this buffer, as growing frees the old
    // array.
    if (m_length + bytes + 1 > m_capacity)
        reserve((m_length + bytes + 1) * 3 / 2);
    std::memcpy(m_data + m_length, text, static_cast<std::size_t>(bytes));
    m_length += bytes;
    m_data[m_length] = '\0';
}

char* X7StringBuffer::take()
{
    char* data = m_data;
    m_data = nullptr;
    // Capacity has to be zeroed before reserve, which would otherwise return early and leave
    // m_data null. The buffer stays usable as an empty string, and the caller now owns the old
    // array.
    m_capacity = 0;
    m_length = 0;
    reserve(1);
    m_data[0] = '\0';
    return data;
}
