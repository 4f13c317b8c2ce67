/*
 * Turns the JSON the messaging library reports into the client's own records, and builds the JSON
 * of an outgoing text. Single messages, received reports and history lists all pass through
 * ReadMessage, so the rules for what counts as a private message stand in one place. Nothing is
 * kept between calls. Bad input shows as an empty record, a skipped entry or a false return.
 */
#include "quarn/yub_im_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace yub_im_json {
namespace {

constexpr int kResultOk = 200;
constexpr int kSessionTypeP2P = 0;
// Statuses of the history for this account's own messages.
constexpr int kLogSending = 4;
constexpr int kLogSendFailed = 5;

// Integers arrive as JSON numbers or as decimal text.
qint64 ReadInteger(const QJsonValue& value) {
  // JSON numbers pass through a double, exact for whole numbers up to 2^53; millisecond times lie
  // far below that.
  if (value.isDouble()) return static_cast<qint64>(value.toDouble());
  // Text that is not wholly a decimal number gives 0, so "12a" reads as 0, not 12.
  if (value.isString()) return value.toString().toLongLong();
  return 0;
}

int StateOf(const QJsonObject& msg) {
  switch (ReadInteger(msg.value("log_status"))) {
    case kLogSending:
      return kLiveIMSending;
    case kLogSendFailed:
      return kLiveIMSendFailed;
    // A missing status reads as 0 and so counts as sent.
    default:
      return kLiveIMSent;
  }
}

}  // namespace

// Null, malformed text and a top-level array all give an empty object, so callers can look up
// members without checking first.
QJsonObject ReadObject(const char* json) {
  return json ? QJsonDocument::fromJson(QByteArray(json)).object() : QJsonObject();
}

QList<LiveIMSessionData> ReadPrivateSessions(const QJsonObject& list) {
  QList<LiveIMSessionData> sessions;
  for (const QJsonValue& value : list.value("content").toArray()) {
    const QJsonObject session = value.toObject();
    if (ReadInteger(session.value("type")) != kSessionTypeP2P) continue;
    LiveIMSessionData data;
    data.id = session.value("id").toString();
    // An entry that is not an object gets past the type check, since its missing type reads as 0,
    // the private type; the empty id is what drops it here.
    if (data.id.isEmpty()) continue;
    data.name = data.id;
    data.last_message = session.value("msg_body").toString();
    data.last_type = static_cast<int>(ReadInteger(session.value("msg_type")));
    data.time = ReadInteger(session.value("msg_time"));
    // Clamped before narrowing: a count of -1 becomes 0.
    data.unread = static_cast<int>(qMax<qint64>(0, ReadInteger(session.value("unread_count"))));
    sessions.append(data);
  }
  return sessions;
}

// `out` is written only on success. `me` must be in the case the library uses for senders, as the
// comparison is exact.
bool ReadMessage(const QJsonObject& msg, const QString& me, LiveIMMessageData* out) {
  if (ReadInteger(msg.value("to_type")) != kSessionTypeP2P) return false;
  LiveIMMessageData data;
  data.id = msg.value("client_msg_id").toString();
  data.from = msg.value("from_id").toString();
  const bool own = !me.isEmpty() && data.from == me;
  data.peer = msg.value("talk_id").toString();
  // Without a talk_id, the peer is the other side: for me "ann", a message from "ann" to "bob" and
  // one from "bob" both give "bob".
  if (data.peer.isEmpty()) data.peer = own ? msg.value("to_accid").toString() : data.from;
  if (data.id.isEmpty() || data.peer.isEmpty()) return false;
  data.kind = static_cast<int>(ReadInteger(msg.value("msg_type")));
  data.body = msg.value("msg_body").toString();
  data.attach = msg.value("msg_attach").toString();
  data.time = ReadInteger(msg.value("time"));
  data.state = own ? StateOf(msg) : kLiveIMReceived;
  // The whole message is kept, because MarkRead hands it back to the library for the receipt.
  data.json = QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact));
  *out = data;
  return true;
}

QList<LiveIMMessageData> ReadMessages(const QJsonObject& result, const QString& me) {
  QList<LiveIMMessageData> messages;
  for (const QJsonValue& value : result.value("content").toArray()) {
    LiveIMMessageData data;
    if (ReadMessage(value.toObject(), me, &data)) messages.append(data);
  }
  return messages;
}

bool ReadReceived(const QJsonObject& report, const QString& me, LiveIMMessageData* out) {
  if (ReadInteger(report.value("rescode")) != kResultOk) return false;
  return ReadMessage(report.value("content").toObject(), me, out);
}

// The return value tells whether an id was found, not whether the send worked: a failed send with
// an id returns true with `sent` false. Both outputs are written either way.
bool ReadAck(const QJsonObject& ack, QString* id, bool* sent) {
  *id = ack.value("msg_id").toString();
  *sent = ReadInteger(ack.value("rescode")) == kResultOk;
  return !id->isEmpty();
}

// Parsed here rather than by ReadObject, which would turn the top-level array into an empty
// object.
QList<LiveIMUserData> ReadCards(const char* json) {
  QList<LiveIMUserData> users;
  const QJsonArray cards = json ? QJsonDocument::fromJson(QByteArray(json)).array() : QJsonArray();
  for (const QJsonValue& value : cards) {
    const QJsonObject card = value.toObject();
    LiveIMUserData user;
    user.accid = card.value("accid").toString();
    if (user.accid.isEmpty()) continue;
    user.name = card.value("name").toString();
    user.icon = card.value("icon").toString();
    users.append(user);
  }
  return users;
}

QByteArray TextMessage(const QString& peer, const QString& id, const QString& text, qint64 time_ms) {
  const QJsonObject msg{{"to_type", kSessionTypeP2P}, {"to_accid", peer}, {"msg_type", kLiveIMText},
                        {"msg_body", text},           {"client_msg_id", id}, {"time", time_ms}};
  return QJsonDocument(msg).toJson(QJsonDocument::Compact);
}

}  // namespace yub_im_json
