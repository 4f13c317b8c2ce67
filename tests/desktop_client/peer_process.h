#ifndef TESTS_DESKTOP_CLIENT_PEER_PROCESS_H_
#define TESTS_DESKTOP_CLIENT_PEER_PROCESS_H_

#include <QProcess>
#include <QString>
#include <QStringList>

namespace account_test {

// Another client in its own process (a peer program over the libraries' C
// interfaces) that the suites talk to through lines: what it prints is kept,
// commands go to its standard input. Says "quit" when it goes.
class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess();

  // Starts `program` with `arguments` in `environment` and waits for its line
  // `ready`.
  bool Start(const QString& program, const QStringList& arguments, const QString& ready,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
  // One command line.
  void Write(const QString& line);

  // Waits (spinning the client's event loop) for a line starting with `prefix`.
  bool WaitFor(const QString& prefix);
  // The first line starting with `prefix`, empty when none came.
  QString Line(const QString& prefix) const;
  const QStringList& Lines() const { return lines_; }

  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

 private:
  QProcess process_;
  QStringList lines_;
};

}  // namespace account_test

#endif  // TESTS_DESKTOP_CLIENT_PEER_PROCESS_H_
