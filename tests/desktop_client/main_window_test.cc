/*
 * Drives the main window through its slots and reads back what it shows: toasts, the message box,
 * the loading overlay, and the boxes of the navigation column. The fixture builds a new window for
 * each test and registers it in App. A question blocks its caller in a nested event loop, so its
 * answer is queued before it is asked. Tests that quit the application let the window be deleted
 * there and clear window_, which keeps TearDown from deleting it twice. The last two tests need no
 * main window and cover the text pages, with a recorder in place of the browser.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include "quarn/live_loading_widget.h"
#include "quarn/live_message_widget.h"
#include "quarn/live_popup.h"
#include "quarn/live_popups.h"
#include "quarn/live_toast.h"
#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/vesk_main_widget.h"
#include "shell/vesk_text_web_widget.h"
#include "shell_test_support.h"

namespace {

using shell_test::SpinUntil;

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    // The display time is static and holds for every toast, so it is shortened here to keep the
    // waits brief and set to 2500 again in TearDown.
    LiveToast::SetDisplayMs(30);
    window_ = new VeskMainWidget(nullptr);
    App->main_window = window_;
    window_->resize(1326, 728);
    window_->show();
  }
  void TearDown() override {
    LiveToast::SetDisplayMs(2500);
    // Null after the tests in which the window deleted itself; deleting a null pointer does
    // nothing.
    delete window_;
  }

  // Clicks a button of the message box once it is open.
  void AnswerSoon(bool yes) {
    // A zero timer fires when an event loop next runs, which is the one inside the open message
    // box. This must therefore be called before the blocking call. With window_ as context the
    // callback is dropped if the window is gone by then.
    QTimer::singleShot(0, window_, [this, yes] {
      LiveMessageWidget_v2* box = window_->MessageBox();
      EXPECT_TRUE(box->isVisible());
      // The text is read before the click, since the click closes the box and lets the test go on.
      answered_text_ = box->findChild<QLabel*>("MessageText")->text();
      box->findChild<QPushButton*>(yes ? "MessageYes" : "MessageNo")->click();
    });
  }

  VeskMainWidget* window_ = nullptr;
  QString answered_text_;
};

TEST_F(MainWindow, ToastAppearsAndGoes) {
  window_->ShowToast("saved", 0);
  LiveToast* toast = window_->Toast();
  EXPECT_TRUE(toast->isVisible());
  EXPECT_EQ(toast->Text(), "saved");
  EXPECT_TRUE(SpinUntil([&] { return !toast->isVisible(); }));
}

TEST_F(MainWindow, PasswordPopupToastStaysOnPopupWhenFailed) {
  window_->OnModifyPwdClicked();
  ASSERT_TRUE(window_->PasswordPopup()->isVisible());
  window_->ShowPwdToast(false, "wrong old password", 2);
  // A failed change keeps the popup open for another try, and the message belongs to the popup:
  // the window's own toast stays hidden.
  EXPECT_TRUE(window_->PasswordPopup()->isVisible());
  EXPECT_FALSE(window_->Toast()->isVisible());
}

TEST_F(MainWindow, QuestionReturnsTheAnswer) {
  // Both answers go through the same box, so the second round also shows that nothing of the first
  // answer is left over.
  for (bool yes : {true, false}) {
    AnswerSoon(yes);
    EXPECT_EQ(window_->ShowMessageQuestion("delete?"), yes);
    EXPECT_EQ(answered_text_, "delete?");
    EXPECT_FALSE(window_->MessageBox()->isVisible());
  }
  AnswerSoon(true);
  // A plain message blocks as well and returns once its yes button is clicked, hence the queued
  // answer before it.
  window_->ShowMessageInfo("just so you know");
  EXPECT_EQ(answered_text_, "just so you know");
}

TEST_F(MainWindow, LoadingOverlayShowsAndHides) {
  auto* manager = window_->LoadingOverlay()->parentWidget();
  EXPECT_FALSE(window_->LoadingOverlay()->isVisible());
  window_->ShowLoading(QStringLiteral("正在获取课程详情"));
  EXPECT_TRUE(window_->LoadingOverlay()->isVisible());
  EXPECT_TRUE(manager->isVisible());
  EXPECT_EQ(window_->LoadingOverlay()->LoadingText(), QStringLiteral("正在获取课程详情"));
  // The overlay's parent lies over the whole window. Its geometry is in the window's coordinates,
  // where the window's own rectangle starts at (0, 0).
  EXPECT_EQ(manager->geometry(), window_->rect());
  window_->HideLoading();
  EXPECT_FALSE(window_->LoadingOverlay()->isVisible());
  EXPECT_FALSE(manager->isVisible());
}

TEST_F(MainWindow, CloseOnLoginPageQuitsWithoutQuestion) {
  // A QPointer turns null when its object is deleted, which is how the end of the test sees that
  // the window is really gone.
  QPointer<VeskMainWidget> window = window_;
  window_ = nullptr;  // QuitApp deletes it
  // The close has to happen inside the running loop, because a quit requested before exec() would
  // have no effect on it.
  QTimer::singleShot(0, window, [window] { window->close(); });
  // A question would keep the loop running; it leaves at once with 0.
  EXPECT_EQ(App->exec(), 0);
  // The loop has ended, so deletions posted with deleteLater would stay pending without this.
  shell_test::FlushDeletes();
  EXPECT_TRUE(window.isNull());
}

TEST_F(MainWindow, AnsweringNoKeepsWindowOpen) {
  // Takes the window past the login page. From here on closing asks first, unlike in the test
  // above.
  window_->OnLoginFinished();
  AnswerSoon(false);
  // close() returns false when the close event was ignored.
  EXPECT_FALSE(window_->close());
  EXPECT_EQ(answered_text_, QStringLiteral("确定退出吗？"));
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindow, LoginAgainInformsAndRestarts) {
  QPointer<VeskMainWidget> window = window_;
  // The answer is queued inside the callback, right before LoginAgain() blocks on its message.
  QTimer::singleShot(0, window_, [this] {
    AnswerSoon(true);
    window_->LoginAgain();
  });
  // A plain close returns 0 and this path 666, so the caller of exec() can tell the two apart.
  EXPECT_EQ(App->exec(), 666);
  EXPECT_EQ(answered_text_, QStringLiteral("请重新登录"));
  // Cleared only after the loop, since the callbacks above still use window_ while it runs.
  window_ = nullptr;
  shell_test::FlushDeletes();
  EXPECT_TRUE(window.isNull());
}

TEST_F(MainWindow, QrImageFollowsTheSmallAppBox) {
  window_->OnLoginFinished();
  // Lets the layout settle first, because the position of the image is computed from the size of
  // the column.
  QCoreApplication::processEvents();
  QEvent enter(QEvent::Enter);
  // sendEvent delivers at once and needs no real pointer, so the image can be checked on the next
  // line.
  QCoreApplication::sendEvent(window_->SmallAppCheckBox(), &enter);
  QLabel* qr = window_->QrImage();
  ASSERT_TRUE(qr->isVisible());
  EXPECT_EQ(qr->size(), QSize(130, 130));
  const QWidget* column = window_->NavigationColumn();
  // Centred in the column, with its lower edge 36 above the bottom. In a column 150 wide, x would
  // be (150 - 130) / 2 = 10.
  EXPECT_EQ(qr->x(), (column->width() - 130) / 2);
  EXPECT_EQ(qr->y() + qr->height(), column->height() - 36);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(window_->SmallAppCheckBox(), &leave);
  EXPECT_FALSE(qr->isVisible());
}

TEST_F(MainWindow, StyleBoxSwitchesAppearance) {
  // isVisibleTo() tells whether the box itself is hidden, apart from the state of the window.
  // click() works on a hidden box all the same.
  EXPECT_FALSE(window_->StyleCheckBox()->isVisibleTo(window_));
  window_->StyleCheckBox()->click();
  EXPECT_EQ(App->style, 1);
  EXPECT_EQ(window_->StyleCheckBox()->text(), QStringLiteral("白天模式"));
  // The second click also puts the shared App->style back to 0 for the tests that follow.
  window_->StyleCheckBox()->click();
  EXPECT_EQ(App->style, 0);
  EXPECT_EQ(window_->StyleCheckBox()->text(), QStringLiteral("夜间模式"));
}

TEST_F(MainWindow, ChatWithoutConversationsShowsToast) {
  EXPECT_FALSE(window_->ChatButton()->isEnabled());
  // The button is disabled, so the slot is called directly; it must cope with an empty list by
  // itself.
  window_->OnBtnP2PClicked();
  EXPECT_EQ(window_->Toast()->Text(), QStringLiteral("暂无任何会话"));
}

// Clicked links of the text pages leave for the browser; nothing else does.
class TestTextPage : public VeskTextWebPage {
 public:
  // The using line below makes the navigation check public, as Qt declares it protected.
  TestTextPage() : VeskTextWebPage(nullptr) {}
  using VeskTextWebPage::acceptNavigationRequest;
};

// Global because the opener is a plain function pointer and cannot carry captured state.
QList<QUrl> g_opened;
bool RecordOpen(const QUrl& url) {
  g_opened << url;
  return true;
}

TEST(TextPages, ClickedLinksGoToTheBrowser) {
  VeskTextWebPage::SetLinkOpener(&RecordOpen);
  TestTextPage page;
  struct Case {
    const char* url;
    QWebEnginePage::NavigationType type;
    bool accepted;
    bool opened;
  };
  // A clicked link never loads inside the page unless its address is empty, and it reaches the
  // opener only for http and https. Other kinds of navigation stay in the page, even a redirect to
  // the same https address that is refused as a click.
  const Case cases[] = {
      {"https://help.vorlin.example/", QWebEnginePage::NavigationTypeLinkClicked, false, true},
      {"http://help.vorlin.example/a", QWebEnginePage::NavigationTypeLinkClicked, false, true},
      {"file:///etc/passwd", QWebEnginePage::NavigationTypeLinkClicked, false, false},
      {"zeltovorlin://x", QWebEnginePage::NavigationTypeLinkClicked, false, false},
      {"", QWebEnginePage::NavigationTypeLinkClicked, true, false},
      {"qrc:/html/faq.html", QWebEnginePage::NavigationTypeTyped, true, false},
      {"https://help.vorlin.example/", QWebEnginePage::NavigationTypeRedirect, true, false},
      {"qrc:/html/faq.html", QWebEnginePage::NavigationTypeReload, true, false},
  };
  for (const Case& c : cases) {
    g_opened.clear();
    EXPECT_EQ(page.acceptNavigationRequest(QUrl(c.url), c.type, false), c.accepted) << c.url;
    EXPECT_EQ(g_opened.size(), c.opened ? 1 : 0) << c.url;
  }
  // The opener is static and would outlast this test, so the recorder is taken out again.
  VeskTextWebPage::SetLinkOpener(nullptr);
}

TEST(TextPages, HeaderOnlyWithTitle) {
  VeskTextWebWidget untitled(QString(), QUrl("qrc:/html/faq.html"), nullptr);
  untitled.resize(600, 400);
  untitled.show();
  EXPECT_FALSE(untitled.Header()->isVisible());
  VeskTextWebWidget titled(QStringLiteral("用户协议"), QUrl("qrc:/html/user_agreement.html"), nullptr);
  titled.resize(600, 400);
  titled.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(titled.Header()->isVisible());
  EXPECT_NE(titled.findChild<QPushButton*>("BtnReturn"), nullptr);
  EXPECT_EQ(titled.findChild<QLabel*>("lblWebTitle")->text(), QStringLiteral("用户协议"));
  // The gap between the header's lower edge and the web view is 16.
  EXPECT_EQ(titled.WebView()->y() - (titled.Header()->y() + titled.Header()->height()), 16);
}

}  // namespace
