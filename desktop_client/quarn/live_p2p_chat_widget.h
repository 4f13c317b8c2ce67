#ifndef QUARN_LIVE_P2P_CHAT_WIDGET_H_
#define QUARN_LIVE_P2P_CHAT_WIDGET_H_

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>

#include "quarn/live_base_widget.h"
#include "quarn/live_im.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The one-to-one chat window over the application's messaging handler: the
// private conversations (peer's name and portrait from the user cards, unread
// count, last message) and the open conversation's messages (history loaded
// newest first and older on scrolling up, live arrivals), with a reply box
// whose messages show sending / sent / failed. Opening a conversation marks it
// read. GUI thread only; the handler's signals arrive queued.
class LiveP2PChatWidget : public LiveBaseWidget {
  Q_OBJECT

 public:
  // Messages asked for at a time.
  static constexpr int kPageSize = 20;

  explicit LiveP2PChatWidget(QWidget* parent);

  int SessionCount() const { return sessions_.size(); }
  const QList<LiveIMSessionData>& Sessions() const { return sessions_; }
  void ChangeToActive();
  // Listens to the application's messaging handler.
  void InitIM();
  // Opens (adding when new) and selects the conversation with `account`.
  void ToggleChatting(const QString& account, const QString& name);

  // The open conversation's peer and messages, oldest first.
  const QString& CurrentPeer() const { return peer_; }
  const QList<LiveIMMessageData>& Messages() const { return messages_; }
  // The name shown for `accid`: its card's name, else the account.
  QString DisplayName(const QString& accid) const;
  // The text a message of this kind shows.
  static QString ShownText(int kind, const QString& body, const QString& attach);

  QListWidget* SessionList() const { return session_list_; }
  QListWidget* MessageList() const { return message_list_; }
  QPlainTextEdit* ReplyEdit() const { return reply_; }
  QPushButton* SendButton() const { return send_button_; }

 public slots:
  void SetSessions(int count, QList<LiveIMSessionData> sessions);
  void OpenConversation(const QString& peer);
  void SendReply();
  // Asks for the page before the oldest message shown.
  void LoadOlder();

 private slots:
  void OnMessages(QString peer, QList<LiveIMMessageData> messages);
  void OnMessage(LiveIMMessageData message);
  void OnSendState(QString id, int state);
  void OnUserCards(QList<LiveIMUserData> users);

 private:
  LiveIM* Handler() const;
  void BuildLayout();
  void FillSessionList();
  void FillMessageList(bool keep_bottom);
  void AskForCards(const QList<LiveIMSessionData>& sessions);
  void FetchPortrait(const LiveIMUserData& user);
  // Merges `messages` into the open conversation; the count that were new.
  int Merge(const QList<LiveIMMessageData>& messages);
  void MarkOpenRead();
  // The open conversation's unread count as the library last told it.
  int OpenUnread() const;

  QList<LiveIMSessionData> sessions_;
  QHash<QString, LiveIMUserData> users_;
  QHash<QString, QPixmap> portraits_;
  QSet<QString> cards_asked_;
  QString peer_;
  QList<LiveIMMessageData> messages_;
  bool loading_ = false;
  bool all_loaded_ = false;
  bool filling_ = false;
  QListWidget* session_list_ = nullptr;
  QLabel* peer_label_ = nullptr;
  QListWidget* message_list_ = nullptr;
  QPlainTextEdit* reply_ = nullptr;
  QPushButton* send_button_ = nullptr;
};

#endif  // QUARN_LIVE_P2P_CHAT_WIDGET_H_
