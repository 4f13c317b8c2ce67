#ifndef QUARN_YUB_IM_HANDLER_H_
#define QUARN_YUB_IM_HANDLER_H_

#include <atomic>

#include <QByteArray>
#include <QString>

#include "quarn/live_im.h"

// The messaging handler over the IM library's C interface. Init, Login and
// Release run on the GUI thread; the library calls back on its own threads,
// where each callback copies its texts at once and only emits signals (the
// client connects them queued). One handler holds the library at a time.
//
// The library's server settings (the initialisation JSON without the app
// key) come from the configuration value "im_settings"; without it the
// library's built-in defaults apply.
class YubIMHandler : public LiveIM {
  Q_OBJECT

 public:
  explicit YubIMHandler(QObject* parent);
  ~YubIMHandler() override;

  bool Init(const QString& appkey, const QString& data_folder) override;
  void Release() override;
  bool Login(const QString& accid, const QString& token) override;

  // Asks the library for the recent sessions; the answer comes as
  // IMSessionsResultSignal. Also done after every successful login and
  // relogin, at each change the library reports and once the login's sync
  // ended (then followed by IMSyncedSignal).
  void QuerySessions();

  void QueryMessages(const QString& peer, int limit, qint64 before_time) override;
  LiveIMMessageData SendText(const QString& peer, const QString& text) override;
  void MarkRead(const QString& peer, const LiveIMMessageData& last_received) override;
  void QueryUserCards(const QStringList& accids) override;

  // The initialisation JSON for `appkey` from the configured settings; empty
  // when the settings are not a JSON object.
  static QByteArray InitJson(const QString& appkey, const QString& settings);

 private:
  static void OnLogin(const char* json, const void* user_data);
  static void OnRelogin(const char* json, const void* user_data);
  static void OnKickout(const char* json, const void* user_data);
  static void OnDisconnect(const char* json, const void* user_data);
  static void OnSessions(int unread_count, const char* json, const char* json_ext, const void* user_data);
  static void OnSync(int sync_type, int status, const char* json, const void* user_data);
  static void OnSessionsAfterSync(int unread_count, const char* json, const char* json_ext, const void* user_data);
  static void OnSessionChange(int code, const char* json, int total_unread, const char* json_ext,
                              const void* user_data);
  static void OnMarkedRead(int code, const char* json, int total_unread, const char* json_ext,
                           const void* user_data);
  static void OnMessages(int code, const char* id, int to_type, const char* json, const char* json_ext,
                         const void* user_data);
  static void OnReceive(const char* json, const char* json_ext, const void* user_data);
  static void OnReceiveBatch(const char* json, const char* json_ext, const void* user_data);
  static void OnAck(const char* json, const void* user_data);
  static void OnCards(const char* json, const char* json_ext, const void* user_data);

  QByteArray appkey_;
  // The logged-in account, lower-cased as the library reports senders; set
  // by Login before the library can report anything.
  QString me_;
  std::atomic<bool> inited_{false};
};

#endif  // QUARN_YUB_IM_HANDLER_H_
