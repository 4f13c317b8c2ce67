/*
 * Carries a text from a second process to the running one over a local socket and hands it to the
 * application as a signal. The sender connects, writes and closes; closing is the only end mark,
 * so the receiver gathers bytes per connection in pending_ until the disconnect. It then posts an
 * ExternalUrlEvent to the application object, where ApplicationEventFilter, once installed there,
 * emits ExternalUrlSignal. Both processes compute the socket path separately and must see the same
 * runtime folder to meet.
 */
#include "shell/external_url.h"

#include <unistd.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include "quarn/desktop_env.h"
#include "shell/application.h"

const QString kExternalUrlScheme = QStringLiteral("zeltovorlin://");

namespace {
constexpr int kForwardTimeoutMs = 1000;
}  // namespace

QString ScanSchemeUrl(const QStringList& arguments_after_program) {
  QString url;
  // No early exit: with two matching arguments the later one wins.
  for (const QString& argument : arguments_after_program)
    if (argument.startsWith(kExternalUrlScheme, Qt::CaseSensitive)) url = argument;
  return url;
}

QString ExternalUrlServerName() {
  // A full path keeps the socket out of the shared temp folder when a
  // runtime folder exists, and names it per user either way.
  QString folder;
  // An unset, empty or nonexistent folder falls back to the temp folder; user 1000 gets a socket
  // file ending in "-1000".
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && QDir(runtime).exists())
    folder = QString::fromUtf8(runtime);
  else
    folder = QDir::tempPath();
  return QDir(folder).filePath("zeltovorlin-" + QString::number(getuid()));
}

bool send_process_message(const QString& text) {
  QLocalSocket socket;
  socket.connectToServer(ExternalUrlServerName(), QIODevice::ReadWrite);
  // Each wait has its own 1000 ms limit, so a call can block for about three seconds in all.
  if (!socket.waitForConnected(kForwardTimeoutMs)) return false;
  socket.write(text.toUtf8());
  // write() only queues the bytes; this wait pushes them out without needing an event loop.
  const bool written = socket.waitForBytesWritten(kForwardTimeoutMs);
  socket.disconnectFromServer();
  // The socket may already be closed here, and waiting is only valid while it is not.
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kForwardTimeoutMs);
  return written;
}

bool ListenRemovingStale(QLocalServer* server, const QString& name) {
  if (server->listen(name)) return true;
  // Removing the name helps only when it is taken; other errors, such as a folder without write
  // access, are reported at once.
  if (server->serverError() != QAbstractSocket::AddressInUseError) return false;
  // Left behind by an instance that crashed: the caller holds the instance
  // lock, so nobody else is serving it.
  QLocalServer::removeServer(name);
  return server->listen(name);
}

ExternalUrlEvent::ExternalUrlEvent(const QString& forwarded)
    : QEvent(static_cast<QEvent::Type>(ExternalUrlEventType())), text(forwarded) {}

ExternalUrlController* ExternalUrlController::_instance = nullptr;

void ExternalUrlController::Create(QObject* parent) {
  // A second call changes nothing, even with another parent.
  if (_instance) return;
  _instance = new ExternalUrlController(parent);
}

ExternalUrlController::ExternalUrlController(QObject* parent) : QObject(parent) {
  server_ = new QLocalServer(this);
  // Must come before listening, since the access rights are applied when the socket is created.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &ExternalUrlController::OnNewConnection);
  ListenRemovingStale(server_, ExternalUrlServerName());
}

ExternalUrlController::~ExternalUrlController() {
  // Lets Create() build a new controller after this one is gone.
  if (_instance == this) _instance = nullptr;
}

bool ExternalUrlController::IsListening() const { return server_->isListening(); }

void ExternalUrlController::OnNewConnection() {
  // One signal may stand for several waiting connections, so the queue is drained.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // The entry comes before the connections because both slots ignore sockets that pending_
    // lacks.
    pending_.insert(socket, QByteArray());
    connect(socket, &QLocalSocket::readyRead, this, &ExternalUrlController::OnReadReady);
    connect(socket, &QLocalSocket::disconnected, this, &ExternalUrlController::OnDisconnected);
    if (socket->bytesAvailable() > 0) OnReadReady();
  }
}

void ExternalUrlController::OnReadReady() {
  auto* socket = qobject_cast<QLocalSocket*>(sender());
  if (!socket || !pending_.contains(socket)) return;
  QByteArray& text = pending_[socket];
  text += socket->readAll();
  // Exactly 16384 bytes are still accepted; one more drops the connection. Removing the entry also
  // ends the life of `text`, which must not be used after that.
  if (text.size() > kMaxForwardedBytes) {
    pending_.remove(socket);
    // Detached first, so that abort() does not call back into OnDisconnected().
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
}

void ExternalUrlController::OnDisconnected() {
  auto* socket = qobject_cast<QLocalSocket*>(sender());
  if (!socket || !pending_.contains(socket)) return;
  // Picks up bytes that arrived with the close and were not read yet, which is why the size is
  // checked again below.
  QByteArray text = pending_.take(socket) + socket->readAll();
  socket->deleteLater();
  if (text.isEmpty() || text.size() > kMaxForwardedBytes) return;
  // The event queue takes ownership of the event, so it must be on the heap and is not deleted
  // here.
  QCoreApplication::postEvent(QCoreApplication::instance(), new ExternalUrlEvent(QString::fromUtf8(text)),
                              Qt::NormalEventPriority);
}

ApplicationEventFilter::ApplicationEventFilter(QObject* parent) : QObject(parent) {}

bool ApplicationEventFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance()) {
    QString text;
    bool url_event = false;
    if (event->type() == QEvent::FileOpen) {
      // A custom-scheme URL has no local file name; take the URL itself then.
      const auto* open = static_cast<QFileOpenEvent*>(event);
      text = open->file().isEmpty() ? open->url().toString() : open->file();
      url_event = true;
    } else if (event->type() == ExternalUrlEventType()) {
      text = static_cast<ExternalUrlEvent*>(event)->text;
      url_event = true;
    }
    if (url_event) {
      // Under an application object of another class the cast gives null and no signal is sent.
      if (auto* app = qobject_cast<Application*>(watched)) emit app->ExternalUrlSignal(QUrl(text, QUrl::TolerantMode));
    }
  }
  return QObject::eventFilter(watched, event);
}
