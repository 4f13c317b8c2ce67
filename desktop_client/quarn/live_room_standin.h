#ifndef QUARN_LIVE_ROOM_STANDIN_H_
#define QUARN_LIVE_ROOM_STANDIN_H_

#include <QString>

#include "quarn/live_base_room_widget.h"

class QLabel;

// The live room of this build: a plain window in place of a classroom, so
// that the client's way into and out of a room can be used and tested. It
// answers an entry on the next turn of the event loop, by the room id:
//   "locked-..."  asks for the room password (code 1) until it is given;
//   "closed-..."  refuses (code 2) and closes itself;
//   anything else enters (code 0).
// It reports RoomClosedSignal once, whether closed by the client, by the
// user or after a refused entry. GUI thread only.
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

 public slots:
  void EnterRoom(const QString& room_id, const QString& map, const QString& lesson_id) override;
  void ContinueEnterRoom(const QString& text) override;
  void CloseRoom() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Answer(int code, const QString& prompt, const QString& text);
  void Entered();

  int room_type_;
  QString client_type_;
  QString room_id_;
  QString lesson_id_;
  QLabel* title_ = nullptr;
  QLabel* details_ = nullptr;
  bool closed_ = false;
};

#endif  // QUARN_LIVE_ROOM_STANDIN_H_
