/*
 * Converts a session record to the bound values of a `sessiondata` statement and a fetched row
 * back to a record. Binding goes by position and reading by column number, so both rely on the
 * table's column order. Four fields share the JSON text of column 15; when that text is not an
 * object, the reader takes columns 15 and 16 in their older meaning.
 */
#include "yub_service/service/session/session_row.h"

#include <json/value.h>

#include <memory>

#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"

namespace yub {
namespace service {

namespace {

// A NULL column reads as empty text; building a std::string from the null pointer would be
// undefined.
std::string TextColumn(base::db::SQLiteStatement& row, int column) {
  const char* text = row.GetTextField(column);
  return text ? std::string(text) : std::string();
}

// Members of another kind than written read as the field's default: rows the
// store wrote never hold such values, and a damaged row must not throw.
std::string StringMember(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  return member.isString() ? member.asString() : std::string();
}

// An unsigned value above the int64 range, such as 9223372036854775808, turns negative in the
// cast; ReadSessionRow then stores 0 for it.
int64_t TimeMember(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  if (member.isInt64())
    return member.asInt64();
  if (member.isUInt64())
    return static_cast<int64_t>(member.asUInt64());
  return 0;
}

bool ParseObject(const std::string& text, Json::Value& out) {
  return !text.empty() && base::extension::ParseJson(text, out) && out.isObject();
}

// These fourteen values must keep the order of the placeholders from unread_counts to json_exten,
// in the insert as well as in both updates.
void BindFromUnread(BoundStatement& statement, const SessionFields& data) {
  statement.Int(data.unread_count)
      .Int(data.num_ex)
      .Int(data.removed ? 1 : 0)
      .Int(data.placed_on_top ? 1 : 0)
      .Int(data.msg_time)
      .Int(data.msg_type)
      .Text(data.msg_body)
      .Text(data.msg_attach)
      .Int(data.msg_status)
      .Int(data.msg_sub_status)
      .Text(data.msg_param)
      .Int(data.extension_param1)
      .Text(PackSessionExtension(data))
      .Text(data.extend_data);
}

}  // namespace

std::string SessionRowKey(const std::string& id, const std::string& type) { return id + "#" + type; }

std::string PackSessionExtension(const SessionFields& data) {
  Json::Value object(Json::objectValue);
  object["msg_sender_id"] = data.msg_sender_id;
  object["msg_client_id"] = data.msg_client_id;
  object["last_readed_msg_timetag"] = static_cast<Json::Int64>(data.last_readed_msg_timetag);
  object["is_robot_session"] = data.is_robot_session;
  return base::extension::WriteCompactJson(object);
}

void ReadSessionRow(base::db::SQLiteStatement& row, SessionFields& data) {
  data.id = TextColumn(row, 1);
  data.type = TextColumn(row, 2);
  // Read as 64 bits because the count is unsigned: 3000000000 would not fit a signed 32-bit int.
  data.unread_count = static_cast<uint32_t>(row.GetInt64Field(3));
  data.num_ex = row.GetIntField(4);
  data.removed = row.GetIntField(5) != 0;
  data.placed_on_top = row.GetIntField(6) != 0;
  data.msg_time = row.GetInt64Field(7);
  data.msg_type = row.GetIntField(8);
  data.msg_body = TextColumn(row, 9);
  data.msg_attach = TextColumn(row, 10);
  data.msg_status = row.GetIntField(11);
  data.msg_sub_status = row.GetIntField(12);
  data.msg_param = TextColumn(row, 13);
  data.extension_param1 = row.GetIntField(14);
  const std::string packed = TextColumn(row, 15);
  Json::Value object;
  if (ParseObject(packed, object)) {
    data.msg_sender_id = StringMember(object, "msg_sender_id");
    data.msg_client_id = StringMember(object, "msg_client_id");
    const int64_t read_time = TimeMember(object, "last_readed_msg_timetag");
    data.last_readed_msg_timetag = read_time < 0 ? 0 : read_time;
    data.is_robot_session = object["is_robot_session"].isBool() && object["is_robot_session"].asBool();
    data.extend_data = TextColumn(row, 16);
  } else {
    // In the older layout column 15 is the sender id itself and column 16 the client message id,
    // so column 16 must not be taken as extension text here. An empty column 15 also takes this
    // branch.
    data.msg_sender_id = packed;
    data.msg_client_id = TextColumn(row, 16);
  }
}

void BindSessionColumns(BoundStatement& statement, const SessionFields& data) {
  statement.Text(data.id).Text(data.type);
  BindFromUnread(statement, data);
}

void BindSessionColumnsFromUnread(BoundStatement& statement, const SessionFields& data) {
  BindFromUnread(statement, data);
}

}  // namespace service
}  // namespace yub
