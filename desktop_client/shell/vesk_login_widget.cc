#include "shell/vesk_login_widget.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "quarn/live_http.h"
#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "shell/application.h"
#include "shell/login_service_request.h"

namespace {

QString FieldText(const char* text) { return QCoreApplication::translate("VeskLoginLineEdit", text); }

QLineEdit* Field(QWidget* parent, const QString& placeholder, const QString& icon) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName("txtLoginName");
  edit->setPlaceholderText(placeholder);
  edit->setFixedHeight(46);
  auto* image = new ImageLabel(edit);
  image->SetImage(icon);
  image->setFixedSize(16, 20);
  image->move(0, 10);
  return edit;
}

}  // namespace

VeskLoginWidget::VeskLoginWidget(QWidget* parent) : StyleWidget("LoginWidget", parent) {
  auto* center = new StyleWidget("CenterWidget", this);
  center->setFixedSize(1100, 580);
  auto* picture = new ImageLabel(center);
  picture->SetImage("register_bj");
  picture->setFixedSize(564, 517);
  picture->move(0, 0);

  auto* logo_row = new QHBoxLayout;
  logo_row->setSpacing(0);
  auto* logo = new ImageLabel(center);
  logo->SetImage("register_logo");
  logo->setFixedSize(50, 42);
  auto* name = new QLabel(App ? App->display_name : QString(), center);
  name->setObjectName("Logo1");
  auto* slogan = new QLabel(QString::fromUtf8("\xE6\xAF\x8F\xE5\xA4\xA9\xE8\xBF\x9B\xE6\xAD\xA5\xE4\xB8\x80\xE7\x82\xB9"),
                            center);  // a little progress every day
  slogan->setObjectName("Logo2");
  logo_row->addWidget(logo);
  logo_row->addSpacing(8);
  logo_row->addWidget(name);
  logo_row->addSpacing(20);
  logo_row->addWidget(slogan);
  logo_row->addStretch();

  account_ = Field(center, FieldText("please input") + FieldText("account"), "register_sj");
  password_ = Field(center, FieldText("please input") + FieldText("password"), "register_mm");
  password_->setEchoMode(QLineEdit::Password);
  login_button_ = new StyleButton(tr("login"), center);
  login_button_->setObjectName("btnLogin");
  login_button_->setFixedHeight(46);
  login_button_->setEnabled(false);
  connect(login_button_, &StyleButton::clicked, this, &VeskLoginWidget::OnBtnLoginClicked);
  connect(account_, &QLineEdit::textChanged, this, &VeskLoginWidget::UpdateLoginButton);
  connect(password_, &QLineEdit::textChanged, this, &VeskLoginWidget::UpdateLoginButton);
  connect(password_, &QLineEdit::returnPressed, login_button_, &StyleButton::click);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 60, 0, 60);
  column->setSpacing(0);
  column->addLayout(logo_row);
  column->addSpacing(50);
  column->addWidget(account_);
  column->addSpacing(20);
  column->addWidget(password_);
  column->addSpacing(30);
  column->addWidget(login_button_);
  column->addStretch();
  auto* center_layout = new QHBoxLayout(center);
  center_layout->setContentsMargins(564 + 70, 0, 80, 0);
  center_layout->addLayout(column);

  auto* layout = new QHBoxLayout(this);
  layout->addStretch();
  layout->addWidget(center, 0, Qt::AlignVCenter);
  layout->addStretch();
}

void VeskLoginWidget::Login(const QString& username, const QString& password) {
  account_->setText(username);
  password_->setText(password);
  OnBtnLoginClicked();
}

void VeskLoginWidget::UpdateLoginButton() {
  login_button_->setEnabled(!account_->text().isEmpty() && !password_->text().isEmpty());
}

void VeskLoginWidget::OnBtnLoginClicked() {
  login_button_->setEnabled(false);
  login_button_->setText(tr("logining"));
  login_service::Form form;
  login_service::AddCommonFields(&form);
  form.insert("v", App ? App->version : QString());
  form.insert("username", account_->text());
  form.insert("password", password_->text());
  login_service::SignForm(&form);
  auto* http = new LiveHttp_v2(this);
  connect(http, &LiveHttp_v2::HttpResultSignal, this, [this, http](bool ok, const QByteArray& body) {
    http->deleteLater();
    OnLogined(ok, body);
  });
  http->Post(login_service::Url("app_user/user_login/"), form, login_service::kRequestTimeoutMs);
}

void VeskLoginWidget::OnLogined(bool ok, const QByteArray& body) {
  login_button_->setText(tr("login"));
  UpdateLoginButton();
  const auto reply = login_service::ReadReply(login_service::Envelope::kFlag, ok, body, "VeskLoginWidget");
  if (reply.outcome == login_service::Outcome::kSuccess) {
    if (App) {
      App->uid = reply.data.value("uid").toString();
      App->nickname = reply.data.value("nickname").toString();
      App->phone = reply.data.value("phone").toString();
      App->head_portrait = reply.data.value("head_portrait").toString();
      App->head_number = QString::number(reply.data.value("head_number").toVariant().toInt());
    }
    emit LoginFinishedSignal();
    return;
  }
  if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
  emit ShowToastSignal(reply.text, 0);
}
