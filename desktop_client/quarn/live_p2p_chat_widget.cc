#include "quarn/live_p2p_chat_widget.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "quarn/common_application.h"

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

void LiveP2PChatWidget::InitIM() {
  auto* app = qobject_cast<CommonApplication*>(QCoreApplication::instance());
  if (!app || !app->im_handler) return;
  connect(app->im_handler, &LiveIM::IMSessionsResultSignal, this, &LiveP2PChatWidget::SetSessions,
          static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}

void LiveP2PChatWidget::ToggleChatting(const QString& account, const QString& name) {
  int row = -1;
  for (int i = 0; i < sessions_.size() && row < 0; ++i)
    if (sessions_[i].id == account) row = i;
  if (row < 0) {
    LiveIMSessionData session;
    session.id = account;
    session.name = name;
    sessions_.prepend(session);
    list_->insertItem(0, name.isEmpty() ? account : name);
    row = 0;
  }
  list_->setCurrentRow(row);
}
