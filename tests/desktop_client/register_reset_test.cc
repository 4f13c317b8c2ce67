// Registration and the three steps of the password reset on the login page,
// against the stand-in services: the fields each step sends and what the
// page shows after each reply.
#include <memory>

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "account_service.h"
#include "account_test_support.h"
#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/remembered_user.h"
#include "shell/vesk_login_line_edit.h"
#include "shell/vesk_login_widget.h"
#include "shell_test_support.h"

namespace {

using Form = QMap<QString, QString>;

class RegisterAndReset : public testing::Test {
 protected:
  void SetUp() override {
    account_test::ForgetEverything();
    page_ = std::make_unique<VeskLoginWidget>(nullptr);
    page_->resize(1200, 700);
    page_->show();
  }

  // The last form the service got on `route`, waiting for it first.
  Form Sent(const QByteArray& route, int count_before) {
    // The caller must take count_before ahead of the action that sends. Taken afterwards, it could
    // already include the new form, and the wait would run to its limit.
    shell_test::SpinUntil([&] { return Count(route) > count_before; });
    return account_test::LastReceived(route);
  }

  int Count(const QByteArray& route) const { return account_test::ReceivedCount(route); }

  std::unique_ptr<VeskLoginWidget> page_;
};

TEST_F(RegisterAndReset, PhoneCheckSendsItsFormAndShowsTheRefusal) {
  page_->OnLoginToRegist();
  VeskLoginLineEdit* phone = page_->register_parts().phone;
  const int before = Count("foreusertest/existence/");
  phone->edit->setText(account_test::FixturePhone());
  // setText() does not make a line edit report that editing has finished, so the test calls the
  // handler itself.
  phone->OnInputEditFinished();
  const Form sent = Sent("foreusertest/existence/", before);
  // The whole form is compared, so an extra field fails as well as a missing one.
  EXPECT_EQ(sent, (Form{{"php_new_vs", "2"}, {"type", "10"}, {"name", "username"},
                        {"param", account_test::FixturePhone()}, {"exis", "2"}}));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return phone->validate_label->isVisible(); }));
  EXPECT_EQ(phone->validate_label->text(), QString::fromUtf8("该手机号已注册"));

  // A number that is not registered must take the warning away again. That depends on the reply
  // too, hence the wait.
  phone->edit->setText("13900001111");
  phone->OnInputEditFinished();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return !phone->validate_label->isVisible(); }));
}

TEST_F(RegisterAndReset, RegistrationNeedsTheAgreementThenLogsTheNewUserIn) {
  page_->OnLoginToRegist();
  const auto& form = page_->register_parts();
  QSignalSpy toasts(page_.get(), &VeskLoginWidget::ShowToastSignal);
  QSignalSpy finished(page_.get(), &VeskLoginWidget::LoginFinishedSignal);
  const int before = Count("app_user/register/");

  // Only the password is filled in, so the click has to stop at the missing phone number, with a
  // message under that field and no toast.
  form.password->edit->setText("newpass1");
  form.regist->click();
  EXPECT_EQ(form.phone->validate_label->text(), QString::fromUtf8("请输入手机号"));
  EXPECT_EQ(toasts.count(), 0);

  // Now every field is filled and only the agreement is missing. This is reported by a toast, and
  // the unchanged count shows that nothing was sent at the click.
  form.phone->edit->setText("13900002222");
  form.password_again->edit->setText("newpass1");
  form.mcode->edit->setText(account_test::FixtureSmsCode());
  form.regist->click();
  ASSERT_EQ(toasts.count(), 1);
  EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8("请先阅读并同意条款后注册"));
  EXPECT_EQ(Count("app_user/register/"), before);

  // Set so that the check further down, which finds it cleared after registering, proves
  // something.
  page_->login_parts().remember->setChecked(true);
  form.accept->setChecked(true);
  form.regist->click();
  // Checked directly after the click, without running the event loop, so the button must be locked
  // before any reply can come.
  EXPECT_FALSE(form.regist->isEnabled());
  EXPECT_EQ(form.regist->text(), QString::fromUtf8("正在注册"));
  const Form sent = Sent("app_user/register/", before);
  // QMap returns its keys sorted, so the expected list is in alphabetical order. The repeated
  // password is not among them: it is compared on the page and not sent.
  EXPECT_EQ(sent.keys(), (QStringList{"code", "islogin", "password", "php_new_vs", "register_client", "register_site",
                                      "sign", "type", "username"}));
  EXPECT_EQ(sent.value("register_site"), "13");
  EXPECT_EQ(sent.value("register_client"), "5");
  EXPECT_EQ(sent.value("islogin"), "1");
  ASSERT_TRUE(shell_test::SpinUntil([&] { return finished.count() > 0; }));
  // The condition is never true, so this simply runs the event loop for 200 ms more and gives a
  // wrongly repeated finish signal time to arrive before the count is checked.
  shell_test::SpinUntil([] { return false; }, 200);
  EXPECT_EQ(finished.count(), 1);
  // The one toast is still the earlier one about the agreement; success adds none.
  EXPECT_EQ(toasts.count(), 1);
  EXPECT_TRUE(page_->login_parts().page->isVisible());
  EXPECT_FALSE(form.page->isVisible());
  // The new account is carried over to the login fields, while the register fields are emptied and
  // the remember box is cleared.
  EXPECT_EQ(page_->login_parts().account->edit->text(), "13900002222");
  EXPECT_EQ(page_->login_parts().password->edit->text(), "newpass1");
  EXPECT_FALSE(page_->login_parts().remember->isChecked());
  for (VeskLoginLineEdit* field : {form.phone, form.password, form.password_again, form.mcode})
    EXPECT_TRUE(field->edit->text().isEmpty());
  // The new user is also recorded in the running application and as the last user in the settings,
  // with remembering the password turned off.
  EXPECT_EQ(App->phone, "13900002222");
  EXPECT_EQ(App->settings->value("lastuser").toString(), "13900002222");
  EXPECT_FALSE(App->settings->value("rememberpwd").toBool());
}

TEST_F(RegisterAndReset, RefusedRegistrationKeepsTheFieldsAndShowsTheText) {
  page_->OnLoginToRegist();
  const auto& form = page_->register_parts();
  QSignalSpy toasts(page_.get(), &VeskLoginWidget::ShowToastSignal);
  form.phone->edit->setText("13900003333");
  form.password->edit->setText("newpass1");
  form.password_again->edit->setText("newpass1");
  // The fields pass the page's own checks, so the form is sent and it is the service that refuses
  // this code.
  form.mcode->edit->setText("000000");
  form.accept->setChecked(true);
  form.regist->click();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return toasts.count() > 0; }));
  EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8("短信验证码错误"));
  // After a refusal the input stays, and the button gets back its label and can be clicked, so the
  // user can correct the code and try again.
  EXPECT_EQ(form.phone->edit->text(), "13900003333");
  EXPECT_TRUE(form.regist->isEnabled());
  EXPECT_EQ(form.regist->text(), QString::fromUtf8("注册"));
}

TEST_F(RegisterAndReset, ResetRunsItsThreeStepsWithTheirForms) {
  // A password is stored first so that the end of the test can see its file removed.
  ASSERT_TRUE(remembered_user::StorePassword("old-password"));
  const auto& reset = page_->reset_parts();
  // Leftover text, planted before the reset is opened; step 2 must show the phone field empty.
  reset.phone->edit->setText("stale");
  page_->OnLoginToForgetPwd();
  EXPECT_EQ(page_->reset_step(), 1);
  // Step 1 offers only the button; the four fields belong to the later steps.
  for (VeskLoginLineEdit* field : {reset.phone, reset.mcode, reset.password, reset.password_again})
    EXPECT_FALSE(field->isVisible());
  EXPECT_EQ(reset.button->text(), QString::fromUtf8("通过手机找回密码"));

  reset.button->click();
  EXPECT_EQ(page_->reset_step(), 2);
  EXPECT_TRUE(reset.phone->isVisible());
  EXPECT_TRUE(reset.mcode->isVisible());
  EXPECT_TRUE(reset.phone->edit->text().isEmpty());
  EXPECT_EQ(reset.button->text(), QString::fromUtf8("下一步"));

  // A wrong code keeps step 2 and says so under the code.
  const int verified = Count("app_user/verification_sms_code/");
  reset.phone->edit->setText(account_test::FixturePhone());
  reset.mcode->edit->setText("000000");
  reset.button->click();
  EXPECT_FALSE(reset.button->isEnabled());
  reset.button->click();  // disabled: no second verification
  const Form verify = Sent("app_user/verification_sms_code/", verified);
  // Only the key names are compared here, in QMap's sorted order; the value of "use" is checked on
  // its own.
  EXPECT_EQ(verify.keys(), (QStringList{"code", "php_new_vs", "sign", "type", "use", "username"}));
  EXPECT_EQ(verify.value("use"), "2");
  ASSERT_TRUE(shell_test::SpinUntil([&] { return reset.mcode->validate_label->isVisible(); }));
  EXPECT_EQ(reset.mcode->validate_label->text(), QString::fromUtf8("验证码错误"));
  EXPECT_EQ(page_->reset_step(), 2);
  // Counted after the reply has been shown, when a second request from the extra click would have
  // had time to arrive.
  EXPECT_EQ(Count("app_user/verification_sms_code/"), verified + 1);

  reset.mcode->edit->setText(account_test::FixtureSmsCode());
  reset.button->click();
  // The step changes only with the service's reply, so it has to be waited for.
  ASSERT_TRUE(shell_test::SpinUntil([&] { return page_->reset_step() == 3; }));
  EXPECT_FALSE(reset.phone->isVisible());
  EXPECT_TRUE(reset.password->isVisible());
  EXPECT_TRUE(reset.password_again->isVisible());
  EXPECT_EQ(reset.button->text(), QString::fromUtf8("确认提交"));

  reset.password->edit->setText("brandnew1");
  reset.password_again->edit->setText("brandnew2");
  reset.button->click();
  // The two entries are compared on the page, so the message is there right after the click, with
  // no wait for a reply.
  EXPECT_EQ(reset.password_again->validate_label->text(), QString::fromUtf8("两次密码输入不一致"));

  const int resets = Count("app_user/reset_password/");
  reset.password_again->edit->setText("brandnew1");
  reset.button->click();
  EXPECT_FALSE(reset.button->isEnabled());
  reset.button->click();  // waits for the reply: no second reset
  const Form sent = Sent("app_user/reset_password/", resets);
  // The code is sent once more together with the new password, and the number goes under "phone"
  // here, not under "username" as in the verification.
  EXPECT_EQ(sent.keys(), (QStringList{"code", "new_password", "phone", "php_new_vs", "sign", "type"}));
  ASSERT_TRUE(shell_test::SpinUntil([&] { return page_->login_parts().page->isVisible(); }));
  EXPECT_EQ(Count("app_user/reset_password/"), resets + 1);
  // Asks the service itself, so the test does not rely on the page merely looking finished.
  EXPECT_EQ(account_test::Accounts().PasswordOf(account_test::FixturePhone()), "brandnew1");
  // The page comes back with nothing filled in, and the remembered password is gone from disk as
  // well.
  EXPECT_TRUE(page_->login_parts().password->edit->text().isEmpty());
  EXPECT_TRUE(page_->login_parts().account->edit->text().isEmpty());
  EXPECT_FALSE(page_->login_parts().remember->isChecked());
  EXPECT_FALSE(QFile::exists(remembered_user::PasswordFilePath()));
  // Finishing does not set the step back. Opening the reset again does, as the check for step 1
  // below shows.
  EXPECT_EQ(page_->reset_step(), 3);
  EXPECT_TRUE(page_->switch_links().regist->isVisible());

  // Back to the fixture password for the suites that follow in this process.
  page_->OnLoginToForgetPwd();
  EXPECT_EQ(page_->reset_step(), 1);
  reset.button->click();
  // Step 2 starts with empty fields, so the number and the code have to be entered again.
  reset.phone->edit->setText(account_test::FixturePhone());
  reset.mcode->edit->setText(account_test::FixtureSmsCode());
  reset.button->click();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return page_->reset_step() == 3; }));
  reset.password->edit->setText(account_test::FixturePassword());
  reset.password_again->edit->setText(account_test::FixturePassword());
  reset.button->click();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return page_->login_parts().page->isVisible(); }));
  EXPECT_EQ(account_test::Accounts().PasswordOf(account_test::FixturePhone()), account_test::FixturePassword());
}

TEST_F(RegisterAndReset, RefusedNewPasswordKeepsStepThreeWithAToast) {
  const auto& reset = page_->reset_parts();
  page_->OnLoginToForgetPwd();
  reset.button->click();
  reset.phone->edit->setText(account_test::FixturePhone());
  reset.mcode->edit->setText(account_test::FixtureSmsCode());
  reset.button->click();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return page_->reset_step() == 3; }));
  // Created only now, so that it counts toasts of the last step and none from the steps before.
  QSignalSpy toasts(page_.get(), &VeskLoginWidget::ShowToastSignal);
  // Has to be arranged before the click that sends the form. The page must then show exactly this
  // text, which proves that the service's own words reach the user.
  account_test::Accounts().RefuseNext("app_user/reset_password/", QString::fromUtf8("验证码已过期"));
  reset.password->edit->setText("another1");
  reset.password_again->edit->setText("another1");
  reset.button->click();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return toasts.count() > 0; }));
  EXPECT_EQ(toasts.first().at(0).toString(), QString::fromUtf8("验证码已过期"));
  // The refusal keeps the page where it is, with the button usable and the typed password in
  // place, so the user can submit again.
  EXPECT_EQ(page_->reset_step(), 3);
  EXPECT_TRUE(reset.button->isEnabled());
  EXPECT_EQ(reset.password->edit->text(), "another1");
}

}  // namespace
