/*
 * Turns a component tree back into QML text and saves it. writeObject and valueToString call each
 * other, because a property's value can be a component or an array that holds components. Their
 * text has no indentation of its own; toString adds it afterwards in one pass over the finished
 * text, by brace depth. writeAssignmentText saves that result and reports failure through its
 * return value.
 */
#include "assignments/QmlWriter.h"

#include "core/util/AtomicFile.h"
#include "core/util/LoggingCategories.h"
#include <QUrl>

namespace veyAssignments {

// `nested` marks a component used as a property value: it omits the blank line before the object
// and the line break after it, since the property's own line adds that break. A component without
// a name gives empty text.
std::string QmlWriter::writeObject(const Serializer::Component& object, bool nested)
{
    if (object.name.empty())
        return {};
    std::string out;
    for (const std::string& import : object.imports)
        out += "import " + import + '\n';
    if (!nested)
        out += '\n';
    out += object.name + " {\n";
    for (const Serializer::Property& p : object.properties) {
        if (p.isReadonly)
            out += "readonly ";
        if (p.isDeclaration)
            out += "property " + p.type + ' ';
        // Type "int", name "x" and value "3" give "property int x: 3". With no value a declaration
        // ends after its name.
        const std::string value = valueToString(p);
        if (!value.empty())
            out += p.name + ": " + value + '\n';
        else if (p.isDeclaration)
            out += p.name + '\n';
    }
    if (!object.functions.empty()) {
        out += '\n';
        for (const Serializer::Function& f : object.functions) {
            out += "function " + f.name + '(' + f.parameters + ')';
            // A body of several lines starts on its own line; a one-line body stays beside the
            // function head.
            out += f.body.find('\n') != std::string::npos ? '\n' : ' ';
            out += f.body + '\n';
        }
    }
    if (!object.behaviors.empty()) {
        out += '\n';
        for (const Serializer::Behavior& b : object.behaviors)
            out += b.type + " on " + b.propertyName + ' ' + b.body + '\n';
    }
    for (const Serializer::Component& child : object.components)
        out += writeObject(child, false);
    out += nested ? "}" : "}\n";
    return out;
}

std::string QmlWriter::toString(const Serializer::Component& object)
{
    const std::string text = writeObject(object, false);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    int depth = 0;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart) {
            if (c == '\n') {
                out += c;
                continue;
            }
            // Old indentation is skipped while lineStart stays true, so tabs are not added on top
            // of it. Blank lines were passed on above without tabs.
            if (c == ' ' || (c >= 9 && c <= 13))
                continue;
            // A closing brace that starts a line is not yet taken off depth, so it stands one tab
            // further left: at depth 2 it gets one tab.
            const int tabs = c == '}' ? depth - 1 : depth;
            if (tabs > 0)
                out.append(static_cast<std::size_t>(tabs), '\t');
        }
        out += c;
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        lineStart = c == '\n';
    }
    return out;
}

std::string QmlWriter::valueToString(const Serializer::Property& property)
{
    switch (property.kind) {
    case Serializer::ExpressionValue:
        return property.value;
    case Serializer::ComponentValue:
        return writeObject(property.objectValue, true);
    // Items may themselves be arrays or components. Values 1 and 2 give "[ 1, 2]", and an empty
    // array gives "[ ]".
    case Serializer::ArrayValue: {
        std::string out = "[ ";
        bool first = true;
        for (const Serializer::Property& item : property.arrayValue.items) {
            if (!first)
                out += ", ";
            out += valueToString(item);
            first = false;
        }
        return out + ']';
    }
    default:
        return {};
    }
}

bool QmlWriter::writeAssignmentText(const Serializer::Component& object, const QUrl& url)
{
    const QString fileName = url.toLocalFile();
    // A URL that is not a local file gives an empty name, and nothing is written.
    if (fileName.isEmpty())
        return false;
    // A full disk keeps the script saved before instead of leaving a cut one.
    const std::string text = toString(object);
    QString error;
    if (!writeFileAtomically(fileName, QByteArray(text.data(), int(text.size())), &error)) {
        qCWarning(lcAssignmentsMidiThread()).noquote() << "Script not saved:" << fileName << error;
        return false;
    }
    return true;
}

} // namespace veyAssignments
