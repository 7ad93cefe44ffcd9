// The track list query: one UNION of one SELECT per database, read into a collection in
// batches.
#include "Librarian/query/TrackListQuery.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/query/ResultGatherer.h"
#include "Librarian/schema/ValueText.h"
#include "Librarian/sqlite/LikeEscape.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/util/KeyNames.h"

#include <algorithm>
#include <iostream>

namespace librarian {

namespace {

// A mask, not a single flag: any one of these bits in the source's flags makes an unrestricted
// query keep external tracks.
constexpr int kImportedDatabaseFlags = 0x9A0;

// These two keys sort by position in a list, so they only make sense when a list is known. The
// track query drops such a key when the source has none.
bool isPlayOrderKey(int column)
{
    return column == TrackColumnListTrackNumber1 || column == TrackColumnListTrackNumber2;
}

// The dates and times of the order are compared as their compact text.
std::string openerOf(const ValueBase& value, DatabaseConnectionInterface& main)
{
    // Every opener begins with the comma that separates it from the previous select column, so
    // callers append it directly. The text must be closed by closerOf for the same value: a String
    // column t.x becomes ", UPPER(t.x)", which makes the order ignore letter case.
    switch (value.valueKind()) {
    case ValueKind::Date:
        return " , " + main.compactDateExpressionBegin();
    case ValueKind::Time:
        return " , " + main.compactDateTimeExpressionBegin();
    case ValueKind::String:
        return ", UPPER(";
    default:
        return ", ";
    }
}

// Must handle the same kinds as openerOf. A kind added to one switch and not to the other leaves
// the parentheses of the statement unbalanced.
std::string closerOf(const ValueBase& value, DatabaseConnectionInterface& main)
{
    switch (value.valueKind()) {
    case ValueKind::Date:
        return main.dateExpressionEnd();
    case ValueKind::Time:
        return main.dateTimeExpressionEnd();
    case ValueKind::String:
        return ")";
    default:
        return std::string();
    }
}

// A 32-bit category as a number; the 64-bit categories of the list-keyed values are none.
bool categoryNumber(const ValueBase& value, int& number)
{
    const ValueVariant category = value.referenceCategory();
    if (category.index() == variant_index::Int) {
        number = std::get<int>(category);
        return true;
    }
    // The number is written even when the answer is false: -1 for a Null category, 0 for any other
    // type. Callers that ignore the return value go on with one of these.
    number = category.index() == variant_index::Null ? -1 : 0;
    return false;
}

std::string decimal(long long number)
{
    return std::to_string(number);
}

// The condition holds positional placeholders, so binds must keep the order in which the question
// marks appear in the text.
struct SearchParts
{
    std::string condition;
    std::vector<ValueVariant> binds;
};

// The search group of one database: every term must match one of the searched fields.
// False when no field could be searched.
bool appendSearch(const std::vector<std::pair<SearchTerm, SearchTerm>>& terms,
                  const std::vector<const ValueBase*>& columns, const Track& prototype,
                  const std::string& prefix, const std::string& quote, Librarian& librarian, SearchParts& out)
{
    // Fields come in two sorts. Plain values are columns of the track row itself, while category
    // groups live in other tables and are reached through a subquery. Within a term the fields are
    // joined by OR and the terms by AND, so two terms over fields x and y read "((x OR y) AND (x
    // OR y))".
    const std::vector<const ValueBase*> plain = Track::searchablePlainValues(prototype, columns);
    const Track::CategoryGroups groups = Track::searchableCategoryGroups(prototype, columns);
    bool anyTerm = false;
    std::string text;
    for (const auto& [term, pattern] : terms) {
        std::vector<std::string> alternatives;
        std::vector<ValueVariant> binds;
        // Values that share a table and key column are tested by a single EXISTS subquery. EXISTS
        // keeps the track row single even when several of its values match, which a join would
        // not.
        for (const auto& [key, values] : groups) {
            const ValueBase& first = *values.front();
            std::vector<std::string> categories;
            std::vector<std::pair<std::string, std::vector<ValueVariant>>> special;
            for (const ValueBase* value : values) {
                int number = -1;
                categoryNumber(*value, number);
                const bool isKey = number == 4 && value->referenceTable() == "MetaDataInteger";
                // Dates, times and keys are searched by the text the user sees, not by the stored
                // number. Each needs an expression of its own, so they stay out of the shared
                // category list and are added with OR after it.
                if (value->isDate() || value->isTime() || isKey) {
                    std::vector<ValueVariant> own;
                    std::string condition = searchConditionForColumn(*value, term, pattern,
                                                                     value->isDate()   ? 0
                                                                     : value->isTime() ? 1
                                                                                       : 2,
                                                                     quote, librarian, own);
                    if (!condition.empty())
                        special.emplace_back(std::move(condition), std::move(own));
                    continue;
                }
                categories.push_back(decimal(number));
            }
            std::string alternative = " EXISTS (SELECT m." + key.second + " FROM " + prefix + key.first +
                                      " m WHERE " + prefix + "t.id = m.id AND (";
            bool written = false;
            if (!categories.empty()) {
                std::string list;
                for (std::size_t i = 0; i < categories.size(); ++i)
                    list += (i > 0 ? ", " : "") + categories[i];
                // The first value of the group decides for all of them whether the comparison is
                // exact. An exact one binds the bare term, the other the pattern with its
                // wildcards. Categories 1 and 2 share one test, "IN (1, 2)", and hence one bind.
                const bool exact = first.referenceFlag();
                alternative += "(m." + first.referenceCategoryColumn() + " IN (" + list + ") AND m." +
                               first.referenceValueColumn() +
                               searchComparisonText(exact, quote, pattern.escapeCharacter) + ")";
                binds.emplace_back(exact ? term.text : pattern.text);
                written = true;
            }
            // The shared test bound its value first, so the special conditions must follow it in
            // the text and in the binds alike.
            for (auto& [condition, own] : special) {
                alternative += (written ? " OR " : "") + condition;
                written = true;
                binds.insert(binds.end(), own.begin(), own.end());
            }
            alternative += "))";
            alternatives.push_back(alternative);
        }
        for (const ValueBase* value : plain) {
            std::string expression = prefix + "t." + value->columnName();
            // Both columns are compared as displayed. The tempo is rounded to the display
            // precision. The length is turned from seconds into days for strftime, so 245 becomes
            // "04:05"; MAX(1, ...) makes a zero length read as "00:01", and whole hours drop out
            // because only minutes and seconds are formatted.
            if (value->columnName() == "bpmAnalyzed")
                expression =
                    "round(" + expression + ", " + std::to_string(librarian.bpmDisplayPrecision()) + ")";
            else if (value->columnName() == "length")
                expression = "strftime('%M:%S', CAST(MAX(1," + expression + ")/86400.0 AS DATATIME))";
            else
                expression = dateTextExpression(expression, *value, librarian);
            alternatives.push_back(expression + searchComparisonText(false, quote, pattern.escapeCharacter));
            binds.emplace_back(pattern.text);
        }
        // The alternatives depend on the columns and not on the term, so when one term has none,
        // no term has any and the function ends with false.
        if (alternatives.empty())
            continue;
        if (!text.empty())
            text += " AND ";
        if (!anyTerm)
            text += "(";
        anyTerm = true;
        text += "(";
        for (std::size_t i = 0; i < alternatives.size(); ++i)
            text += (i > 0 ? " OR " : "") + alternatives[i];
        text += ")";
        // Added only once the term's text is in, so a skipped term leaves no stray bind behind.
        out.binds.insert(out.binds.end(), binds.begin(), binds.end());
    }
    if (!anyTerm)
        return false;
    out.condition = text + ")";
    return true;
}

// All tracks of the databases in order, read without a Librarian (its filters, search
// and list handling need one): a plain UNION of one SELECT per database.
int findAllWithOrderDirectly(MultipleDatabaseConnectionInterface& connection, const SortKeys& keys,
                             const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& included,
                             TrackCollection& target)
{
    const std::shared_ptr<DatabaseConnectionInterface> main = connection.primaryConnection();
    if (!main)
        return error::NoPrimaryConnection;
    // The included connections decide only this flag. If one of them has a database with type bit
    // 0x04, all attached databases are read; otherwise those with the bit, and slots without a
    // database, are left out.
    bool useAll = false;
    for (const auto& each : included) {
        const std::shared_ptr<Database> database = each ? each->database() : nullptr;
        if (database && (database->type() & 0x04))
            useAll = true;
    }
    Track prototype;
    const SortColumns pairs = sortColumnsOf(prototype, keys);
    std::string text;
    for (int i = 0; i < connection.attachedDatabaseCount(); ++i) {
        const std::shared_ptr<Database> database = connection.attachedDatabase(i);
        if (!useAll && (!database || (database->type() & 0x04)))
            continue;
        const std::string schema = connection.schemaName(i);
        const std::string prefix = schema.empty() ? std::string() : schema + ".";
        const std::string key = prefix + prototype.m_id.tableName() + "." + prototype.m_id.columnName();
        // The attachment index travels with each row because local ids repeat between databases.
        // It leads the row back to its database, and it stops UNION from merging track 5 of one
        // database with track 5 of another.
        std::string select = (text.empty() ? "" : " UNION ") + std::string("SELECT ") + key + ", " +
                             decimal(i) + " AS SourceDatabase";
        std::string joins;
        std::string conditions;
        // The position p, counted from 1, names both the join alias and the output column: the
        // second key uses t2 and O2. All SELECTs walk the same keys in the same order, since a
        // UNION needs equal columns throughout.
        for (std::size_t p = 1; p <= pairs.size(); ++p) {
            const ValueBase& value = *pairs[p - 1].first;
            const std::string alias = "t" + decimal(static_cast<long long>(p));
            select += openerOf(value, *main) +
                      (value.isReference() ? alias + "." + value.referenceValueColumn()
                                           : prefix + value.tableName() + "." + value.columnName()) +
                      closerOf(value, *main) + " AS O" + decimal(static_cast<long long>(p));
            if (!value.isReference() || value.isPrimaryKey())
                continue;
            int number = 0;
            // A Null category comes back as -1 and is compared as 0 here; a category of another
            // type already comes back as 0. The joined value is thus tested against a category in
            // every case.
            if (!categoryNumber(value, number) && number < 0)
                number = 0;
            joins += " INNER JOIN " + prefix + value.referenceTable() + " AS " + alias + " ON " + alias +
                     "." + value.referenceKeyColumn() + " = " + key;
            conditions += (conditions.empty() ? "" : " AND ") + alias + "." +
                          value.referenceCategoryColumn() + " = " + decimal(number);
        }
        text += select + " FROM " + (i == 0 ? std::string() : "'" + schema + "'.") +
                prototype.m_id.tableName() + joins + (conditions.empty() ? "" : " WHERE " + conditions);
    }
    if (text.empty())
        return error::Success; // no database takes part: nothing to read
    std::string order;
    // ORDER BY names the output columns because it sorts the whole UNION and not a single SELECT.
    // Two keys with the second descending give "ORDER BY O1 ASC, O2 DESC". A primary key is
    // selected but not ordered by.
    for (std::size_t p = 1; p <= pairs.size(); ++p) {
        if (pairs[p - 1].first->isPrimaryKey())
            continue;
        order += (order.empty() ? " ORDER BY " : ", ") + std::string("O") +
                 decimal(static_cast<long long>(p)) + (pairs[p - 1].second == 0 ? " ASC" : " DESC");
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(text + order, statement))
        return result;
    if (!statement)
        return error::NoStatement;
    std::lock_guard<StatementInterface> lock(*statement);
    // Ids are collected first and inserted in one go when the statement is done, so a failure
    // midway returns its code without having added a row to the target.
    std::vector<long long> ids;
    for (;;) {
        const int step = statement->executeForNextResult();
        if (step == error::Done)
            return target.insertRows(ids, true);
        if (step != error::Success)
            return step;
        long long localId = -1;
        if (const int result = statement->readInt64(0, localId))
            return result;
        int index = -1;
        // A row whose index can't be read, or whose database is no longer attached, is kept as -1
        // instead of ending the read, so the number of rows still matches the result.
        const std::shared_ptr<Database> database =
            statement->readInt(1, index) == error::Success ? connection.attachedDatabase(index) : nullptr;
        ids.push_back(database ? database->addTrackIdMapping(localId) : -1);
    }
}

} // namespace

// The result holds pointers into the prototype, one per key and in key order. The prototype must
// outlive it, and a change made through a pointer changes the prototype.
SortColumns sortColumnsOf(Track& prototype, const SortKeys& keys)
{
    SortColumns columns;
    columns.reserve(keys.size());
    for (const auto& [column, order] : keys)
        columns.emplace_back(&prototype.valueForColumn(column), order);
    return columns;
}

SortColumns sortColumnsOfListCollection(Track& prototype, const SortKeys& keys,
                                        const TrackCollection& collection)
{
    // Without a list the answer is empty, which the caller reads as no sort order at all. Without
    // flag 0x10 the keys are used as they are.
    const std::shared_ptr<List> list = collection.list();
    if (!list)
        return {};
    if (!(collection.flags() & 0x10))
        return sortColumnsOf(prototype, keys);
    SortKeys mapped = keys;
    // A list of type 3 keeps its play order in the second column, so the first key that names the
    // other column is redirected. This happens in a copy, and the caller's keys stay as they were.
    if (list->m_type.value() == 3) {
        for (auto& key : mapped) {
            if (key.first == TrackColumnListTrackNumber1) {
                key.first = TrackColumnListTrackNumber2;
                break;
            }
        }
    }
    SortColumns columns = sortColumnsOf(prototype, mapped);
    // The list's id becomes the category of the play order value. It is written into the prototype
    // itself, so a prototype prepared here belongs to this one list.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (isPlayOrderKey(mapped[i].first) && columns[i].first->isReference())
            columns[i].first->setCategoryFromVariant(ValueVariant(list->m_id.value()));
    }
    return columns;
}

void searchCondition(const std::string& word, const ValueBase& column, const std::string& expression,
                     const SearchDisplaySettings& settings, std::ostream& out,
                     std::vector<ValueVariant>& parameters)
{
    // The number is filled in only when the checks before it hold. This works through the short
    // circuit: categoryNumber must run before the comparison with 4.
    int number = -1;
    if (column.isReference() && column.referenceTable() == "MetaDataInteger" &&
        categoryNumber(column, number) && number == 4) {
        // Keys are stored as numbers: a word finds the keys whose name in the notation the
        // user reads contains it.
        const QString wanted = QString::fromStdString(word);
        std::string keys;
        for (int key = 0; key < keyCount; ++key) {
            const QString name = keyName(settings.keyNotation, key);
            if (!name.isEmpty() && name.contains(wanted, Qt::CaseInsensitive))
                keys += (keys.empty() ? "" : ", ") + std::to_string(key);
        }
        // The key numbers are written into the text, so this branch adds no parameter. When no key
        // name contains the word the list is empty, and SQLite takes "IN()" as matching nothing.
        out << expression << " IN(" << keys << ")";
        return;
    }
    // The column is compared in the form the user reads, built from the display settings, so that
    // a typed date, tempo or length such as "04:05" can be found.
    std::string compared = expression;
    if (column.isTime())
        compared = strftimeLocalExpression(expression, settings.dateFormat + " %H:%M:%S");
    else if (column.isDate())
        compared = strftimeLocalExpression(expression, settings.dateFormat);
    else if (column.tableName() == "Track" && column.columnName() == "bpmAnalyzed")
        compared = "round(" + expression + " , " + std::to_string(settings.bpmDecimals) + " )";
    else if (column.tableName() == "Track" && column.columnName() == "length")
        compared = "strftime('%M:%S', CAST(MAX(1," + expression + ")/86400.0 AS DATATIME))";
    // The ESCAPE clause is written only if escapeLikePattern sets a character. The text gets one
    // placeholder and the list one parameter; adding one without the other shifts all later binds.
    char escape = 0;
    const std::string escaped = escapeLikePattern(word, escape);
    out << compared << " LIKE ?";
    if (escape != 0)
        out << " ESCAPE '" << escape << "'";
    parameters.emplace_back("%" + escaped + "%");
}

// Makes the file's opener available to other code. What it returns has to be closed by
// sortValueCloser for the same value, or the SQL stays unbalanced.
std::string sortValueOpener(const ValueBase& value, DatabaseConnectionInterface& connection)
{
    return openerOf(value, connection);
}

std::string sortValueCloser(const ValueBase& value, DatabaseConnectionInterface& connection)
{
    return closerOf(value, connection);
}

// A quote character inside the text is doubled so that it doesn't end the quoted text early: with
// the quote ', it's becomes 'it''s'. Only the first character of the quote is compared, and an
// empty quote returns the text unchanged.
std::string quotedText(const std::string& text, const std::string& quote)
{
    std::string result = quote;
    for (char c : text) {
        result += c;
        if (!quote.empty() && c == quote.front())
            result += c;
    }
    return result + quote;
}

// Either form holds exactly one placeholder, so callers add one bind per call: the bare text for
// an exact comparison, the pattern for LIKE. An exact comparison ignores the escape character.
std::string searchComparisonText(bool exact, const std::string& quote, char escape)
{
    if (exact)
        return " = ?";
    std::string text = " LIKE ? ";
    if (escape != 0)
        text += " ESCAPE " + quote + std::string(1, escape) + quote;
    return text;
}

// A value that is neither date nor time passes through untouched, so callers needn't check first.
// Others are read as seconds since 1970 and formatted in local time, because the search must match
// what is shown. A time takes the longer format even if it also counts as a date.
std::string dateTextExpression(const std::string& expression, const ValueBase& value, Librarian& librarian)
{
    if (!value.isDate() && !value.isTime())
        return expression;
    const std::string format = value.isTime() ? librarian.dateTimeFormat() : librarian.dateFormat();
    return "strftime( '" + format + "' , datetime(" + expression + ", 'unixepoch', 'localtime'))";
}

// Builds the test for a single category inside the EXISTS subquery of appendSearch, which supplies
// the alias m. Modes 0 and 1 share a branch, as dateTextExpression picks the format from the value
// itself; mode 2 is for keys. The mode must be one of these three, since the text already ends in
// AND when it is checked.
std::string searchConditionForColumn(const ValueBase& value, const SearchTerm& term,
                                     const SearchTerm& pattern, int mode, const std::string& quote,
                                     Librarian& librarian, std::vector<ValueVariant>& binds)
{
    int number = -1;
    categoryNumber(value, number);
    const std::string column = "m." + value.referenceValueColumn();
    std::string text = "(m." + value.referenceCategoryColumn() + " = " + decimal(number) + " AND ";
    if (mode == 0 || mode == 1) {
        text += dateTextExpression(column, value, librarian) +
                searchComparisonText(false, quote, pattern.escapeCharacter);
        binds.emplace_back(pattern.text);
    } else if (mode == 2) {
        // Keys are stored as numbers: a text finds the keys whose name in the notation the
        // user reads contains it.
        const int notation = librarian.keyNotation();
        const QString wanted = QString::fromStdString(term.text);
        std::string alternatives;
        for (int key = 0; key < keyCount; ++key) {
            const QString name = keyName(notation, key);
            if (name.isEmpty() || !name.contains(wanted, Qt::CaseInsensitive))
                continue;
            // One placeholder and one bind per matching key: keys 3 and 15 give "(m.x = ? OR m.x =
            // ?)" for a value column x.
            alternatives += (alternatives.empty() ? "(" : " OR ") + column + " = ?";
            binds.emplace_back(std::to_string(key));
        }
        // With no matching key, "1 = 0" completes the AND with a test that fails, so this
        // alternative finds nothing while the others of the term still can.
        text += alternatives.empty() ? "1 = 0 " : alternatives + ")";
    }
    return text + ")";
}

// Builds one SELECT per database taking part, joins them with UNION, then reads the rows in
// batches into the target. With restrict set, the source may narrow the result to its own tracks;
// otherwise it supplies only flags and a list. Success ends with the target's list set and its
// filter values updated. A failure while reading returns at once, and batches inserted before it
// stay in the target.
int Track::findAllContainingTextWithOrderGetUniversalIds(
    MultipleDatabaseConnectionInterface& connection, Librarian& librarian,
    const std::vector<std::string>& texts, const std::vector<const ValueBase*>& columns,
    const std::vector<std::pair<int, int>>& keys,
    const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& included, const TrackCollection& source,
    bool restrict, std::shared_ptr<TrackCollection> target, DatabaseInterruptor interruptor)
{
    if (!target)
        return error::NoTargetCollection;
    // The target gets the keys as the caller gave them. The local copy may lose its play order key
    // further down, and that doesn't change the order stored in the target.
    SortKeys sortKeys = keys;
    target->setSortOrder(sortKeys);
    // The filters come from the target and not from the source: the source says which tracks may
    // appear, the target how they are narrowed.
    const TrackCollection::FilterValues filters = target->filterValues();

    const int sourceFlags = source.flags();
    bool restrictToSource = false;
    bool includeExternal = false;
    // Unrestricted reads take whole databases, with external tracks only for the masked flags. A
    // restricted read of an empty source finishes at once, without a query. A complete source
    // limits the result to its own tracks, and an incomplete one does so only with flag 0x10; in
    // both cases external tracks are kept.
    if (!restrict) {
        includeExternal = (sourceFlags & kImportedDatabaseFlags) != 0;
    } else if (source.count() == 0) {
        return target->updateUniqueFilterValues(true, interruptor);
    } else if (source.isComplete()) {
        restrictToSource = true;
        includeExternal = true;
    } else {
        restrictToSource = (sourceFlags & 0x10) != 0;
        includeExternal = true;
    }

    const std::shared_ptr<List> list = source.list();
    long long listId = -1;
    int listType = 0;
    if (list) {
        listId = list->m_id.value();
        listType = list->m_type.value();
        // A list other than a crate answers with its own query.
        if (listType != 4 && restrictToSource) {
            const std::shared_ptr<Database> own = list->database();
            if (!own)
                return error::NoDatabaseOfType;
            const std::shared_ptr<UniqueDatabaseConnection> ownConnection = own->connection();
            if (!ownConnection)
                return error::NotFound;
            return list->findTracksWithOrder(*ownConnection, texts, {}, columns, sortKeys, source, target,
                                             interruptor);
        }
    } else {
        // Sorting by play order needs a list id to join on. Without a list the key is dropped with
        // a message and the query goes on with the remaining keys.
        const auto playOrder = std::find_if(sortKeys.begin(), sortKeys.end(),
                                            [](const auto& key) { return isPlayOrderKey(key.first); });
        if (playOrder != sortKeys.end()) {
            std::cerr << "tried to order by playorder without playlist/preparelist" << std::endl;
            sortKeys.erase(playOrder);
        }
    }

    std::vector<std::pair<SearchTerm, SearchTerm>> terms;
    for (const std::string& text : texts) {
        SearchTerm term;
        term.text = connection.escapeLikePattern(text, term.escapeCharacter);
        // The pattern wraps the escaped text in wildcards, so "abc" is searched as "%abc%". Empty
        // text keeps an empty pattern instead of "%%": the latter would match any text, the former
        // matches only empty text.
        SearchTerm pattern{term.escapeCharacter, term.text.empty() ? std::string() : "%" + term.text + "%"};
        terms.emplace_back(term, pattern);
    }

    Track prototype;
    // The list variant applies to a restricted source with flag 0x10, or with 0x40 as its only
    // flag. It gives no sort columns when the source has no list. The pointers refer to the
    // prototype above, which is therefore kept for the whole function.
    const SortColumns sortColumns = restrictToSource && ((sourceFlags & 0x10) || sourceFlags == 0x40)
                                        ? sortColumnsOfListCollection(prototype, sortKeys, source)
                                        : sortColumnsOf(prototype, sortKeys);
    const std::shared_ptr<DatabaseConnectionInterface> main = connection.primaryConnection();
    if (!main)
        return error::NoMainConnection;
    const std::string quote = main->identifierQuote();

    // The databases taking part: the main files of the included databases.
    const int databases = connection.attachedDatabaseCount();
    // Indexed like the attached databases, with null for one that takes no part, so that i means
    // the same database here, in the SELECT and in the rows read back.
    std::vector<std::shared_ptr<Database>> taking(static_cast<std::size_t>(std::max(databases, 0)));
    int mainIndex = -1;
    std::string mainUuid;
    for (int i = 0; i < databases; ++i) {
        std::shared_ptr<Database> database = connection.attachedDatabase(i);
        if (!database || connection.attachedFileKind(i) != 0 ||
            !isDatabaseOfAnyConnection(database, included))
            continue;
        taking[static_cast<std::size_t>(i)] = database;
        // The library on the default device is the one that copies are checked against. If it
        // isn't among the databases taking part, mainIndex stays -1 and no copies are left out.
        if (isOnDefaultDevice(database) && database->type() == EDatabaseType::Library) {
            mainIndex = i;
            const std::shared_ptr<UniqueDatabaseConnection> own = database->connection();
            mainUuid = own ? own->uuid() : std::string();
        }
    }

    std::string statementText;
    std::vector<ValueVariant> bindList;
    bool anySelect = false;
    for (int i = 0; i < databases; ++i) {
        const std::shared_ptr<Database>& database = taking[static_cast<std::size_t>(i)];
        if (!database)
            continue;
        const std::string schema = connection.schemaName(i);
        const std::string prefix = schema.empty() ? std::string() : schema + ".";
        // The id and the database index must stay the first two columns, because the two receivers
        // below read columns 0 and 1. The columns after them serve the sorting and the copy check.
        std::string select = "SELECT t.id AS j0, " + std::to_string(i) + " AS SourceDatabase";
        std::string joins;
        std::string conditions;
        std::vector<ValueVariant> joinBinds;
        std::vector<ValueVariant> filterBinds;

        // Counts only the reference columns: reference, plain, reference gives j1 and j2, with the
        // values v1 and v2. The category tests and the ORDER BY count again in the same way, so
        // all three loops must walk sortColumns in the same order.
        int categoryPairs = 0;
        for (const auto& [value, order] : sortColumns) {
            if (value->isReference()) {
                const int n = ++categoryPairs;
                const std::string alias = "j" + std::to_string(n);
                // A track without an entry in CopiedTrack must stay in the result, hence the LEFT
                // JOIN. The sort value is then just whether an entry exists, and the parenthesis
                // after IS NOT NULL takes the place of the usual closer.
                const bool copied = value->referenceTable() == "CopiedTrack";
                joins += (copied ? " LEFT JOIN " : " INNER JOIN ") + prefix + value->referenceTable() +
                         " AS " + alias + " ON " + alias + "." + value->referenceKeyColumn() + " = t." +
                         value->columnName();
                // Limits the join to the list being shown. Otherwise a track that is in several
                // lists would bring in its positions from all of them.
                if (value->referenceTable() == "ListTrackList")
                    joins += " AND " + alias + ".listId = " + decimal(listId) + " AND " + alias +
                             ".listType = " + std::to_string(listType);
                select += openerOf(*value, *main) + (copied ? " ( " : "") + alias + "." +
                          value->referenceValueColumn() +
                          (copied ? " IS NOT NULL)" : closerOf(*value, *main)) + " AS v" + std::to_string(n);
                continue;
            }
            if (value->columnName() == "drive") {
                // The drive is not a column of the track but a constant for the whole database, so
                // sorting by it groups the rows by device. It stays empty when no device is found.
                std::string drive;
                if (const std::shared_ptr<Device> device = librarian.deviceOfDatabase(*database))
                    drive = device->isDefault() ? "Main drive" : device->path();
                select += ", " + quotedText(drive, quote) + " AS drive";
                continue;
            }
            // A track without an analysed tempo is sorted by its plain one. The result is named
            // bpmAnalyzed again, which is the name the ORDER BY uses.
            select += openerOf(*value, *main) +
                      (value->columnName() == "bpmAnalyzed" ? "COALESCE(t.bpmAnalyzed,t.bpm) bpmAnalyzed"
                                                            : "t." + value->columnName()) +
                      closerOf(*value, *main);
        }
        const bool ordersByPlayOrder = std::any_of(sortKeys.begin(), sortKeys.end(),
                                                   [](const auto& key) { return isPlayOrderKey(key.first); });
        // No sort key has joined the list here, so it is joined just to keep the tracks that are
        // in it. The alias number follows the last one used by the sort columns, so this must come
        // after their loop.
        if (restrictToSource && (sourceFlags & 0x10) && !(sourceFlags & 0x04) && !ordersByPlayOrder) {
            const ValueBase& position = listType == 3
                                            ? static_cast<const ValueBase&>(prototype.m_listTrackNumber2)
                                            : prototype.m_listTrackNumber1;
            const std::string alias = "j" + std::to_string(categoryPairs + 1);
            joins += " INNER JOIN " + prefix + position.referenceTable() + " AS " + alias + " ON " + alias +
                     "." + position.referenceKeyColumn() + " = t." + position.columnName() + " AND " + alias +
                     ".listId = " + decimal(listId) + " AND " + alias +
                     ".listType = " + std::to_string(listType);
        }

        int filterIndex = -1;
        bool plainGroup = false;
        for (const auto& [column, set] : filters) {
            // Counted before empty sets are skipped, so the number is the filter's place among all
            // filters: an empty first set and a reference second give the alias filterIndex1.
            ++filterIndex;
            if (set.empty())
                continue;
            const ValueBase& value = prototype.valueForColumn(column);
            // SQL's IN never matches NULL, so NULL is taken out of the list and tested separately.
            // A nullable column x filtered by NULL and one value becomes "(x IS NULL OR x IN ( ? )
            // )", with one bind.
            const bool allowsNull = value.isNullable() && set.count(ValueVariant(NullValue())) != 0;
            std::vector<ValueVariant> listed;
            for (const ValueVariant& entry : set) {
                if (entry.index() != variant_index::Null)
                    listed.push_back(entry);
            }
            const bool both = allowsNull && !listed.empty();
            if (!value.isReference()) {
                // The first plain filter opens a parenthesis around all of them, which is closed
                // after the loop once plainGroup is set. Reference filters in between write to the
                // joins and don't disturb the group.
                conditions += plainGroup ? " AND " : "(";
                plainGroup = true;
                const std::string field = prefix + "t." + value.columnName();
                std::string test;
                if (!listed.empty()) {
                    // The field is rounded to the display precision so that a tempo picked from
                    // the displayed values also finds tracks whose stored tempo has more decimals.
                    const bool rounded = value.columnName() == "bpmAnalyzed";
                    test = (rounded ? "round( " : "") + field +
                           (rounded ? " , " + std::to_string(librarian.bpmDisplayPrecision()) + " )" : "") +
                           " IN (";
                    for (std::size_t v = 0; v < listed.size(); ++v)
                        test += (v > 0 ? "," : "") + std::string(" ? ");
                    test += ") ";
                }
                conditions += (both ? "(" : "") + (allowsNull ? field + " IS NULL" : "") +
                              (both ? " OR " : "") + test + (both ? ")" : "");
                filterBinds.insert(filterBinds.end(), listed.begin(), listed.end());
                continue;
            }
            int number = -1;
            if (!categoryNumber(value, number))
                std::cerr << "Failed to transform category to integer" << std::endl;
            const std::string alias = "filterIndex" + std::to_string(filterIndex);
            std::string test;
            if (!listed.empty()) {
                test = alias + "." + value.referenceValueColumn() + " IN (";
                for (std::size_t v = 0; v < listed.size(); ++v)
                    test += v > 0 ? ", ? " : " ? ";
                test += ") ";
            }
            // A reference filter sits wholly in the ON clause of an INNER JOIN, which drops tracks
            // without a matching value. Its placeholders therefore come before those of the WHERE
            // clause, and its values go to joinBinds.
            joins += " INNER JOIN " + prefix + value.referenceTable() + " AS " + alias + " ON t." +
                     value.columnName() + " = " + alias + "." + value.referenceKeyColumn() + " AND " + alias +
                     "." + value.referenceCategoryColumn() + " = " + decimal(number) + " AND " +
                     (both ? "(" : "") +
                     (allowsNull ? alias + "." + value.referenceValueColumn() + " IS NULL" : "") +
                     (both ? " OR " : "") + test + (both ? ")" : "");
            joinBinds.insert(joinBinds.end(), listed.begin(), listed.end());
        }
        if (plainGroup)
            conditions += ") ";

        // The main library and reads without one select NULL, so all SELECTs of the UNION have the
        // same number of columns and the shared test "ParentId is NULL" holds for those rows.
        select += mainIndex != -1 && mainIndex != i ? ", ht.id as ParentId" : ", NULL as ParentId";
        select += " FROM " + prefix + "Track as t ";

        const auto append = [&conditions](const std::string& piece) {
            conditions += (conditions.empty() ? "" : " AND ") + piece;
        };
        // The source holds ids that are valid across databases, while the SQL needs local ones. If
        // ids 70 and 71 are tracks 3 and 5 here, the test reads "t.id IN ( 3, 5)"; ids of -1 and
        // tracks of other databases are passed over.
        if (restrictToSource) {
            std::string local;
            for (std::size_t index = 0; index < source.count(); ++index) {
                const long long id = source.idAt(index);
                if (id == -1 || !database->containsTrack(id))
                    continue;
                local += (local.empty() ? "" : ", ") + decimal(database->localTrackId(id));
            }
            // A database holding none of the source's tracks takes no part.
            if (local.empty())
                continue;
            append(" t.id IN ( " + local + ")");
        }
        SearchParts search;
        if (!terms.empty()) {
            // Terms that no given column can be searched for end the whole call with an error,
            // instead of returning the tracks unsearched.
            if (!appendSearch(terms, columns, prototype, prefix, quote, librarian, search))
                return error::EmptyName;
            append(search.condition);
        }
        if (!includeExternal)
            append("t.isExternalTrack = 0 ");
        int n = 0;
        for (const auto& [value, order] : sortColumns) {
            if (!value->isReference())
                continue;
            ++n;
            int number = 0;
            // The list join was already limited by list id and type, so it needs no category test.
            // A value without a 32-bit category gets none either, but n still advances to keep the
            // aliases in step.
            if (value->referenceTable() != "ListTrackList" && categoryNumber(*value, number))
                append(" j" + std::to_string(n) + "." + value->referenceCategoryColumn() + " = " +
                       decimal(number));
        }
        // Looks up the main library's track from which this one was copied. If it still exists,
        // ParentId is set and the copy is left out, so the track appears once. If it is gone, the
        // LEFT JOIN yields NULL and the copy stays.
        const bool excludesCopies = mainIndex != -1 && mainIndex != i;
        if (excludesCopies) {
            const std::string mainSchema = connection.schemaName(mainIndex);
            joins += " LEFT JOIN " + (mainSchema.empty() ? std::string() : mainSchema + ".") +
                     "Track AS ht ON ht.id = (SELECT ct.idOfTrackInSourceDatabase FROM " + prefix +
                     "CopiedTrack AS ct WHERE ct.trackId = t.id AND ct.uuidOfSourceDatabase = ?)";
        }

        statementText += (anySelect ? " UNION " : "") + select + joins +
                         (conditions.empty() ? " WHERE ParentId is NULL"
                                             : " WHERE " + conditions + " AND ParentId is NULL") +
                         " AND t.path NOT NULL";
        anySelect = true;
        // Placeholders are positional, so the binds follow the text of this SELECT: reference
        // filters in the joins, the library's uuid in the last join, then plain filters and search
        // terms in the WHERE clause. They are added only here, so a database skipped above leaves
        // none behind.
        bindList.insert(bindList.end(), joinBinds.begin(), joinBinds.end());
        if (excludesCopies)
            bindList.emplace_back(mainUuid);
        bindList.insert(bindList.end(), filterBinds.begin(), filterBinds.end());
        bindList.insert(bindList.end(), search.binds.begin(), search.binds.end());
    }

    // No database takes part: an empty result, finished like a complete one.
    if (!anySelect) {
        target->setList(list);
        return target->updateUniqueFilterValues(true, interruptor);
    }

    std::string order;
    int n = 0;
    for (const auto& [value, direction] : sortColumns) {
        std::string term;
        if (value->isReference())
            term = "v" + std::to_string(++n);
        else if (value->columnName() == "drive")
            term = "drive ";
        else {
            const std::string column =
                value->columnName() == "bpmAnalyzed" ? "bpmAnalyzed" : "t." + value->columnName();
            // SQLite wants the ORDER BY terms of a UNION to match columns of its result, so a text
            // column repeats the UPPER used in the select list.
            term = value->valueKind() == ValueKind::String ? "UPPER(" + column + ")" : column;
        }
        order += (order.empty() ? "" : ", ") + term + (direction == 0 ? " ASC" : " DESC");
    }
    // The id settles ties, so rows with equal sort values keep a repeatable order. Without sort
    // columns no order is asked for.
    if (!order.empty())
        statementText += " ORDER BY " + order + ", t.id ASC";

    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(statementText, statement))
        return result;
    if (!statement)
        return error::NoStatement;
    // Held until the function returns, so binding and reading are not interleaved with another
    // user of the same statement that takes its lock.
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValues(bindList))
        return result;

    // Shared by the two receivers: the first stores the local id and the second pairs it with the
    // database of the same row. They must be added in this order, and they capture by reference
    // because the gatherer calls a fresh copy for every row.
    long long localId = -1;
    std::vector<long long> pending;
    ResultGatherer gatherer(statement);
    gatherer.addReceiver<long long>([&localId](const long long& id) {
        localId = id;
        return 0;
    });
    gatherer.addReceiver<int>([&connection, &localId, &pending](const int& index) {
        const std::shared_ptr<Database> database = connection.attachedDatabase(index);
        // Here a row whose database is no longer attached ends the read, as its local id can't be
        // turned into a valid one.
        if (!database)
            return static_cast<int>(error::DatabaseOfRowGone);
        pending.push_back(database->addTrackIdMapping(localId));
        return 0;
    });
    // Clearing pending is what keeps the next batch from inserting the same rows again. With 620
    // rows the flush runs after 50 and after 550, and the last 70 are inserted after the gather.
    gatherer.setFlush([&target, &pending] {
        const int result = target->insertRows(pending, true);
        pending.clear();
        return result;
    });
    const int gathered = gatherer.gather();
    // Done is the code for a complete read; any other answer is a failure and leaves the remaining
    // pending rows uninserted.
    if (gathered != error::Done)
        return gathered;
    if (!pending.empty()) {
        if (const int result = target->insertRows(pending, true))
            return result;
    }
    target->setList(list);
    return target->updateUniqueFilterValues(true, interruptor);
}

// Turns the mask into the list of connections and hands over to the overload above. The target is
// passed on as a copy of the pointer, so the same collection is filled and the caller's pointer
// isn't replaced.
int Track::findAllContainingTextWithOrderGetUniversalIds(
    MultipleDatabaseConnectionInterface& connection, Librarian& librarian,
    const std::vector<std::string>& texts, const std::vector<const ValueBase*>& columns,
    const std::vector<std::pair<int, int>>& keys, unsigned mask, const TrackCollection& source, bool restrict,
    std::shared_ptr<TrackCollection>& target, DatabaseInterruptor& interruptor)
{
    return findAllContainingTextWithOrderGetUniversalIds(connection, librarian, texts, columns, keys,
                                                         connection.connections(mask), source, restrict,
                                                         target, interruptor);
}

int Track::findAllOfCollectionWithOrderGetUniversalIds(MultipleDatabaseConnectionInterface& connection,
                                                       Librarian& librarian, const TrackCollection& source,
                                                       const std::vector<std::pair<int, int>>& keys,
                                                       unsigned mask,
                                                       std::shared_ptr<TrackCollection>& target)
{
    // A collection that keeps all tracks of its databases (flag 0x01) is re-read whole.
    DatabaseInterruptor interruptor;
    std::shared_ptr<TrackCollection> copy = target;
    // Without texts no search condition is built, so the empty column list can't lead to the error
    // for unsearchable fields.
    return findAllContainingTextWithOrderGetUniversalIds(connection, librarian, {}, {}, keys, mask, source,
                                                         (source.flags() & 0x01) == 0, copy, interruptor);
}

int Track::findAllWithOrderGetUniversalIds(
    MultipleDatabaseConnectionInterface& connection, const std::vector<std::pair<int, int>>& keys,
    const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& included,
    std::shared_ptr<TrackCollection>& target)
{
    if (!target)
        return error::NoTargetCollection;
    // The first attached database decides the path: if it has a librarian the full query runs,
    // otherwise the plain one, which applies no filters and doesn't leave out copies.
    const std::shared_ptr<Database> first = connection.attachedDatabase(0);
    const std::shared_ptr<Librarian> librarian = first ? first->librarian() : nullptr;
    if (!librarian)
        return findAllWithOrderDirectly(connection, keys, included, *target);
    // Serves only to carry the target's flags into the query. As restrict is false below, its
    // tracks are never looked at, and the flags decide whether external tracks are kept.
    const std::shared_ptr<TrackCollection> source = TrackCollection::create(librarian, target->flags(), true);
    Track prototype;
    // These point into the prototype, which must live until the call below returns. With no texts
    // given they don't narrow the result.
    std::vector<const ValueBase*> columns{&prototype.m_id,
                                          &prototype.m_path,
                                          &prototype.m_bitrate,
                                          &prototype.m_metaDataText9,
                                          &prototype.m_fileBytes,
                                          &prototype.m_trackType,
                                          &prototype.m_bpm,
                                          &prototype.m_isExternalTrack,
                                          &prototype.m_uuidOfExternalDatabase,
                                          &prototype.m_idTrackInExternalDatabase,
                                          &prototype.m_pdbImportKey};
    for (int column = 0; column <= 33; ++column)
        columns.push_back(&prototype.valueForColumn(column));
    return findAllContainingTextWithOrderGetUniversalIds(connection, *librarian, {}, columns, keys, included,
                                                         *source, false, target, DatabaseInterruptor());
}

} // namespace librarian
