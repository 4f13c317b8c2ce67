#ifndef QUARN_LIVE_ROOM_CHAT_PANEL_H_
#define QUARN_LIVE_ROOM_CHAT_PANEL_H_

#include <QList>
#include <QString>
#include <QWidget>

#include "quarn/live_room_records.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The chat column of a live room: the chatroom's state, its members, its
// messages (oldest at the top) and a line to write in. It shows what it is
// given and says what the user wrote through SendSignal. GUI thread only.
class LiveRoomChatPanel : public QWidget {
  Q_OBJECT

 public:
  explicit LiveRoomChatPanel(QWidget* parent);

  void SetStatus(const QString& text);
  // Writing is possible only while the room is entered.
  void SetCanSend(bool can_send);
  // The signed-in account, marked in the member list.
  void SetOwnAccount(const QString& account);
  // Adds `member` unless its account is listed already.
  void AddMember(const LiveRoomMember& member);
  void SetMembers(const QList<LiveRoomMember>& members);
  // Adds `message` unless a message with its id is shown already.
  void AppendMessage(const LiveRoomMessage& message);
  // The outcome of a message of this account.
  void SetSent(const QString& id, bool sent);

  const QList<LiveRoomMessage>& Messages() const { return messages_; }
  const QList<LiveRoomMember>& Members() const { return members_; }
  QLabel* StatusLabel() const { return status_; }
  QListWidget* MessageList() const { return message_list_; }
  QListWidget* MemberList() const { return member_list_; }
  QLineEdit* Input() const { return input_; }
  QPushButton* SendButton() const { return send_; }

  // The line a message shows.
  static QString ShownText(const LiveRoomMessage& message);
  // The row a member shows: name, role, and a mark when it is `own_account`.
  static QString MemberText(const LiveRoomMember& member, const QString& own_account);

 signals:
  void SendSignal(QString text);

 private:
  void Send();
  void FitRow(QListWidgetItem* item);
  bool Listed(const QString& account) const;
  void FillMembers();

  QList<LiveRoomMessage> messages_;
  QList<LiveRoomMember> members_;
  QString own_account_;
  QLabel* status_ = nullptr;
  QListWidget* member_list_ = nullptr;
  QListWidget* message_list_ = nullptr;
  QLineEdit* input_ = nullptr;
  QPushButton* send_ = nullptr;
};

#endif  // QUARN_LIVE_ROOM_CHAT_PANEL_H_
