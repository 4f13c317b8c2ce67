// The settings page: sections and scrolling, the nickname edited in place,
// password and portrait changes against the stand-in, agreement pages,
// version text and upgrade progress, the section labels and the dark
// appearance.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColor>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "account_service.h"
#include "account_test_support.h"
#include "quarn/round_image_label.h"
#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/client_constants.h"
#include "shell/login_service_call.h"
#include "shell/remembered_user.h"
#include "shell/vesk_app_setting_widget.h"
#include "shell/vesk_text_web_widget.h"
#include "shell_test_support.h"

namespace {

using Form = QMap<QString, QString>;

// App is shared by the whole process and the tests change it, so SetUp writes the user's fields
// anew before each test.
class SettingsPage : public testing::Test {
 protected:
  void SetUp() override {
    account_test::ForgetEverything();
    // These must be set before ShowUserInfo below, which fills the page's labels from them.
    App->nickname = QString::fromUtf8("小林同学");
    App->phone = account_test::FixturePhone();
    App->head_portrait.clear();
    App->head_number = "3";
    page_ = std::make_unique<VeskAppSettingWidget>(nullptr);
    page_->resize(1100, 700);
    page_->show();
    page_->ShowHomeWidget();
    page_->ShowUserInfo();
  }

  // A session cookie for the account requests.
  void LogIn() {
    bool done = false;
    login_service::PostForm(
        page_.get(), "app_user/user_login/",
        login_service::MakeForm(
            {{"v", App->version}, {"username", account_test::FixturePhone()}, {"password", account_test::FixturePassword()}},
            true),
        [&done](bool, const QByteArray&) { done = true; });
    // PostForm returns before the reply is there. Spinning the event loop delivers it, so the
    // cookie is in place when LogIn returns.
    ASSERT_TRUE(shell_test::SpinUntil([&] { return done; }));
  }

  int Count(const QByteArray& route) const { return account_test::ReceivedCount(route); }

  Form Last(const QByteArray& route) const { return account_test::LastReceived(route); }

  std::unique_ptr<VeskAppSettingWidget> page_;
};

// A section starts one pixel below the end of the one before, and the bar cannot go past its
// maximum. With heights of 300 and 200, section 3 would start at 300 + 1 + 200 + 1 = 502, or at
// the maximum if that is smaller.
TEST_F(SettingsPage, SectionButtonsScrollToTheirSections) {
  QScrollBar* bar = page_->ScrollArea()->verticalScrollBar();
  EXPECT_TRUE(page_->SectionGroup()->button(1)->isChecked());
  page_->SectionGroup()->button(2)->click();
  EXPECT_EQ(bar->value(), qMin(bar->maximum(), page_->Section(1)->height() + 1));
  page_->OnGroupSystemSettingClicked(3);
  const int feedback = bar->value();
  EXPECT_EQ(feedback, qMin(bar->maximum(), page_->Section(1)->height() + 1 + page_->Section(2)->height() + 1));
  page_->OnGroupSystemSettingClicked(4);
  // Id 4 must end at the same place as id 3, and an id without a section, 7, must leave the bar
  // where it is.
  EXPECT_EQ(bar->value(), feedback);
  page_->OnGroupSystemSettingClicked(7);
  EXPECT_EQ(bar->value(), feedback);
  page_->ShowHomeWidget();
  EXPECT_EQ(bar->value(), 0);
  EXPECT_TRUE(page_->SectionGroup()->button(1)->isChecked());
}

// Centred labels of neighbouring section buttons (two of them without a gap
// between the buttons) must fit their buttons and keep at least half a
// character of blank between them.
TEST_F(SettingsPage, SectionLabelsFitAndStandApart) {
  QList<QAbstractButton*> buttons;
  for (int id = 1; id <= 4; ++id) buttons << page_->SectionGroup()->button(id);
  // Works out where the centred text lies, as the button gives only its own geometry. A button at
  // x 100 and 80 wide with a text of 60 has its text from 110 to 169.
  auto text_rect = [](QAbstractButton* button) {
    const int width = button->fontMetrics().horizontalAdvance(button->text());
    return QRect(button->x() + (button->width() - width) / 2, button->y(), width, button->height());
  };
  for (int i = 0; i < buttons.size(); ++i) {
    QAbstractButton* button = buttons[i];
    SCOPED_TRACE(button->text().toStdString());
    EXPECT_LE(button->sizeHint().width(), button->width());
    EXPECT_LE(text_rect(button).width(), button->width());
    if (i == 0) continue;
    // QRect::right() is the last pixel inside, hence the final 1: a text ending at 169 and the
    // next starting at 180 leave 180 - 169 - 1 = 10 blank pixels.
    const int blank = text_rect(button).left() - text_rect(buttons[i - 1]).right() - 1;
    // U+4E00 is a full-width Chinese character, so half its advance is the half character
    // required. In a font where it takes 14 pixels the blank must be at least 7.
    EXPECT_GE(blank, button->fontMetrics().horizontalAdvance(QChar(0x4E00)) / 2);
  }
}

// Colours the sheet or the page's own code give, read from the palettes the
// style sheets leave on each widget.
bool IsDarkColor(const QColor& color) { return color.alpha() == 0 || color.lightness() < 80; }
// Not the opposite of IsDarkColor: a lightness from 80 to 150 is neither, and a fully transparent
// colour counts as dark there and never as light here.
bool IsLightColor(const QColor& color) { return color.alpha() > 0 && color.lightness() > 150; }

// Gives the client an appearance for one scope, and restores the light one even when a test
// returns early. The destructor sets 0 rather than the style it found, so it fits only where 0 was
// in force before.
class ScopedAppStyle {
 public:
  explicit ScopedAppStyle(int style) { App->SetAppStyle(style); }
  ~ScopedAppStyle() { App->SetAppStyle(0); }
};

// The content, its scroll area, the section tabs and every text of the page
// follow the appearance: dark backgrounds with light text when dark, and
// back again.
void ExpectAppearance(VeskAppSettingWidget* page, bool dark) {
  SCOPED_TRACE(dark ? "dark" : "light");
  QWidget* content = page->ScrollArea()->widget();
  EXPECT_EQ(IsDarkColor(content->palette().color(QPalette::Window)), dark);
  EXPECT_EQ(IsDarkColor(page->ScrollArea()->palette().color(QPalette::Window)), dark);
  for (int id = 1; id <= 4; ++id) {
    QAbstractButton* tab = page->SectionGroup()->button(id);
    SCOPED_TRACE(tab->text().toStdString());
    // The background is tested positively both ways. A check for "not dark" alone would let a
    // middling grey pass as light.
    EXPECT_TRUE(dark ? IsDarkColor(tab->palette().color(QPalette::Button))
                     : IsLightColor(tab->palette().color(QPalette::Button)));
    EXPECT_EQ(IsLightColor(tab->palette().color(QPalette::ButtonText)), dark);
  }
  for (QLabel* label : page->HomeView()->findChildren<QLabel*>()) {
    // Labels without text, such as those showing a picture, have no text colour to judge.
    if (label->text().isEmpty()) continue;
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_EQ(IsLightColor(label->palette().color(QPalette::WindowText)), dark);
  }
  QLineEdit* editor = page->NicknameEditor();
  EXPECT_EQ(IsDarkColor(editor->palette().color(QPalette::Base)), dark);
  EXPECT_EQ(IsLightColor(editor->palette().color(QPalette::Text)), dark);
  for (int i = 0; i < 3; ++i) {
    VeskTextWebWidget* text_page = page->TextPage(i);
    // The web view paints the background colour of its page, not one from a widget palette, so it
    // has to be asked separately.
    EXPECT_EQ(IsDarkColor(text_page->WebView()->page()->backgroundColor()), dark);
    EXPECT_EQ(IsLightColor(text_page->Header()->findChild<QLabel*>("lblWebTitle")->palette().color(QPalette::WindowText)),
              dark);
  }
}

TEST_F(SettingsPage, ContentAndTabsFollowTheDarkAppearance) {
  ExpectAppearance(page_.get(), false);
  {
    // The block ends the dark appearance before the last check. The page built inside it is
    // declared later than this object and so is destroyed first, while the client is still dark.
    ScopedAppStyle dark(1);
    ExpectAppearance(page_.get(), true);
    // A page built while the client is dark starts dark.
    VeskAppSettingWidget later(nullptr);
    later.show();
    later.ShowHomeWidget();
    ExpectAppearance(&later, true);
  }
  ExpectAppearance(page_.get(), false);
}

TEST_F(SettingsPage, NicknameEditsInPlaceAndSendsOnlyARealChange) {
  LogIn();
  EXPECT_EQ(page_->NicknameLabel()->text(), QString::fromUtf8("小林同学"));
  EXPECT_EQ(page_->PhoneLabel()->text(), account_test::FixturePhone());
  // The count is taken after the login and compared as a difference, so requests made earlier do
  // not matter.
  const int before = Count("app_user/update_user_nickname/");

  // true opens the editor in place of the label and its icon; false closes it and commits the
  // text.
  page_->OnModifyNicknameClicked(true);
  EXPECT_TRUE(page_->NicknameEditor()->isVisible());
  EXPECT_FALSE(page_->NicknameLabel()->isVisible());
  EXPECT_FALSE(page_->NicknameEditIcon()->isVisible());
  // Neither text is a change once trimmed: one is blank, the other is the current name with spaces
  // around it. The editor must fall back to the current name.
  for (const QString& unchanged : {QString("   "), QString::fromUtf8(" 小林同学 ")}) {
    page_->NicknameEditor()->setText(unchanged);
    page_->OnModifyNicknameClicked(false);
    EXPECT_EQ(page_->NicknameEditor()->text(), QString::fromUtf8("小林同学"));
    EXPECT_TRUE(page_->NicknameLabel()->isVisible());
  }
  EXPECT_EQ(Count("app_user/update_user_nickname/"), before);

  QSignalSpy updated(page_.get(), &VeskAppSettingWidget::UpdateNicknameSignal);
  page_->OnModifyNicknameClicked(true);
  page_->NicknameEditor()->setText(QString::fromUtf8("  新名字 "));
  // QLineEdit emits this on Enter or when it loses the focus; it has to commit just as
  // OnModifyNicknameClicked(false) does.
  emit page_->NicknameEditor()->editingFinished();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return updated.count() > 0; }));
  EXPECT_EQ(Count("app_user/update_user_nickname/"), before + 1);
  // Only nickname belongs to this request; php_new_vs and type are the common fields, and sign is
  // added last.
  EXPECT_EQ(Last("app_user/update_user_nickname/").keys(), (QStringList{"nickname", "php_new_vs", "sign", "type"}));
  EXPECT_EQ(Last("app_user/update_user_nickname/").value("nickname"), QString::fromUtf8("新名字"));
  EXPECT_EQ(App->nickname, QString::fromUtf8("新名字"));
}

TEST_F(SettingsPage, RefusedNicknameLeavesTheUserUnchanged) {
  LogIn();
  QSignalSpy toasts(page_.get(), &VeskAppSettingWidget::ShowToastNicknameSignal);
  // The refusal has to be arranged before the editor commits, since it applies to the next request
  // on this route.
  account_test::Accounts().RefuseNext("app_user/update_user_nickname/", QString::fromUtf8("昵称含有敏感词"));
  page_->OnModifyNicknameClicked(true);
  page_->NicknameEditor()->setText("abc");
  page_->OnModifyNicknameClicked(false);
  ASSERT_TRUE(shell_test::SpinUntil([&] { return toasts.count() > 0; }));
  // The signal carries the success flag first and the text to show second.
  EXPECT_FALSE(toasts.first().at(0).toBool());
  EXPECT_EQ(toasts.first().at(1).toString(), QString::fromUtf8("昵称含有敏感词"));
  EXPECT_EQ(App->nickname, QString::fromUtf8("小林同学"));
  // The main window reopens the editor with the current name.
  page_->OnModifyNicknameClicked(true);
  EXPECT_EQ(page_->NicknameEditor()->text(), QString::fromUtf8("小林同学"));
}

TEST_F(SettingsPage, PasswordChangeReportsItsOutcomeAndForgetsTheRememberedPassword) {
  LogIn();
  // Stored first so that there is a file to lose: the refused change must keep it and the accepted
  // one must remove it.
  ASSERT_TRUE(remembered_user::StorePassword(account_test::FixturePassword()));
  QSignalSpy outcomes(page_.get(), &VeskAppSettingWidget::ShowToastPwdSignal);
  page_->HttpModifyPwd(account_test::FixturePhone(), "not-the-password", "changed1");
  ASSERT_TRUE(shell_test::SpinUntil([&] { return outcomes.count() > 0; }));
  EXPECT_FALSE(outcomes.first().at(0).toBool());
  EXPECT_EQ(outcomes.first().at(1).toString(), QString::fromUtf8("原密码错误"));
  EXPECT_TRUE(QFile::exists(remembered_user::PasswordFilePath()));

  page_->HttpModifyPwd(account_test::FixturePhone(), account_test::FixturePassword(), "changed1");
  // The spy keeps the earlier outcomes, so each step waits for one more than before and then reads
  // the last.
  ASSERT_TRUE(shell_test::SpinUntil([&] { return outcomes.count() > 1; }));
  EXPECT_TRUE(outcomes.last().at(0).toBool());
  EXPECT_EQ(outcomes.last().at(1).toString(), QString::fromUtf8("修改密码成功"));
  EXPECT_EQ(Last("app_user/change_password/").keys(),
            (QStringList{"new_password", "old_password", "php_new_vs", "sign", "type", "username"}));
  // The remembered password is the old one, which no longer logs in after the change.
  EXPECT_FALSE(QFile::exists(remembered_user::PasswordFilePath()));

  // Back to the fixture password for the suites that follow in this process.
  page_->HttpModifyPwd(account_test::FixturePhone(), "changed1", account_test::FixturePassword());
  ASSERT_TRUE(shell_test::SpinUntil([&] { return outcomes.count() > 2; }));
  EXPECT_TRUE(outcomes.last().at(0).toBool());
}

TEST_F(SettingsPage, PortraitChangeStoresTheSentNumberAndTheNewAddress) {
  LogIn();
  QSignalSpy updated(page_.get(), &VeskAppSettingWidget::UpdatePortraitSignal);
  page_->HttpModifyPortrait("17");
  ASSERT_TRUE(shell_test::SpinUntil([&] { return updated.count() > 0; }));
  // The number is the one that was sent, while the address below comes from the reply.
  EXPECT_EQ(App->head_number, "17");
  EXPECT_TRUE(App->head_portrait.endsWith("static/portrait_17.png")) << App->head_portrait.toStdString();
  EXPECT_EQ(Last("app_user/update_user_head_portrait/").keys(),
            (QStringList{"head_portrait", "php_new_vs", "sign", "type"}));

  QSignalSpy toasts(page_.get(), &VeskAppSettingWidget::ShowToastSignal);
  account_test::Accounts().RefuseNext("app_user/update_user_head_portrait/", QString::fromUtf8("头像不可用"));
  page_->HttpModifyPortrait("18");
  ASSERT_TRUE(shell_test::SpinUntil([&] { return toasts.count() > 0; }));
  EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8("头像不可用"));
  // The refused "18" must not replace the number stored by the change before it.
  EXPECT_EQ(App->head_number, "17");
}

TEST_F(SettingsPage, AgreementPagesAndTheWayBack) {
  QScrollBar* bar = page_->ScrollArea()->verticalScrollBar();
  page_->OnGroupSystemSettingClicked(4);
  // The scroll position on leaving the settings, which ReturnSignal has to bring back at the end.
  const int position = bar->value();
  struct Case {
    const char* link;
    int shown;  // -1: none
  };
  // A link selects one of the three text pages by index. An unknown link still switches from the
  // home view to the text view but shows none of them.
  for (const Case& c : {Case{"#ua", 0}, Case{"#pp", 1}, Case{"#awo", 2}, Case{"#other", -1}}) {
    page_->OnBtnUA_PPClicked(c.link);
    EXPECT_FALSE(page_->HomeView()->isVisible()) << c.link;
    EXPECT_TRUE(page_->TextView()->isVisible()) << c.link;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page_->TextPage(i)->isVisible(), i == c.shown) << c.link << i;
  }
  page_->OnBtnUA_PPClicked("#awo");
  auto* title = page_->TextPage(2)->findChild<QLabel*>("lblWebTitle");
  // An ASSERT, because the next line dereferences the label.
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QString::fromUtf8("注销账号"));
  emit page_->TextPage(2)->ReturnSignal();
  EXPECT_TRUE(page_->HomeView()->isVisible());
  EXPECT_FALSE(page_->TextView()->isVisible());
  EXPECT_EQ(bar->value(), position);
}

TEST_F(SettingsPage, VersionTextAndUpgradeProgress) {
  EXPECT_EQ(page_->VersionLabel()->text(), App->display_name + " V" + App->version + ".0205");
  EXPECT_FALSE(page_->UpdateLabel()->isVisible());
  // The percentage is shown with one decimal, so 37.5 stays as it is and 100 becomes "100.0%". The
  // first progress report also makes the hidden label visible.
  page_->OnUpgratDownloadProgress(37.5);
  EXPECT_TRUE(page_->UpdateLabel()->isVisible());
  EXPECT_EQ(page_->UpdateLabel()->text(), QString::fromUtf8("正在下载新版本 37.5%"));
  page_->OnUpgratDownloadProgress(100);
  EXPECT_EQ(page_->UpdateLabel()->text(), QString::fromUtf8("正在下载新版本 100.0%"));
  page_->OnNewVersionFileAvailable("1.0.4");
  // The same version is announced twice, and the offer must still read correctly after the repeat.
  page_->OnNewVersionFileAvailable("1.0.4");
  // The offer names the version it offers.
  EXPECT_TRUE(page_->UpdateLabel()->text().contains(QString::fromUtf8("新版本 1.0.4 已下载，")))
      << page_->UpdateLabel()->text().toStdString();
  EXPECT_TRUE(page_->UpdateLabel()->text().contains(QString::fromUtf8("立刻更新")));
  EXPECT_TRUE(page_->UpdateLabel()->text().contains("href='#update'"));
}

TEST_F(SettingsPage, EmptyPortraitAddressLeavesThePortrait) {
  // The odd size serves as a mark: if ShowUserInfo put in another picture for the empty address,
  // the size would no longer be 10 by 10.
  QPixmap shown(10, 10);
  shown.fill(Qt::red);
  page_->Portrait()->setPixmap(shown);
  App->head_portrait.clear();
  page_->ShowUserInfo();
  // Qt::ReturnByValue selects the overload of QLabel::pixmap that returns a copy instead of a
  // pointer.
  EXPECT_EQ(page_->Portrait()->pixmap(Qt::ReturnByValue).size(), QSize(10, 10));
}

// The leftmost column of `widget`'s rendering with ink (a dark pixel) in the
// rows of `inside` (in `widget`'s coordinates), or -1.
int LeftmostInk(QWidget* widget, const QRect& inside) {
  // Renders the widget and scans column by column from the left, so the first hit is the leftmost.
  // The area is clipped to the image because pixel() needs valid coordinates. A grey value below
  // 200 counts as ink, which leaves out the background and the faintest edges of the glyphs.
  const QImage image = widget->grab().toImage();
  for (int x = qMax(0, inside.left()); x <= qMin(inside.right(), image.width() - 1); ++x)
    for (int y = qMax(0, inside.top()); y <= qMin(inside.bottom(), image.height() - 1); ++y)
      if (qGray(image.pixel(x, y)) < 200) return x;
  return -1;
}

TEST_F(SettingsPage, SectionTabsAreEvenlySpaced) {
  QList<QRect> tabs;
  for (int id = 1; id <= 4; ++id) tabs.append(page_->SectionGroup()->button(id)->geometry());
  for (int i = 1; i < tabs.size(); ++i) {
    // Each gap is compared with the first one, so the first pass holds by itself and rests on the
    // minimum below.
    EXPECT_EQ(tabs[i].left() - tabs[i - 1].right(), tabs[1].left() - tabs[0].right()) << "gap before tab " << i + 1;
    // The difference counts one more than the blank pixels: a tab ending at 99 and the next
    // starting at 129 give 30, with 29 pixels between.
    EXPECT_GE(tabs[i].left() - tabs[i - 1].right(), 30) << "gap before tab " << i + 1;
  }
}

TEST_F(SettingsPage, PasswordButtonStartsWhereTheOtherValuesStart) {
  QWidget* section = page_->Section(1);
  QAbstractButton* modify = section->findChild<QAbstractButton*>("btnModify");
  ASSERT_TRUE(modify);
  // Both rectangles are mapped into the section, which is the widget rendered below, so that the
  // two positions can be compared.
  const QRect phone(page_->PhoneLabel()->mapTo(section, QPoint(0, 0)), page_->PhoneLabel()->size());
  const QRect button(modify->mapTo(section, QPoint(0, 0)), modify->size());
  // Only the value columns: right of the captions.
  const int values_from = phone.left() - 4;
  // The ink is compared instead of the widgets' edges, because a button's padding can move its
  // text away from its left edge.
  const int phone_ink = LeftmostInk(section, QRect(values_from, phone.top(), 400, phone.height()));
  const int modify_ink = LeftmostInk(section, QRect(values_from, button.top(), 400, button.height()));
  // A -1 here means nothing was drawn, and the difference below would then say nothing about
  // alignment.
  ASSERT_GE(phone_ink, 0);
  ASSERT_GE(modify_ink, 0);
  // Three pixels allow for the different blank at the left of each glyph: 212 against 214 passes,
  // 212 against 216 does not.
  EXPECT_LE(std::abs(modify_ink - phone_ink), 3) << "phone at " << phone_ink << ", modify at " << modify_ink;
}

// The plain text of the document `view` shows, once it has one with `heading`
// (empty if it never does).
QString DocumentText(QWebEngineView* view, const QString& heading) {
  // toPlainText answers later through a callback, perhaps after this function has given up and
  // returned. The callback therefore shares ownership of both values instead of referring to
  // locals.
  auto text = std::make_shared<QString>();
  auto asked = std::make_shared<bool>(false);
  shell_test::SpinUntil([&] {
    // Asks one question at a time. If the answer lacks the heading, as while the page is still
    // loading, the flag is cleared and the next turn asks again.
    if (!*asked) {
      *asked = true;
      view->page()->toPlainText([text, asked](const QString& shown) {
        *text = shown;
        *asked = false;
      });
    }
    return text->contains(heading);
  });
  return text->contains(heading) ? *text : QString();
}

// Every Chinese sentence the page shows names the client by its Chinese name,
// the one the client gives itself: its sections' labels and the user
// agreement it opens.
TEST_F(SettingsPage, ChineseSentencesNameTheClientInChinese) {
  const QString name = QString::fromUtf8("沃林课堂");
  // The counting below rests on this name, so the test stops here if the client calls itself
  // something else.
  ASSERT_EQ(App->display_name, name);
  const QRegularExpression chinese(QString::fromUtf8("[\\x{4e00}-\\x{9fff}]"));
  QStringList sentences;
  for (const QLabel* label : page_->HomeView()->findChildren<QLabel*>()) {
    // Labels can hold rich text. Reducing it to plain text keeps tags and link targets out of the
    // comparison with the names.
    const QString text = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    // Labels without a Chinese character, such as the phone number, are not sentences to check.
    if (text.contains(chinese)) sentences << text;
  }
  page_->OnBtnUA_PPClicked("#ua");
  sentences << DocumentText(page_->TextPage(0)->WebView(), QString::fromUtf8("欢迎使用"));
  int naming = 0;
  for (const QString& sentence : sentences) {
    SCOPED_TRACE(sentence.toStdString());
    EXPECT_FALSE(sentence.contains("Vorlin", Qt::CaseInsensitive));
    if (sentence.contains(name)) ++naming;
  }
  // The feedback section's thanks, the version and the agreement's welcome.
  EXPECT_EQ(naming, 3);
}

}  // namespace
