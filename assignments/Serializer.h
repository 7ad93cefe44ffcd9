#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QObject;
class QQmlComponent;
class QQmlEngine;
class QString;
class QUrl;

namespace veyAssignments {

// Reads controller assignment scripts (a subset of QML) into plain records, so that the
// program can inspect, extend and write an assignment back as text before the QML engine
// loads it. Expressions, function bodies and behavior bodies are kept as raw text.
class Serializer
{
public:
    struct Property;
    struct Function;
    struct Behavior;

    struct Array
    {
        std::vector<Property> items;
    };

    // One QML object. `imports` is filled on the root record only.
    struct Component
    {
        std::string name;
        std::vector<Property> properties;
        std::vector<Function> functions;
        std::vector<Component> components;
        std::vector<Behavior> behaviors;
        std::vector<std::string> imports;

        // Appends the other's name text and each of its member lists.
        Component& operator+=(const Component& other);
    };

    enum ValueKind : int
    {
        NoValue = -1,
        ExpressionValue = 0,
        ComponentValue = 1,
        ArrayValue = 2
    };

    struct Property
    {
        std::string name;
        std::string type;
        std::string value;
        Component objectValue;
        Array arrayValue;
        int kind = NoValue;
        bool isDeclaration = false;
        bool isReadonly = false;

        // Appends texts, object and list items; takes the other's kind only while this one
        // has none. The flags stay as they are.
        Property& operator+=(const Property& other);
    };

    struct Function
    {
        std::string name;
        std::string parameters;
        std::string body;
    };

    struct Behavior
    {
        std::string type;
        std::string propertyName;
        std::string body;
    };

    // A text the grammar cannot read: `position` is where the expected element was looked
    // for; callers report the input from there to its end.
    class ExpectationFailure : public std::runtime_error
    {
    public:
        explicit ExpectationFailure(std::size_t position);
        std::size_t position;
    };

    // Deeper nesting of objects, lists, blocks or bracket groups is refused as a parse
    // failure, so that a hostile script cannot exhaust the stack.
    static constexpr int MaxNestingDepth = 256;

    // First pass: copies the text without its comments. Stops (successfully) at the first
    // byte 0x80..0xFF outside a string literal; throws on an unterminated string literal.
    class CommentGrammar
    {
    public:
        std::string parse(const std::string& text) const;
    };

    // Second pass: reads the comment-free text into the root object with its imports.
    // Throws ExpectationFailure; text after the root object's closing brace is ignored.
    class Grammar
    {
    public:
        Component parse(const std::string& text) const;
    };

    // Parses both passes. On success replaces the document and returns true; on failure
    // keeps the document, stores the rest of the input from the failure point in
    // `errorText`, logs it and returns false.
    bool parse(const std::string& text, std::string& errorText);

    const Component& document() const { return m_document; }

    // The QML side: builds in the engine it shares with its script thread.
    Serializer();
    explicit Serializer(std::shared_ptr<QQmlEngine> engine);
    ~Serializer();
    Serializer(const Serializer&) = delete;
    Serializer& operator=(const Serializer&) = delete;

    // Writes the document as QML (imports once), replaces the component and the object made
    // from it, and returns the new object (owned here); null, with the QML errors and the
    // numbered text logged, when it does not load. A failed build keeps the object it had, but
    // no component.
    QObject* createComponent();
    // Parses, then rebuilds. False when the text does not parse (the running object stays)
    // or when no object results.
    bool loadFromText(const QString& text);
    // The same for a local or "qrc" file, read as UTF-8.
    bool loadFromUrl(const QUrl& url);

    QObject* object() const { return m_object; }
    QQmlComponent* component() const { return m_component; }
    // Deletes the object and its component; the document stays for a rebuild.
    void dropObject();

private:
    Component m_document;
    std::shared_ptr<QQmlEngine> m_engine;
    QQmlComponent* m_component = nullptr;
    QObject* m_object = nullptr;
};

bool operator==(const Serializer::Component& a, const Serializer::Component& b);
bool operator==(const Serializer::Property& a, const Serializer::Property& b);
bool operator==(const Serializer::Function& a, const Serializer::Function& b);
bool operator==(const Serializer::Behavior& a, const Serializer::Behavior& b);
bool operator==(const Serializer::Array& a, const Serializer::Array& b);

} // namespace veyAssignments
