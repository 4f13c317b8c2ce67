/*
 * Drives the running Application through its style switch, its translations, its quit path and the
 * main window's navigation. The style cases rebuild the expected sheet from the same resources and
 * the appearance table, then compare it with the end of the applied style sheet. The cases share
 * the one App, so the fixture puts style 0 back around each of them.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>

#include "shell/appearance.h"
#include "shell/application.h"
#include "shell/vesk_main_widget.h"
#include "study/vesk_study_widget.h"
#include "shell_test_support.h"

namespace {

QString Sheet(const char* folder) {
  // An unreadable resource gives an empty string, hence the non-empty assertions that open
  // StyleChoosesSheet.
  QFile file(QString(":/%1/style.css").arg(folder));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The sheets as applied: their colours' names given by the appearance's table.
QString Light() { return appearance::Sheet(Sheet("default"), false); }
QString Dark() { return appearance::Sheet(Sheet("default") + Sheet("dark"), true); }

class AppStyleQuit : public testing::Test {
 protected:
  void SetUp() override {
    App->SetAppStyle(0);
    base_ = App->styleSheet();
    // With style 0 the sheet ends in the light rules, so cutting off their length leaves the part
    // that precedes them.
    base_.chop(Light().size());
  }
  void TearDown() override { App->SetAppStyle(0); }
  QString base_;
};

TEST_F(AppStyleQuit, StyleChoosesSheet) {
  ASSERT_FALSE(Sheet("default").isEmpty());
  ASSERT_FALSE(Sheet("dark").isEmpty());
  // Dark lays its sheet over the light one, so the pages the dark sheet does
  // not style keep their light rules.
  struct Case {
    int style;
    QString sheet;
  };
  const QString light = Light();
  const QString dark = Dark();
  // Only 1 selects dark. 2 and -5 get the light sheet, yet are stored as given.
  for (const Case& c : {Case{0, light}, Case{1, dark}, Case{2, light}, Case{-5, light}}) {
    App->SetAppStyle(c.style);
    EXPECT_EQ(App->styleSheet(), base_ + c.sheet) << c.style;
    // Every colour the sheets name is in the table.
    EXPECT_FALSE(App->styleSheet().contains(QRegularExpression("@[a-z]"))) << c.style;
    EXPECT_EQ(App->style, c.style);
    EXPECT_EQ(App->settings->value("style").toInt(), c.style);
  }
}

TEST_F(AppStyleQuit, RepeatedSwitchesStayBounded) {
  for (int i = 0; i < 40; ++i) App->SetAppStyle(i % 2);
  // The loop ends on style 1 (i = 39), so this sets the style already in place; neither may append
  // a second sheet.
  App->SetAppStyle(1);
  EXPECT_EQ(App->styleSheet(), base_ + Dark());
  App->SetAppStyle(0);
  EXPECT_EQ(App->styleSheet(), base_ + Light());
}

TEST_F(AppStyleQuit, TranslationAndDisplayName) {
  EXPECT_EQ(App->display_name, QStringLiteral("沃林课堂"));
  EXPECT_EQ(QCoreApplication::translate("VeskMainWidget", "My Courses"), QStringLiteral("我的课程"));
  EXPECT_FALSE(App->windowIcon().isNull());
}

TEST_F(AppStyleQuit, QuitAppLeavesLoopWithCode) {
  for (int code : {666, 777, 0}) {
    auto* im = new shell_test::ScriptedIM(App);
    App->im_handler = im;
    QPointer<VeskMainWidget> window = new VeskMainWidget(nullptr);
    App->main_window = window;
    // The zero timer fires inside exec(), because a quit asked for before the loop runs would not
    // end it.
    QTimer::singleShot(0, App, [code] { App->QuitApp(code); });
    EXPECT_EQ(App->exec(), code);
    shell_test::FlushDeletes();
    EXPECT_TRUE(window.isNull()) << code;
    EXPECT_EQ(im->releases, 1);
    // Cleared before the delete, so App never holds a dangling handler.
    App->im_handler = nullptr;
    delete im;
  }
}

TEST_F(AppStyleQuit, QuitAppWithoutHandlerOrWindows) {
  App->im_handler = nullptr;
  App->main_window = nullptr;
  QTimer::singleShot(0, App, [] { App->QuitApp(666); });
  EXPECT_EQ(App->exec(), 666);
}

TEST_F(AppStyleQuit, NavigationReachesPages) {
  VeskMainWidget window;
  window.OnLoginFinished();
  ASSERT_EQ(window.OuterStack()->currentWidget(), window.MainPage());
  // Button ids are not page indexes: 3 opens page 2, while 0 and 1 share page 0 and differ in the
  // study interface.
  struct Case {
    int id;
    int page;
    int study_interface;
  };
  // FAQ leaves the study page as it was (interface 1 from the step before).
  for (const Case& c : {Case{1, 0, 1}, Case{3, 2, 1}, Case{2, 1, 1}, Case{0, 0, 0}}) {
    window.NavigationGroup()->button(c.id)->click();
    EXPECT_EQ(window.InnerStack()->currentIndex(), c.page) << c.id;
    EXPECT_EQ(window.StudyPage()->InterfaceName(), c.study_interface) << c.id;
    EXPECT_TRUE(window.NavigationGroup()->button(c.id)->isChecked());
  }
}

}  // namespace
