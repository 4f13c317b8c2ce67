#include "quarn/live_room_standin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "quarn/log_handler.h"

namespace {

constexpr int kInteractiveRoom = 2;

}  // namespace

LiveRoomStandin::LiveRoomStandin(int room_type, const QString& client_type, QWidget* parent)
    : LiveBaseRoomWidget(parent), room_type_(room_type), client_type_(client_type) {
  setMinimumSize(960, 600);
  title_ = new QLabel(GetContentWidget());
  title_->setObjectName("LableTitle");
  title_->setAlignment(Qt::AlignCenter);
  details_ = new QLabel(GetContentWidget());
  details_->setAlignment(Qt::AlignCenter);
  auto* leave = new QPushButton(QString::fromUtf8("\xE7\xA6\xBB\xE5\xBC\x80\xE6\x88\xBF\xE9\x97\xB4"),  // leave room
                                GetContentWidget());
  leave->setObjectName("MessageYes");
  leave->setFixedSize(160, 40);
  leave->setCursor(Qt::PointingHandCursor);
  connect(leave, &QPushButton::clicked, this, &LiveRoomStandin::CloseRoom);
  auto* layout = new QVBoxLayout(GetContentWidget());
  layout->addStretch();
  layout->addWidget(title_);
  layout->addSpacing(16);
  layout->addWidget(details_);
  layout->addSpacing(32);
  layout->addWidget(leave, 0, Qt::AlignHCenter);
  layout->addStretch();
}

void LiveRoomStandin::EnterRoom(const QString& room_id, const QString&, const QString& lesson_id) {
  room_id_ = room_id;
  lesson_id_ = lesson_id;
  create_log(QString("room: entering room %1 (kind %2)").arg(room_id).arg(room_type_));
  if (room_id.startsWith(kLockedPrefix)) {
    Answer(1, QString::fromUtf8("\xE8\xAF\xB7\xE8\xBE\x93\xE5\x85\xA5\xE6\x88\xBF\xE9\x97\xB4\xE5\xAF\x86\xE7\xA0\x81"),
           QString());  // enter the room password
  } else if (room_id.startsWith(kClosedPrefix)) {
    Answer(2, QString(), QString::fromUtf8("\xE7\x9B\xB4\xE6\x92\xAD\xE5\xB7\xB2\xE7\xBB\x93\xE6\x9D\x9F"));  // the live has ended
  } else {
    Entered();
  }
}

void LiveRoomStandin::ContinueEnterRoom(const QString& text) {
  if (text == QLatin1String(kPassword)) {
    Entered();
    return;
  }
  Answer(1,
         QString::fromUtf8("\xE5\xAF\x86\xE7\xA0\x81\xE9\x94\x99\xE8\xAF\xAF\xEF\xBC\x8C\xE8\xAF\xB7\xE9\x87\x8D\xE6\x96\xB0"
                           "\xE8\xBE\x93\xE5\x85\xA5"),
         QString());  // wrong password, enter it again
}

void LiveRoomStandin::Entered() {
  const bool interactive = room_type_ == kInteractiveRoom;
  title_->setText(QString::fromUtf8(interactive ? "\xE4\xBA\x92\xE5\x8A\xA8\xE8\xAF\xBE\xE5\xA0\x82"     // interactive class
                                                : "\xE7\x9B\xB4\xE6\x92\xAD\xE8\xAF\xBE\xE5\xA0\x82"))  // live class
  ;
  details_->setText(QString::fromUtf8("\xE6\x88\xBF\xE9\x97\xB4 %1  \xC2\xB7  \xE8\xAF\xBE\xE8\x8A\x82 %2")  // room, lesson
                        .arg(room_id_, lesson_id_));
  setWindowTitle(title_->text());
  Answer(0, QString(), QString());
}

void LiveRoomStandin::Answer(int code, const QString& prompt, const QString& text) {
  // The client expects the answer later, as from a real room server.
  QTimer::singleShot(0, this, [this, code, prompt, text] {
    emit RoomEnterResultSignal(code, prompt, text);
    if (code != 0 && code != 1) CloseRoom();
  });
}

void LiveRoomStandin::CloseRoom() {
  if (closed_) return;
  closed_ = true;
  hide();
  create_log("room: closed " + room_id_);
  emit RoomClosedSignal();
}

void LiveRoomStandin::closeEvent(QCloseEvent* event) {
  event->ignore();
  CloseRoom();
}
