#ifndef QUARN_YUB_CHATROOM_JSON_H_
#define QUARN_YUB_CHATROOM_JSON_H_

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "quarn/live_room_records.h"

// Reading what the chatroom library hands the live room (room messages,
// members, the enter result) and writing what the room hands it. Everything
// read came from a server or a peer: a member of the wrong type reads as empty
// or 0, an entry that is not an object is left out. Any thread.
namespace yub_chatroom_json {

// A room message as `me` sees it; false when `msg` has no client message id.
bool ReadMessage(const QJsonObject& msg, const QString& me, LiveRoomMessage* out);
// The messages of a JSON array (a received batch or a history page), in its order.
QList<LiveRoomMessage> ReadMessages(const QJsonArray& msgs, const QString& me);

// A member record; false when it names no account.
bool ReadMember(const QJsonObject& member, LiveRoomMember* out);
QList<LiveRoomMember> ReadMembers(const QJsonArray& members);

// The room's online count from an enter result {"room_info", "my_info"}; -1
// when it does not say.
int OnlineCount(const QJsonObject& entered);

// The message JSON of a text with the client message id `id`.
QByteArray TextMessage(const QString& id, const QString& text);
// The enter information: the nick shown to the room (left out when empty).
QByteArray EnterInfo(const QString& nick);

}  // namespace yub_chatroom_json

#endif  // QUARN_YUB_CHATROOM_JSON_H_
