/*
 * Turns stored values into text and supplies SQL texts and shared value behaviour to the schema
 * layer. valueToString is the common conversion, used for printing defaults and for word searches.
 * The ValueBase bodies read a cell into a variant and hand it to the virtual setters, so a derived
 * value only has to accept variants. queryColumnMaximum prepares its statement once per table and
 * column and locks it while in use.
 */
#include "Librarian/schema/ValueText.h"

#include "Librarian/base/Errors.h"
#include "Librarian/schema/SchemaData.h"
#include "Librarian/schema/ValueBase.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <cctype>
#include <sstream>

namespace librarian {

namespace {

// Writes nothing when the variant holds another alternative, which is how valueToString arrives at
// an empty text for null or mismatched values.
template <std::size_t Index> bool printAlternative(std::ostream& stream, const ValueVariant& value)
{
    if (value.index() != Index)
        return false;
    stream << std::get<Index>(value);
    return true;
}

void upperCase(std::string& text)
{
    // The cast matters because std::toupper is undefined for negative values other than EOF, which
    // a plain char above 127 can be. Bytes are converted singly, so multi-byte UTF-8 letters are
    // not folded as letters.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

std::string valueToString(int kind, const ValueVariant& value)
{
    std::ostringstream stream;
    // The kind selects the format and the variant must hold the matching alternative; an int
    // passed with kind LongLong prints as "".
    switch (kind) {
    case ValueKind::Int:
        printAlternative<variant_index::Int>(stream, value);
        break;
    case ValueKind::LongLong:
        printAlternative<variant_index::LongLong>(stream, value);
        break;
    case ValueKind::String:
        if (value.index() == variant_index::String)
            return std::get<std::string>(value);
        break;
    case ValueKind::Double:
        printAlternative<variant_index::Double>(stream, value);
        break;
    case ValueKind::Float:
        // The stream's default precision of six digits hides the widening error: 0.1f prints as
        // 0.1.
        if (value.index() == variant_index::Float)
            stream << static_cast<double>(std::get<float>(value));
        break;
    case ValueKind::Bool:
        if (value.index() == variant_index::Bool)
            stream << (std::get<bool>(value) ? '1' : '0');
        break;
    case ValueKind::Blob:
        if (value.index() == variant_index::Blob) {
            const Blob& bytes = std::get<Blob>(value);
            // Built from the byte range, so zero bytes inside the blob are kept.
            return std::string(bytes.begin(), bytes.end());
        }
        break;
    default:
        break;
    }
    return stream.str();
}

bool containsAnyText(const std::string& text, const std::vector<std::string>& words, bool ignoreCase)
{
    if (words.empty())
        return true;
    std::string haystack = text;
    if (ignoreCase)
        upperCase(haystack);
    for (const std::string& word : words) {
        std::string needle = word;
        if (ignoreCase)
            upperCase(needle);
        // An empty word is found at position 0 and so matches any text.
        if (haystack.find(needle) != std::string::npos)
            return true;
    }
    return false;
}

std::string defaultValueText(const ColumnDefinition& definition)
{
    if (!definition.hasDefault)
        return std::string();
    const std::size_t alternative = definition.defaultValue.index();
    // Relies on ValueKind counting from 1 in the order of the variant's alternatives: alternative
    // 0 becomes kind 1. A valueless variant reports an index beyond the size, gets kind 0 and
    // prints as "".
    const int kind = alternative < std::variant_size_v<ValueVariant> ? static_cast<int>(alternative) + 1 : 0;
    return valueToString(kind, definition.defaultValue);
}

int queryColumnMaximum(DatabaseConnectionInterface& connection, const std::string& table,
                       const std::string& column, int kind, ValueVariant& maximum)
{
    // Keyed by table and column: one statement per table would answer a second column
    // of the same table with the first one's maximum.
    const std::string key = table + " " + column;
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(key, 47);
    if (!statement) {
        const std::string quote = connection.identifierQuote();
        if (const int result = connection.createStatement(
                "SELECT MAX(" + quote + column + quote + ") FROM " + quote + table + quote, statement))
            return result;
        connection.cacheStatement(key, 47, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    // MAX without GROUP BY yields one row even for an empty table, so a result other than success
    // is passed on as an error.
    if (const int result = statement->executeForNextResult())
        return result;
    ValueVariant read;
    if (const int result = statement->readValue(kind, 0, read))
        return result;
    // MAX gives NULL when the column has no non-null value. The replacement is a long long
    // whatever `kind` is, so callers must accept that alternative.
    maximum = read.index() == variant_index::Null ? ValueVariant(0LL) : std::move(read);
    return error::Success;
}

std::string strftimeLocalExpression(const std::string& column, const std::string& format)
{
    std::ostringstream stream;
    // Column "created" with format "%Y" gives
    // strftime('%Y',datetime(created,'unixepoch','localtime')). The column goes in unquoted, so an
    // expression works as well.
    stream << "strftime('" << format << "',datetime(" << column << ",'unixepoch','localtime'))";
    return stream.str();
}

void RavudedoEntitiesStatements::printSelectId(std::ostream& stream)
{
    // Parameters in order: list, track, database uuid.
    stream << "SELECT "
           << "id"
           << " FROM "
           << "RavudedoEntities"
           << " "
           << "WHERE "
           << "listId"
           << " = ? "
           << "AND "
           << "trackId"
           << " = ? "
           << "AND "
           << "databaseUuid"
           << " = ? "
           << "; ";
}

void RavudedoEntitiesStatements::printInsert(std::ostream& stream)
{
    // The five parameters follow the column list; id is not among them, so the database assigns
    // it.
    stream << "INSERT INTO "
           << "RavudedoEntities"
           << "( "
           << "listId"
           << ", "
           << "trackId"
           << ", "
           << "databaseUuid"
           << ", "
           << "nextEntityId"
           << ", "
           << "membershipReference"
           << ") "
           << "VALUES ( ? , ?, ?, ? , ? ) ";
}

void RavudedoEntitiesStatements::printUpdateNext(std::ostream& stream)
{
    // Parameters in order: new next id, list, old next id, id to leave alone. If entry 7 of list 5
    // leads to 9 and entry 12 was inserted leading to 9, binding 12, 5, 9, 12 makes 7 lead to 12;
    // without the last condition 12 would point to itself.
    stream << "UPDATE "
           << "RavudedoEntities"
           << " "
           << "SET "
           << "nextEntityId"
           << " = ? "
           << "WHERE "
           << "listId"
           << " = ? "
           << "AND "
           << "nextEntityId"
           << " = ? "
           << "AND "
           << "id"
           << " != ? "
           << ";";
}

// Shared bodies of the value interface.

int ValueBase::readFromColumn(StatementInterface& statement, int column)
{
    ValueVariant read;
    if (const int result = statement.readColumn(valueKind(), column, read))
        return result;
    // Only a failed read is reported; the setter's own result is not passed on.
    setFromVariant(read);
    return error::Success;
}

int ValueBase::readAuxiliaryFromColumn(StatementInterface& statement, int column)
{
    ValueVariant read;
    // Asks for text whatever valueKind() is, as the auxiliary column carries the formatted form.
    if (const int result = statement.readColumn(ValueKind::String, column, read))
        return result;
    setAuxiliaryFromVariant(read);
    return error::Success;
}

bool ValueBase::containsAnyText(const std::vector<std::string>& words, bool ignoreCase) const
{
    if (words.empty())
        return true;
    // The qualification is needed because the member hides the free function of the same name. The
    // text comes from valueToString, not toString(), so a value of kind Date or Time is searched
    // as "".
    return librarian::containsAnyText(valueToString(valueKind(), toVariant()), words, ignoreCase);
}

int ValueBase::queryMaximum(DatabaseConnectionInterface& connection, ValueVariant& maximum) const
{
    return queryColumnMaximum(connection, tableName(), columnName(), valueKind(), maximum);
}

const std::vector<std::pair<std::string, std::string>>& ValueBase::noTupleColumns()
{
    // Static because callers receive a reference that must outlive the call.
    static const std::vector<std::pair<std::string, std::string>> empty;
    return empty;
}

} // namespace librarian
