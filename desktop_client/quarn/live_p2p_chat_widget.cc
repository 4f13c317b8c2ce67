#include "quarn/live_p2p_chat_widget.h"

#include <QListWidget>
#include <QVBoxLayout>

LiveP2PChatWidget::LiveP2PChatWidget(QWidget* parent) : LiveBaseWidget(parent) {
  setWindowTitle(QString::fromUtf8("\xE7\xA7\x81\xE8\x81\x8A"));  // private chat
  resize(720, 520);
  list_ = new QListWidget(GetContentWidget());
  auto* layout = new QVBoxLayout(GetContentWidget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
}

void LiveP2PChatWidget::SetSessions(int, QList<LiveIMSessionData> sessions) {
  sessions_ = sessions;
  list_->clear();
  for (const LiveIMSessionData& session : sessions_)
    list_->addItem(session.name.isEmpty() ? session.id : session.name);
}

void LiveP2PChatWidget::ChangeToActive() {
  showNormal();
  raise();
  activateWindow();
}
