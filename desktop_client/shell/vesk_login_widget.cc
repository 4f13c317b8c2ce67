/*
 * Builds the login panel and carries a login from the typed fields to the stored user. The
 * constructor creates all four sub-pages at once and switching only hides and shows them, so their
 * fields keep their text between visits. A click or Return goes through OnBtnLoginClicked, which
 * validates, to HttpLogin, which marks the page busy and posts; OnLogined then ends the busy
 * state, fills the application's user fields, saves the last user and emits LoginFinishedSignal.
 * login_busy_ and the login button's state belong together and are changed in SetLoginButtonBusy.
 * The saved user is read back once, on the first show.
 */
#include "shell/vesk_login_widget.h"

#include <QButtonGroup>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QSettings>
#include <QVBoxLayout>

#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "shell/appearance.h"
#include "shell/application.h"
#include "shell/login_service_call.h"
#include "shell/remembered_user.h"
#include "shell/vesk_login_line_edit.h"
#include "shell/vesk_login_web_widget.h"

namespace {

constexpr int kButtonHeight = 46;
// Links take the appearance's accent: %3 of a switch link, %1 (and %2 under
// the mouse) of the agreement's style.
const char kSwitchLinkText[] = "<span>%1<a href='#'style='color:#%3;text-decoration:none;'>%2</a></span>";
// %5 stands first in the text but is filled last: arg() replaces the lowest number still present,
// so the four texts take %1 to %4 and the style sheet can be put in later, each time the colours
// are set.
const char kAgreementText[] = "%5<span>%1<a href='#ua'>%2</a>%3<a href='#pp'>%4</a></span>";
const char kAgreementStyle[] = "<style>a{color:#%1;text-decoration:none}a:hover{color:#%2;}</style>";

// Without these calls a layout takes the margins and spacing of the current style. With both at
// zero, the gaps between rows are those the caller adds with addSpacing.
QVBoxLayout* Column(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

StyleButton* LabelButton(const QString& text, QWidget* parent) {
  auto* button = new StyleButton(text, parent);
  button->setObjectName("labelButton");
  return button;
}

QWidget* Rule(QWidget* parent) {
  auto* rule = new QWidget(parent);
  rule->setObjectName("cooperationLine");
  rule->setFixedHeight(1);
  // A bare widget with no content of its own shows only its background, so the line is visible
  // only if the style sheet's background is painted.
  rule->setAttribute(Qt::WA_StyledBackground);
  return rule;
}

// When part of the panel changes near its edge, Qt redraws that part's drop
// shadow over the page beside the panel without repainting the page there
// first, so the shadow darkens in bands with every change. A partial paint
// that reaches past the panel is followed by a whole repaint of the page,
// which draws the shadow once on a fresh background.
class ShadowRepaint : public QObject {
 public:
  // The page owns the filter and also owns the panel, so neither pointer needs a check while
  // events arrive.
  ShadowRepaint(QWidget* page, QWidget* panel) : QObject(page), page_(page), panel_(panel) {
    page->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    const QRegion& painted = static_cast<QPaintEvent*>(event)->region();
    // Tells a full paint from a partial one: nothing of the page's rectangle is left once the
    // painted region is taken away. This ends the cycle, because the update() below leads to a
    // whole paint, which must not ask for another.
    const bool whole = QRegion(page_->rect()).subtracted(painted).isEmpty();
    // Both rectangles are in the page's coordinates. With a panel from x = 50 to 1150, a change at
    // x = 100 to 300 within its height stays inside and costs nothing extra, while one that starts
    // at x = 40 reaches the shadow and schedules the full repaint.
    if (!whole && !panel_->geometry().contains(painted.boundingRect())) page_->update();
    // The event is only watched; returning true would keep the page from painting at all.
    return false;
  }

 private:
  QWidget* page_;
  QWidget* panel_;
};

}  // namespace

// Children that lose their focus while they are torn down finish their
// editing once more; by then this page is no longer whole.
VeskLoginWidget::~VeskLoginWidget() {
  // The search is recursive, so it reaches the edits inside the sub-pages too. Null for signal and
  // slot cuts every connection from a child to this page, lambdas with this page as context
  // included, and leaves connections among the children alone. It has to happen here, since the
  // base class deletes the children only after this body has run.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// Lays out the fixed panel: picture on the left, and on the right the switch link, the logo row
// and the sub-pages. The links and pages must exist before they are hidden or added to the column,
// and the picture must have its size before the column's margin is computed from it.
VeskLoginWidget::VeskLoginWidget(QWidget* parent) : StyleWidget("LoginWidget", parent) {
  auto* center = new StyleWidget("CenterWidget", this);
  center->setFixedSize(1100, 580);
  auto* shadow = new QGraphicsDropShadowEffect(center);
  shadow->setOffset(0, 0);
  appearance::Follow(shadow, [shadow] { shadow->setColor(appearance::Color(appearance::kCardShadow)); });
  shadow->setBlurRadius(36);
  center->setGraphicsEffect(shadow);
  new ShadowRepaint(this, center);

  auto* picture = new ImageLabel(center);
  picture->SetImage("register_bj");
  picture->setFixedSize(564, 517);
  picture->move(0, 0);

  links_.regist = MakeSwitchLink(tr("no account,go"), tr("regist"), center);
  links_.back_to_login = MakeSwitchLink(tr("has account,please"), tr("login"), center);
  links_.remembered = MakeSwitchLink(tr("remember pwd,please"), tr("login"), center);
  // The slots ignore the link text they receive. Both ways back, from registration and from the
  // reset, end in the same slot.
  connect(links_.regist, &QLabel::linkActivated, this, &VeskLoginWidget::OnLoginToRegist);
  connect(links_.back_to_login, &QLabel::linkActivated, this, &VeskLoginWidget::OnRegistToLogin);
  connect(links_.remembered, &QLabel::linkActivated, this, &VeskLoginWidget::OnRegistToLogin);
  // The login sub-page is the first one shown, so only the link to registration stays visible.
  links_.back_to_login->hide();
  links_.remembered->hide();

  auto* logo_row = new QWidget(center);
  logo_row->setFixedHeight(42);
  auto* logo_layout = new QHBoxLayout(logo_row);
  logo_layout->setContentsMargins(0, 0, 0, 0);
  logo_layout->setSpacing(0);
  auto* logo = new ImageLabel(logo_row);
  logo->SetImage("register_logo");
  logo->setFixedSize(50, 42);
  auto* name = new QLabel(App ? App->display_name : QString(), logo_row);
  name->setObjectName("Logo1");
  auto* slogan = new QLabel(tr("a little progress every day"), logo_row);
  slogan->setObjectName("Logo2");
  logo_layout->addWidget(logo);
  logo_layout->addSpacing(8);
  logo_layout->addWidget(name);
  logo_layout->addSpacing(20);
  logo_layout->addWidget(slogan);
  logo_layout->addStretch();

  auto* pages = new QVBoxLayout;
  pages->setContentsMargins(0, 0, 56, 0);
  pages->setSpacing(0);
  // The four sub-pages share one layout. A hidden widget takes no room there, so whichever page is
  // visible appears in the same place.
  pages->addWidget(BuildLoginPage(center));
  pages->addWidget(BuildRegisterPage(center));
  pages->addWidget(BuildResetPage(center));
  pages->addWidget(BuildBindPage(center));
  register_.page->hide();
  reset_.page->hide();
  bind_.page->hide();

  auto* column = new QVBoxLayout(center);
  // The picture is placed with move() and is unknown to the layout, so the left margin has to keep
  // the column clear of it: 564 + 90 = 654. That leaves 1100 - 654 - 30 = 416 pixels for the
  // column and, after the pages' own right margin of 56, 360 for the forms.
  column->setContentsMargins(picture->width() + 90, 0, 30, 0);
  column->setSpacing(0);
  column->addSpacing(30);
  column->addWidget(links_.regist);
  column->addWidget(links_.back_to_login);
  column->addWidget(links_.remembered);
  // This stretch and the one at the end share the free height, which centres the logo and the form
  // while the switch link stays at the top.
  column->addStretch();
  column->addWidget(logo_row);
  column->addSpacing(30);
  column->addLayout(pages);
  column->addStretch();

  auto* grid = new QGridLayout(this);
  // The panel's size is fixed, so any extra room of a larger page falls around it, where the
  // shadow is drawn.
  grid->addWidget(center, 0, 0);
}

StyleButton* VeskLoginWidget::MakeBigButton(const QString& text, QWidget* parent) {
  auto* button = new StyleButton(text, parent);
  button->setObjectName("btnLogin");
  button->setFixedHeight(kButtonHeight);
  return button;
}

// Wipes text and validation state together, so a form used again shows neither old input nor an
// old message. The pointers are used unchecked, so the sub-pages must have been built.
void VeskLoginWidget::EmptyAndClear(std::initializer_list<VeskLoginLineEdit*> fields) {
  for (VeskLoginLineEdit* field : fields) {
    field->edit->clear();
    field->ClearValidate();
  }
}

// The type comes as an int because the header only forward-declares VeskLoginLineEdit and so
// cannot name its nested enum. The cast checks nothing: callers must pass an InputType value.
VeskLoginLineEdit* VeskLoginWidget::MakeField(int type, QWidget* parent) {
  return new VeskLoginLineEdit(static_cast<VeskLoginLineEdit::InputType>(type), parent);
}

QLabel* VeskLoginWidget::MakeSwitchLink(const QString& lead, const QString& link, QWidget* parent) {
  auto* label = new QLabel(parent);
  // The accent colour is part of the label's rich text, so setting it means building the whole
  // text again. The callback therefore keeps its own copies of lead and link.
  appearance::Follow(label, [label, lead, link] {
    label->setText(QString(kSwitchLinkText).arg(lead, link, appearance::Hex(appearance::kAccent)));
  });
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setObjectName("btnRegistToLogin");
  return label;
}

// Fills the texts once and leaves %5 open; the callback then works on its own copy of that text
// and puts the style with the current colours in front.
QLabel* VeskLoginWidget::MakeAgreementLabel(const QString& lead, QWidget* parent) {
  const QString text = QString(kAgreementText)
                           .arg(lead)
                           .arg(tr("<user_agreement>"))
                           .arg(tr("and"))
                           .arg(tr("<privacy_policies>"));
  auto* label = new QLabel(parent);
  appearance::Follow(label, [label, text] {
    const QString style =
        QString(kAgreementStyle).arg(appearance::Hex(appearance::kAccent), appearance::Hex(appearance::kAccentPressed));
    label->setText(text.arg(style));
  });
  label->setAlignment(Qt::AlignCenter);
  label->setObjectName("btnRegistToLogin");
  // The two links carry "#ua" and "#pp", and OnBtnUA_PPClicked tells them apart by exactly these
  // strings.
  connect(label, &QLabel::linkActivated, this, &VeskLoginWidget::OnBtnUA_PPClicked);
  return label;
}

// Creates the login form and wires its input. Return in the password field and a click on the
// button share one slot, while Return in the account field has its own, because the password may
// still be missing then.
QWidget* VeskLoginWidget::BuildLoginPage(QWidget* parent) {
  login_.page = new QWidget(parent);
  QVBoxLayout* layout = Column(login_.page);
  login_.account = MakeField(VeskLoginLineEdit::Account, login_.page);
  login_.password = MakeField(VeskLoginLineEdit::Password, login_.page);
  login_.password->SetValidateRetainSizeWhenHidden(false);
  connect(login_.account->edit, &QLineEdit::returnPressed, this, &VeskLoginWidget::OnTxtLoginNameReturnPressed);
  connect(login_.account->edit, &QLineEdit::textChanged, this, &VeskLoginWidget::OnLoginTextChanged);
  connect(login_.password->edit, &QLineEdit::returnPressed, this, &VeskLoginWidget::OnBtnLoginClicked);
  connect(login_.password->edit, &QLineEdit::textChanged, this, &VeskLoginWidget::OnLoginTextChanged);
  layout->addWidget(login_.account);
  layout->addWidget(login_.password);

  auto* options = new QHBoxLayout;
  options->setSpacing(30);
  login_.remember = new CheckBox(tr("remember password"), login_.page);
  login_.remember->setObjectName("labelButton");
  login_.forget = LabelButton(tr("forget password"), login_.page);
  connect(login_.forget, &StyleButton::clicked, this, &VeskLoginWidget::OnLoginToForgetPwd);
  options->addWidget(login_.remember);
  options->addStretch();
  options->addWidget(login_.forget);
  layout->addSpacing(10);
  layout->addLayout(options);

  login_.login = MakeBigButton(tr("login"), login_.page);
  // Both fields start empty; OnLoginTextChanged enables the button once each of them has text.
  login_.login->setEnabled(false);
  connect(login_.login, &StyleButton::clicked, this, &VeskLoginWidget::OnBtnLoginClicked);
  layout->addSpacing(30);
  layout->addWidget(login_.login);
  login_.agreement = MakeAgreementLabel(tr("login means agree with"), login_.page);
  layout->addSpacing(10);
  layout->addWidget(login_.agreement);

  auto* partner_title = new QHBoxLayout;
  partner_title->setSpacing(20);
  auto* cooperation = new QLabel(tr("Cooperation Account Login"), login_.page);
  cooperation->setObjectName("lblCooperation");
  partner_title->addWidget(Rule(login_.page));
  partner_title->addWidget(cooperation);
  partner_title->addWidget(Rule(login_.page));
  layout->addSpacing(30);
  layout->addLayout(partner_title);

  auto* partners = new QHBoxLayout;
  partners->setSpacing(40);
  login_.qq = new ImageButton(login_.page);
  login_.wechat = new ImageButton(login_.page);
  login_.qq->SetImage("register_qq", QString(), QString(), "center");
  login_.wechat->SetImage("register_wx", QString(), QString(), "center");
  login_.qq->setFixedSize(58, 58);
  login_.wechat->setFixedSize(58, 58);
  connect(login_.qq, &ImageButton::clicked, this, &VeskLoginWidget::OnBtnThirdPartyQQLoginClicked);
  connect(login_.wechat, &ImageButton::clicked, this, &VeskLoginWidget::OnBtnThirdPartyWechatLoginClicked);
  partners->addStretch();
  partners->addWidget(login_.qq);
  partners->addWidget(login_.wechat);
  partners->addStretch();
  layout->addSpacing(18);
  layout->addLayout(partners);
  return login_.page;
}

// Filling the fields first matters, because the validation and the request read from them, and so
// does SaveLastUser after the reply. While another login is waiting, the fields change but no
// request is sent.
void VeskLoginWidget::Login(const QString& username, const QString& password) {
  login_.account->edit->setText(username);
  login_.password->edit->setText(password);
  OnBtnLoginClicked();
}

void VeskLoginWidget::OnLoginToRegist(const QString&) {
  links_.regist->hide();
  links_.back_to_login->show();
  login_.page->hide();
  register_.page->show();
}

void VeskLoginWidget::OnRegistToLogin(const QString&) { ShowLoginPage(); }

// Registration and the reset both return through here, so both are hidden whichever was open;
// hiding a hidden widget does nothing.
void VeskLoginWidget::ShowLoginPage() {
  register_.page->hide();
  reset_.page->hide();
  login_.page->show();
  links_.back_to_login->hide();
  links_.remembered->hide();
  links_.regist->show();
}

void VeskLoginWidget::OnLoginTextChanged(const QString&) {
  // Typing during a login must not enable the button that SetLoginButtonBusy has disabled.
  if (login_busy_) return;
  // Only emptiness is tested here, on each keystroke; Validate() runs when the login is requested.
  login_.login->setEnabled(!login_.account->edit->text().isEmpty() && !login_.password->edit->text().isEmpty());
}

// With both fields filled Return logs in, with only the account filled it moves on to the
// password, and with an empty account it does nothing.
void VeskLoginWidget::OnTxtLoginNameReturnPressed() {
  if (!login_.account->edit->text().isEmpty() && !login_.password->edit->text().isEmpty()) {
    OnBtnLoginClicked();
  } else if (!login_.account->edit->text().isEmpty()) {
    login_.password->edit->setFocus(Qt::OtherFocusReason);
  }
}

void VeskLoginWidget::OnBtnLoginClicked() {
  if (login_busy_) return;
  // The second check is skipped when the first fails, so a bad account is dealt with before the
  // password is looked at.
  if (!login_.account->Validate() || !login_.password->Validate()) return;
  HttpLogin(login_.account->edit->text(), login_.password->edit->text());
}

void VeskLoginWidget::SetLoginButtonBusy(bool busy) {
  login_busy_ = busy;
  login_.login->setText(busy ? tr("logining") : tr("login"));
  login_.login->setEnabled(!busy);
}

// Sends what it is given without validating it, which OnBtnLoginClicked does beforehand. The busy
// state is set before posting, so that it covers the whole wait and OnLogined can end it.
void VeskLoginWidget::HttpLogin(const QString& username, const QString& password) {
  SetLoginButtonBusy(true);
  const login_service::Form form = login_service::MakeForm(
      {{"v", App ? App->version : QString()}, {"username", username}, {"password", password}}, true);
  login_service::PostForm(this, "app_user/user_login/", form,
                          [this](bool ok, const QByteArray& body) { OnLogined(ok, body); });
}

// Handles the reply to a login and also that to a registration, which OnRegistReply passes on.
// Success needs no toast; for any other outcome the user stays on the page and sees the reply's
// text.
void VeskLoginWidget::OnLogined(bool ok, const QByteArray& body) {
  // Done before the outcome is known, so the button comes back after a refusal or a failure too.
  SetLoginButtonBusy(false);
  const auto reply = login_service::ReadReply(login_service::Envelope::kFlag, ok, body, "VeskLoginWidget");
  if (reply.outcome == login_service::Outcome::kSuccess) {
    const QJsonObject& data = reply.data;
    if (App) {
      App->uid = data.value("uid").toString();
      App->nickname = data.value("nickname").toString();
      App->phone = data.value("phone").toString();
      App->head_portrait = data.value("head_portrait").toString();
      // Going through a variant accepts both a JSON number and a numeric string: 7 and "7" both
      // give "7", and a missing value gives "0".
      App->head_number = QString::number(data.value("head_number").toVariant().toInt());
    }
    // Comes before the signal because it still reads the account, the password and the check box,
    // which a receiver of the signal could change.
    SaveLastUser(data.value("phone").toString());
    emit LoginFinishedSignal();
    return;
  }
  // Only a failed call is logged; a refusal is shown to the user but leaves no log entry.
  if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
  emit ShowToastSignal(reply.text, 0);
}

void VeskLoginWidget::SaveLastUser(const QString& phone) {
  // Saves only when the typed account is the phone number the service reports. Someone who logs in
  // as "mika" with phone 5550100 leaves the stored user and password as they were.
  if (!App || !App->settings || phone != login_.account->edit->text()) return;
  App->settings->setValue("lastuser", login_.account->edit->text());
  if (!login_.remember->isChecked()) {
    remembered_user::ForgetPassword();
    return;
  }
  // LoadLastUser reads this entry as a bool to decide whether to tick the box and ask for the
  // password.
  App->settings->setValue("rememberpwd", remembered_user::StorePassword(login_.password->edit->text()));
}

void VeskLoginWidget::LoadLastUser() {
  if (!App || !App->settings) return;
  const QString last_user = App->settings->value("lastuser", QString()).toString();
  if (last_user.isEmpty()) return;
  // Setting the text already triggers OnLoginTextChanged, with the password field possibly still
  // empty.
  login_.account->edit->setText(last_user);
  login_.account->edit->setFocus(Qt::OtherFocusReason);
  if (App->settings->value("rememberpwd", false).toBool()) {
    login_.remember->setChecked(true);
    const QString password = remembered_user::LoadPassword();
    // If no password comes back, the box stays ticked and the user only has to type the password.
    if (!password.isEmpty()) login_.password->edit->setText(password);
  }
  // An edit reports no change when it is given the text it already holds, so the button's state is
  // worked out once more at the end.
  OnLoginTextChanged();
}

void VeskLoginWidget::showEvent(QShowEvent* event) {
  // The page can be shown many times, but loading again would overwrite what the user has typed
  // since.
  if (!last_user_loaded_) {
    last_user_loaded_ = true;
    LoadLastUser();
  }
  StyleWidget::showEvent(event);
}

void VeskLoginWidget::OnBtnUA_PPClicked(const QString& link) {
  if (link == QLatin1String("#ua")) OnShowUserAgreement();
  if (link == QLatin1String("#pp")) OnShowPrivacyPolicies();
}

void VeskLoginWidget::OnShowUserAgreement() {
  OpenWebDialog("qrc:/html/user_agreement.html", tr("user_agreement"));
}

void VeskLoginWidget::OnShowPrivacyPolicies() {
  OpenWebDialog("qrc:/html/privacy_policies.html", tr("privacy_policies"));
}

void VeskLoginWidget::OpenWebDialog(const QString& url, const QString& title) {
  // No pointer is kept, since the window deletes itself when closed. Each click opens a new one,
  // and this page as parent removes those still open when it goes.
  auto* dialog = new VeskLoginWebWidget(QUrl(url), this);
  dialog->setFixedSize(600, 600);
  dialog->setWindowTitle(title);
  dialog->show();
}
