// Entry point of VorlinDesk: single instance, URL forwarding, start-up and
// the restart and upgrade exits.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#include "quarn/desktop_env.h"
#include "quarn/live_http.h"
#include "quarn/live_im.h"
#include "quarn/live_p2p_chat_widget.h"
#include "quarn/log_handler.h"
#include "quarn/upgrade_archive.h"
#include "quarn/vesk_upgrater.h"
#include "shell/application.h"
#include "shell/client_constants.h"
#include "shell/external_url.h"
#include "shell/screenshot_tour.h"
#include "shell/startup.h"
#include "shell/vesk_main_widget.h"

namespace {

constexpr int kQuitAfterForwardMs = 1000;
constexpr int kUpgradeCheckDelayMs = 2000;
constexpr int kRestartLockWaitMs = 5000;
constexpr int kExitRestart = 666;
constexpr int kExitUpgrade = 777;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds (the test builds): Qt's platform plugin, fonts and web
// engine keep one-time allocations until exit. Leaks of the client's own
// objects still show, since their allocation stacks start in its code.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqoffscreen.so\n"
         "leak:libqxcb.so\n"
         "leak:QPlatformScreen::QPlatformScreen\n"
         "leak:QScreen::QScreen\n"
         "leak:QWindowSystemInterface::handleScreenAdded\n"
         "leak:libfontconfig.so\n"
         "leak:libQt5WebEngineCore.so\n"
         "leak:libudev.so\n";
}
#endif

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString url = ScanSchemeUrl(arguments);

  if (!TakeInstanceLock(kRestartLockWaitMs)) {
    if (url.isEmpty()) return -1;
    QApplication forwarder(argc, argv);
    send_process_message(url);
    QTimer::singleShot(kQuitAfterForwardMs, &QCoreApplication::quit);
    return forwarder.exec();
  }

  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const bool hardware_render = check_hardware_render_enable();
  QCoreApplication::setAttribute(hardware_render ? Qt::AA_UseDesktopOpenGL : Qt::AA_UseOpenGLES);
  QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);

  if (NeedsLayerBackedScene(QSysInfo::productVersion())) {
    qputenv("QT_MAC_WANTS_LAYER", "1");
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
  } else if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    // No OpenGL without a display: web views draw through the software scene graph.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
  }

  auto* application = new Application(argc, argv);
  App = application;
  application->hardware_render = hardware_render;
  application->upgrader = new VeskUpgrater(kAppShortName + "/" + kUpgradePlatform, kUpgradeScript, application);
  LiveHttpData::SetRBQUserAgent(BuildUserAgent(application->version, QSysInfo::prettyProductName(), kClientType));
  LiveHttpData::SetVersion(application->version);
  LogHandler::LogInstance()->SetDumpPath(
      QStandardPaths::locate(QStandardPaths::DocumentsLocation, QString(), QStandardPaths::LocateDirectory) +
      kAppShortName + "_crash_" + application->version + "_.dmp");
  QDir::setCurrent(QCoreApplication::applicationDirPath());
  create_log(QString("====== app started version %1 ======").arg(application->version));

  application->installEventFilter(new ApplicationEventFilter(application));
  ExternalUrlController::Create(application);

  auto* window = new VeskMainWidget(nullptr);
  application->main_window = window;
  window->show();

  application->LookupHost();
  application->p2p_chat_window = new LiveP2PChatWidget(nullptr);
  application->im_handler = LiveIM::CreateIMHandler(kLiveIMSDKDefault, application);
  // The screenshot tour asks for the upgrade itself, on the settings page;
  // an offer at start would cover every page it shoots.
  if (!StartScreenshotTourIfAsked(window))
    QTimer::singleShot(kUpgradeCheckDelayMs, application->upgrader, &VeskUpgrater::CheckUpgrate);

  const int code = application->exec();

  if (code == kExitUpgrade) {
    // Installs nothing that the publisher did not sign; the client restarts
    // either way.
    if (!quarn::InstallUpgrade(application->upgrader->download_file,
                               QFileInfo(QCoreApplication::applicationDirPath()).path()))
      create_log("upgrade: restarting without installing");
    RestartClient();
  } else if (code == kExitRestart) {
    RestartClient();
  }
  delete application;
  App = nullptr;
  return code;
}
