#ifndef QUARN_YUB_IM_JSON_H_
#define QUARN_YUB_IM_JSON_H_

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "quarn/live_im.h"

// Reading what the IM library hands the messaging handler: session lists,
// messages, send acknowledgements and name cards. Everything in them came
// from a server or a peer: a member of the wrong type reads as empty or 0, an
// entry that is not an object or not private is left out. Any thread.
namespace yub_im_json {

QJsonObject ReadObject(const char* json);

// The private conversations of a session list.
QList<LiveIMSessionData> ReadPrivateSessions(const QJsonObject& list);

// One private message as `me` sees it; false when `msg` is not one (another
// session type, no id, no peer).
bool ReadMessage(const QJsonObject& msg, const QString& me, LiveIMMessageData* out);
// The private messages of a history query result {"content": [...]}.
QList<LiveIMMessageData> ReadMessages(const QJsonObject& result, const QString& me);
// A received-message report {"rescode", "content": {message}}.
bool ReadReceived(const QJsonObject& report, const QString& me, LiveIMMessageData* out);

// A send acknowledgement {"msg_id", "rescode"}: the client message id and
// whether it was sent.
bool ReadAck(const QJsonObject& ack, QString* id, bool* sent);

// Name cards: a JSON array (or "null").
QList<LiveIMUserData> ReadCards(const char* json);

// The message JSON of a text to `peer` with the client message id `id`.
QByteArray TextMessage(const QString& peer, const QString& id, const QString& text, qint64 time_ms);

}  // namespace yub_im_json

#endif  // QUARN_YUB_IM_JSON_H_
