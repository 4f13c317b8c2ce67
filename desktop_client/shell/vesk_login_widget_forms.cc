// The registration and password-reset sub-pages of the login page.
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "shell/client_constants.h"
#include "shell/login_service_call.h"
#include "shell/remembered_user.h"
#include "shell/vesk_login_line_edit.h"
#include "shell/vesk_login_widget.h"

// Builds the registration form. The repeated password and the code field are each tied to another
// field, so all four must exist before the relations are set. Nothing is sent from here except
// through the two connections: leaving the phone field starts HttpCheckPhone, and the button
// starts OnBtnRegistClicked.
QWidget* VeskLoginWidget::BuildRegisterPage(QWidget* parent) {
  register_.page = new QWidget(parent);
  auto* layout = new QVBoxLayout(register_.page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  register_.phone = MakeField(VeskLoginLineEdit::Account, register_.page);
  register_.password = MakeField(VeskLoginLineEdit::Password, register_.page);
  register_.password_again = MakeField(VeskLoginLineEdit::PasswordAgain, register_.page);
  register_.mcode = MakeField(VeskLoginLineEdit::MCode, register_.page);
  register_.password_again->SetRelation(VeskLoginLineEdit::Password, register_.password);
  register_.mcode->SetRelation(VeskLoginLineEdit::Account, register_.phone);
  // The code field of the reset page uses "2" here, which keeps the two purposes apart.
  register_.mcode->sms_use = "1";
  connect(register_.phone, &VeskLoginLineEdit::EditingFinishedSignal, this, &VeskLoginWidget::HttpCheckPhone);
  for (QWidget* field : {register_.phone, register_.password, register_.password_again, register_.mcode})
    layout->addWidget(field);

  register_.regist = MakeBigButton(tr("regist"), register_.page);
  connect(register_.regist, &StyleButton::clicked, this, &VeskLoginWidget::OnBtnRegistClicked);
  layout->addSpacing(10);
  layout->addWidget(register_.regist);

  auto* accept_row = new QHBoxLayout;
  accept_row->setSpacing(0);
  register_.accept = new CheckBox(register_.page);
  // The box has no text of its own. The wording is in a label beside it, so a click on one of its
  // links opens an agreement without changing the box.
  register_.agreement = MakeAgreementLabel(tr("readed and agree with"), register_.page);
  accept_row->addStretch();
  accept_row->addWidget(register_.accept);
  accept_row->addWidget(register_.agreement);
  accept_row->addStretch();
  layout->addSpacing(10);
  layout->addLayout(accept_row);
  return register_.page;
}

// Builds all fields of the reset at once, but hides them; OnBtnGetPwdByPhone and OnVerifyCodeReply
// show the ones each step needs. The single button serves all steps and changes its text.
QWidget* VeskLoginWidget::BuildResetPage(QWidget* parent) {
  reset_.page = new QWidget(parent);
  auto* layout = new QVBoxLayout(reset_.page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  reset_.phone = MakeField(VeskLoginLineEdit::Account, reset_.page);
  reset_.mcode = MakeField(VeskLoginLineEdit::MCode, reset_.page);
  reset_.password = MakeField(VeskLoginLineEdit::Password, reset_.page);
  reset_.password_again = MakeField(VeskLoginLineEdit::PasswordAgain, reset_.page);
  reset_.mcode->SetRelation(VeskLoginLineEdit::Account, reset_.phone);
  // Must agree with the "use" value that OnBtnGetPwdByPhone sends when it has the code verified.
  reset_.mcode->sms_use = "2";
  reset_.password_again->SetRelation(VeskLoginLineEdit::Password, reset_.password);
  for (VeskLoginLineEdit* field : {reset_.phone, reset_.mcode, reset_.password, reset_.password_again}) {
    layout->addWidget(field);
    // A child hidden explicitly stays hidden when its page is shown, so the page opens with just
    // the button.
    field->hide();
  }
  reset_.button = MakeBigButton(tr("get password by phone"), reset_.page);
  connect(reset_.button, &StyleButton::clicked, this, &VeskLoginWidget::OnBtnGetPwdByPhone);
  layout->addSpacing(10);
  layout->addWidget(reset_.button);
  return reset_.page;
}

void VeskLoginWidget::HttpCheckPhone() {
  // The field is taken from the signal's sender, so this works only as a slot of a
  // VeskLoginLineEdit. A direct call has no sender and returns without a request.
  auto* field = qobject_cast<VeskLoginLineEdit*>(sender());
  if (!field) return;
  const login_service::Form form = login_service::MakeForm(
      {{"name", "username"}, {"param", field->edit->text()}, {"exis", "2"}}, false);
  login_service::CallOptions options;
  options.referer = true;
  // The reply comes later, and the field could be gone by then. The guarded pointer turns null in
  // that case and the reply is dropped.
  QPointer<VeskLoginLineEdit> target(field);
  login_service::PostForm(
      this, "foreusertest/existence/", form,
      [this, target](bool ok, const QByteArray& body) {
        if (target) OnHttpValidate(target, ok, body);
      },
      options);
}

// Shows the result of the phone check at the field itself. A refusal puts the service's text there
// and success removes an earlier message; a failed call is only logged and leaves the field as it
// was. These replies use the kStatus envelope, unlike the login, registration and reset replies,
// which are read with kFlag.
void VeskLoginWidget::OnHttpValidate(VeskLoginLineEdit* field, bool ok, const QByteArray& body) {
  const auto reply = login_service::ReadReply(login_service::Envelope::kStatus, ok, body, "VeskLoginWidget");
  switch (reply.outcome) {
    case login_service::Outcome::kSuccess:
      field->ClearValidate();
      break;
    case login_service::Outcome::kRefused:
      field->SetValidateText(reply.text);
      break;
    default:
      create_log(reply.text);
      break;
  }
}

void VeskLoginWidget::OnBtnRegistClicked() {
  for (VeskLoginLineEdit* field : {register_.phone, register_.password, register_.password_again, register_.mcode})
    if (!field->Validate()) return;
  // Checked after the fields, so the reminder about the agreement appears only once the input is
  // valid.
  if (!register_.accept->isChecked()) {
    emit ShowToastSignal(tr("please ensure ua"), 0);
    return;
  }
  HttpRegistNewUser();
}

void VeskLoginWidget::HttpRegistNewUser() {
  // Stays disabled until OnRegistReply, which keeps a second click from registering twice.
  register_.regist->setEnabled(false);
  register_.regist->setText(tr("registing"));
  const login_service::Form form = login_service::MakeForm({{"username", register_.phone->edit->text()},
                                                            {"password", register_.password->edit->text()},
                                                            {"code", register_.mcode->edit->text()},
                                                            {"register_site", kRegisterSite},
                                                            {"register_client", "5"},
                                                            {"islogin", "1"}},
                                                           true);
  login_service::PostForm(this, "app_user/register/", form,
                          [this](bool ok, const QByteArray& body) { OnRegistReply(ok, body); });
}

// A successful registration is also a login: its reply carries the user's data, so the same body
// goes on to OnLogined. On any other outcome the form keeps its input, so the user can correct it
// and try again.
void VeskLoginWidget::OnRegistReply(bool ok, const QByteArray& body) {
  register_.regist->setEnabled(true);
  register_.regist->setText(tr("regist"));
  const auto reply = login_service::ReadReply(login_service::Envelope::kFlag, ok, body, "VeskLoginWidget");
  if (reply.outcome == login_service::Outcome::kSuccess) {
    // Has to come before OnLogined: SaveLastUser compares the reported phone with the login form's
    // account and would save nothing if that field were empty or held another user.
    login_.account->edit->setText(register_.phone->edit->text());
    login_.password->edit->setText(register_.password->edit->text());
    // With the box cleared, SaveLastUser takes the branch that forgets a password, so one
    // remembered for an earlier user does not stay beside the new account.
    login_.remember->setChecked(false);
    ShowLoginPage();
    OnLogined(true, body);
    // Comes last because the login form is filled from these fields.
    EmptyAndClear({register_.phone, register_.password, register_.password_again, register_.mcode});
    return;
  }
  if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
  emit ShowToastSignal(reply.text, 0);
}

// Opens the reset at its first step whatever state it was left in. Someone who had reached the new
// password and went back to the login starts again with only the button visible.
void VeskLoginWidget::OnLoginToForgetPwd() {
  links_.back_to_login->hide();
  links_.remembered->show();
  links_.regist->hide();
  login_.page->hide();
  bind_.page->hide();
  reset_.page->show();
  for (VeskLoginLineEdit* field : {reset_.phone, reset_.mcode, reset_.password, reset_.password_again}) field->hide();
  reset_.button->setText(tr("get password by phone"));
  reset_.button->setEnabled(true);
  reset_.button->show();
  reset_step_ = 1;
}

// One button drives three steps. The first click only reveals the phone and code fields, the
// second sends the code for verification, and the third sends the new password. The move from 1 to
// 2 happens at once, but 2 to 3 waits for a successful reply in OnVerifyCodeReply, so a wrong code
// leaves the user at step 2.
void VeskLoginWidget::OnBtnGetPwdByPhone() {
  if (reset_step_ == 1) {
    reset_step_ = 2;
    EmptyAndClear({reset_.phone, reset_.mcode});
    reset_.phone->show();
    reset_.mcode->show();
    reset_.password->hide();
    reset_.password_again->hide();
    reset_.button->setText(tr("next step"));
  } else if (reset_step_ == 2) {
    // The phone is checked first; the code is looked at only when the phone is valid.
    if (!reset_.phone->Validate() || !reset_.mcode->Validate()) return;
    reset_.button->setEnabled(false);
    const login_service::Form form = login_service::MakeForm(
        {{"username", reset_.phone->edit->text()}, {"code", reset_.mcode->edit->text()}, {"use", "2"}}, true);
    login_service::PostForm(this, "app_user/verification_sms_code/", form,
                            [this](bool ok, const QByteArray& body) { OnVerifyCodeReply(ok, body); });
  } else if (reset_step_ == 3) {
    if (!reset_.password->Validate() || !reset_.password_again->Validate()) return;
    // Disabled until the reply, so a second click cannot send a second reset.
    reset_.button->setEnabled(false);
    // Phone and code are read from fields that are hidden by now but still hold the text of step
    // 2. They must not be cleared between the steps, or this request would go out without them.
    const login_service::Form form = login_service::MakeForm({{"phone", reset_.phone->edit->text()},
                                                              {"new_password", reset_.password->edit->text()},
                                                              {"code", reset_.mcode->edit->text()}},
                                                             true);
    login_service::PostForm(this, "app_user/reset_password/", form,
                            [this](bool ok, const QByteArray& body) { OnNewPasswordReply(ok, body); });
  }
}

void VeskLoginWidget::OnVerifyCodeReply(bool ok, const QByteArray& body) {
  // Enabled again on every outcome: after a refusal for another try with the code, after success
  // for submitting the password.
  reset_.button->setEnabled(true);
  const auto reply = login_service::ReadReply(login_service::Envelope::kFlag, ok, body, "VeskLoginWidget");
  if (reply.outcome != login_service::Outcome::kSuccess) {
    // A refusal and a failed call are both shown at the code field, and the step does not change.
    reset_.mcode->SetValidateText(reply.text);
    return;
  }
  reset_step_ = 3;
  // Only hidden, not cleared, since the last step sends both values again.
  reset_.phone->hide();
  reset_.mcode->hide();
  for (VeskLoginLineEdit* field : {reset_.password, reset_.password_again}) {
    field->edit->clear();
    field->ClearValidate();
    field->show();
  }
  reset_.button->setText(tr("submit"));
}

void VeskLoginWidget::OnNewPasswordReply(bool ok, const QByteArray& body) {
  reset_.button->setEnabled(true);
  const auto reply = login_service::ReadReply(login_service::Envelope::kFlag, ok, body, "VeskLoginWidget");
  if (reply.outcome == login_service::Outcome::kSuccess) {
    // The login form may still hold the old password. Emptying it also disables the login button,
    // through the field's change signal, until the new one is typed.
    EmptyAndClear({login_.password});
    login_.remember->setChecked(false);
    // The remembered password no longer works.
    remembered_user::ForgetPassword();
    ShowLoginPage();
    return;
  }
  // The step stays at 3 and the fields keep their text, so the same button can send the new
  // password again.
  emit ShowToastSignal(reply.text, 0);
  if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
}
