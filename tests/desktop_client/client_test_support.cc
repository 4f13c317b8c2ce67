/*
 * Lets a test run one HTTP request to its result, against either a child server process or a
 * scripted server in its own thread. Fetch and the wait for the child's first line both spin the
 * event loop, so sockets and timers of this thread are served meanwhile. LoginToStandin joins the
 * pieces by posting a signed form to the child through FetchJson.
 */
#include "client_test_support.h"

#include <memory>

#include <zip.h>

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

#include "quarn/live_http.h"
#include "queued_work.h"
#include "shell/login_service_request.h"
#include "support/helper_process.h"

namespace client_test {

namespace {

// Generous bounds: they only stop a broken test from hanging.
constexpr int kResultWaitMs = 20000;

// Running out of time is not reported; callers tell it from their own state, such as a count still
// at 0.
void SpinUntil(const std::function<bool()>& done, int limit_ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

}  // namespace

HttpResults Fetch(const std::function<void(LiveHttp_v2*)>& start) {
  HttpResults results;
  auto* http = new LiveHttp_v2(QCoreApplication::instance());
  // A later result overwrites ok and body but still raises count, which exposes a double answer.
  // The slot writes to a local, so http must be deleted before the return.
  QObject::connect(http, &LiveHttp_v2::HttpResultSignal, [&results](bool ok, const QByteArray& body) {
    ++results.count;
    results.ok = ok;
    results.body = body;
  });
  start(http);
  SpinUntil([&] { return results.count > 0; }, kResultWaitMs);
  // A second result could only come from work already queued (the reply's
  // own finish, a time-out due); run it, then end the request so nothing
  // later can answer.
  RunQueuedWork();
  delete http;
  return results;
}

QJsonObject FetchJson(const std::function<void(LiveHttp_v2*)>& start) {
  const HttpResults results = Fetch(start);
  // An empty or malformed body parses to an empty object, so a time-out looks like a reply that is
  // not JSON.
  return QJsonDocument::fromJson(results.body).object();
}

// Asks for port 0 and reads the real port from the child's first output line. Each failure leaves
// port_ at 0, which started() reports as false.
StandinProcess::StandinProcess() {
  process_.setProgram(VORLIN_STANDIN_PATH);
  process_.setArguments({"--port", "0"});
  // Kept as it comes, so that a full pipe never stops the server.
  QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { log_ += process_.readAllStandardError(); });
  process_.start();
  if (!process_.waitForStarted(testing_support::kHelperProcessMs)) return;
  QByteArray line;
  SpinUntil(
      [&] {
        if (process_.canReadLine()) line = process_.readLine();
        // A child that exits early ends the wait at once.
        return !line.isEmpty() || process_.state() == QProcess::NotRunning;
      },
      testing_support::kHelperProcessMs);
  const QByteArray prefix = "listening on http://127.0.0.1:";
  if (line.startsWith(prefix)) port_ = line.mid(prefix.size()).split('/').value(0).toInt();
}

StandinProcess::~StandinProcess() {
  process_.kill();
  process_.waitForFinished(testing_support::kHelperProcessMs);
}

QStringList StandinProcess::LogLines() {
  // Both this read and the signal handler consume what they take, so no output is logged twice.
  log_ += process_.readAllStandardError();
  QStringList lines = QString::fromUtf8(log_).split('\n');
  // "a\nb\n" splits into "a", "b" and an empty string, which is not a log line.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QString StandinProcess::BaseUrl() const { return QString("http://127.0.0.1:%1/").arg(port_); }

ScriptedHttpServer::ScriptedHttpServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      // One buffer per connection, since a request may arrive in several pieces.
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        request.head = buffer->left(end);
        for (const QByteArray& line : request.head.split('\n')) {
          const int colon = line.indexOf(':');
          if (colon > 0) request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        // With the head ending at 100 and a length of 5, the request is complete at 109 bytes.
        if (buffer->size() < end + 4 + length) return;
        request.body = buffer->mid(end + 4, length);
        requests.append(request);
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        // The request is already recorded, so a test can see it arrive although no answer follows.
        if (silent) return;
        // Runs before the reply fields are read, so the hook can still change this answer.
        if (before_reply) before_reply();
        socket->write("HTTP/1.1 " + QByteArray::number(reply_status) + " X\r\nContent-Length: " +
                      QByteArray::number(reply_body.size()) + "\r\nConnection: close\r\n\r\n" + reply_body);
        socket->disconnectFromHost();
      });
    }
  });
}

QString ScriptedHttpServer::BaseUrl() const { return QString("http://127.0.0.1:%1/").arg(server_.serverPort()); }

bool WriteZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries) {
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  for (const auto& entry : entries) {
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(zip, entry.first.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
      return false;
    zipWriteInFileInZip(zip, entry.second.constData(), static_cast<unsigned>(entry.second.size()));
    zipCloseFileInZip(zip);
  }
  // Closing writes the archive's central directory, so success is known only here.
  return zipClose(zip, nullptr) == ZIP_OK;
}

bool LoginToStandin(const StandinProcess& standin) {
  login_service::Form form;
  login_service::AddCommonFields(&form);
  form.insert("v", "3.2.0");
  form.insert("username", "13800000000");
  form.insert("password", "demo1234");
  // Signed last, once every field is in the form.
  login_service::SignForm(&form);
  const QJsonObject reply = FetchJson([&](LiveHttp_v2* http) {
    http->Post(standin.LoginBase() + "app_user/user_login/", form, login_service::kRequestTimeoutMs);
  });
  // A missing flag or a numeric 1 gives an empty string here, so both count as failure.
  return reply.value("flag").toString() == "1";
}

}  // namespace client_test
