// Partner-account login and the binding sub-page of the login page.
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "quarn/live_http.h"
#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/client_constants.h"
#include "shell/login_service_call.h"
#include "shell/vesk_login_line_edit.h"
#include "shell/vesk_login_web_widget.h"
#include "shell/vesk_login_widget.h"
#include "shell/vesk_verification_code_label.h"

namespace {

// Both mode buttons share one object name, so a style sheet rule on it reaches both. They must be
// checkable, because the page's mode is read back from isChecked().
StyleButton* ModeButton(const QString& text, QWidget* parent) {
  auto* button = new StyleButton(text, parent);
  button->setObjectName("tpBindButton");
  button->setCheckable(true);
  return button;
}

}  // namespace

// Builds the fields of both binding modes once and keeps them in bind_. The page comes out in
// neither mode: the accept row is hidden and the big button has no text until OnBtnTpBindSwitched
// runs, so that slot must run before the page is shown.
QWidget* VeskLoginWidget::BuildBindPage(QWidget* parent) {
  bind_.page = new QWidget(parent);
  auto* layout = new QVBoxLayout(bind_.page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* modes = new QHBoxLayout;
  modes->setSpacing(24);
  bind_.new_user = ModeButton(tr("regist new user bind"), bind_.page);
  bind_.old_user = ModeButton(tr("old user bind"), bind_.page);
  bind_.new_user->setChecked(true);
  // Exclusive checking lets the rest of the code read new_user alone: when it is off, old_user is
  // on.
  bind_mode_group_ = new QButtonGroup(this);
  bind_mode_group_->setExclusive(true);
  bind_mode_group_->addButton(bind_.new_user);
  bind_mode_group_->addButton(bind_.old_user);
  // clicked comes from the user and not from setChecked(), so code that changes the mode has to
  // call the slot itself, as OnGotoThirdParty does.
  connect(bind_.new_user, &StyleButton::clicked, this, &VeskLoginWidget::OnBtnTpBindSwitched);
  connect(bind_.old_user, &StyleButton::clicked, this, &VeskLoginWidget::OnBtnTpBindSwitched);
  modes->addWidget(bind_.new_user);
  modes->addWidget(bind_.old_user);
  modes->addStretch();
  layout->addLayout(modes);

  bind_.account = MakeField(VeskLoginLineEdit::Account, bind_.page);
  bind_.password = MakeField(VeskLoginLineEdit::Password, bind_.page);
  bind_.password_again = MakeField(VeskLoginLineEdit::PasswordAgain, bind_.page);
  bind_.vcode = MakeField(VeskLoginLineEdit::VCode, bind_.page);
  bind_.mcode = MakeField(VeskLoginLineEdit::MCode, bind_.page);
  // The links take pointers to other fields, so all five fields have to exist before this point.
  bind_.password_again->SetRelation(VeskLoginLineEdit::Password, bind_.password);
  bind_.mcode->SetRelation(VeskLoginLineEdit::Account, bind_.account);
  bind_.mcode->SetRelation(VeskLoginLineEdit::VCode, bind_.vcode);
  bind_.mcode->sms_use = "3";
  layout->addSpacing(15);
  for (QWidget* field : {bind_.account, bind_.password, bind_.password_again, bind_.vcode, bind_.mcode})
    layout->addWidget(field);

  bind_.forget_row = new QWidget(bind_.page);
  auto* forget_layout = new QHBoxLayout(bind_.forget_row);
  forget_layout->setContentsMargins(0, 10, 0, 20);
  forget_layout->setSpacing(0);
  auto* forget = new StyleButton(tr("forget password"), bind_.forget_row);
  forget->setObjectName("labelButton");
  connect(forget, &StyleButton::clicked, this, &VeskLoginWidget::OnLoginToForgetPwd);
  forget_layout->addWidget(forget);
  forget_layout->addStretch();
  layout->addWidget(bind_.forget_row);

  bind_.bind = MakeBigButton(QString(), bind_.page);
  connect(bind_.bind, &StyleButton::clicked, this, &VeskLoginWidget::OnBtnThirdPartyBindClicked);
  layout->addSpacing(10);
  layout->addWidget(bind_.bind);

  bind_.login_agreement = MakeAgreementLabel(tr("login means agree with"), bind_.page);
  layout->addSpacing(10);
  layout->addWidget(bind_.login_agreement);
  bind_.accept_row = new QWidget(bind_.page);
  auto* accept_layout = new QHBoxLayout(bind_.accept_row);
  accept_layout->setContentsMargins(0, 0, 0, 0);
  accept_layout->setSpacing(0);
  bind_.accept = new CheckBox(bind_.accept_row);
  accept_layout->addStretch();
  accept_layout->addWidget(bind_.accept);
  accept_layout->addWidget(MakeAgreementLabel(tr("readed and agree with"), bind_.accept_row));
  accept_layout->addStretch();
  bind_.accept_row->hide();
  layout->addWidget(bind_.accept_row);
  return bind_.page;
}

void VeskLoginWidget::OnBtnThirdPartyQQLoginClicked() { OpenPartnerDialog(true); }

void VeskLoginWidget::OnBtnThirdPartyWechatLoginClicked() { OpenPartnerDialog(false); }

// The two partners differ in start path, return path and window width: true gives the
// "connect2/c/oauth" address, a return address ending in "/qq/?" and 750 by 600, false gives
// "connect2/x", "/wechat/?" and 600 by 600. show() returns at once; the outcome arrives later in
// OnThirdPartyRedirect.
void VeskLoginWidget::OpenPartnerDialog(bool qq) {
  const QString text = kLoginServiceBaseUrl + (qq ? "connect2/c/oauth/index.php?type=" : "connect2/x/index.php?type=") +
                       kClientType + "&client=1&amp&uri=zeltovorlin://" + QUrl(kProductSiteBaseUrl).host() +
                       (qq ? "/qq/?" : "/wechat/?");
  auto* dialog = new VeskThirdPartyWidget(QUrl(text, QUrl::TolerantMode), this);
  connect(dialog, &VeskThirdPartyWidget::RedirectSignal, this, &VeskLoginWidget::OnThirdPartyRedirect);
  dialog->setFixedSize(qq ? 750 : 600, 600);
  dialog->setWindowTitle(qq ? tr("qq login") : tr("wechat login"));
  dialog->show();
  partner_dialog_ = dialog;
}

// Code 1 logs in with the sid directly and leaves the binding page alone. Other codes lead to
// binding: ("wechat", "abc") with code 0 stores "abc" as the session id and ends with
// partner_kind_ "3", while "qq" ends with "1". A site with neither name only resets the form.
void VeskLoginWidget::OnThirdPartyRedirect(int code, const QString& site, const QString& sid) {
  if (code == 1) {
    LoginBySid(sid);
    return;
  }
  // An empty sid must not replace the session id already held; OnBtnThirdPartyBindClicked sends
  // that id along with the form.
  if (!sid.isEmpty()) LiveHttpData::SetSID(sid);
  OnBtnTpBindSwitched();
  if (site == QLatin1String("wechat")) OnGotoThirdParty("3");
  if (site == QLatin1String("qq")) OnGotoThirdParty("1");
}

// Sets the login button busy before the request and leaves the reply to OnLogined. As an example
// of the encoding, a sid of "a&b" travels as "a%26b". Without App the V value is empty.
void VeskLoginWidget::LoginBySid(const QString& sid) {
  SetLoginButtonBusy(true);
  // The sid comes from a web page: encoded, it stays one query value.
  const QString url = login_service::Url("app_user/c_login/?scode=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(sid)) + "&php_new_vs=2&V=" +
                      QString::fromLatin1(QUrl::toPercentEncoding(App ? App->version : QString())) +
                      "&type=" + kClientType;
  login_service::GetUrl(this, url, [this](bool ok, const QByteArray& body) { OnLogined(ok, body); });
}

// Swaps the login page for the binding page, starting in new-user mode whatever was chosen before.
// The kind is kept for the form's "rqr" value.
void VeskLoginWidget::OnGotoThirdParty(const QString& kind) {
  login_.page->hide();
  bind_.page->show();
  links_.regist->hide();
  links_.back_to_login->hide();
  links_.remembered->hide();
  bind_.new_user->setChecked(true);
  OnBtnTpBindSwitched();
  partner_kind_ = kind;
}

// Brings every mode-dependent part of the page in line with the checked button. It also empties
// all five fields, so nothing typed in one mode is carried into the other, and a click on the mode
// already chosen clears them too.
void VeskLoginWidget::OnBtnTpBindSwitched() {
  const bool new_user = bind_.new_user->isChecked();
  bind_.mcode->setVisible(new_user);
  bind_.password_again->setVisible(new_user);
  bind_.accept_row->setVisible(new_user);
  bind_.forget_row->setVisible(!new_user);
  bind_.login_agreement->setVisible(!new_user);
  bind_.password_again->SetValidateRetainSizeWhenHidden(new_user);
  bind_.vcode->SetValidateRetainSizeWhenHidden(new_user);
  bind_.bind->setText(new_user ? tr("regist bind") : tr("login bind"));
  // The prefix has to be set before GenerateCode(), which would otherwise run with the other
  // mode's prefix.
  bind_.vcode->code_label->url_prefix = new_user ? "send_message" : "foreusertest";
  bind_.vcode->code_label->GenerateCode();
  EmptyAndClear({bind_.account, bind_.password, bind_.password_again, bind_.mcode, bind_.vcode});
}

// Checks the fields of the current mode in page order and stops at the first that fails, so no
// request leaves with an invalid field. The two modes post to different paths under different key
// names.
void VeskLoginWidget::OnBtnThirdPartyBindClicked() {
  const bool new_user = bind_.new_user->isChecked();
  login_service::Form form = login_service::MakeForm(
      {{"site", kRegisterSite}, {"rqr", partner_kind_}, {"php_new_123sid", LiveHttpData::GetSID()}}, false);
  QString path;
  if (!new_user) {
    for (VeskLoginLineEdit* field : {bind_.account, bind_.password, bind_.vcode})
      if (!field->Validate()) return;
    path = "foreusertest/bindingdl/";
    form.insert("username_dl", bind_.account->edit->text());
    form.insert("password_dl", bind_.password->edit->text());
    form.insert("secode_dl", bind_.vcode->edit->text());
  } else {
    for (VeskLoginLineEdit* field : {bind_.account, bind_.password, bind_.password_again, bind_.vcode, bind_.mcode})
      if (!field->Validate()) return;
    // Asked only for a new user, since the accept row is visible only in that mode, and only once
    // all the fields have passed.
    if (!bind_.accept->isChecked()) {
      emit ShowToastSignal(tr("please ensure ua"), 0);
      return;
    }
    path = "foreusertest/bindingzc/?type=" + kClientType;
    form.insert("username_zc", bind_.account->edit->text());
    form.insert("password_zc", bind_.password->edit->text());
    // Both password keys carry the first password field; the repeated one is validated above but
    // not sent.
    form.insert("repassword_zc", bind_.password->edit->text());
    form.insert("msgpicverify", bind_.vcode->edit->text());
    form.insert("verify_zc", bind_.mcode->edit->text());
  }
  login_service::PostForm(this, path, form, [this](bool ok, const QByteArray& body) { OnBindReply(ok, body); });
}

// A successful binding is followed by an ordinary login with the account and password that the
// fields hold when the reply arrives.
void VeskLoginWidget::OnBindReply(bool ok, const QByteArray& body) {
  const auto reply = login_service::ReadReply(login_service::Envelope::kStatus, ok, body, "VeskLoginWidget");
  if (reply.outcome == login_service::Outcome::kSuccess) {
    HttpLogin(bind_.account->edit->text(), bind_.password->edit->text());
    return;
  }
  // The tip names the form key of the old-user picture code, so this refusal calls for a new code.
  // Other refusals keep the present one.
  if (reply.outcome == login_service::Outcome::kRefused && reply.tip == QLatin1String("secode_dl"))
    bind_.vcode->code_label->GenerateCode();
  // A refusal is only shown to the user; a failed call is logged as well.
  if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
  emit ShowToastSignal(reply.text, 0);
}
