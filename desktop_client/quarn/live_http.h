#ifndef QUARN_LIVE_HTTP_H_
#define QUARN_LIVE_HTTP_H_

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTP request. Lives on the GUI thread; HttpResultSignal is emitted
// exactly once per started request, always from the event loop. A failure
// body describes the error (time-out, refused connection, HTTP status) and
// never carries the request's URL. The time-out counts only time in which
// this thread could have read an answer: work already queued on the GUI
// thread when the request is sent, and a stall while it waits (a long
// repaint on a loaded machine), are not held against the server.
class LiveHttp_v2 : public QObject {
  Q_OBJECT

 public:
  explicit LiveHttp_v2(QObject* parent);
  ~LiveHttp_v2() override;

  // Adds a request header; call before Get or Post.
  void AddValues(const QString& header, const QString& value);
  void Get(const QString& url, int timeout_ms);
  // Sends `form` URL-encoded (application/x-www-form-urlencoded).
  void Post(const QString& url, const QMap<QString, QString>& form, int timeout_ms);

  // The process-wide network manager, with the cookie jar shared by every
  // request. Created on first use as a child of the application object.
  static QNetworkAccessManager* NetworkManager();
  // Encodes a form as it is sent.
  static QByteArray EncodeForm(const QMap<QString, QString>& form);

 signals:
  void HttpResultSignal(bool ok, const QByteArray& body);

 private:
  bool Prepare(const QString& url, int timeout_ms);
  void Watch(QNetworkReply* reply);
  void OnFinished();
  void OnTimeout();
  void Finish(bool ok, const QByteArray& body);

  QList<QPair<QByteArray, QByteArray>> headers_;
  QPointer<QNetworkReply> reply_;
  QTimer timer_;                // ticks of the time-out's clock
  QElapsedTimer since_tick_;
  int timeout_ms_ = 0;
  qint64 counted_ms_ = 0;       // time-out used so far
  bool started_ = false;
  bool finished_ = false;
};

// Process-wide values that every request carries.
class LiveHttpData {
 public:
  static void SetVersion(const QString& version);
  static QString GetVersion();
  static void SetRBQUserAgent(const QString& agent);
  static QString GetRBQUserAgent();
  static void SetSID(const QString& sid);
  static QString GetSID();
  // Starts resolving `host` so that the first request to it need not wait.
  static void LookupHost(const QString& host);
};

#endif  // QUARN_LIVE_HTTP_H_
