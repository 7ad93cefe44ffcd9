// The text search over the tracks of list entries.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/query/TrackListQuery.h"
#include "Librarian/tables/Track.h"

#include <algorithm>
#include <ostream>

namespace librarian {

namespace {

// Tells whether two values name the same column, by their schema description and not by their
// contents. The cheap names are compared first, and the reference details count only when both
// values are references.
bool sameColumn(const ValueBase& a, const ValueBase& b)
{
    if (a.columnName() != b.columnName() || a.tableName() != b.tableName() ||
        a.isReference() != b.isReference())
        return false;
    if (!a.isReference())
        return true;
    // Category values can agree in table and column name and still differ in category, so
    // excluding one category must not exclude the others.
    return a.referenceCategory() == b.referenceCategory() && a.referenceTable() == b.referenceTable() &&
           a.referenceKeyColumn() == b.referenceKeyColumn() &&
           a.referenceValueColumn() == b.referenceValueColumn() &&
           a.referenceCategoryColumn() == b.referenceCategoryColumn();
}

} // namespace

std::string joinKeyOf(const ValueBase& value)
{
    const ValueVariant category = value.referenceCategory();
    std::string number = "0";
    // An int and a long long category of the same number give the same text, so both find the same
    // join. A category of another type counts as 0. For example, table T, category column c, value
    // column v and category 2 give "T::c::v::2".
    if (const auto* i = std::get_if<int>(&category))
        number = std::to_string(*i);
    else if (const auto* l = std::get_if<long long>(&category))
        number = std::to_string(*l);
    return value.tableName() + "::" + value.referenceCategoryColumn() + "::" + value.referenceValueColumn() +
           "::" + number;
}

// Appends one parenthesised group per text, comparing it with each searched column. With two
// texts, two columns and allTexts set, the result has the shape AND ((a1 OR a2) AND (b1 OR b2)).
// The caller's aliases and joinCounter carry over, so joins already made are reused. Needs at
// least one text and one column left to search, or the parentheses stay empty.
int Track::searchConditions(bool allTexts, DatabaseConnectionInterface& connection, std::ostream& joins,
                            std::ostream& conditions, const std::vector<std::string>& texts,
                            const std::vector<const ValueBase*>& excluded,
                            std::map<std::string, std::string>& aliases, int& joinCounter,
                            std::vector<ValueVariant>& conditionValues, std::vector<ValueVariant>& joinValues,
                            int tempoDigits)
{
    std::shared_ptr<Database> database = connection.database();
    std::shared_ptr<Librarian> librarian = database ? database->librarian() : nullptr;
    // Dates as the shown date text, the length as minutes and seconds, the analysed tempo
    // rounded as shown, keys through their names in the shown notation.
    SearchDisplaySettings settings;
    settings.dateFormat = librarian ? librarian->dateFormat() : std::string();
    if (librarian)
        settings.keyNotation = librarian->keyNotation();
    // A negative digit count becomes 0 first, since the cast to unsigned would turn -1 into a huge
    // number.
    settings.bpmDecimals = static_cast<unsigned>(std::max(tempoDigits, 0));

    // Supplies only column descriptions. The candidate pointers refer into it, so it must outlive
    // them.
    const Track catalogue;
    // The listed columns, and the entry's own position, which the row iterator leaves out.
    std::vector<const ValueBase*> candidates;
    for (const ValueBase& value : catalogue.valueIterator())
        candidates.push_back(&value);
    candidates.push_back(&catalogue.m_listTrackNumber1);
    std::vector<const ValueBase*> searched;
    for (const ValueBase* value : candidates) {
        bool skip = false;
        for (const ValueBase* other : excluded)
            skip = skip || (other && sameColumn(*value, *other));
        if (!skip)
            searched.push_back(value);
    }

    conditions << " AND (";
    bool firstText = true;
    for (const std::string& text : texts) {
        bool firstComparison = true;
        for (const ValueBase* value : searched) {
            const std::string key = joinKeyOf(*value);
            // A known key adds neither a join nor a join value, which keeps placeholders and bound
            // values in step.
            auto alias = aliases.find(key);
            if (alias == aliases.end()) {
                const std::string counter = std::to_string(++joinCounter);
                if (value->isReference() && value->referenceTable() == "ListTrackList") {
                    // The list entries are already in the statement as tl, so no join is written.
                    // The counter has still advanced, which only leaves a gap in the j numbers.
                    alias = aliases.emplace(key, "tl").first;
                } else if (value->isReference()) {
                    alias = aliases.emplace(key, "j" + counter).first;
                    // A left join keeps entries whose track has no row in this category, so
                    // another column can still match them.
                    joins << "LEFT JOIN " << value->referenceTable() << " AS j" << counter << " ON j"
                          << counter << "." << value->referenceKeyColumn() << " = tl.trackId AND j" << counter
                          << "." << value->referenceCategoryColumn() << " = ? ";
                    // Kept apart from the condition values because the join's placeholder stands
                    // in a different part of the statement.
                    joinValues.push_back(value->referenceCategory());
                } else if (value->tableName() == staticTableName()) {
                    alias = aliases.emplace(key, "j" + counter).first;
                    joins << "LEFT JOIN " << staticTableName() << " AS j" << counter << " ON j" << counter
                          << ".id = tl.trackId ";
                } else {
                    // The condition text is incomplete at this point, so the output streams are
                    // unusable after this result.
                    return error::UnknownSearchTable;
                }
            }
            if (firstComparison) {
                if (!firstText)
                    conditions << (allTexts ? " AND " : " OR ");
                conditions << " ( ";
            } else {
                conditions << " OR ";
            }
            firstComparison = false;
            const std::string column =
                value->isReference() ? value->referenceValueColumn() : value->columnName();
            searchCondition(text, *value, alias->second + "." + column, settings, conditions,
                            conditionValues);
        }
        conditions << ") ";
        firstText = false;
    }
    conditions << ") ";
    return error::Success;
}

} // namespace librarian
