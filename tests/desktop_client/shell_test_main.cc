// Runs the shell suites inside the client's own Application, with folders,
// the runtime folder (instance lock, local socket) and settings redirected to
// a temporary place.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "shell/application.h"

extern "C" const char* __lsan_default_suppressions() {
  // One-time allocations of Qt's platform plugin, fonts and the web engine
  // that live until exit; leaks of our own objects still show, since their
  // allocation stacks start in our code.
  return "leak:libqoffscreen.so\n"
         "leak:QPlatformScreen::QPlatformScreen\n"
         "leak:QScreen::QScreen\n"
         "leak:QWindowSystemInterface::handleScreenAdded\n"
         "leak:libfontconfig.so\n"
         "leak:libQt5WebEngineCore.so\n"
         "leak:libudev.so\n";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Tests run as root in CI, where the web engine's sandbox cannot start; its
  // zygote cannot fork from a sanitizer build either.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu --no-zygote");
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
  Application app(argc, argv);
  App = &app;
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  App = nullptr;
  return result;
}
