#include "assignments/Serializer.h"

#include "assignments/QmlWriter.h"

#include <QDebug>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QUrl>

namespace veyAssignments {

namespace {

using Component = Serializer::Component;
using Property = Serializer::Property;
using Failure = Serializer::ExpectationFailure;

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}
bool isSpace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isIdentifierChar(char c)
{
    return c == '_' || c == '.' || c == '<' || c == '>' || isDigit(c) || (c >= 'a' && c <= 'z') || isUpper(c);
}

// Shared by both passes: a double-quoted literal, kept as written. Only a backslash right
// before a quote protects it; anything else between the quotes is taken as it is.
bool stringLiteral(const std::string& s, std::size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"')
        return false;
    std::size_t p = pos + 1;
    for (;;) {
        if (p + 1 < s.size() && s[p] == '\\' && s[p + 1] == '"')
            p += 2;
        else if (p < s.size() && s[p] != '"' && isAscii(s[p]))
            ++p;
        else
            break;
    }
    if (p >= s.size() || s[p] != '"')
        throw Failure(p);
    out.append(s, pos, p + 1 - pos);
    pos = p + 1;
    return true;
}

// The assignment grammar as a recursive-descent reader. A rule returns false for a soft
// failure (the caller tries its next alternative, the position is restored by the rule)
// and throws Failure where an expected element is missing.
class Reader
{
public:
    explicit Reader(const std::string& text) : s(text) {}

    Component document()
    {
        Component doc;
        std::size_t pos = 0;
        std::string import;
        while (importStatement(pos, import)) {
            doc.imports.push_back(import);
            import.clear();
        }
        Component root;
        skip(pos);
        if (!component(pos, root))
            throw Failure(pos);
        doc += root;
        return doc;
    }

private:
    const std::string& s;
    int depth = 0;

    struct DepthGuard
    {
        DepthGuard(int& d, std::size_t pos) : depth(d)
        {
            if (++depth > Serializer::MaxNestingDepth)
                throw Failure(pos);
        }
        ~DepthGuard() { --depth; }
        int& depth;
    };

    char at(std::size_t p) const { return p < s.size() ? s[p] : '\0'; }
    bool atEnd(std::size_t p) const { return p >= s.size(); }
    void skip(std::size_t& pos) const
    {
        while (pos < s.size() && isSpace(s[pos]))
            ++pos;
    }
    bool literal(std::size_t& pos, const char* word) const
    {
        skip(pos);
        const std::size_t n = std::char_traits<char>::length(word);
        if (s.compare(pos, n, word) != 0)
            return false;
        pos += n;
        return true;
    }
    void expectChar(std::size_t& pos, char c) const
    {
        skip(pos);
        if (at(pos) != c || atEnd(pos))
            throw Failure(pos);
        ++pos;
    }

    bool identifier(std::size_t& pos, std::string& out) const
    {
        if (atEnd(pos) || isDigit(s[pos]) || !isIdentifierChar(s[pos]))
            return false;
        const std::size_t start = pos;
        while (pos < s.size() && isIdentifierChar(s[pos]))
            ++pos;
        out.append(s, start, pos - start);
        return true;
    }

    bool version(std::size_t& pos, std::string& out) const
    {
        std::size_t p = pos;
        while (p < s.size() && isDigit(s[p]))
            ++p;
        if (at(p) != '.' || atEnd(p))
            return false;
        ++p;
        while (p < s.size() && isDigit(s[p]))
            ++p;
        out.append(s, pos, p - pos);
        pos = p;
        return true;
    }

    bool importStatement(std::size_t& pos, std::string& out) const
    {
        std::size_t p = pos;
        if (!literal(p, "import"))
            return false;
        skip(p);
        if (!stringLiteral(s, p, out) && !moduleImport(p, out))
            throw Failure(p);
        pos = p;
        return true;
    }

    bool moduleImport(std::size_t& pos, std::string& out) const
    {
        std::size_t p = pos;
        std::string text;
        if (!identifier(p, text))
            return false;
        const std::size_t wsStart = p;
        while (p < s.size() && isSpace(s[p]))
            ++p;
        if (p == wsStart)
            throw Failure(p);
        text.append(s, wsStart, p - wsStart);
        if (!version(p, text))
            throw Failure(p);
        out += text;
        pos = p;
        return true;
    }

    // Lexical: an upper-case letter, the rest of the name, optional whitespace, "{".
    bool typeName(std::size_t& pos, std::string& out) const
    {
        std::size_t p = pos;
        if (!isUpper(at(p)))
            return false;
        ++p;
        std::string rest;
        if (!identifier(p, rest))
            return false;
        skip(p);
        if (at(p) != '{' || atEnd(p))
            return false;
        out += s[pos];
        out += rest;
        pos = p + 1;
        return true;
    }

    bool component(std::size_t& pos, Component& out)
    {
        std::size_t p = pos;
        skip(p);
        std::string name;
        if (!typeName(p, name))
            return false;
        DepthGuard guard(depth, p);
        Component c;
        c.name = std::move(name);
        for (;;) {
            Serializer::Behavior b;
            Component child;
            Serializer::Function f;
            Property prop;
            if (behavior(p, b))
                c.behaviors.push_back(std::move(b));
            else if (component(p, child))
                c.components.push_back(std::move(child));
            else if (function(p, f))
                c.functions.push_back(std::move(f));
            else if (property(p, prop))
                c.properties.push_back(std::move(prop));
            else
                break;
        }
        expectChar(p, '}');
        out += c;
        pos = p;
        return true;
    }

    bool behavior(std::size_t& pos, Serializer::Behavior& out)
    {
        std::size_t p = pos;
        skip(p);
        Serializer::Behavior b;
        if (!identifier(p, b.type) || !literal(p, "on"))
            return false;
        skip(p);
        if (!identifier(p, b.propertyName))
            throw Failure(p);
        skip(p);
        if (!block(p, b.body))
            throw Failure(p);
        out = std::move(b);
        pos = p;
        return true;
    }

    bool function(std::size_t& pos, Serializer::Function& out)
    {
        std::size_t p = pos;
        if (!literal(p, "function"))
            return false;
        Serializer::Function f;
        skip(p);
        if (!identifier(p, f.name))
            throw Failure(p);
        expectChar(p, '(');
        for (;;) {
            skip(p);
            if (atEnd(p) || s[p] == ')' || !isAscii(s[p]))
                break;
            f.parameters += s[p++];
        }
        expectChar(p, ')');
        skip(p);
        if (!block(p, f.body))
            throw Failure(p);
        out = std::move(f);
        pos = p;
        return true;
    }

    // Both alternatives fill the same record, so what a failed declaration set stays.
    bool property(std::size_t& pos, Property& out)
    {
        return propertyDeclaration(pos, out) || propertyAssignment(pos, out);
    }

    bool propertyDeclaration(std::size_t& pos, Property& out)
    {
        std::size_t p = pos;
        std::size_t q = p;
        if (literal(q, "readonly")) {
            out.isReadonly = true;
            p = q;
        }
        if (!literal(p, "property"))
            return false;
        out.isDeclaration = true;
        skip(p);
        if (!identifier(p, out.type))
            return false;
        skip(p);
        std::string name;
        if (!identifier(p, name))
            return false;
        out.name += name;
        q = p;
        if (literal(q, ":")) {
            p = q;
            propertyValueExpected(p, out);
        }
        pos = p;
        return true;
    }

    bool propertyAssignment(std::size_t& pos, Property& out)
    {
        std::size_t p = pos;
        skip(p);
        std::string name;
        if (!identifier(p, name))
            return false;
        out.name += name;
        expectChar(p, ':');
        out.isDeclaration = false;
        propertyValueExpected(p, out);
        pos = p;
        return true;
    }

    void propertyValueExpected(std::size_t& pos, Property& out)
    {
        Property value;
        skip(pos);
        if (!propertyValue(pos, value))
            throw Failure(pos);
        out += value;
    }

    bool propertyValue(std::size_t& pos, Property& out)
    {
        std::size_t p = pos;
        skip(p);
        Property v;
        if (array(p, v.arrayValue))
            v.kind = Serializer::ArrayValue;
        else if (component(p, v.objectValue))
            v.kind = Serializer::ComponentValue;
        else if (valueText(p, v.value))
            v.kind = Serializer::ExpressionValue;
        else
            return false;
        for (;;) {
            std::size_t q = p;
            skip(q);
            if (at(q) == ';' || at(q) == ',')
                p = q + 1;
            else
                break;
        }
        out = std::move(v);
        pos = p;
        return true;
    }

    bool array(std::size_t& pos, Serializer::Array& out)
    {
        std::size_t p = pos;
        skip(p);
        if (at(p) != '[' || atEnd(p))
            return false;
        DepthGuard guard(depth, p);
        ++p;
        Serializer::Array a;
        Property item;
        // An empty value before "}" consumes nothing; taking it again would never end.
        for (std::size_t before = p; propertyValue(p, item) && p != before; before = p) {
            a.items.push_back(std::move(item));
            item = Property();
        }
        expectChar(p, ']');
        out = std::move(a);
        pos = p;
        return true;
    }

    bool valueText(std::size_t& pos, std::string& out)
    {
        std::size_t p = pos;
        skip(p);
        if (block(p, out) || expressionStatement(p, out)) {
            pos = p;
            return true;
        }
        return false;
    }

    // Lexical: braces balanced by count; a non-ASCII byte or the end makes it no block.
    bool block(std::size_t& pos, std::string& out)
    {
        if (at(pos) != '{' || atEnd(pos))
            return false;
        DepthGuard guard(depth, pos);
        std::size_t p = pos + 1;
        std::string inner;
        for (;;) {
            if (atEnd(p) || !isAscii(s[p]))
                return false;
            if (s[p] == '}')
                break;
            if (s[p] == '{') {
                if (!block(p, inner))
                    return false;
            } else {
                inner += s[p++];
            }
        }
        out += '{';
        out += inner;
        out += '}';
        pos = p + 1;
        return true;
    }

    bool startsComment(std::size_t p) const
    {
        return at(p) == '/' && (at(p + 1) == '/' || at(p + 1) == '*') && p + 1 < s.size();
    }

    bool expressionStatement(std::size_t& pos, std::string& out)
    {
        std::size_t p = pos;
        if (at(p) == ']' && !atEnd(p))
            return false;
        std::string text;
        for (;;) {
            if (bracketExpression(p, text) || stringLiteral(s, p, text))
                continue;
            if (atEnd(p) || !isAscii(s[p]))
                break;
            const char c = s[p];
            if (c == ';' || c == '\n' || c == '}' || c == ',' || c == ']' || startsComment(p))
                break;
            text += c;
            ++p;
        }
        if (atEnd(p) || !isAscii(s[p]))
            throw Failure(p);
        const char c = s[p];
        if (c == ';' || c == '\n')
            ++p;
        out += text;
        pos = p;
        return true;
    }

    bool bracketExpression(std::size_t& pos, std::string& out)
    {
        if (atEnd(pos) || (s[pos] != '(' && s[pos] != '['))
            return false;
        DepthGuard guard(depth, pos);
        std::size_t p = pos + 1;
        std::string text(1, s[pos]);
        for (;;) {
            if (bracketExpression(p, text))
                continue;
            if (atEnd(p) || !isAscii(s[p]) || s[p] == ')' || s[p] == ']')
                break;
            text += s[p++];
        }
        if (atEnd(p) || (s[p] != ')' && s[p] != ']'))
            throw Failure(p);
        text += s[p++];
        out += text;
        pos = p;
        return true;
    }
};

bool lineComment(const std::string& s, std::size_t& pos)
{
    if (s.compare(pos, 2, "//") != 0)
        return false;
    std::size_t p = pos + 2;
    while (p < s.size() && s[p] != '\n' && isAscii(s[p]))
        ++p;
    if (p >= s.size() || s[p] != '\n')
        return false;
    pos = p; // the line feed stays in the text
    return true;
}

bool blockComment(const std::string& s, std::size_t& pos)
{
    if (s.compare(pos, 2, "/*") != 0)
        return false;
    std::size_t p = pos + 2;
    while (p < s.size() && isAscii(s[p])) {
        if (s.compare(p, 2, "*/") == 0) {
            pos = p + 2;
            return true;
        }
        ++p;
    }
    return false;
}

} // namespace

Serializer::ExpectationFailure::ExpectationFailure(std::size_t at)
    : std::runtime_error("boost::spirit::qi::expectation_failure"), position(at)
{
}

Serializer::Component& Serializer::Component::operator+=(const Component& other)
{
    name += other.name;
    properties.insert(properties.end(), other.properties.begin(), other.properties.end());
    functions.insert(functions.end(), other.functions.begin(), other.functions.end());
    components.insert(components.end(), other.components.begin(), other.components.end());
    behaviors.insert(behaviors.end(), other.behaviors.begin(), other.behaviors.end());
    imports.insert(imports.end(), other.imports.begin(), other.imports.end());
    return *this;
}

Serializer::Property& Serializer::Property::operator+=(const Property& other)
{
    name += other.name;
    type += other.type;
    value += other.value;
    objectValue += other.objectValue;
    arrayValue.items.insert(arrayValue.items.end(), other.arrayValue.items.begin(),
                            other.arrayValue.items.end());
    if (kind == NoValue)
        kind = other.kind;
    return *this;
}

std::string Serializer::CommentGrammar::parse(const std::string& s) const
{
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
    while (pos < s.size() && isAscii(s[pos])) {
        if (lineComment(s, pos) || blockComment(s, pos))
            continue;
        if (stringLiteral(s, pos, out))
            continue;
        out += s[pos++];
    }
    return out;
}

Serializer::Component Serializer::Grammar::parse(const std::string& text) const
{
    return Reader(text).document();
}

bool Serializer::parse(const std::string& text, std::string& errorText)
{
    const std::string input = text + '\n';
    std::string stripped;
    try {
        stripped = CommentGrammar().parse(input);
    } catch (const ExpectationFailure& e) {
        errorText = input.substr(std::min(e.position, input.size()));
        qWarning().noquote() << "Failed to remove comments from input code:"
                             << QString::fromStdString(errorText);
        return false;
    }
    try {
        m_document = Grammar().parse(stripped);
    } catch (const ExpectationFailure& e) {
        errorText = stripped.substr(std::min(e.position, stripped.size()));
        qWarning().noquote() << "Parsing failed:" << QString::fromStdString(errorText);
        return false;
    }
    return true;
}

Serializer::Serializer() = default;

Serializer::Serializer(std::shared_ptr<QQmlEngine> engine) : m_engine(std::move(engine)) {}

Serializer::~Serializer()
{
    dropObject();
    m_engine.reset();
}

void Serializer::dropObject()
{
    delete m_object;
    m_object = nullptr;
    delete m_component;
    m_component = nullptr;
}

QObject* Serializer::createComponent()
{
    if (!m_engine) {
        qWarning() << "Failed loading assignment: no QML engine";
        return nullptr;
    }
    // The writer puts the imports in front already; they are not added a second time.
    const QByteArray text = QByteArray::fromStdString(QmlWriter::toString(m_document));
    delete m_component;
    m_component = new QQmlComponent(m_engine.get());
    m_component->setData(text, QUrl());
    // A build that fails keeps the running object; only the component goes.
    if (m_component->isError()) {
        qWarning() << "Failed loading assignment:";
        std::vector<int> errorLines;
        for (const QQmlError& error : m_component->errors()) {
            qWarning().noquote() << "->" << error.toString();
            errorLines.push_back(error.line());
        }
        // The generated text, numbered; the lines the errors name stand out as critical.
        size_t nextError = 0;
        const QList<QByteArray> lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            const int number = i + 1;
            if (nextError < errorLines.size() && errorLines[nextError] == number) {
                ++nextError;
                qCritical().noquote() << number << "\u00a6" << QString::fromUtf8(lines[i]);
            } else {
                qWarning().noquote() << number << "\u00a6" << QString::fromUtf8(lines[i]);
            }
        }
        qWarning().noquote() << "Error:" << m_component->errorString();
        delete m_component;
        m_component = nullptr;
        return nullptr;
    }
    QObject* created = m_component->create();
    if (!created) {
        qWarning().noquote() << "Error:" << m_component->errorString();
        delete m_component;
        m_component = nullptr;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
    if (created != m_object)
        delete m_object;
    m_object = created;
    return m_object;
}

bool Serializer::loadFromText(const QString& text)
{
    std::string errorText;
    if (!parse(text.toStdString(), errorText))
        return false;
    dropObject();
    if (!createComponent()) {
        qWarning() << "Creating components failed";
        return false;
    }
    return true;
}

bool Serializer::loadFromUrl(const QUrl& url)
{
    const QString path =
        url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qWarning() << "Failed loading assignment:" << url.toString() << file.errorString();
        return false;
    }
    return loadFromText(QString::fromUtf8(file.readAll()));
}

bool operator==(const Serializer::Array& a, const Serializer::Array& b)
{
    return a.items == b.items;
}

bool operator==(const Serializer::Function& a, const Serializer::Function& b)
{
    return a.name == b.name && a.parameters == b.parameters && a.body == b.body;
}

bool operator==(const Serializer::Behavior& a, const Serializer::Behavior& b)
{
    return a.type == b.type && a.propertyName == b.propertyName && a.body == b.body;
}

bool operator==(const Serializer::Property& a, const Serializer::Property& b)
{
    return a.name == b.name && a.type == b.type && a.value == b.value && a.objectValue == b.objectValue &&
           a.arrayValue == b.arrayValue && a.kind == b.kind && a.isDeclaration == b.isDeclaration &&
           a.isReadonly == b.isReadonly;
}

bool operator==(const Serializer::Component& a, const Serializer::Component& b)
{
    return a.name == b.name && a.properties == b.properties && a.functions == b.functions &&
           a.components == b.components && a.behaviors == b.behaviors && a.imports == b.imports;
}

} // namespace veyAssignments
