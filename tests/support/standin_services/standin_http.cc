#include "standin_http.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <QHostAddress>
#include <QTcpSocket>
#include <QSocketNotifier>
#include <QTimer>

#include "support/connection_acceptor.h"

namespace standin {

namespace {

constexpr int kMaxRequestBytes = 1 << 20;
// A spread body goes out in this many parts.
constexpr int kSpreadParts = 25;

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return "Status";
  }
}

// Parses a complete request out of `buffer`; false while more bytes are due.
bool ParseRequest(const QByteArray& buffer, HttpRequest* request, bool* malformed) {
  const int header_end = buffer.indexOf("\r\n\r\n");
  if (header_end < 0) return false;
  const QList<QByteArray> lines = buffer.left(header_end).split('\n');
  const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
  if (request_line.size() != 3) {
    *malformed = true;
    return true;
  }
  request->method = request_line[0];
  const QByteArray target = request_line[1];
  const int question = target.indexOf('?');
  request->path = question < 0 ? target : target.left(question);
  request->query = question < 0 ? QByteArray() : target.mid(question + 1);
  for (int i = 1; i < lines.size(); ++i) {
    const int colon = lines[i].indexOf(':');
    if (colon <= 0) continue;
    request->headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  bool length_ok = true;
  const int length = request->headers.value("content-length", "0").toInt(&length_ok);
  if (!length_ok || length < 0) {
    *malformed = true;
    return true;
  }
  if (buffer.size() < header_end + 4 + length) return false;
  request->body = buffer.mid(header_end + 4, length);
  return true;
}

QByteArray Head(const HttpResponse& response) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + ReasonPhrase(response.status) + "\r\n";
  out += "Content-Type: " + response.content_type + "\r\n";
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& header : response.headers) out += header.first + ": " + header.second + "\r\n";
  out += "\r\n";
  return out;
}

// Writes the body in parts, one every spread_ms / kSpreadParts, then closes.
void WriteSpread(QTcpSocket* socket, const QByteArray& body, int spread_ms) {
  const int part = qMax(1, (body.size() + kSpreadParts - 1) / kSpreadParts);
  auto* timer = new QTimer(socket);
  auto offset = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, part, offset] {
    socket->write(body.mid(*offset, part));
    *offset += part;
    if (*offset < body.size()) return;
    timer->stop();
    socket->disconnectFromHost();
  });
  timer->start(qMax(1, spread_ms / kSpreadParts));
}

}  // namespace

HttpServer::HttpServer(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
  connect(&server_, &QTcpServer::newConnection, this, &HttpServer::OnNewConnection);
  // Where the server stops accepting at an error, it goes on after a pause.
  connect(&server_, &QTcpServer::acceptError, this, [this] {
    QTimer::singleShot(100, this, [this] {
      if (!full_) server_.resumeAccepting();
      CheckRoom();
    });
  });
}

HttpServer::~HttpServer() {
  // The connections still open go with the server member after this body;
  // their ends must not look for room in a server already half destroyed.
  for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) disconnect(socket, nullptr, this, nullptr);
  if (reserve_fd_ >= 0) ::close(reserve_fd_);
}

bool HttpServer::Listen(quint16 port) { return server_.listen(QHostAddress::LocalHost, port) && Listening(); }

bool HttpServer::ListenOnDescriptor(qintptr descriptor) {
  return server_.setSocketDescriptor(descriptor) && Listening();
}

bool HttpServer::Listening() {
  refuser_ = new QSocketNotifier(server_.socketDescriptor(), QSocketNotifier::Read, this);
  refuser_->setEnabled(false);
  connect(refuser_, &QSocketNotifier::activated, this, &HttpServer::RefuseOne);
  CheckRoom();
  return true;
}

bool HttpServer::HasRoom() const {
  const int fd = ::fcntl(static_cast<int>(server_.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void HttpServer::CheckRoom() {
  if (reserve_fd_ < 0) reserve_fd_ = ::fcntl(static_cast<int>(server_.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
  const bool full = !HasRoom();
  if (full == full_) return;
  full_ = full;
  // With no descriptor left, the server would try to accept the connection
  // again and again; it stops accepting, and each connection that comes is
  // refused until one is free.
  if (full_) {
    server_.pauseAccepting();
    refuser_->setEnabled(true);
  } else {
    refuser_->setEnabled(false);
    server_.resumeAccepting();
  }
}

void HttpServer::RefuseOne() {
  const int listener = static_cast<int>(server_.socketDescriptor());
  if (testing_support::RefusePending(listener, &reserve_fd_, listener)) return;
  // Not even that: look again after a pause rather than spin.
  refuser_->setEnabled(false);
  QTimer::singleShot(100, this, [this] {
    refuser_->setEnabled(full_);
    CheckRoom();
  });
}

void HttpServer::OnNewConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Its descriptor is free once it is gone.
    connect(socket, &QObject::destroyed, this, &HttpServer::CheckRoom);
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    timeout->start(request_timeout_ms_);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, timeout] {
      *buffer += socket->readAll();
      HttpRequest request;
      bool malformed = false;
      HttpResponse response;
      if (buffer->size() > kMaxRequestBytes) {
        response.status = 413;
      } else if (!ParseRequest(*buffer, &request, &malformed)) {
        return;
      } else if (malformed) {
        response.status = 400;
      } else {
        response = handler_(request);
      }
      timeout->stop();
      QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
      if (log_) log_(request, response);
      socket->write(Head(response));
      if (response.spread_ms > 0 && !response.body.isEmpty()) {
        WriteSpread(socket, response.body, response.spread_ms);
        return;
      }
      socket->write(response.body);
      socket->disconnectFromHost();
    });
  }
  CheckRoom();
}

}  // namespace standin
