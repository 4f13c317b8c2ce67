/*
 * Prepares one SQL statement, binds its parameters left to right through chained calls and steps
 * it; a failed prepare surfaces as the code that Step or Run returns.
 */
#include "yub_service/service/msglog/bound_statement.h"

namespace yub {
namespace service {

BoundStatement::BoundStatement(base::db::SQLiteDB& db, const std::string& sql) {
  result_ = db.Query(statement_, sql.c_str(), static_cast<int>(sql.size()));
}

BoundStatement& BoundStatement::Text(const std::string& value) {
  texts_.push_back(value);
  // Binds from the kept copy, so the buffer outlives a temporary argument.
  const std::string& kept = texts_.back();
  statement_.BindText(next_++, kept.data(), static_cast<int>(kept.size()));
  return *this;
}

BoundStatement& BoundStatement::Int(int64_t value) {
  statement_.BindInt64(next_++, value);
  return *this;
}

int BoundStatement::Step() {
  if (!prepared())
    return result_;
  return statement_.NextRow();
}

int BoundStatement::Run() {
  int code = Step();
  // Discards rows (100 is SQLITE_ROW) until another code ends the run.
  while (code == 100)
    code = statement_.NextRow();
  return code;
}

int BoundStatement::Rewind() {
  const int code = statement_.Rewind();
  texts_.clear();
  next_ = 1;
  return code;
}

std::string EscapeLikePattern(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    // LIKE has no default escape character in SQLite, so the query needs ESCAPE '\'; a_b becomes
    // a\_b.
    if (c == '%' || c == '_' || c == '\\')
      out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string Placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i)
    out += i == 0 ? "?" : ",?";
  return out;
}

}  // namespace service
}  // namespace yub
