/*
 * Drives one account input from a table of rules per kind. Typing and leaving the edit both run
 * Validate, which fills or clears the message line; a valid text on leaving also emits
 * EditingFinishedSignal. For the SMS-code kind, a click first validates the related fields, then
 * posts a form, and the reply either starts the countdown or shows its text in the message line.
 * Relations have to be set before a repeated password is checked or a code is requested, because
 * both read the other field directly.
 */
#include "shell/vesk_login_line_edit.h"

#include <QDoubleValidator>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "quarn/live_colors.h"
#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "shell/login_service_call.h"
#include "shell/vesk_verification_code_label.h"

namespace {

// The tick is shorter than a second so that the number shown changes soon after it is due.
constexpr int kCountdownMs = 60000;
constexpr int kCountdownTickMs = 300;
constexpr int kEditHeight = 40;
constexpr int kMessageHeight = 22;

// One clock serves every field that keeps the default; it starts at the first call, so 0 is a
// valid reading.
qint64 MonotonicMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

// Texts stay untranslated keys here, because the table is built once; ApplyKind translates them
// for each new field.
struct KindRules {
  const char* field_name;
  const char* icon;
  bool password_echo;
  enum { kNone, kDouble, kInt } restriction;
  const char* format;
  const char* format_tip;   // nullptr: none
  const char* placeholder;  // nullptr: the default
};

// The kind's enum value is the row index, so rows must keep the order of InputType: MCode is 5 and
// takes the sixth row. A new kind needs its row at the matching position.
const KindRules& RulesOf(VeskLoginLineEdit::InputType type) {
  static const KindRules kRules[] = {
      {QT_TRANSLATE_NOOP("VeskLoginLineEdit", "nick"), "register_nc", false, KindRules::kNone,
       "^[0-9a-zA-Z\\x{4e00}-\\x{9fa5}_-]{2,10}$", QT_TRANSLATE_NOOP("VeskLoginLineEdit", "nick format tip"), nullptr},
      {QT_TRANSLATE_NOOP("VeskLoginLineEdit", "account"), "register_sj", false, KindRules::kDouble, "^[0-9]{11,11}$",
       nullptr, nullptr},
      {QT_TRANSLATE_NOOP("VeskLoginLineEdit", "password"), "register_mm", true, KindRules::kNone, "^.{6,20}$",
       QT_TRANSLATE_NOOP("VeskLoginLineEdit", "password tip"), nullptr},
      {QT_TRANSLATE_NOOP("VeskLoginLineEdit", "password"), "register_mm", true, KindRules::kNone, "^.{6,20}$",
       QT_TRANSLATE_NOOP("VeskLoginLineEdit", "password tip"),
       QT_TRANSLATE_NOOP("VeskLoginLineEdit", "please input password again")},
      {QT_TRANSLATE_NOOP("VeskLoginLineEdit", "v code"), "register_yzm", false, KindRules::kInt, "^[0-9]+$", nullptr,
       nullptr},
      {QT_TRANSLATE_NOOP("VeskLoginLineEdit", "m code"), "register_yzm", false, KindRules::kInt, "^[0-9]+$", nullptr,
       nullptr},
  };
  return kRules[type];
}

}  // namespace

VeskLoginLineEdit::VeskLoginLineEdit(InputType type, QWidget* parent)
    : QWidget(parent), input_type(type), clock_(&MonotonicMs) {
  edit = new QLineEdit(this);
  edit->setAttribute(Qt::WA_MacShowFocusRect, false);
  edit->setObjectName("txtLoginName");
  edit->setFixedHeight(kEditHeight);
  // The sheet's text colour would be the hint's too: the hint keeps the table's.
  live_colors::FollowHint(edit);
  // textEdited comes only from the user's typing, so changing the text in code does not run the
  // validation.
  connect(edit, &QLineEdit::textEdited, this, &VeskLoginLineEdit::OnInputEdited);
  connect(edit, &QLineEdit::editingFinished, this, &VeskLoginLineEdit::OnInputEditFinished);

  validate_label = new QLabel(this);
  validate_label->setObjectName("lblValidate");
  validate_label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  validate_label->setFixedHeight(kMessageHeight);
  validate_label->hide();
  // The hidden message keeps its 22 pixels, so the fields below do not jump when a message
  // appears.
  SetValidateRetainSizeWhenHidden(true);

  ApplyKind();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit);
  layout->addWidget(validate_label);
}

// The edit loses its focus while it is torn down and finishes its editing
// once more; by then this field is no longer whole.
VeskLoginLineEdit::~VeskLoginLineEdit() { edit->disconnect(this); }

// Runs once, from the constructor, after the edit exists, since the icon, validators, picture and
// button all become its children.
void VeskLoginLineEdit::ApplyKind() {
  const KindRules& rules = RulesOf(input_type);
  edit->setEchoMode(rules.password_echo ? QLineEdit::Password : QLineEdit::Normal);
  field_name = tr(rules.field_name);
  if (rules.format_tip) format_tip = tr(rules.format_tip);
  auto* icon = new ImageLabel(edit);
  icon->SetImage(rules.icon);
  icon->setFixedSize(16, 20);
  icon->move(0, 10);
  // This validator filters keystrokes, while the full format in validator_ is never set on the
  // edit. A password of 21 characters can therefore be typed and is answered with a message
  // instead of a swallowed key.
  if (rules.restriction == KindRules::kDouble) edit->setValidator(new QDoubleValidator(edit));
  if (rules.restriction == KindRules::kInt) edit->setValidator(new QIntValidator(edit));
  validator_ = new QRegularExpressionValidator(QRegularExpression(QString::fromUtf8(rules.format)), this);
  if (rules.placeholder) edit->setPlaceholderText(tr(rules.placeholder));

  // Only the matching kind gets its extra control; for the others the pointer stays null.
  if (input_type == VCode) code_label = new VeskVerificationCodeLabel(edit);
  if (input_type == MCode) {
    btn_get_mcode = new StyleButton(tr("get m code"), edit);
    btn_get_mcode->setObjectName("btnGetMCodeRegist");
    connect(btn_get_mcode, &StyleButton::clicked, this, &VeskLoginLineEdit::OnBtnGetMCodeClicked);
    auto* row = new QHBoxLayout(edit);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(btn_get_mcode, 0, Qt::AlignVCenter);
    connect(&mcode_timer_, &QTimer::timeout, this, &VeskLoginLineEdit::OnMCodeTimer);
  }
  // Needs field_name, so it comes after the translation above. Validate reuses this hint as the
  // message for an empty field.
  if (edit->placeholderText().isEmpty()) edit->setPlaceholderText(tr("please input") + field_name);
}

// isVisible is also false when a parent is hidden, so a field on a page not being shown passes and
// loses its old message.
bool VeskLoginLineEdit::Validate() {
  if (!isVisible()) {
    ClearValidate();
    return true;
  }
  QString text = edit->text();
  QString message;
  int position = 0;
  // Checks run from general to specific and the first failure wins. The password "abc" is not
  // empty but misses the minimum of 6, so the name, the format message and the tip are joined. A
  // repeated password is compared only once its own format is right.
  if (text.isEmpty()) {
    message = edit->placeholderText();
  } else if (validator_->validate(text, position) != QValidator::Acceptable) {
    message = field_name + tr("format is not validate") + format_tip;
  } else if (input_type == PasswordAgain && text != Relation(Password)->edit->text()) {
    message = tr("password is not same");
  }
  if (message.isEmpty()) {
    ClearValidate();
    return true;
  }
  SetValidateText(message);
  return false;
}

void VeskLoginLineEdit::SetValidateText(const QString& text) {
  validate_label->setText(text);
  validate_label->show();
}

void VeskLoginLineEdit::ClearValidate() {
  validate_label->setText(QString());
  validate_label->hide();
}

// sizePolicy returns a copy, so the changed policy has to be set back.
void VeskLoginLineEdit::SetValidateRetainSizeWhenHidden(bool retain) {
  QSizePolicy policy = validate_label->sizePolicy();
  policy.setRetainSizeWhenHidden(retain);
  validate_label->setSizePolicy(policy);
}

// Stores a plain pointer without taking ownership: the other field must outlive its use here. A
// second call for the same type replaces the first.
void VeskLoginLineEdit::SetRelation(InputType type, VeskLoginLineEdit* field) { relations_.insert(type, field); }

VeskLoginLineEdit* VeskLoginLineEdit::Relation(InputType type) const {
  VeskLoginLineEdit* field = relations_.value(type);
  Q_ASSERT_X(field, "VeskLoginLineEdit", "a page used a field before tying it to the field it needs");
  return field;
}

void VeskLoginLineEdit::GenerateVCode() {
  if (code_label) code_label->GenerateCode();
}

// Set it before a countdown starts, since a running one holds a start time read from the previous
// clock.
void VeskLoginLineEdit::SetCountdownClock(Clock clock) { clock_ = std::move(clock); }

void VeskLoginLineEdit::OnInputEdited() { Validate(); }

void VeskLoginLineEdit::OnInputEditFinished() {
  if (Validate()) emit EditingFinishedSignal();
}

// A bad phone number shows its message under the account field and nothing is sent. The button is
// disabled only by a successful reply, so a failed request can be repeated at once.
void VeskLoginLineEdit::OnBtnGetMCodeClicked() {
  if (sms_use == QLatin1String("3")) {
    GetMCodeByWebType();
    return;
  }
  VeskLoginLineEdit* account = Relation(Account);
  if (!account->Validate()) return;
  const login_service::Form form =
      login_service::MakeForm({{"username", account->edit->text()}, {"use", sms_use}}, true);
  login_service::PostForm(this, "app_user/send_sms_code/", form,
                          [this](bool ok, const QByteArray& body) { OnSmsReply(ok, body, false); });
}

// The phone number is checked before the picture code, so only one of the two fields gets a new
// message per click.
void VeskLoginLineEdit::GetMCodeByWebType() {
  VeskLoginLineEdit* account = Relation(Account);
  if (!account->Validate()) return;
  VeskLoginLineEdit* picture = Relation(VCode);
  if (!picture->Validate()) return;
  const login_service::Form form =
      login_service::MakeForm({{"user", account->edit->text()}, {"msgpic", picture->edit->text()}}, false);
  login_service::CallOptions options;
  options.referer = true;
  login_service::PostForm(
      this, "send_message/setphonezc/", form, [this](bool ok, const QByteArray& body) { OnSmsReply(ok, body, true); },
      options);
}

// Both kinds of request end here; recode_envelope selects how the body is read. Every outcome but
// success shows its text under this field, and only kFailed is logged as well.
void VeskLoginLineEdit::OnSmsReply(bool ok, const QByteArray& body, bool recode_envelope) {
  const auto reply = login_service::ReadReply(
      recode_envelope ? login_service::Envelope::kRecode : login_service::Envelope::kFlag, ok, body,
      "VeskLoginLineEdit");
  if (reply.outcome == login_service::Outcome::kSuccess) {
    // clear does not emit textEdited, so emptying the edit brings up no message about missing
    // input.
    edit->clear();
    StartCountdown();
    return;
  }
  if (reply.outcome == login_service::Outcome::kFailed) create_log(reply.text);
  SetValidateText(reply.text);
}

// The caption changes only at the first tick, 300 ms later; the button is disabled at once.
void VeskLoginLineEdit::StartCountdown() {
  mcode_started_ms_ = clock_();
  mcode_timer_.start(kCountdownTickMs);
  btn_get_mcode->setEnabled(false);
}

// The rest is worked out from the clock and not by counting ticks, so late ticks do not lengthen
// the wait. At 12500 ms the whole seconds are 12 and the button shows 48; at 59999 ms it shows 1,
// and from 60000 ms it can be clicked again.
void VeskLoginLineEdit::OnMCodeTimer() {
  // An empty start time means no countdown; a plain 0 could not mark that, as the clock may really
  // read 0.
  if (!mcode_started_ms_) return;
  const qint64 elapsed = clock_() - *mcode_started_ms_;
  if (elapsed < kCountdownMs) {
    btn_get_mcode->setText(QString("%1%2").arg(60 - elapsed / 1000).arg(tr("secs later to resend")));
    return;
  }
  mcode_started_ms_.reset();
  mcode_timer_.stop();
  btn_get_mcode->setEnabled(true);
  btn_get_mcode->setText(tr("get m code"));
}

void VeskLoginLineEdit::showEvent(QShowEvent* event) {
  // The picture is a child of the edit, but this widget's width serves because the layout has no
  // margins and both are equally wide.
  if (code_label) code_label->move(width() - code_label->width(), (edit->height() - code_label->height()) / 2);
  QWidget::showEvent(event);
}
