#include "quarn/live_base_room_widget.h"

#include "quarn/log_handler.h"

LiveBaseRoomWidget::LiveBaseRoomWidget(QWidget* parent) : LiveBaseWidget(parent) {}

LiveBaseRoomWidget* LiveBaseRoomWidget::CreateRoomWidget(int room_type, const QString&, QWidget*) {
  create_log(QString("room: live rooms (kind %1) are unavailable in this build").arg(room_type));
  return nullptr;
}
