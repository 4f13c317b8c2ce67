// Runs the suites inside one QApplication, as the client runs, with the
// standard folders redirected to test locations and a test signature salt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// Qt's platform plugin and font stack keep one-time allocations until exit;
// LeakSanitizer reads this list even when the suite runs without its
// environment (test discovery does). Leaks of our own objects still show,
// since their allocation stacks start in our code.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libqoffscreen.so\n"
         "leak:QPlatformScreen::QPlatformScreen\n"
         "leak:QScreen::QScreen\n"
         "leak:QWindowSystemInterface::handleScreenAdded\n"
         "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
  qputenv("VORLIN_SIGN_SALT", "salt-for-tests");
  // Test discovery runs the program without the suite environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
