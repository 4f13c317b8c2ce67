/*
 * Maps records of tagged values to rows of one SQLite table and back. The constructor fixes the
 * column order, which the SELECT text, the INSERT parameters and the field indexes in ReadRow all
 * follow. A write starts in FindValues, which finds each column's text in the record and answers a
 * bit mask of the columns to change; the mask shapes the SQL, and BindColumn then turns the texts
 * into bound values.
 */
#include "yub_service/db/property_table.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "extension/memory/packet.h"

namespace yub {
namespace service {

namespace {

bool IsReserve(ColumnKind kind) { return kind == ColumnKind::kReserveZero || kind == ColumnKind::kReserveText; }

}  // namespace

// A count of 3 gives "(?, ?, ?)"; 0 gives "()", which SQLite accepts as an empty list.
std::string InPlaceholders(size_t count) {
  std::string text = "(";
  for (size_t i = 0; i < count; ++i)
    text += i == 0 ? "?" : ", ?";
  return text + ")";
}

// With columns tagged 7, reserve and 3, column_list_ names all three while by_tag_ becomes {2, 0}:
// a reserve column is selected and inserted but not matched to a tag.
PropertyTable::PropertyTable(const char* table, std::vector<PropertyColumn> columns, size_t key_column)
    : table_(table), columns_(std::move(columns)), key_column_(key_column) {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i != 0)
      column_list_ += ", ";
    column_list_ += columns_[i].name;
    if (!IsReserve(columns_[i].kind))
      by_tag_.push_back(i);
  }
  std::stable_sort(by_tag_.begin(), by_tag_.end(),
                   [this](size_t a, size_t b) { return columns_[a].tag < columns_[b].tag; });
  select_prefix_ = "SELECT " + column_list_ + " FROM " + table_;
}

uint32_t PropertyTable::Select(base::db::SQLiteDB& db, const std::string& where, const std::list<std::string>& texts,
                               std::list<base::core::Property>& records) const {
  // `where` joins the statement as it stands, so it holds a ? for each value and the values come
  // in `texts`.
  std::string sql = select_prefix_;
  if (!where.empty())
    sql += " WHERE " + where;
  base::db::SQLiteStatement statement;
  if (db.Query(statement, sql.c_str(), static_cast<int>(sql.size())) != 0)
    return 0;
  int index = 1;
  for (const std::string& text : texts)
    statement.BindText(index++, text.data(), static_cast<int>(text.size()));
  uint32_t count = 0;
  while (statement.NextRow() == 100) {
    base::core::Property record;
    ReadRow(statement, record);
    records.push_back(std::move(record));
    ++count;
  }
  return count;
}

void PropertyTable::ReadRow(const base::db::SQLiteStatement& statement, base::core::Property& record) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const PropertyColumn& column = columns_[i];
    const int index = static_cast<int>(i);
    switch (column.kind) {
      case ColumnKind::kKeyText:
        break;
      case ColumnKind::kText: {
        // A NULL field becomes empty text. The length comes from the field's byte count, so a zero
        // byte inside the text does not cut it short.
        const char* text = statement.GetTextField(index);
        record.put_string(column.tag, text ? std::string(text, static_cast<size_t>(statement.GetBytesField(index)))
                                           : std::string());
        break;
      }
      case ColumnKind::kInt32:
        record.put_int32(column.tag, statement.GetIntField(index));
        break;
      case ColumnKind::kUInt32:
        // Undoes the signed storage: a stored -1 comes back as 4294967295.
        record.put_uint32(column.tag, static_cast<uint32_t>(statement.GetIntField(index)));
        break;
      case ColumnKind::kUInt8:
        record.put_uint8(column.tag, static_cast<uint8_t>(statement.GetIntField(index)));
        break;
      case ColumnKind::kUInt64:
        record.put_uint64(column.tag, static_cast<uint64_t>(statement.GetInt64Field(index)));
        break;
      case ColumnKind::kReserveZero:
      case ColumnKind::kReserveText:
        break;
    }
  }
}

// With columns tagged 1 (the key), 5 and 9, a record carrying 1 and 9 gives values {key, null,
// text} and the mask 4. The pointers lead into the record and the extras, so both must live until
// the statement has been stepped.
uint64_t PropertyTable::FindValues(const base::core::Property& record, TagValues extra,
                                   std::vector<const std::string*>& values) const {
  values.assign(columns_.size(), nullptr);
  // One walk along the record's tags instead of a lookup per column: a
  // batch's records are cold in the cache, and each lookup walked the tree
  // from its root again.
  auto it = record.props.begin();
  const auto end = record.props.end();
  for (size_t i : by_tag_) {
    const uint32_t tag = columns_[i].tag;
    while (it != end && it->first < tag)
      ++it;
    if (it == end)
      break;
    // The iterator stays on a match, so two columns with the same tag both get the value.
    if (it->first == tag)
      values[i] = &it->second;
  }
  // The first value given for a tag wins over a later one and the record's.
  for (auto value = std::rbegin(extra); value != std::rend(extra); ++value) {
    if (!value->value)
      continue;
    for (size_t i : by_tag_)
      if (columns_[i].tag == value->tag)
        values[i] = value->value;
  }
  // A column's index is its bit, which allows for 64 columns. The key gets no bit, as it finds the
  // row and is not changed.
  uint64_t mask = 0;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (i != key_column_ && values[i])
      mask |= uint64_t{1} << i;
  return mask;
}

uint64_t PropertyTable::UpdateMask(const base::core::Property& record) const {
  std::vector<const std::string*> values;
  return FindValues(record, {}, values);
}

// For columns id (the key), name and age, the mask 2 ends the statement with "ON CONFLICT(id) DO
// UPDATE SET name = excluded.name": a new row takes all three values, an existing one changes only
// its name. SQLite demands a unique key column for this.
std::string PropertyTable::UpsertSql(uint64_t mask) const {
  std::string sql = "INSERT INTO " + table_ + "(" + column_list_ + ") VALUES (";
  for (size_t i = 0; i < columns_.size(); ++i)
    sql += i == 0 ? "?" : ", ?";
  sql += ") ON CONFLICT(";
  sql += columns_[key_column_].name;
  // A record with nothing to change still creates a missing row but leaves an existing one alone;
  // an empty SET list would not parse.
  if (mask == 0)
    return sql + ") DO NOTHING";
  sql += ") DO UPDATE SET ";
  bool first = true;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if ((mask & (uint64_t{1} << i)) == 0)
      continue;
    if (!first)
      sql += ", ";
    first = false;
    sql += columns_[i].name;
    sql += " = excluded.";
    sql += columns_[i].name;
  }
  return sql;
}

// Numbers are read from the text as the record's own getters read them, so a
// row holds what get_int32/get_uint32/get_uint8/get_uint64 would answer.
void PropertyTable::BindColumn(base::db::SQLiteStatement& statement, int index, ColumnKind kind,
                               const std::string* value) const {
  switch (kind) {
    case ColumnKind::kText:
    case ColumnKind::kKeyText:
      // The record outlives the step that reads the bound text.
      if (value)
        statement.BindText(index, value->data(), static_cast<int>(value->size()));
      else
        statement.BindText(index, "", 0);
      break;
    case ColumnKind::kInt32:
      statement.BindInt(index, value ? std::atoi(value->c_str()) : 0);
      break;
    case ColumnKind::kUInt32:
      statement.BindInt(index, value ? static_cast<int>(static_cast<uint32_t>(std::atol(value->c_str()))) : 0);
      break;
    case ColumnKind::kUInt8:
      // Only the low 8 bits are kept: "300" is written as 44.
      statement.BindInt(index, value ? static_cast<uint8_t>(std::atoi(value->c_str())) : 0);
      break;
    case ColumnKind::kUInt64:
      // A value of 2^63 or more is stored as a negative number, so SQL sorts it below the small
      // ones; the cast in ReadRow restores it.
      statement.BindInt64(index, value ? static_cast<int64_t>(nbase::packet_detail::DecimalToUint64(*value)) : 0);
      break;
    case ColumnKind::kReserveZero:
      statement.BindInt(index, 0);
      break;
    case ColumnKind::kReserveText:
      statement.BindText(index, "", 0);
      break;
  }
}

int PropertyTable::Update(base::db::SQLiteDB& db, const base::core::Property& record) const {
  std::vector<const std::string*> values;
  const uint64_t mask = FindValues(record, {}, values);
  if (mask == 0)
    return 0;
  std::string sql = "UPDATE OR ROLLBACK " + table_ + " SET ";
  std::vector<size_t> bound;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if ((mask & (uint64_t{1} << i)) == 0)
      continue;
    if (!bound.empty())
      sql += ", ";
    sql += columns_[i].name;
    sql += " = ?";
    bound.push_back(i);
  }
  sql += " WHERE ";
  sql += columns_[key_column_].name;
  sql += " = ?";
  base::db::SQLiteStatement statement;
  const int prepared = db.Query(statement, sql.c_str(), static_cast<int>(sql.size()));
  if (prepared != 0)
    return prepared;
  // Parameters follow the SET list, not the table: when columns 1 and 3 change they are parameters
  // 1 and 2, and the key is parameter 3.
  int index = 1;
  for (size_t column : bound)
    BindColumn(statement, index++, columns_[column].kind, values[column]);
  BindColumn(statement, index, columns_[key_column_].kind, values[key_column_]);
  const int stepped = statement.NextRow();
  return stepped == 101 || stepped == 100 ? 0 : stepped;
}

int PropertyTable::WriteAll(base::db::SQLiteDB& db, const std::list<base::core::Property>& records) const {
  int code = db.Query("BEGIN");
  if (code == 0) {
    Writer writer(*this, db);
    for (const base::core::Property& record : records) {
      code = writer.Write(record);
      if (code != 0)
        break;
    }
  }
  // A failing END leads to the ROLLBACK below as well, so the transaction does not stay open on
  // the connection.
  if (code == 0)
    code = db.Query("END");
  if (code != 0)
    (void)db.Query("ROLLBACK");
  return code;
}

// Records that carry the same tags have the same mask and share one prepared statement. The table
// and the connection are held by reference and must outlive the writer.
int PropertyTable::Writer::Write(const base::core::Property& record, TagValues extra) {
  const uint64_t mask = table_.FindValues(record, extra, values_);
  auto it = statements_.find(mask);
  if (it == statements_.end()) {
    base::db::SQLiteStatement statement;
    const std::string sql = table_.UpsertSql(mask);
    const int prepared = db_.Query(statement, sql.c_str(), static_cast<int>(sql.size()));
    if (prepared != 0)
      return prepared;
    it = statements_.emplace(mask, std::move(statement)).first;
  }
  // Every parameter is bound again, absent and reserve ones too, so no value of the previous
  // record stays in the reused statement.
  for (size_t i = 0; i < values_.size(); ++i)
    table_.BindColumn(it->second, static_cast<int>(i) + 1, table_.columns_[i].kind, values_[i]);
  const int stepped = it->second.NextRow();
  // Reset at once: the statement is ready for the next record, and a failed
  // step's code is not answered again by a later reset.
  (void)it->second.Rewind();
  return stepped == 101 || stepped == 100 ? 0 : stepped;
}

}  // namespace service
}  // namespace yub
