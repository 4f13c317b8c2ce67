#ifndef QUARN_LIVE_ROOM_RECORDS_H_
#define QUARN_LIVE_ROOM_RECORDS_H_

#include <QMetaType>
#include <QString>

// One message of a live room's chat, as the room window shows it.
struct LiveRoomMessage {
  QString id;  // the client message id
  QString from;
  QString from_nick;
  int kind = 0;  // the chatroom library's message type; 0 is text
  QString body;
  qint64 time = 0;  // milliseconds since the epoch; 0 when not known
  bool mine = false;
  // Room messages of this account: sending until the library acknowledges.
  bool sending = false;
  bool failed = false;
};
Q_DECLARE_METATYPE(LiveRoomMessage)

// What a member is in the lesson.
enum class LiveRoomRole { kStudent, kAssistant, kTeacher };

// One member of a live room.
struct LiveRoomMember {
  QString account;
  QString nick;
  bool guest = false;
  // The room's creator teaches and its managers assist; otherwise a member
  // may say so in its extension ({"role":"teacher"} or "assistant").
  LiveRoomRole role = LiveRoomRole::kStudent;
};
Q_DECLARE_METATYPE(LiveRoomMember)

#endif  // QUARN_LIVE_ROOM_RECORDS_H_
