// Runs the study-centre suites inside one application object of the client's
// base class (folders, settings, style), with the standard folders redirected
// to test locations, a test signature salt, the compiled-in pictures and the
// translation (installed by the cases that read Chinese texts).
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "quarn/common_application.h"
#include "shell/appearance.h"
#include "study/study_resources.h"

extern "C" const char* __lsan_default_suppressions() {
  // One-time allocations of Qt's platform plugin and font stack that live
  // until exit; leaks of our own objects still show.
  return "leak:libqoffscreen.so\n"
         "leak:QPlatformScreen::QPlatformScreen\n"
         "leak:QScreen::QScreen\n"
         "leak:QWindowSystemInterface::handleScreenAdded\n"
         "leak:libfontconfig.so\n";
}

static void InitClientResources() {
  Q_INIT_RESOURCE(vorlin);
  Q_INIT_RESOURCE(vorlin_translation);
}

int main(int argc, char** argv) {
  qputenv("VORLIN_SIGN_SALT", "salt-for-tests");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  CommonApplication app(argc, argv, "vorlin_study_tests");
  // The library's windows on the pages take their colours from the
  // appearance's table, as under the client's own application object.
  appearance::TellLibrary();
  InitClientResources();
  InitStudyResources();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
