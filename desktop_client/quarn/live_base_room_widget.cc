/*
 * Creates the window for a room kind: 0 and 2 both give a LiveRoomStandin that is told its kind,
 * and callers must expect null otherwise.
 */
#include "quarn/live_base_room_widget.h"

#include "quarn/live_room_standin.h"
#include "quarn/log_handler.h"

LiveBaseRoomWidget::LiveBaseRoomWidget(QWidget* parent) : LiveBaseWidget(parent) {}

LiveBaseRoomWidget* LiveBaseRoomWidget::CreateRoomWidget(int room_type, const QString& client_type, QWidget* parent) {
  if (room_type != 0 && room_type != 2) {
    create_log(QString("room: no room of kind %1").arg(room_type));
    return nullptr;
  }
  return new LiveRoomStandin(room_type, client_type, parent);
}
