#ifndef QUARN_LIVE_IM_H_
#define QUARN_LIVE_IM_H_

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// One private conversation as the messaging handler reports it.
struct LiveIMSessionData {
  QString id;
  QString name;
  QString last_message;
  qint64 time = 0;
  int unread = 0;
  int last_type = 0;  // message kind of the last message (LiveIMMessageKind)
};
Q_DECLARE_METATYPE(LiveIMSessionData)

// Kinds of a message as the IM library numbers them.
enum LiveIMMessageKind {
  kLiveIMText = 0,
  kLiveIMImage = 1,
  kLiveIMAudio = 2,
  kLiveIMVideo = 3,
  kLiveIMLocation = 4,
  kLiveIMNotification = 5,
  kLiveIMFile = 6,
  kLiveIMTips = 10,
  kLiveIMRobot = 11,
  kLiveIMCustom = 100,
};

// Where a message of this account stands; received messages are kLiveIMReceived.
enum LiveIMSendState { kLiveIMReceived = 0, kLiveIMSending = 1, kLiveIMSent = 2, kLiveIMSendFailed = 3 };

// One private message.
struct LiveIMMessageData {
  QString id;    // the client message id
  QString peer;  // the other account of the conversation
  QString from;
  int kind = kLiveIMText;
  QString body;
  QString attach;  // the attachment's JSON text, for the kinds that carry one
  qint64 time = 0;
  int state = kLiveIMReceived;
  QString json;  // the library's message JSON, as a read receipt needs it
  bool Outgoing() const { return state != kLiveIMReceived; }
};
Q_DECLARE_METATYPE(LiveIMMessageData)

// A user's card: display name and portrait address.
struct LiveIMUserData {
  QString accid;
  QString name;
  QString icon;
};
Q_DECLARE_METATYPE(LiveIMUserData)

enum LiveIMSDKType { kLiveIMSDKDefault = 0 };

// The messaging handler. Lives on the GUI thread; its signals may be emitted
// from messaging threads, so receivers connect them queued.
class LiveIM : public QObject {
  Q_OBJECT

 public:
  static LiveIM* CreateIMHandler(int type, QObject* parent);

  virtual bool Init(const QString& appkey, const QString& data_folder) = 0;
  virtual void Release() = 0;
  virtual bool Login(const QString& accid, const QString& token) = 0;

  // The private chat. A handler without messaging ignores them.
  // Up to `limit` messages with `peer` older than `before_time` (0: the
  // newest), answered by IMMessagesResultSignal in any order.
  virtual void QueryMessages(const QString& peer, int limit, qint64 before_time);
  // Sends a text; returns the new message (state sending, empty id when it
  // could not be sent), whose outcome comes as IMSendStateSignal.
  virtual LiveIMMessageData SendText(const QString& peer, const QString& text);
  // Marks the conversation read here and on the server, and sends the peer a
  // read receipt for `last_received` (when it has an id).
  virtual void MarkRead(const QString& peer, const LiveIMMessageData& last_received);
  // The cards of `accids`, answered by IMUserCardsSignal.
  virtual void QueryUserCards(const QStringList& accids);

 signals:
  void IMKickoutSignal(QString reason);
  void IMLoginResultSignal(bool ok, QString text);
  void IMReLoginResultSignal(bool ok, QString text);
  void IMDisconnectSignal();
  void IMSessionsResultSignal(int count, QList<LiveIMSessionData> sessions);
  // The sync of a login or relogin ended: the IMSessionsResultSignal emitted
  // just before this one counted everything that sync brought.
  void IMSyncedSignal();
  void IMMessagesResultSignal(QString peer, QList<LiveIMMessageData> messages);
  // A private message that arrived, or one this account sent elsewhere.
  void IMMessageSignal(LiveIMMessageData message);
  void IMSendStateSignal(QString id, int state);
  void IMUserCardsSignal(QList<LiveIMUserData> users);

 protected:
  explicit LiveIM(QObject* parent);
};

#endif  // QUARN_LIVE_IM_H_
