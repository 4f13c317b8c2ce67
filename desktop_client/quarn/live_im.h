#ifndef QUARN_LIVE_IM_H_
#define QUARN_LIVE_IM_H_

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

// One private conversation as the messaging handler reports it.
struct LiveIMSessionData {
  QString id;
  QString name;
  QString last_message;
  qint64 time = 0;
  int unread = 0;
};
Q_DECLARE_METATYPE(LiveIMSessionData)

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

 signals:
  void IMKickoutSignal(QString reason);
  void IMLoginResultSignal(bool ok, QString text);
  void IMReLoginResultSignal(bool ok, QString text);
  void IMDisconnectSignal();
  void IMSessionsResultSignal(int count, QList<LiveIMSessionData> sessions);

 protected:
  explicit LiveIM(QObject* parent);
};

#endif  // QUARN_LIVE_IM_H_
