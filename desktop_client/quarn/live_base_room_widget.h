#ifndef QUARN_LIVE_BASE_ROOM_WIDGET_H_
#define QUARN_LIVE_BASE_ROOM_WIDGET_H_

#include <QString>

#include "quarn/live_base_widget.h"

// The window of a live room. GUI thread only.
class LiveBaseRoomWidget : public LiveBaseWidget {
  Q_OBJECT

 public:
  // Room kinds 0 (live) and 2 (interactive); null, with a log line, for any
  // other kind.
  static LiveBaseRoomWidget* CreateRoomWidget(int room_type, const QString& client_type, QWidget* parent);

 public slots:
  virtual void EnterRoom(const QString& room_id, const QString& map, const QString& lesson_id) = 0;
  virtual void ContinueEnterRoom(const QString& text) = 0;
  virtual void CloseRoom() = 0;

 signals:
  void RoomEnterResultSignal(int code, QString prompt, QString text);
  void RoomClosedSignal();
  void KickedSignal(QString reason);
  void CoursePurchasedSignal(QString cid, QString lesson_id);
  void P2PChatSignal(QString account, QString name);

 protected:
  explicit LiveBaseRoomWidget(QWidget* parent);
};

#endif  // QUARN_LIVE_BASE_ROOM_WIDGET_H_
