/*
 * Builds the popups for a question with a typed answer, the service groups, a password change and
 * the choice of a preset portrait. Each fills the content area of the base popup and reports a
 * submission by signal, leaving the work to whoever is connected. The question popup can also
 * block its caller: ShowModal runs a local event loop until Answer or the destructor emits
 * AnsweredSignal.
 */
#include "quarn/live_popups.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "quarn/live_colors.h"

namespace {

// Portraits are numbered from 1 to this value, and the number serves as both button id and image
// file number.
constexpr int kPresetPortraits = 53;

QPushButton* SubmitButton(QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8("\xE7\xA1\xAE\xE8\xAE\xA4"), parent);  // confirm
  button->setObjectName("MessageYes");
  button->setCursor(Qt::PointingHandCursor);
  button->setFixedHeight(34);
  return button;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* placeholder) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);
  edit->setPlaceholderText(QString::fromUtf8(placeholder));
  edit->setObjectName("txtLoginName");
  edit->setFixedWidth(300);
  live_colors::FollowHint(edit);
  return edit;
}

}  // namespace

// The null title means no close button, so the user answers with one of the two buttons or the
// Enter key.
VeskEnterRoomPopup::VeskEnterRoomPopup(QWidget* parent) : LivePopupWidget_v2(QString(), parent) {
  text_ = new QLabel(this);
  text_->setObjectName("MessageText");
  text_->setAlignment(Qt::AlignCenter);
  text_->setMinimumSize(240, 60);
  answer_ = new QLineEdit(this);
  answer_->setObjectName("txtLoginName");
  answer_->setFixedWidth(300);
  auto* cancel = new QPushButton(QString::fromUtf8("\xE5\x8F\x96\xE6\xB6\x88"), this);  // cancel
  cancel->setObjectName("MessageNo");
  cancel->setFixedSize(120, 34);
  cancel->setCursor(Qt::PointingHandCursor);
  QPushButton* confirm = SubmitButton(this);
  confirm->setFixedSize(120, 34);
  connect(confirm, &QPushButton::clicked, this, [this] { Answer(true); });
  connect(cancel, &QPushButton::clicked, this, [this] { Answer(false); });
  connect(answer_, &QLineEdit::returnPressed, this, [this] { Answer(true); });
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(20);
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  buttons->addStretch();
  ContentLayout()->addWidget(text_);
  ContentLayout()->addWidget(answer_, 0, Qt::AlignHCenter);
  ContentLayout()->addLayout(buttons);
}

VeskEnterRoomPopup::~VeskEnterRoomPopup() {
  // Lets a waiting ShowModal return instead of spinning forever.
  if (waiting_) {
    waiting_ = false;
    // Connections last until the QObject base is destroyed, so the signal still reaches the
    // waiting loop from here.
    emit AnsweredSignal(false);
  }
}

bool VeskEnterRoomPopup::ShowModal(QString& answer, const QString& prompt) {
  if (waiting_) Answer(false);
  text_->setText(prompt);
  answer_->setText(answer);
  bool confirmed = false;
  QEventLoop loop;
  // The popup can be deleted while the loop runs. This pointer then turns null, and ShowModal must
  // return without touching a member.
  QPointer<VeskEnterRoomPopup> self(this);
  // The lambda writes to local variables of this call. The loop is its context object, so the
  // connection cannot outlive them even on the early return.
  auto connection = connect(this, &VeskEnterRoomPopup::AnsweredSignal, &loop, [&](bool yes) {
    confirmed = yes;
    loop.quit();
  });
  // Set before the popup appears, because Answer ignores calls while nothing is waiting.
  waiting_ = true;
  show();
  raise();
  answer_->setFocus();
  loop.exec();
  if (!self) return false;  // the window went away while waiting
  disconnect(connection);
  // After a cancel the caller's string stays as it was.
  if (confirmed) answer = answer_->text();
  return confirmed;
}

void VeskEnterRoomPopup::Answer(bool confirmed) {
  if (!waiting_) return;
  // Cleared before the signal, so a second click or Enter finds nothing waiting and each wait is
  // answered once.
  waiting_ = false;
  hide();
  emit AnsweredSignal(confirmed);
}

void VeskEnterRoomPopup::SetText(const QString& text) { text_->setText(text); }

LiveServiceGroupPopup::LiveServiceGroupPopup(QWidget* parent)
    : LivePopupWidget_v2(QString::fromUtf8("\xE6\x9C\x8D\xE5\x8A\xA1\xE7\xBE\xA4"), parent) {  // service groups
  list_ = new QListWidget(this);
  list_->setFixedSize(300, 160);
  ContentLayout()->addWidget(list_);
}

// Replaces the earlier list; Groups reads the names back from the rows, in the order shown.
void LiveServiceGroupPopup::InitQunListWidget(const QStringList& groups) {
  list_->clear();
  list_->addItems(groups);
}

QStringList LiveServiceGroupPopup::Groups() const {
  QStringList groups;
  for (int i = 0; i < list_->count(); ++i) groups << list_->item(i)->text();
  return groups;
}

LiveModifyPasswordPopup::LiveModifyPasswordPopup(QWidget* parent)
    : LivePopupWidget_v2(QString::fromUtf8("\xE4\xBF\xAE\xE6\x94\xB9\xE5\xAF\x86\xE7\xA0\x81"), parent) {
  old_password_ = PasswordEdit(this, "\xE5\x8E\x9F\xE5\xAF\x86\xE7\xA0\x81");  // old password
  new_password_ = PasswordEdit(this, "\xE6\x96\xB0\xE5\xAF\x86\xE7\xA0\x81");  // new password
  new_password_again_ = PasswordEdit(this, "\xE7\xA1\xAE\xE8\xAE\xA4\xE6\x96\xB0\xE5\xAF\x86\xE7\xA0\x81");
  QPushButton* submit = SubmitButton(this);
  // Only the new password is checked here: it must not be empty and must equal its repetition. The
  // old one is passed on as typed. The user name is the one from SetUserName, which has to be
  // called before a submission. The popup stays open after the signal, so closing it is up to the
  // receiver.
  connect(submit, &QPushButton::clicked, this, [this] {
    if (new_password_->text().isEmpty() || new_password_->text() != new_password_again_->text()) {
      ShowToast(QString::fromUtf8("\xE4\xB8\xA4\xE6\xAC\xA1\xE5\xAF\x86\xE7\xA0\x81\xE4\xB8\x8D\xE4\xB8\x80\xE8\x87\xB4"), 2);
      return;
    }
    emit SubmitPwdSignal(username_, old_password_->text(), new_password_->text());
  });
  // The casts give the braced list one element type, which the loop needs.
  for (QWidget* widget : {static_cast<QWidget*>(old_password_), static_cast<QWidget*>(new_password_),
                          static_cast<QWidget*>(new_password_again_), static_cast<QWidget*>(submit)})
    ContentLayout()->addWidget(widget);
}

LiveImageSelectionWidget::LiveImageSelectionWidget(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setSpacing(6);
  // Checking one portrait unchecks the one before it.
  group_.setExclusive(true);
  for (int i = 1; i <= kPresetPortraits; ++i) {
    auto* button = new QPushButton(this);
    button->setCheckable(true);
    button->setFixedSize(44, 44);
    button->setIconSize(QSize(40, 40));
    button->setIcon(QIcon(QString(":/face/head_portrait/head_portrait_%1.png").arg(i)));
    live_colors::Follow(button, [button] {
      button->setStyleSheet(live_colors::Sheet("QPushButton{border:2px solid transparent;border-radius:22px;}"
                                               "QPushButton:checked{border-color:@accent;}"));
    });
    group_.addButton(button, i);
    // Nine to a row: number 10 starts the second row at column 0, and number 53 ends at row 5,
    // column 7, counted from 0.
    grid->addWidget(button, (i - 1) / 9, (i - 1) % 9);
  }
}

void LiveImageSelectionWidget::InitSelectbyByNumber(const QString& number) {
  // Text that is not a number converts to 0, which no button has, so it leaves the selection
  // alone, as does a number above 53.
  if (QAbstractButton* button = group_.button(number.toInt())) button->setChecked(true);
}

QString LiveImageSelectionWidget::SelectedNumber() const {
  // checkedId() is -1 while nothing is checked, and the result is then an empty string.
  return group_.checkedId() > 0 ? QString::number(group_.checkedId()) : QString();
}

LiveModifyPortraitPopup::LiveModifyPortraitPopup(QWidget* parent)
    : LivePopupWidget_v2(QString::fromUtf8("\xE4\xBF\xAE\xE6\x94\xB9\xE5\xA4\xB4\xE5\x83\x8F"), parent) {
  selection_ = new LiveImageSelectionWidget(this);
  QPushButton* submit = SubmitButton(this);
  connect(submit, &QPushButton::clicked, this, [this] {
    // Without a selection the click does nothing.
    if (!selection_->SelectedNumber().isEmpty()) emit SubmitPortraitSignal(selection_->SelectedNumber());
  });
  ContentLayout()->addWidget(selection_);
  ContentLayout()->addWidget(submit);
}
