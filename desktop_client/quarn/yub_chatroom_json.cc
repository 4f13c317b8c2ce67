/*
 * Translates between the chatroom's JSON and the live room's records, keeping no state. The list
 * readers pass each entry through the single-record reader and drop those it refuses, so a bad
 * entry costs only itself. The single readers fill a local record and assign `out` only on
 * success, so a refused entry leaves the caller's record unchanged.
 */
#include "quarn/yub_chatroom_json.h"

#include <QJsonDocument>

namespace yub_chatroom_json {
namespace {

// Integers arrive as JSON numbers or as decimal text.
qint64 ReadInteger(const QJsonValue& value) {
  // A double holds whole numbers exactly up to 2^53, enough for times in milliseconds; a fraction
  // is cut, so 2.9 reads as 2.
  if (value.isDouble()) return static_cast<qint64>(value.toDouble());
  // Text that is not a decimal number gives 0.
  if (value.isString()) return value.toString().toLongLong();
  return 0;
}

// The chatroom's member types: 1 the creator, 2 a manager.
constexpr qint64 kCreatorType = 1;
constexpr qint64 kManagerType = 2;

// The chatroom's own type wins; `ext`, JSON held inside a string, is consulted only for other
// types. Type 2 with {"role":"teacher"} is still an assistant, type 0 with the same text a
// teacher. Anything unreadable falls back to student.
LiveRoomRole RoleOf(qint64 type, const QString& ext) {
  if (type == kCreatorType) return LiveRoomRole::kTeacher;
  if (type == kManagerType) return LiveRoomRole::kAssistant;
  const QString said = QJsonDocument::fromJson(ext.toUtf8()).object().value("role").toString();
  if (said == QLatin1String("teacher")) return LiveRoomRole::kTeacher;
  if (said == QLatin1String("assistant")) return LiveRoomRole::kAssistant;
  return LiveRoomRole::kStudent;
}

}  // namespace

bool ReadMessage(const QJsonObject& msg, const QString& me, LiveRoomMessage* out) {
  LiveRoomMessage read;
  read.id = msg.value("client_msg_id").toString();
  if (read.id.isEmpty()) return false;
  read.from = msg.value("from_id").toString();
  read.from_nick = msg.value("from_nick").toString();
  read.kind = static_cast<int>(ReadInteger(msg.value("msg_type")));
  read.body = msg.value("body").toString();
  read.time = ReadInteger(msg.value("time"));
  // Accounts match regardless of case. An empty `me` matches nothing, or messages without a sender
  // would count as one's own.
  read.mine = !me.isEmpty() && read.from.compare(me, Qt::CaseInsensitive) == 0;
  *out = read;
  return true;
}

QList<LiveRoomMessage> ReadMessages(const QJsonArray& msgs, const QString& me) {
  QList<LiveRoomMessage> read;
  for (const QJsonValue& value : msgs) {
    LiveRoomMessage message;
    // An entry that is not an object converts to an empty one and fails the id check.
    if (ReadMessage(value.toObject(), me, &message)) read.append(message);
  }
  return read;
}

bool ReadMember(const QJsonObject& member, LiveRoomMember* out) {
  LiveRoomMember read;
  read.account = member.value("account_id").toString();
  if (read.account.isEmpty()) return false;
  read.nick = member.value("nick").toString();
  read.guest = ReadInteger(member.value("guest_flag")) != 0;
  read.role = RoleOf(ReadInteger(member.value("type")), member.value("ext").toString());
  *out = read;
  return true;
}

QList<LiveRoomMember> ReadMembers(const QJsonArray& members) {
  QList<LiveRoomMember> read;
  for (const QJsonValue& value : members) {
    LiveRoomMember member;
    if (ReadMember(value.toObject(), &member)) read.append(member);
  }
  return read;
}

int OnlineCount(const QJsonObject& entered) {
  const QJsonValue count = entered.value("room_info").toObject().value("online_count");
  // -1 keeps "unknown" apart from an empty room. Unlike ReadInteger this takes no text: "12" gives
  // -1, as does 12.5.
  return count.isDouble() ? count.toInt(-1) : -1;
}

QByteArray TextMessage(const QString& id, const QString& text) {
  const QJsonObject msg{{"client_msg_id", id}, {"msg_type", 0}, {"body", text}};
  return QJsonDocument(msg).toJson(QJsonDocument::Compact);
}

QByteArray EnterInfo(const QString& nick) {
  QJsonObject info;
  // Without a nick the result is still valid JSON, "{}".
  if (!nick.isEmpty()) info.insert("nick", nick);
  return QJsonDocument(info).toJson(QJsonDocument::Compact);
}

}  // namespace yub_chatroom_json
