/*
 * Checks how a start of the client finds a URL in its arguments and hands it to the instance
 * already running. The test process plays that instance: it holds the instance lock and listens on
 * the local socket, and text arriving there comes out as ExternalUrlSignal on App, where a
 * QSignalSpy records it. Delivery needs this process's event loop, so the tests turn it with
 * SpinUntil while they wait. App must exist before the fixture is set up.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QProcess>
#include <QSignalSpy>
#include <QUrl>

#include "quarn/instance_lock.h"
#include "shell/application.h"
#include "shell/client_constants.h"
#include "shell/external_url.h"
#include "shell/startup.h"
#include "shell_test_support.h"

namespace {

using shell_test::kHelperProcessMs;
using shell_test::SpinUntil;

// The running instance in these tests is the test process itself.
class Startup : public testing::Test {
 protected:
  void SetUp() override {
    // App outlives the fixtures, so the filter and the controller are set up once and kept.
    // Creating them for each test would pile up further filters on the same App.
    if (!filter_installed_) {
      App->installEventFilter(new ApplicationEventFilter(App));
      ExternalUrlController::Create(App);
      filter_installed_ = true;
    }
    ASSERT_TRUE(ExternalUrlController::_instance->IsListening());
    // Takes the lock in this process, so a client started by a test finds an instance running.
    // TearDown gives it back for the next test.
    ASSERT_TRUE(check_mutex(kInstanceLockName));
  }
  void TearDown() override { close_mutex(); }

  // Callers compare the whole list, so a URL that arrives twice or an unexpected extra one fails
  // as well as a wrong one.
  static QList<QUrl> Received(QSignalSpy& spy) {
    QList<QUrl> urls;
    for (const auto& call : spy) urls << call.at(0).toUrl();
    return urls;
  }

  static bool filter_installed_;
};
bool Startup::filter_installed_ = false;

TEST(StartupScan, ArgumentScan) {
  struct Case {
    QStringList arguments;
    QString url;
  };
  // The last match wins, and a match must begin the argument in lower case with "://" after the
  // scheme.
  const Case cases[] = {
      {{}, ""},
      {{"--verbose"}, ""},
      {{"zeltovorlin://login?scode=1"}, "zeltovorlin://login?scode=1"},
      {{"zeltovorlin://first", "x", "zeltovorlin://second"}, "zeltovorlin://second"},
      {{"ZELTOVORLIN://caps"}, ""},
      {{"Zeltovorlin://caps"}, ""},
      {{"xzeltovorlin://inside"}, ""},
      {{"zeltovorlin:/one-slash"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanSchemeUrl(c.arguments), c.url) << c.arguments.join(' ').toStdString();
}

TEST(StartupScan, LayerBackedSceneVersions) {
  struct Case {
    const char* version;
    bool wanted;
  };
  // 10.15.7 sits just below the lowest accepted version, and "11" and "x.16" show that a missing
  // or unreadable part means no.
  const Case cases[] = {{"10.16", true}, {"10.17.1", true}, {"11.4", false}, {"12.0", false},
                        {"10.15.7", false}, {"11", false},   {"x.16", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(NeedsLayerBackedScene(c.version), c.wanted) << c.version;
}

TEST(StartupScan, UserAgent) {
  EXPECT_EQ(BuildUserAgent("3.2.0", "Debian GNU/Linux 12 (bookworm)", "10"),
            "PC-3.2.0 DebianGNU/Linux12(bookworm) APPID:10");
}

TEST_F(Startup, SecondStartForwardsItsUrl) {
  QSignalSpy spy(App, &Application::ExternalUrlSignal);
  QProcess second;
  second.start(VORLIN_DESK_PATH, {"--foo", "zeltovorlin://first", "zeltovorlin://bind?scode=42&rqr=1"});
  ASSERT_TRUE(SpinUntil([&] { return spy.count() > 0; }));
  EXPECT_EQ(Received(spy), QList<QUrl>{QUrl("zeltovorlin://bind?scode=42&rqr=1")});
  ASSERT_TRUE(SpinUntil([&] { return second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
}

TEST_F(Startup, SecondStartWithoutUrlExitsAtOnce) {
  QProcess second;
  second.start(VORLIN_DESK_PATH, {"--foo"});
  // waitForFinished does not run App's event loop, so the second process has to end without any
  // answer from this one.
  ASSERT_TRUE(second.waitForFinished(kHelperProcessMs));
  EXPECT_EQ(second.exitCode(), 255);  // -1
  EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
}

TEST_F(Startup, TextInPartsIsOneUrl) {
  QSignalSpy spy(App, &Application::ExternalUrlSignal);
  QLocalSocket socket;
  socket.connectToServer(ExternalUrlServerName());
  ASSERT_TRUE(socket.waitForConnected(5000));
  socket.write("zeltovorlin://log");
  socket.flush();
  SpinUntil([&] { return socket.bytesToWrite() == 0; });
  QCoreApplication::processEvents();
  socket.write("in?scode=7");
  socket.flush();
  socket.disconnectFromServer();
  ASSERT_TRUE(SpinUntil([&] { return spy.count() > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Received(spy), QList<QUrl>{QUrl("zeltovorlin://login?scode=7")});
}

TEST_F(Startup, OversizedTextIsDropped) {
  QSignalSpy spy(App, &Application::ExternalUrlSignal);
  {
    QLocalSocket socket;
    socket.connectToServer(ExternalUrlServerName());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The scheme's 14 characters come on top of kMaxForwardedBytes, so the text is over the limit
    // by just those.
    socket.write("zeltovorlin://" + QByteArray(kMaxForwardedBytes, 'a'));
    socket.flush();
    // Either end is fine: the server may hang up early or the text may be fully written.
    SpinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState || socket.bytesToWrite() == 0; });
    socket.disconnectFromServer();
  }
  // A normal forward afterwards arrives alone.
  ASSERT_TRUE(send_process_message("zeltovorlin://after"));
  ASSERT_TRUE(SpinUntil([&] { return spy.count() > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Received(spy), QList<QUrl>{QUrl("zeltovorlin://after")});
}

TEST_F(Startup, FileOpenEventBecomesSignal) {
  QSignalSpy spy(App, &Application::ExternalUrlSignal);
  QFileOpenEvent event(QUrl("zeltovorlin://opened"));
  QCoreApplication::sendEvent(App, &event);
  // sendEvent delivers before it returns, so no waiting is needed.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0].at(0).toUrl(), QUrl("zeltovorlin://opened"));
}

TEST(StartupScan, StaleServerNameIsRemoved) {
  QTemporaryDir dir;
  const QString name = dir.filePath("zeltovorlin-stale");
  // A socket file whose server died without removing it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(name);
  // Strictly less leaves room for the terminating zero, which the zeroed `address` already holds.
  ASSERT_LT(static_cast<size_t>(path.size()), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(name));

  QLocalServer server;
  ASSERT_TRUE(ListenRemovingStale(&server, name));
  QLocalSocket client;
  client.connectToServer(name);
  EXPECT_TRUE(client.waitForConnected(5000));
}

TEST_F(Startup, RestartedProcessWaitsForLock) {
  // The fixture's own lock has to go first, or the helper could not take it.
  close_mutex();
  QProcess holder;
  holder.start(INSTANCE_LOCK_HELPER_PATH, {"live_vesk"});
  ASSERT_TRUE(holder.waitForReadyRead(kHelperProcessMs));
  ASSERT_EQ(holder.readLine().trimmed(), "locked");

  EXPECT_FALSE(TakeInstanceLock(5000));  // an ordinary start does not wait

  qputenv("VORLIN_RESTARTED", "1");
  // Copied out so the thread does not touch the QProcess, which belongs to this thread.
  const qint64 pid = holder.processId();
  std::thread killer([pid] {
    // The pause lets TakeInstanceLock below start while the lock is still held; SIGKILL then ends
    // the holder with no chance to release it itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  });
  EXPECT_TRUE(TakeInstanceLock(kHelperProcessMs));
  killer.join();
  // The mark is used up by the start that waited, so processes launched later do not inherit it.
  EXPECT_FALSE(qEnvironmentVariableIsSet("VORLIN_RESTARTED"));
  holder.waitForFinished(kHelperProcessMs);
}

}  // namespace
