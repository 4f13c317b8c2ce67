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
// kick-out) ends it with LeftSignal once.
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

  // The library's reports, on the GUI thread.
  void OnEnterData(int code, const QByteArray& enter_data);
  void OnEnterReport(int step, int code, const QByteArray& result);
  void OnExitReport(int code, int reason);
  void OnLinkReport(int condition);

 signals:
  void EnteredSignal(int online_count, LiveRoomMember me);
  void EnterFailedSignal(int code);
  void LeftSignal(int code, int reason);
  // 0 the room's link is up; 1 it is down and being tried again; 2 down for good.
  void LinkSignal(int condition);

 private:
  enum class State { kIdle, kAskingData, kEntering, kEntered, kLeaving, kLeft };

  void Fail(int code);
  void Release();

  State state_ = State::kIdle;
  qint64 room_id_ = 0;
  QString nick_;
  LiveRoomMember me_;
  bool held_ = false;
};

#endif  // QUARN_YUB_CHATROOM_ROOM_H_
