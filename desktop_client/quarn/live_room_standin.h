#ifndef QUARN_LIVE_ROOM_STANDIN_H_
#define QUARN_LIVE_ROOM_STANDIN_H_

#include <QPointer>
#include <QString>

#include "quarn/live_base_room_widget.h"
#include "quarn/live_room_records.h"
#include "quarn/yub_chatroom_room.h"

class LiveRoomChatPanel;
class QLabel;

// The live room of this build: a plain window in place of a classroom, with
// the lesson's chatroom beside it, so that the client's way into and out of a
// room, and the room's chat, can be used and tested. It answers an entry by
// the room id:
//   "locked-..."  asks for the room password (code 1) until it is given;
//   "closed-..."  refuses (code 2) and closes itself;
//   a number      is the lesson's chatroom: it enters it with the signed-in
//                 account (code 0 once entered; code 2, then closed, when the
//                 chatroom cannot be entered) and shows its members and
//                 messages, where the user writes;
//   anything else enters (code 0) a room without chat.
// Answers come on a later turn of the event loop, as from a room server. It
// reports RoomClosedSignal once, whether closed by the client, by the user,
// after a refused entry or a kick-out; a chatroom is left first. GUI thread
// only.
class LiveRoomStandin : public LiveBaseRoomWidget {
  Q_OBJECT

 public:
  static constexpr const char* kLockedPrefix = "locked-";
  static constexpr const char* kClosedPrefix = "closed-";
  static constexpr const char* kPassword = "1234";

  LiveRoomStandin(int room_type, const QString& client_type, QWidget* parent);

  int RoomType() const { return room_type_; }
  QString ClientType() const { return client_type_; }
  bool IsClosed() const { return closed_; }
  LiveRoomChatPanel* ChatPanel() const { return chat_panel_; }
  // The lesson's chatroom; null for a room without chat.
  YubChatroomRoom* Chatroom() const { return chatroom_; }

 public slots:
  void EnterRoom(const QString& room_id, const QString& map, const QString& lesson_id) override;
  void ContinueEnterRoom(const QString& text) override;
  void CloseRoom() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Answer(int code, const QString& prompt, const QString& text);
  void EnterChat();
  void Entered();
  void OnChatEntered(int online_count, const LiveRoomMember& me);
  void OnChatEnterFailed(int code);
  void OnChatLeft(int code, int reason);
  void OnChatLink(int condition);
  void FinishClose();

  int room_type_;
  QString client_type_;
  QString room_id_;
  QString lesson_id_;
  QLabel* title_ = nullptr;
  QLabel* details_ = nullptr;
  LiveRoomChatPanel* chat_panel_ = nullptr;
  QPointer<YubChatroomRoom> chatroom_;
  bool chat_over_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

#endif  // QUARN_LIVE_ROOM_STANDIN_H_
