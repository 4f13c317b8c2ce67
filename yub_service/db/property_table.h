#ifndef YUB_SERVICE_DB_PROPERTY_TABLE_H_
#define YUB_SERVICE_DB_PROPERTY_TABLE_H_

#include <cstdint>
#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"

namespace yub {
namespace service {

// How a record's decimal text is kept in a column and read back.
enum class ColumnKind {
  kText,
  kInt32,        // signed 32-bit
  kUInt32,       // unsigned 32-bit, written as a signed 32-bit number
  kUInt8,        // the low 8 bits
  kUInt64,       // unsigned 64-bit, written as a signed 64-bit number
  kReserveZero,  // no record tag: always 0, never read
  kReserveText,  // no record tag: always the empty text, never read
  kKeyText,      // text written from its tag but never read back (a row key
                 // the store derives from other tags)
};

struct PropertyColumn {
  const char* name;
  uint32_t tag;  // ignored for the reserve kinds
  ColumnKind kind;
};

// A value a write takes in place of the record's own for one tag (present
// even when the record lacks it; a null value leaves the record's own): the
// columns a store derives, written without copying the record.
struct TagValue {
  uint32_t tag;
  const std::string* value;
};
using TagValues = std::initializer_list<TagValue>;

// "(?, ?, ...)" with `count` parameters, for an IN clause of bound values.
std::string InPlaceholders(size_t count);

// Bound values per IN clause, well under SQLite's limit of parameters.
inline constexpr size_t kValuesPerInClause = 500;

// A table whose rows are record Property bags, one column per tag. Statement
// texts are made only from the column names given here, never from a
// record; every value is bound. Callers hold the store's lock.
class PropertyTable {
 public:
  // `key_column` indexes `columns`: the column the rows are keyed by.
  PropertyTable(const char* table, std::vector<PropertyColumn> columns, size_t key_column);

  // "col1, col2, ..." of every column, in table order.
  const std::string& column_list() const { return column_list_; }
  // "SELECT <columns> FROM <table>" ready for a WHERE clause.
  const std::string& select_prefix() const { return select_prefix_; }

  // Appends to `records` one record per row of select_prefix() followed by
  // `where` (empty: every row), with `texts` bound in order. The number of
  // records appended; 0 when the statement fails.
  uint32_t Select(base::db::SQLiteDB& db, const std::string& where, const std::list<std::string>& texts,
                  std::list<base::core::Property>& records) const;

  // Fills `record` from the current row of a statement that selected
  // column_list(): every non-reserve tag is set, absent values as the empty
  // text or 0.
  void ReadRow(const base::db::SQLiteStatement& statement, base::core::Property& record) const;

  // Writes records one after another on one connection. A new key gets a full
  // row (absent tags as the empty text or 0); an existing row changes only in
  // the columns whose tags the record carries. The prepared statements are
  // kept for the writer's life, so a batch prepares each column set once.
  // Whether the record carries a column an existing row would change.
  bool HasUpdatableTag(const base::core::Property& record) const { return UpdateMask(record) != 0; }
  // Sets, in the row keyed by the record's own key tag, the columns whose
  // tags the record carries. SQLite's result: 0 on success (also when no row
  // has the key).
  int Update(base::db::SQLiteDB& db, const base::core::Property& record) const;

  // Writes every record as Writer does, in one transaction: all of them land
  // or, after a failure, none (the transaction is rolled back). SQLite's
  // result of the failing statement, 0 on success.
  int WriteAll(base::db::SQLiteDB& db, const std::list<base::core::Property>& records) const;

  class Writer {
   public:
    Writer(const PropertyTable& table, base::db::SQLiteDB& db) : table_(table), db_(db) {}
    // SQLite's result: 0 on success. `extra` overrides the record's tags.
    int Write(const base::core::Property& record, TagValues extra = {});

   private:
    const PropertyTable& table_;
    base::db::SQLiteDB& db_;
    std::map<uint64_t, base::db::SQLiteStatement> statements_;
    // Each column's value in the record being written, looked up once per
    // record and kept between records so a batch allocates it once.
    std::vector<const std::string*> values_;
  };

 private:
  // Fills `values` with each column's text in the record (null: absent) and
  // answers the columns it changes in an existing row, one bit per column.
  uint64_t FindValues(const base::core::Property& record, TagValues extra,
                      std::vector<const std::string*>& values) const;
  uint64_t UpdateMask(const base::core::Property& record) const;
  std::string UpsertSql(uint64_t mask) const;
  void BindColumn(base::db::SQLiteStatement& statement, int index, ColumnKind kind, const std::string* value) const;

  std::string table_;
  std::vector<PropertyColumn> columns_;
  // The columns that take a record's tag, in ascending tag order: a record's
  // values are found in one walk along its ordered tags.
  std::vector<size_t> by_tag_;
  size_t key_column_;
  std::string column_list_;
  std::string select_prefix_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_PROPERTY_TABLE_H_
