#ifndef TESTS_DESKTOP_CLIENT_CLIENT_TEST_SUPPORT_H_
#define TESTS_DESKTOP_CLIENT_CLIENT_TEST_SUPPORT_H_

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class LiveHttp_v2;

namespace client_test {

// Every result signal that one request emitted.
struct HttpResults {
  int count = 0;
  bool ok = false;
  QByteArray body;
};

// Runs `start` on a new LiveHttp_v2 and spins the event loop until its first
// result, then a little longer so that a second result would be seen.
HttpResults Fetch(const std::function<void(LiveHttp_v2*)>& start);

// The same, parsed as a JSON object (empty when the body is not one).
QJsonObject FetchJson(const std::function<void(LiveHttp_v2*)>& start);

// vorlin_standin on a free loopback port, stopped with the object.
class StandinProcess {
 public:
  StandinProcess();
  ~StandinProcess();
  bool started() const { return port_ != 0; }
  QString BaseUrl() const;  // "http://127.0.0.1:N/"
  QString LoginBase() const { return BaseUrl() + "login/"; }
  QString CourseBase() const { return BaseUrl() + "course/"; }
  // What it has logged so far (its standard error), one entry a line.
  QStringList LogLines();

 private:
  QProcess process_;
  QByteArray log_;
  int port_ = 0;
};

// A loopback HTTP server in the test process. Records each request and
// answers with `reply_body`, or never answers when `silent`.
class ScriptedHttpServer : public QObject {
 public:
  struct Request {
    QByteArray head;  // request line and headers
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
  };

  ScriptedHttpServer();
  QString BaseUrl() const;
  QList<Request> requests;
  QByteArray reply_body = "hello";
  int reply_status = 200;
  bool silent = false;
  // Runs on the server's (this) thread once a request has arrived, before
  // it is answered.
  std::function<void()> before_reply;

 private:
  QTcpServer server_;
};

// Writes a zip with the given entries (name -> content).
bool WriteZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries);

// Logs in to the stand-in with the fixture account; true on success.
bool LoginToStandin(const StandinProcess& standin);

}  // namespace client_test

#endif  // TESTS_DESKTOP_CLIENT_CLIENT_TEST_SUPPORT_H_
