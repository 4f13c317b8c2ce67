#ifndef QUARN_YUB_CHATROOM_ROOM_H_
#define QUARN_YUB_CHATROOM_ROOM_H_

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "quarn/live_room_records.h"

// One chatroom of a live room, entered with the enter data the IM library
// gives the signed-in account and left again, through the chatroom library's
// C interface. Lives on the GUI thread: the library's reports reach it there
// (YubChatroomLibrary), and its signals are emitted there.
//
// An entry goes: enter data asked for, the room entered, then EnteredSignal;
// or EnterFailedSignal once, with the code of the step that failed, after
// which the room is left without a further signal. Once entered, Exit (or a
// kick-out) ends it with LeftSignal once. While entered, the room's recent
// history and every message other members write come as MessagesSignal, the
// outcome of each text sent here as SendResultSignal, and the members online
// as MembersSignal (asked for at entry, at each room notification and when
// someone not listed writes).
class YubChatroomRoom : public QObject {
  Q_OBJECT

 public:
  explicit YubChatroomRoom(QObject* parent);
  // Leaves the room when still in it.
  ~YubChatroomRoom() override;

  // Enters `room_id` showing `nick` (the library's own when empty).
  void Enter(qint64 room_id, const QString& nick);
  // Leaves the room; LeftSignal follows, at once when it was never entered.
  void Exit();

  qint64 RoomId() const { return room_id_; }
  // The account this room was entered with, once entered.
  const QString& Me() const { return me_.account; }
  bool IsEntered() const { return state_ == State::kEntered; }

  // Sends `text`; the message as shown until SendResultSignal says how it
  // went (an empty id when the room is not entered or the text is empty).
  LiveRoomMessage SendText(const QString& text);

  // The library's reports, on the GUI thread.
  void OnEnterData(int code, const QByteArray& enter_data);
  void OnEnterReport(int step, int code, const QByteArray& result);
  void OnExitReport(int code, int reason);
  void OnLinkReport(int condition);
  void OnMessagesReport(const QByteArray& json, bool batch);
  void OnSendAck(int code, const QByteArray& msg_json);
  void OnHistoryReport(int code, const QByteArray& json);
  void OnMembersReport(int code, const QByteArray& json);
  void OnNotification();

 signals:
  void EnteredSignal(int online_count, LiveRoomMember me);
  void EnterFailedSignal(int code);
  void LeftSignal(int code, int reason);
  // 0 the room's link is up; 1 it is down and being tried again; 2 down for good.
  void LinkSignal(int condition);
  // Messages of the room in the order they were written.
  void MessagesSignal(QList<LiveRoomMessage> messages);
  void SendResultSignal(QString id, bool sent);
  void MembersSignal(QList<LiveRoomMember> members);

 private:
  enum class State { kIdle, kAskingData, kEntering, kEntered, kLeaving, kLeft };

  void Fail(int code);
  void Release();
  void QueryHistory();
  void QueryMembers();

  State state_ = State::kIdle;
  qint64 room_id_ = 0;
  QString nick_;
  LiveRoomMember me_;
  QList<LiveRoomMember> members_;
  // One member query at a time; a reason to ask again while one is out
  // asks once more when it is answered.
  bool members_asking_ = false;
  bool members_stale_ = false;
  bool held_ = false;
};

#endif  // QUARN_YUB_CHATROOM_ROOM_H_
