#pragma once

#include <cstdarg>
#include <cstddef>

// The patch engine's own small XML tree: patches, parts and instance documents are read into
// it and written from it. One node type serves elements and attributes; an element's children
// are its attributes (in document order) followed by its child elements.
struct X7XmlNode
{
    // Add flags: bit 0 makes the node an attribute, bit 1 appends it to the parent's children
    // (without it the node goes right after the given node).
    enum AddFlags
    {
        Attribute = 1,
        Append = 2
    };

    X7XmlNode(const char* name, const char* value, bool isAttribute);
    ~X7XmlNode();
    X7XmlNode(const X7XmlNode&) = delete;
    X7XmlNode& operator=(const X7XmlNode&) = delete;

    // With Append, `at` is the parent; otherwise the node after which the new one goes.
    // Null when no name is given.
    static X7XmlNode* add(X7XmlNode* at, const char* name, const char* value, int flags);
    static X7XmlNode* addChildf(X7XmlNode* at, const char* name, int flags, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static X7XmlNode* addAttribute(X7XmlNode* after, const char* name, const char* value)
    {
        return add(after, name, value, Attribute);
    }
    // The writers' adders: the value is printf-formatted (a format over 128 characters is
    // taken as it is, a null one gives no value; output is cut at 1023 characters).
    static X7XmlNode* appendAttributef(X7XmlNode* parent, const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static X7XmlNode* addElementf(X7XmlNode* after, const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static X7XmlNode* addAttributef(X7XmlNode* after, const char* name, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static X7XmlNode* addv(X7XmlNode* at, const char* name, int flags, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));

    // The first child element (not attribute) or attribute of that name, case-insensitive.
    X7XmlNode* child(const char* name, bool attribute) const;

    char* name = nullptr;
    char* value = nullptr;
    X7XmlNode* firstChild = nullptr;
    X7XmlNode* next = nullptr;
    bool isAttribute = false;
};

// Equal length and equal bytes after OR-ing each with 0x20 (ASCII letters case-insensitive).
bool xmlNameEqualsNoCase(const char* a, const char* b);

// Deepest element nesting the reader follows; deeper elements end the read with the tree
// built so far, so that a hostile document cannot exhaust the stack.
constexpr int X7XmlMaxDepth = 256;

// Reads at most `length` bytes. Returns the first top-level element (its siblings follow when
// `end` is given, which then receives the stop position), or null. The caller deletes it.
X7XmlNode* x7ParseXmlText(const char* text, std::size_t length, const char** end);
// The parse entry of every patch reader: leading blanks, tabs, CR and LF are skipped, then the
// text must start with "<"; only the first top-level element is kept.
X7XmlNode* x7ParseDocument(const char* text, std::size_t length);
// The text of the tree (declaration, tab indentation, CR LF line ends), NUL-terminated, with
// its length without the terminator; the caller frees it with delete[]. Null when the root has
// no name. A null or empty encoding leaves the encoding out of the declaration.
char* x7WriteXmlDocument(const X7XmlNode* root, std::size_t& length, const char* encoding);
// For an "X7Part" element: its Type value, and its Name value in `name` (null when absent).
const char* x7PartTypeAndName(const X7XmlNode* node, const char** name);

// A decimal number with "." or "," as point and an optional exponent; leaves `value` alone
// when the text holds no digits. False when nothing was read.
bool x7ParseNumber(const char* text, float& value);
// A real as documents store it: "%.8f" with the zeros after the third character cut, so that
// 0.5 reads "0.5", 1 reads "1.0" and 100 reads "100.". `buffer` holds at least 64 bytes.
const char* x7NumberText(char* buffer, float value);
// True for a value starting with "1", "T", "t", or "on" in any case.
bool x7TextIsTrue(const X7XmlNode* node);
bool x7TextIsTrue(const char* text);

// A growing byte buffer that stays NUL-terminated.
class X7StringBuffer
{
public:
    explicit X7StringBuffer(int capacity = 1024);
    ~X7StringBuffer();
    X7StringBuffer(const X7StringBuffer&) = delete;
    X7StringBuffer& operator=(const X7StringBuffer&) = delete;

    // Size 0 appends the C string; otherwise exactly size bytes.
    void append(const char* text, int size = 0);
    int length() const { return m_length; }
    const char* data() const { return m_data; }
    // Hands the bytes over (delete[]); the buffer is empty afterwards.
    char* take();

private:
    void reserve(int bytes);

    int m_length = 0;
    int m_capacity = 0;
    char* m_data = nullptr;
};
