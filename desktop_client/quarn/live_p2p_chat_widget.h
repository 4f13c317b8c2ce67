#ifndef QUARN_LIVE_P2P_CHAT_WIDGET_H_
#define QUARN_LIVE_P2P_CHAT_WIDGET_H_

#include <QList>

#include "quarn/live_base_widget.h"
#include "quarn/live_im.h"

class QListWidget;

// The one-to-one chat window: the list of private conversations that the
// messaging handler reported. GUI thread only.
class LiveP2PChatWidget : public LiveBaseWidget {
  Q_OBJECT

 public:
  explicit LiveP2PChatWidget(QWidget* parent);

  int SessionCount() const { return sessions_.size(); }
  void ChangeToActive();
  // Listens to the application's messaging handler for the conversation list.
  void InitIM();
  // Opens (adding when new) and selects the conversation with `account`.
  void ToggleChatting(const QString& account, const QString& name);

 public slots:
  void SetSessions(int count, QList<LiveIMSessionData> sessions);

 private:
  QList<LiveIMSessionData> sessions_;
  QListWidget* list_;
};

#endif  // QUARN_LIVE_P2P_CHAT_WIDGET_H_
