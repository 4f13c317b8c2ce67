// Runs the account suites inside the client's own Application with the
// stand-in services in the same process. The services' port is reserved by
// a constructor that runs before any static object of the client, so the
// client's service addresses (read once, at static initialisation) name it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QSettings>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "account_test_support.h"
#include "quarn/live_http.h"
#include "quarn/log_handler.h"
#include "shell/application.h"
#include "shell/remembered_user.h"
#include "shell/vesk_login_widget.h"
#include "shell/vesk_main_widget.h"
#include "shell_test_support.h"
#include "standin_http.h"
#include "standin_services.h"

extern "C" const char* __lsan_default_suppressions() {
  // One-time allocations of Qt's platform plugins, fonts and the web engine
  // that live until exit; leaks of our own objects still show.
  return "leak:libqoffscreen.so\n"
         "leak:libqxcb.so\n"
         "leak:QPlatformScreen::QPlatformScreen\n"
         "leak:QScreen::QScreen\n"
         "leak:QWindowSystemInterface::handleScreenAdded\n"
         "leak:libfontconfig.so\n"
         "leak:libQt5WebEngineCore.so\n"
         "leak:libudev.so\n"
         "leak:libdbus-1.so\n";
}

namespace {

int g_listen_fd = -1;
standin::StandinServices* g_services = nullptr;

// Binds and listens on a free loopback port and points the client's service
// addresses at it, before the client's constants read them.
__attribute__((constructor(101))) void ReserveStandinPort() {
  g_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (g_listen_fd < 0 || ::bind(g_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(g_listen_fd, 64) != 0 || ::getsockname(g_listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "account tests: cannot reserve a loopback port\n");
    std::abort();
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  ::setenv("VORLIN_LOGIN_SERVICE_URL", (base + "login/").c_str(), 1);
  ::setenv("VORLIN_COURSE_SERVICE_URL", (base + "course/").c_str(), 1);
  ::setenv("VORLIN_LIVE_SERVICE_URL", (base + "live/").c_str(), 1);
  ::setenv("VORLIN_PRODUCT_SITE_URL", (base + "site/").c_str(), 1);
  ::unsetenv("VORLIN_SIGN_SALT");
  ::unsetenv("VORLIN_CONFIG");
}

}  // namespace

namespace account_test {

standin::StandinServices& Services() { return *g_services; }
standin::AccountService& Accounts() { return g_services->Accounts(); }

int ReceivedCount(const QByteArray& route) {
  int count = 0;
  for (const auto& entry : Accounts().Received()) count += entry.first == route;
  return count;
}

QMap<QString, QString> LastReceived(const QByteArray& route) {
  const auto& received = Accounts().Received();
  for (int i = received.size() - 1; i >= 0; --i)
    if (received[i].first == route) return received[i].second;
  return {};
}

void ForgetEverything() {
  remembered_user::ForgetPassword();
  App->settings->remove("lastuser");
  App->settings->remove("rememberpwd");
  LiveHttp_v2::NetworkManager()->setCookieJar(new QNetworkCookieJar);
  LiveHttpData::SetSID(QString());
}

::testing::AssertionResult SignIn(VeskMainWidget* window) {
  QStringList toasts;
  QObject watch;
  QObject::connect(window->LoginPage(), &VeskLoginWidget::ShowToastSignal, &watch,
                   [&toasts](const QString& text, int) { toasts << text; });
  QFile log(LogHandler::LogInstance()->LogFilePath());
  const qint64 log_start = log.exists() ? log.size() : 0;
  window->LoginPage()->Login(FixturePhone(), FixturePassword());
  if (shell_test::SpinUntil([window] { return window->OuterStack()->currentIndex() == 1; }))
    return ::testing::AssertionSuccess();
  // The toast names no cause; the client's log does (a time-out, a refused
  // connection, a status).
  QByteArray logged;
  if (log.open(QIODevice::ReadOnly) && log.seek(log_start)) logged = log.readAll().right(4000);
  return ::testing::AssertionFailure() << "the window stayed on page " << window->OuterStack()->currentIndex()
                                       << " after the sign-in; the login page showed "
                                       << (toasts.isEmpty() ? QString("no toast")
                                                            : "the toasts \"" + toasts.join("\", \"") + "\"")
                                              .toStdString()
                                       << "; the client logged meanwhile:\n"
                                       << logged.toStdString();
}

}  // namespace account_test

namespace {

const char kUnderXvfb[] = "VORLIN_ACCOUNT_TESTS_UNDER_XVFB";

// True when the run selects cases named "...UnderXvfb" alone: the filter's
// positive patterns name them (ctest runs each such case as a test of its
// own, and leaves it out of its suite's run with a negative pattern).
bool SelectsXvfbCases(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--gtest_filter=", 0) == 0) {
      const std::string positive = arg.substr(0, arg.find('-', std::strlen("--gtest_filter=")));
      return positive.find("UnderXvfb") != std::string::npos;
    }
  }
  return false;
}

// Cases named "...UnderXvfb" run a real web view on an X display: without a
// display this program runs itself again under xvfb-run (when installed).
// Everything else runs offscreen. The X and web-engine stacks keep a few
// allocations until exit that the leak checker cannot trace (no frames), so
// that one process runs without leak detection; every other case keeps it.
// The X keyboard library hands strndup a bounded buffer with no terminator,
// which the strict string check misreads as an overflow, so that check is off
// in that process too.
void RunUnderXvfbIfAsked(int argc, char** argv) {
  if (std::getenv(kUnderXvfb) || std::getenv("DISPLAY") || !SelectsXvfbCases(argc, argv)) return;
  if (::system("command -v xvfb-run >/dev/null 2>&1") != 0) return;
  ::setenv(kUnderXvfb, "1", 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0:strict_string_checks=0").c_str(), 1);
  std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                             const_cast<char*>("-screen 0 1600x1000x24")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execvp("xvfb-run", args.data());
}

}  // namespace

int main(int argc, char** argv) {
  RunUnderXvfbIfAsked(argc, argv);
  if (std::getenv(kUnderXvfb)) qputenv("QT_QPA_PLATFORM", "xcb");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Tests run as root in CI, where the web engine's sandbox cannot start; its
  // zygote cannot fork from a sanitizer build either.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu --no-zygote");
  // Each test process gets its own home: settings, data and cache folders
  // are not shared with suites running beside it.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
  Application app(argc, argv);
  App = &app;
  LiveHttpData::SetRBQUserAgent("PC-" + app.version + " TestOS APPID:10");

  // The account fixtures and the courses (the pages' appearance is checked
  // on the study page after a login).
  QJsonObject fixture;
  for (const char* path : {STANDIN_FIXTURES_PATH, STANDIN_COURSE_FIXTURES_PATH}) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QJsonObject part = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = part.begin(); it != part.end(); ++it) fixture.insert(it.key(), it.value());
  }
  auto services = std::make_unique<standin::StandinServices>(QStringLiteral("vorlin-standin-salt"), fixture);
  g_services = services.get();
  standin::HttpServer server([&](const standin::HttpRequest& request) { return services->Handle(request); });
  if (!server.ListenOnDescriptor(g_listen_fd)) return 1;
  services->SetBaseUrl(QString("http://127.0.0.1:%1/").arg(server.Port()));

  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Requests a test left in flight (a picture code, say) live in the network
  // manager's thread: end them, let their owners release them, then end the
  // manager, which joins that thread, before everything goes.
  QNetworkAccessManager* manager = LiveHttp_v2::NetworkManager();
  for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly))
    if (!reply->isFinished()) reply->abort();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete manager;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  App = nullptr;
  return result;
}
