#ifndef STANDIN_SERVICES_STANDIN_HTTP_H_
#define STANDIN_SERVICES_STANDIN_HTTP_H_

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

namespace standin {

struct HttpRequest {
  QByteArray method;
  QByteArray path;   // without the query, still percent-encoded
  QByteArray query;  // text after "?", as received
  QHash<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

struct HttpResponse {
  int status = 200;
  QByteArray content_type = "application/json; charset=utf-8";
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // When above 0, the body goes out in parts spread over this many
  // milliseconds (a slow download), not at once.
  int spread_ms = 0;
};

// A small HTTP/1.1 server on loopback: one request per connection, answered
// with "Connection: close". Runs on the thread of its event loop.
class HttpServer : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpServer(Handler handler, QObject* parent = nullptr);
  bool Listen(quint16 port);
  // Serves on a socket that is already bound and listening (a test reserves
  // its port before anything reads the service addresses).
  bool ListenOnDescriptor(qintptr descriptor);
  quint16 Port() const { return server_.serverPort(); }
  // Called once for every request answered, malformed ones included.
  using Log = std::function<void(const HttpRequest&, const HttpResponse&)>;
  void SetLog(Log log) { log_ = std::move(log); }

 private:
  void OnNewConnection();

  Handler handler_;
  Log log_;
  QTcpServer server_;
};

}  // namespace standin

#endif  // STANDIN_SERVICES_STANDIN_HTTP_H_
