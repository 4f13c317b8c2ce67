#ifndef STANDIN_SERVICES_STANDIN_HTTP_H_
#define STANDIN_SERVICES_STANDIN_HTTP_H_

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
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
// with "Connection: close". Runs on the thread of its event loop. A
// connection whose request has not come whole within the request time-out is
// closed, so clients that connect and send nothing cannot hold every
// descriptor; when none is left for a new connection, it is refused at once
// and accepting goes on.
class HttpServer : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpServer(Handler handler, QObject* parent = nullptr);
  ~HttpServer() override;
  bool Listen(quint16 port);
  // Serves on a socket that is already bound and listening (a test reserves
  // its port before anything reads the service addresses).
  bool ListenOnDescriptor(qintptr descriptor);
  quint16 Port() const { return server_.serverPort(); }
  // How long a connection may take to send its whole request (30 s unless
  // set); for the connections that come after.
  void SetRequestTimeout(int ms) { request_timeout_ms_ = ms; }
  // Called once for every request answered, malformed ones included.
  using Log = std::function<void(const HttpRequest&, const HttpResponse&)>;
  void SetLog(Log log) { log_ = std::move(log); }

 private:
  void OnNewConnection();
  // After the listener starts: the reserve and the refusing notifier.
  bool Listening();
  // Whether a descriptor is free beside the reserve.
  bool HasRoom() const;
  // Stops accepting while no descriptor is free, and goes on once one is.
  void CheckRoom();
  // Accepts one pending connection and closes it, through the reserve.
  void RefuseOne();

  Handler handler_;
  Log log_;
  int request_timeout_ms_ = 30000;
  // Kept open so a full descriptor table still lets one connection be
  // accepted and closed; -1 while it is in use or could not be had.
  int reserve_fd_ = -1;
  bool full_ = false;
  QSocketNotifier* refuser_ = nullptr;
  QTcpServer server_;
};

}  // namespace standin

#endif  // STANDIN_SERVICES_STANDIN_HTTP_H_
