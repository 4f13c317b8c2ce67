// The validated input field of the account pages: rules per kind, relations,
// typing, the SMS-code button with its countdown and the picture code.
#include <memory>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "account_service.h"
#include "account_test_support.h"
#include "quarn/style_controls.h"
#include "shell/client_constants.h"
#include "shell/vesk_login_line_edit.h"
#include "shell/vesk_verification_code_label.h"
#include "shell_test_support.h"

namespace {

using Type = VeskLoginLineEdit::InputType;

// Fields in a shown window, as on a page.
class LoginLineEdit : public testing::Test {
 protected:
  // The window must exist before Field() is called, since each field becomes its child.
  void SetUp() override {
    account_test::ForgetEverything();
    window_ = std::make_unique<QWidget>();
    // A layout built with a parent widget installs itself there and belongs to it, so the pointer
    // need not be kept.
    new QVBoxLayout(window_.get());
  }

  // The window owns the field, and the returned pointer stays valid until the fixture is
  // destroyed. The field has to be visible, because a hidden one passes Validate() whatever it
  // contains. It is shown explicitly since a child added to a window that is already visible does
  // not appear at once.
  VeskLoginLineEdit* Field(Type type) {
    auto* field = new VeskLoginLineEdit(type, window_.get());
    window_->layout()->addWidget(field);
    window_->show();
    field->show();
    return field;
  }

  int Received(const QByteArray& route) const { return account_test::ReceivedCount(route); }

  // Owns the fields made by Field(); they are deleted with it at the end of the test.
  std::unique_ptr<QWidget> window_;
};

TEST_F(LoginLineEdit, ValidationTablePerKind) {
  struct Case {
    Type type;
    QString text;
    QString message;  // empty: valid
  };
  const QString password_format = QString::fromUtf8("密码格式不正确（6-20个字符）");
  const QString nick_format = QString::fromUtf8("昵称格式不正确（2-10个字,支持中英文 数字 - _ ）");
  // The cases sit on both sides of each limit. Accounts of 10 and 12 digits fail and 11 pass;
  // passwords of 5 and 21 characters fail while 6 and 20 pass; nicknames of 1 and 11 characters
  // fail. An empty text has its own message for every kind, separate from the format message.
  const Case cases[] = {
      {Type::Account, "", QString::fromUtf8("请输入手机号")},
      {Type::Account, "1234567890", QString::fromUtf8("手机号格式不正确")},
      {Type::Account, "123456789012", QString::fromUtf8("手机号格式不正确")},
      {Type::Account, "13800000000", ""},
      {Type::Password, "", QString::fromUtf8("请输入密码")},
      {Type::Password, "12345", password_format},
      {Type::Password, QString(21, 'x'), password_format},
      {Type::Password, "123456", ""},
      {Type::Password, QString(20, 'x'), ""},
      {Type::PasswordAgain, "", QString::fromUtf8("请再次输入密码")},
      {Type::Nick, "", QString::fromUtf8("请输入昵称")},
      {Type::Nick, "a", nick_format},
      {Type::Nick, QString(11, 'a'), nick_format},
      {Type::Nick, "a b", nick_format},
      {Type::Nick, QString::fromUtf8("a_b-中文"), ""},
      {Type::VCode, "", QString::fromUtf8("请输入验证码")},
      {Type::VCode, "12a", QString::fromUtf8("验证码格式不正确")},
      {Type::VCode, "2468", ""},
      {Type::MCode, "", QString::fromUtf8("请输入短信验证码")},
      {Type::MCode, "123456", ""},
  };
  for (const Case& c : cases) {
    // A new field per case, so a message left by the case before cannot be mistaken for this
    // one's.
    VeskLoginLineEdit* field = Field(c.type);
    field->edit->setText(c.text);
    EXPECT_EQ(field->Validate(), c.message.isEmpty()) << int(c.type) << " " << c.text.toStdString();
    EXPECT_EQ(field->validate_label->text(), c.message) << int(c.type) << " " << c.text.toStdString();
    // The label is visible exactly when there is a message, so a valid field shows no empty label.
    EXPECT_EQ(field->validate_label->isVisible(), !c.message.isEmpty());
  }
}

TEST_F(LoginLineEdit, HiddenFieldIsValidAndClearsItsMessage) {
  VeskLoginLineEdit* field = Field(Type::Account);
  // The failure comes first so that there is a message for the hidden field to clear.
  field->edit->setText("12");
  EXPECT_FALSE(field->Validate());
  field->hide();
  EXPECT_TRUE(field->Validate());
  EXPECT_TRUE(field->validate_label->text().isEmpty());
}

TEST_F(LoginLineEdit, RepeatedPasswordChecksItsRelationAfterTheFormat) {
  VeskLoginLineEdit* password = Field(Type::Password);
  VeskLoginLineEdit* again = Field(Type::PasswordAgain);
  again->SetRelation(Type::Password, password);
  password->edit->setText("secret12");
  // Differs from the password just in the case of one letter and is well formed with eight
  // characters, so the comparison must be exact and the format check cannot be what refuses it.
  again->edit->setText("Secret12");
  EXPECT_FALSE(again->Validate());
  EXPECT_EQ(again->validate_label->text(), QString::fromUtf8("两次密码输入不一致"));
  // Five characters break the format and also differ from the password. The format message shows
  // which check comes first.
  again->edit->setText("short");
  EXPECT_FALSE(again->Validate());
  EXPECT_EQ(again->validate_label->text(), QString::fromUtf8("密码格式不正确（6-20个字符）"));
  again->edit->setText("secret12");
  EXPECT_TRUE(again->Validate());
}

TEST_F(LoginLineEdit, TypingIsRestrictedAndValidatedOnEachKeystroke) {
  VeskLoginLineEdit* code = Field(Type::VCode);
  // Key events pass through the field's input restriction, whereas setText puts in any text, as
  // the table above does with "12a". Restricted typing can therefore only be tested with keys.
  QTest::keyClicks(code->edit, "ab12c");
  EXPECT_EQ(code->edit->text(), "12");

  VeskLoginLineEdit* account = Field(Type::Account);
  // Ten digits are one short of a valid number, so the message is up while the user is still
  // typing. The eleventh digit below removes it without leaving the field.
  QTest::keyClicks(account->edit, "1380000000");
  EXPECT_TRUE(account->validate_label->isVisible());
  EXPECT_EQ(account->validate_label->text(), QString::fromUtf8("手机号格式不正确"));
  QTest::keyClick(account->edit, Qt::Key_0);
  EXPECT_FALSE(account->validate_label->isVisible());

  int finished = 0;
  QObject::connect(account, &VeskLoginLineEdit::EditingFinishedSignal, [&] { ++finished; });
  // The signal is passed on for a valid text only: the full number raises the count to 1, and the
  // single digit set next leaves it there.
  account->OnInputEditFinished();
  EXPECT_EQ(finished, 1);
  account->edit->setText("1");
  account->OnInputEditFinished();
  EXPECT_EQ(finished, 1);
}

TEST_F(LoginLineEdit, SmsCodeCountsDownUnderAnInjectedClock) {
  VeskLoginLineEdit* phone = Field(Type::Account);
  VeskLoginLineEdit* code = Field(Type::MCode);
  code->SetRelation(Type::Account, phone);
  code->sms_use = "1";
  qint64 now = 5000;
  // The lambda reads now by reference, so assigning to it moves the countdown's clock without any
  // real waiting.
  code->SetCountdownClock([&now] { return now; });
  EXPECT_EQ(code->btn_get_mcode->text(), QString::fromUtf8("免费获取短信"));

  phone->edit->setText("13911112222");
  // An old code in the field; it must be gone once a new one has been sent.
  code->edit->setText("99");
  code->OnBtnGetMCodeClicked();
  // The clock stands still at 5000 while the reply is awaited, so the countdown starts at exactly
  // that value and the elapsed times below are exact.
  ASSERT_TRUE(shell_test::SpinUntil([&] { return code->CountdownRunning(); }));
  EXPECT_TRUE(code->edit->text().isEmpty());
  EXPECT_FALSE(code->btn_get_mcode->isEnabled());

  struct Tick {
    qint64 elapsed;
    QString text;
  };
  // The number shown is 60 minus the whole seconds passed. After 999 ms none has passed and it is
  // still 60; after 30500 ms it is 60 - 30 = 30; after 59999 ms it is 1, so 0 is never shown.
  const Tick ticks[] = {{0, "60"}, {999, "60"}, {1000, "59"}, {30500, "30"}, {59999, "1"}};
  for (const Tick& tick : ticks) {
    now = 5000 + tick.elapsed;
    // Called directly so that each row is checked at once, independent of when the real timer
    // fires.
    code->OnMCodeTimer();
    EXPECT_EQ(code->btn_get_mcode->text(), tick.text + QString::fromUtf8("秒后重新发送")) << tick.elapsed;
    EXPECT_FALSE(code->btn_get_mcode->isEnabled());
  }
  // At exactly 60 seconds the countdown is over, and the button has its first text back and can be
  // clicked again.
  now = 5000 + 60000;
  code->OnMCodeTimer();
  EXPECT_TRUE(code->btn_get_mcode->isEnabled());
  EXPECT_EQ(code->btn_get_mcode->text(), QString::fromUtf8("免费获取短信"));
  EXPECT_FALSE(code->CountdownRunning());
}

TEST_F(LoginLineEdit, SmsRefusalAndInvalidPhoneStartNoCountdown) {
  VeskLoginLineEdit* phone = Field(Type::Account);
  VeskLoginLineEdit* code = Field(Type::MCode);
  code->SetRelation(Type::Account, phone);
  const int sms_before = Received("app_user/send_sms_code/");

  phone->edit->setText("123");
  code->OnBtnGetMCodeClicked();
  // The message appears under the phone field, where the mistake is, and not under the code field
  // that was clicked.
  EXPECT_EQ(phone->validate_label->text(), QString::fromUtf8("手机号格式不正确"));
  EXPECT_EQ(Received("app_user/send_sms_code/"), sms_before);

  // Registration (use "1") refuses a number that already has an account.
  phone->edit->setText(account_test::FixturePhone());
  // This number passes the format check, so the request does go out and the refusal comes from the
  // service. It is shown under the code field, and the button stays usable because no countdown
  // began.
  code->OnBtnGetMCodeClicked();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return code->validate_label->isVisible(); }));
  EXPECT_EQ(code->validate_label->text(), QString::fromUtf8("该手机号已注册"));
  EXPECT_FALSE(code->CountdownRunning());
  EXPECT_TRUE(code->btn_get_mcode->isEnabled());
  const auto& sent = account_test::Accounts().Received().last();
  EXPECT_EQ(sent.first, "app_user/send_sms_code/");
  EXPECT_EQ(sent.second.keys(), (QStringList{"php_new_vs", "sign", "type", "use", "username"}));
}

TEST_F(LoginLineEdit, BindingSmsCodeSendsThePictureCodeOnlyWhenBothFieldsPass) {
  VeskLoginLineEdit* phone = Field(Type::Account);
  VeskLoginLineEdit* picture = Field(Type::VCode);
  VeskLoginLineEdit* code = Field(Type::MCode);
  code->SetRelation(Type::Account, phone);
  code->SetRelation(Type::VCode, picture);
  // With this use the code is requested by a different route, which needs the picture code too.
  // The last expectation confirms that the ordinary SMS route was not touched.
  code->sms_use = "3";
  const int sms_before = Received("app_user/send_sms_code/");
  const int web_before = Received("send_message/setphonezc/");

  phone->edit->setText("13911113333");
  // The phone is valid but the picture code is empty, so the click ends with a message and without
  // a request.
  code->OnBtnGetMCodeClicked();
  EXPECT_EQ(picture->validate_label->text(), QString::fromUtf8("请输入验证码"));
  EXPECT_EQ(Received("send_message/setphonezc/"), web_before);

  picture->edit->setText("1111");
  // "1111" satisfies the format, so it is the service that rejects it. This is the first of the
  // two requests counted at the end; the accepted code makes the second.
  code->OnBtnGetMCodeClicked();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return code->validate_label->isVisible(); }));
  EXPECT_EQ(code->validate_label->text(), QString::fromUtf8("图形验证码错误"));

  picture->edit->setText(standin::AccountService::kPictureCode);
  code->OnBtnGetMCodeClicked();
  ASSERT_TRUE(shell_test::SpinUntil([&] { return code->CountdownRunning(); }));
  const auto& sent = account_test::Accounts().Received().last();
  EXPECT_EQ(sent.first, "send_message/setphonezc/");
  EXPECT_EQ(sent.second.keys(), (QStringList{"msgpic", "php_new_vs", "type", "user"}));
  EXPECT_EQ(Received("send_message/setphonezc/"), web_before + 2);
  EXPECT_EQ(Received("app_user/send_sms_code/"), sms_before);
}

TEST_F(LoginLineEdit, PictureCodeAddressAndFetch) {
  VeskLoginLineEdit* picture = Field(Type::VCode);
  // An assertion and not an expectation, because the lines after it use the pointer.
  ASSERT_NE(picture->code_label, nullptr);
  picture->code_label->url_prefix = "send_message";
  // The address is the base, the prefix, a fixed path and the given number as the query, so a
  // different number gives a different address.
  EXPECT_EQ(picture->code_label->CodeUrl(1700000000), kLoginServiceBaseUrl + "send_message/seccode/?1700000000");
  EXPECT_EQ(picture->code_label->size(), QSize(72, 30));
  picture->GenerateVCode();
  // Qt::ReturnByValue picks the overload that returns a pixmap object, which is simply null until
  // an image has arrived.
  ASSERT_TRUE(shell_test::SpinUntil([&] { return !picture->code_label->pixmap(Qt::ReturnByValue).isNull(); }));
  // Placed at the right end of the edit, centred vertically.
  EXPECT_EQ(picture->code_label->x(), picture->width() - 72);
  // Integer division: an edit 41 high places the 30 high label at (41 - 30) / 2 = 5.
  EXPECT_EQ(picture->code_label->y(), (picture->edit->height() - 30) / 2);
}

}  // namespace
