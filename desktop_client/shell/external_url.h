#ifndef SHELL_EXTERNAL_URL_H_
#define SHELL_EXTERNAL_URL_H_

#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// The custom scheme; a URL argument starts with it (case-sensitive).
extern const QString kExternalUrlScheme;  // "zeltovorlin://"

// The last argument that starts with the scheme, or empty.
QString ScanSchemeUrl(const QStringList& arguments_after_program);

// The local socket of the running instance: per user, in the runtime folder.
QString ExternalUrlServerName();

// A forwarded text larger than this is dropped whole.
constexpr int kMaxForwardedBytes = 16 * 1024;

// Listens on `name`; a name left behind by an instance that crashed is removed
// and listening tried once more. True when listening.
bool ListenRemovingStale(QLocalServer* server, const QString& name);

// Forwards `text` to the running instance; true when the bytes were written
// within the time-outs. Closes the connection, which ends the text.
bool send_process_message(const QString& text);

// Carries one forwarded text to the application object.
class ExternalUrlEvent : public QEvent {
 public:
  explicit ExternalUrlEvent(const QString& text);
  QString text;
};

// Receives forwarded texts on the local socket: one event per connection,
// posted once the sender has closed it. At most one exists. GUI thread only.
class ExternalUrlController : public QObject {
  Q_OBJECT

 public:
  static void Create(QObject* parent);
  static ExternalUrlController* _instance;
  ~ExternalUrlController() override;

  bool IsListening() const;

 public slots:
  void OnNewConnection();
  void OnReadReady();
  void OnDisconnected();

 private:
  explicit ExternalUrlController(QObject* parent);

  QLocalServer* server_;
  QHash<QLocalSocket*, QByteArray> pending_;
};

// Turns file-open events and forwarded texts reaching the application object
// into Application::ExternalUrlSignal. Never consumes an event.
class ApplicationEventFilter : public QObject {
  Q_OBJECT

 public:
  explicit ApplicationEventFilter(QObject* parent);
  bool eventFilter(QObject* watched, QEvent* event) override;
};

#endif  // SHELL_EXTERNAL_URL_H_
