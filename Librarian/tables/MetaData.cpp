/*
 * Maps two tables that hold extra track values as rows of id, type and value, one for text and one
 * for integers. The constructors hand each column a function that registers its name and key role
 * with SchemaData, and columnList exposes the same members to the shared mapping code.
 */
#include "Librarian/tables/MetaData.h"

#include "Librarian/tables/Track.h"

namespace librarian {

// A function-local static is built on first use, so the name is ready whenever a registration
// function asks for it.
const std::string& MetaData::staticTableName()
{
    static const std::string name = "MetaData";
    return name;
}

// The id refers to Track.id and is also part of the key, so one track can have several rows as
// long as their types differ.
MetaData::MetaData()
    : m_id([] {
          SchemaData::registerForeignKey(MetaData_id, staticTableName(), "id", "Track", "id",
                                         ForeignKeyAction::Cascade, ForeignKeyAction::None);
      }),
      m_type(true,
             [] {
                 SchemaData::registerPrimaryKey(MetaData_type, staticTableName(), "type", false, true, {},
                                                "PRIMARY KEY");
             }),
      m_text([] { SchemaData::registerIndexedColumn(MetaData_text, staticTableName(), "text", true); })
{
}

MetaData::MetaData(const MetaData& other) = default;
MetaData& MetaData::operator=(const MetaData& other) = default;
MetaData::~MetaData() = default;

const MetaData::ColumnList& MetaData::columnList()
{
    using R = MetaData;
    // A new column needs an entry here as well as an initialiser in the constructor.
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_type>,
                                       &memberValue<R, &R::m_text>};
    return columns;
}

const std::string& MetaDataInteger::staticTableName()
{
    static const std::string name = "MetaDataInteger";
    return name;
}

// Has the same key layout as MetaData, with its own column ids and an indexed integer value.
MetaDataInteger::MetaDataInteger()
    : m_id([] {
          SchemaData::registerForeignKey(MetaDataInteger_id, staticTableName(), "id", "Track", "id",
                                         ForeignKeyAction::Cascade, ForeignKeyAction::None);
      }),
      m_type(true,
             [] {
                 SchemaData::registerPrimaryKey(MetaDataInteger_type, staticTableName(), "type", false, true,
                                                {}, "PRIMARY KEY");
             }),
      m_value(
          [] { SchemaData::registerIndexedColumn(MetaDataInteger_value, staticTableName(), "value", true); })
{
}

MetaDataInteger::MetaDataInteger(const MetaDataInteger& other) = default;
MetaDataInteger& MetaDataInteger::operator=(const MetaDataInteger& other) = default;
MetaDataInteger::~MetaDataInteger() = default;

const MetaDataInteger::ColumnList& MetaDataInteger::columnList()
{
    using R = MetaDataInteger;
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_type>,
                                       &memberValue<R, &R::m_value>};
    return columns;
}

} // namespace librarian
