#include "standin_http.h"

#include <memory>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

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
}

bool HttpServer::Listen(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }

bool HttpServer::ListenOnDescriptor(qintptr descriptor) { return server_.setSocketDescriptor(descriptor); }

void HttpServer::OnNewConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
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
}

}  // namespace standin
