// The login page against the stand-in services: login and its result, the
// remembered user and password, the login button's states.
#include <sys/stat.h>

#include <memory>

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "account_service.h"
#include "account_test_support.h"
#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/remembered_user.h"
#include "shell/vesk_login_line_edit.h"
#include "shell/vesk_login_widget.h"
#include "shell_test_support.h"

namespace {

// Each test starts with an empty uid, nickname and head number in App. App is shared by all tests
// here, so values left by an earlier login could otherwise satisfy a later expectation.
class LoginFlow : public testing::Test {
 protected:
  void SetUp() override {
    account_test::ForgetEverything();
    App->uid.clear();
    App->nickname.clear();
    App->head_number.clear();
  }

  // The page is shown because isVisible() is false for the children of a window that is not shown.
  // The remembered account and password are in the fields when this returns, so a test that seeds
  // the storage must do so before calling it. The caller owns the page; spies declared after it
  // are destroyed first.
  std::unique_ptr<VeskLoginWidget> NewPage() {
    auto page = std::make_unique<VeskLoginWidget>(nullptr);
    page->resize(1200, 700);
    page->show();
    return page;
  }

  // Tests compare this with a count taken beforehand or use it for a difference, so requests of
  // earlier tests do not matter.
  int Received(const QByteArray& route) const { return account_test::ReceivedCount(route); }

  // setText emits textChanged just as typing does, and the login button's state follows from that:
  // with both fields filled it becomes enabled without a key event.
  static void Fill(VeskLoginWidget* page, const QString& account, const QString& password) {
    page->login_parts().account->edit->setText(account);
    page->login_parts().password->edit->setText(password);
  }
};

TEST_F(LoginFlow, LoginFillsTheUserFieldsAndSignalsOnce) {
  auto page = NewPage();
  QSignalSpy finished(page.get(), &VeskLoginWidget::LoginFinishedSignal);
  QSignalSpy toasts(page.get(), &VeskLoginWidget::ShowToastSignal);
  Fill(page.get(), account_test::FixturePhone(), account_test::FixturePassword());
  ASSERT_TRUE(page->login_parts().login->isEnabled());
  page->login_parts().login->click();
  // Checked before the event loop runs again, so the reply cannot have been handled yet. This is
  // the state while the request is under way.
  EXPECT_FALSE(page->login_parts().login->isEnabled());
  EXPECT_EQ(page->login_parts().login->text(), QString::fromUtf8("正在登录"));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return finished.count() > 0; }));
  // The condition never holds, so this keeps handling events until the limit runs out. A second
  // finished signal or a late toast would arrive in that time and break the counts below.
  shell_test::SpinUntil([] { return false; }, 200);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(toasts.count(), 0);
  EXPECT_EQ(App->uid, "10086");
  EXPECT_EQ(App->nickname, QString::fromUtf8("小林同学"));
  EXPECT_EQ(App->phone, account_test::FixturePhone());
  EXPECT_EQ(App->head_number, "3");
  EXPECT_TRUE(App->head_portrait.endsWith("static/portrait_user.png"));
  EXPECT_EQ(page->login_parts().login->text(), QString::fromUtf8("登录"));
  const auto& sent = account_test::Accounts().Received().last().second;
  EXPECT_EQ(sent.keys(), (QStringList{"password", "php_new_vs", "sign", "type", "username", "v"}));
  EXPECT_EQ(sent.value("v"), App->version);
}

// A refusal must leave the page ready for another attempt: the service's own text in a toast, no
// finished signal, the login page still visible and its button enabled again.
TEST_F(LoginFlow, RefusalShowsTheServiceTextAndFinishesNothing) {
  auto page = NewPage();
  QSignalSpy finished(page.get(), &VeskLoginWidget::LoginFinishedSignal);
  QSignalSpy toasts(page.get(), &VeskLoginWidget::ShowToastSignal);
  Fill(page.get(), account_test::FixturePhone(), "wrong-password");
  // Calls the slot directly instead of clicking, so the test does not depend on the button's
  // state.
  page->OnBtnLoginClicked();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return toasts.count() > 0; }));
  EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8("账号或密码错误"));
  EXPECT_EQ(toasts.first().at(1).toInt(), 0);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(page->login_parts().login->isEnabled());
  EXPECT_TRUE(page->login_parts().page->isVisible());
}

TEST_F(LoginFlow, InvalidFieldsStopTheLoginBeforeAnyRequest) {
  auto page = NewPage();
  const int before = Received("app_user/user_login/");
  // Seven digits fail the account rule. The password is well formed, so the message can only come
  // from the account field.
  Fill(page.get(), "1380000", "demo1234");
  page->OnBtnLoginClicked();
  EXPECT_EQ(page->login_parts().account->validate_label->text(), QString::fromUtf8("手机号格式不正确"));
  // With the account corrected, the check gets as far as the password: three characters are below
  // the minimum of six.
  Fill(page.get(), account_test::FixturePhone(), "123");
  page->OnBtnLoginClicked();
  EXPECT_EQ(page->login_parts().password->validate_label->text(), QString::fromUtf8("密码格式不正确（6-20个字符）"));
  EXPECT_EQ(Received("app_user/user_login/"), before);
}

TEST_F(LoginFlow, ReturnKeysFollowTheFieldsAndNeverSendASecondLogin) {
  auto page = NewPage();
  QSignalSpy finished(page.get(), &VeskLoginWidget::LoginFinishedSignal);
  QLineEdit* account = page->login_parts().account->edit;
  QLineEdit* password = page->login_parts().password->edit;
  const int before = Received("app_user/user_login/");

  page->OnTxtLoginNameReturnPressed();  // both empty: nothing
  account->setText(account_test::FixturePhone());
  page->activateWindow();
  account->setFocus();
  page->OnTxtLoginNameReturnPressed();  // only the account: focus moves on
  // hasFocus() needs an active window, which some platforms do not grant to a test. No focus
  // widget in the whole application is therefore accepted as well.
  EXPECT_TRUE(password->hasFocus() || QApplication::focusWidget() == nullptr);
  EXPECT_EQ(Received("app_user/user_login/"), before);
  EXPECT_FALSE(page->login_parts().login->isEnabled());

  password->setText(account_test::FixturePassword());
  EXPECT_TRUE(page->login_parts().login->isEnabled());
  // The signal is emitted directly and no events are handled between these three calls, so the
  // first login is still waiting for its reply when the other two arrive. They must be dropped,
  // which the count of before + 1 confirms.
  emit password->returnPressed();
  emit password->returnPressed();
  page->OnTxtLoginNameReturnPressed();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return finished.count() > 0; }));
  EXPECT_EQ(Received("app_user/user_login/"), before + 1);
}

// Follows a remembered password through its whole life: stored by a login, unreadable in the file,
// private on disk, restored into a new page, and rejected once the file has changed.
TEST_F(LoginFlow, RememberedPasswordIsSealedPrivateAndRestored) {
  {
    // The inner scope destroys this page before the checks, so whatever the next page shows must
    // come from storage.
    auto page = NewPage();
    QSignalSpy finished(page.get(), &VeskLoginWidget::LoginFinishedSignal);
    Fill(page.get(), account_test::FixturePhone(), account_test::FixturePassword());
    page->login_parts().remember->setChecked(true);
    page->OnBtnLoginClicked();
    ASSERT_TRUE(shell_test::SpinUntil([&] { return finished.count() > 0; }));
  }
  EXPECT_EQ(App->settings->value("lastuser").toString(), account_test::FixturePhone());
  EXPECT_TRUE(App->settings->value("rememberpwd").toBool());
  const QString path = remembered_user::PasswordFilePath();
  ASSERT_TRUE(QFile::exists(path));
  // The key lies beside the password file under the same name plus ".key", so both need the same
  // protection.
  for (const QString& file : {path, path + ".key"}) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // st_mode also carries the file type, which the mask removes: 0100600 & 0777 gives 0600, read
    // and write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
  }
  QFile sealed(path);
  ASSERT_TRUE(sealed.open(QIODevice::ReadOnly));
  EXPECT_FALSE(sealed.readAll().contains(account_test::FixturePassword()));
  sealed.close();

  auto again = NewPage();
  EXPECT_EQ(again->login_parts().account->edit->text(), account_test::FixturePhone());
  EXPECT_EQ(again->login_parts().password->edit->text(), account_test::FixturePassword());
  EXPECT_TRUE(again->login_parts().remember->isChecked());
  EXPECT_TRUE(again->login_parts().login->isEnabled());
  // Showing the page once more does not load it again.
  again->login_parts().password->edit->clear();
  // The field was just emptied by hand. If every show event loaded the stored password, it would
  // be back after this pair and overwrite what the user had done.
  again->hide();
  again->show();
  EXPECT_TRUE(again->login_parts().password->edit->text().isEmpty());

  // A tampered file opens to nothing.
  ASSERT_TRUE(sealed.open(QIODevice::ReadWrite));
  QByteArray bytes = sealed.readAll();
  // Flips the lowest bit of the last byte, for example 0x41 to 0x40. The length stays the same, so
  // the write below replaces the whole content.
  bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
  // readAll() left the position at the end of the file; without the seek the changed bytes would
  // be appended to the intact ones.
  sealed.seek(0);
  sealed.write(bytes);
  sealed.close();
  EXPECT_TRUE(remembered_user::LoadPassword().isEmpty());
  // The account is still remembered in the settings, but without a password the login button must
  // stay disabled.
  auto tampered = NewPage();
  EXPECT_TRUE(tampered->login_parts().password->edit->text().isEmpty());
  EXPECT_FALSE(tampered->login_parts().login->isEnabled());
}

TEST_F(LoginFlow, LoginWithoutRememberDeletesTheStoredPassword) {
  // Seeds a stored password before the page exists, so there is something for the login to delete.
  ASSERT_TRUE(remembered_user::StorePassword("old-password"));
  App->settings->setValue("rememberpwd", true);
  auto page = NewPage();
  QSignalSpy finished(page.get(), &VeskLoginWidget::LoginFinishedSignal);
  Fill(page.get(), account_test::FixturePhone(), account_test::FixturePassword());
  // The page was created with rememberpwd set, so the box is cleared explicitly. The login then
  // has to remove both the file and the setting.
  page->login_parts().remember->setChecked(false);
  page->OnBtnLoginClicked();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return finished.count() > 0; }));
  EXPECT_FALSE(QFile::exists(remembered_user::PasswordFilePath()));
  EXPECT_FALSE(App->settings->value("rememberpwd").toBool());
  // The account is remembered whether or not the password is, so the next page shows the phone
  // number alone.
  EXPECT_EQ(App->settings->value("lastuser").toString(), account_test::FixturePhone());

  auto again = NewPage();
  EXPECT_EQ(again->login_parts().account->edit->text(), account_test::FixturePhone());
  EXPECT_TRUE(again->login_parts().password->edit->text().isEmpty());
  EXPECT_FALSE(again->login_parts().login->isEnabled());
}

// The field holds another number than the one passed in as the reply's phone. Nothing may be saved
// then, even with the remember box checked, or one account's password could be stored under
// another's number.
TEST_F(LoginFlow, ReplyPhoneThatDiffersFromTheAccountFieldSavesNothing) {
  auto page = NewPage();
  Fill(page.get(), "13900000000", account_test::FixturePassword());
  page->login_parts().remember->setChecked(true);
  page->SaveLastUser(account_test::FixturePhone());
  EXPECT_FALSE(App->settings->contains("lastuser"));
  EXPECT_FALSE(QFile::exists(remembered_user::PasswordFilePath()));
}

TEST_F(LoginFlow, ReplyWithoutHeadNumberOrDataStillFinishes) {
  auto page = NewPage();
  QSignalSpy finished(page.get(), &VeskLoginWidget::LoginFinishedSignal);
  // The raw reply goes straight to the handler, without the network. It has no head number, and
  // "0" takes its place.
  page->OnLogined(true, R"({"flag":"1","data":{"uid":"7","phone":"13812345678"}})");
  EXPECT_EQ(App->head_number, "0");
  EXPECT_EQ(App->uid, "7");
  // With no data object at all the uid becomes empty. The "7" from the first reply shows that old
  // values are overwritten and not kept. Both replies count as finished logins.
  page->OnLogined(true, R"({"flag":"1"})");
  EXPECT_EQ(App->uid, "");
  EXPECT_EQ(finished.count(), 2);
}

TEST_F(LoginFlow, SwitchLinksShowOneSubPageAtATime) {
  auto page = NewPage();
  const auto& links = page->switch_links();
  EXPECT_TRUE(links.regist->isVisible());
  EXPECT_FALSE(links.back_to_login->isVisible());
  page->OnLoginToRegist();
  EXPECT_FALSE(page->login_parts().page->isVisible());
  EXPECT_TRUE(page->register_parts().page->isVisible());
  EXPECT_TRUE(links.back_to_login->isVisible());
  EXPECT_FALSE(links.regist->isVisible());
  page->OnRegistToLogin();
  EXPECT_TRUE(page->login_parts().page->isVisible());
  EXPECT_FALSE(page->register_parts().page->isVisible());
  page->OnLoginToForgetPwd();
  EXPECT_TRUE(links.remembered->isVisible());
  EXPECT_TRUE(page->reset_parts().page->isVisible());
  EXPECT_FALSE(links.regist->isVisible());
  // The same slot leads back from the registration page and from the reset page, so it has to hide
  // whichever of the two return links is showing.
  page->OnRegistToLogin();
  EXPECT_FALSE(links.remembered->isVisible());
  EXPECT_TRUE(links.regist->isVisible());
}

}  // namespace
