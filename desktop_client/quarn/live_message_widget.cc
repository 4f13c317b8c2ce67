/*
 * Turns a popup into a blocking question: ShowMessage fills in the texts, shows the box and spins
 * a local event loop. A button click or an outside call reaches Answer, whose AnsweredSignal
 * stores the reply and ends the loop. waiting_ is true only while an answer is due.
 */
#include "quarn/live_message_widget.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

LiveMessageWidget_v2::LiveMessageWidget_v2(QWidget* parent) : LivePopupWidget_v2(QString(), parent) {
  setFixedWidth(400);
  text_ = new QLabel(this);
  text_->setObjectName("MessageText");
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignCenter);
  text_->setMinimumHeight(80);
  yes_ = new QPushButton(this);
  yes_->setObjectName("MessageYes");
  no_ = new QPushButton(this);
  no_->setObjectName("MessageNo");
  for (QPushButton* button : {yes_, no_}) {
    button->setFixedSize(120, 34);
    button->setCursor(Qt::PointingHandCursor);
  }
  connect(yes_, &QPushButton::clicked, this, [this] { Answer(true); });
  connect(no_, &QPushButton::clicked, this, [this] { Answer(false); });
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(20);
  buttons->addStretch();
  buttons->addWidget(no_);
  buttons->addWidget(yes_);
  buttons->addStretch();
  ContentLayout()->addWidget(text_);
  ContentLayout()->addLayout(buttons);
}

LiveMessageWidget_v2::~LiveMessageWidget_v2() {
  // Lets a waiting ShowMessage return instead of spinning forever.
  if (waiting_) {
    waiting_ = false;
    emit AnsweredSignal(false);
  }
}

bool LiveMessageWidget_v2::ShowMessage(int kind, const QString& text, const QString& yes_text,
                                       const QString& no_text) {
  if (waiting_) Answer(false);  // a box already open is answered "no" first
  text_->setText(text);
  yes_->setText(yes_text.isEmpty() ? QString::fromUtf8("\xE7\xA1\xAE\xE5\xAE\x9A") : yes_text);  // OK
  no_->setText(no_text.isEmpty() ? QString::fromUtf8("\xE5\x8F\x96\xE6\xB6\x88") : no_text);     // Cancel
  no_->setVisible(kind == 0);
  bool answer = false;
  QEventLoop loop;
  // The box can be deleted by an event handled inside the loop, so a guarded pointer tells
  // afterwards whether members may still be touched.
  QPointer<LiveMessageWidget_v2> self(this);
  auto connection = connect(this, &LiveMessageWidget_v2::AnsweredSignal, &loop, [&](bool yes) {
    answer = yes;
    loop.quit();
  });
  waiting_ = true;
  show();
  raise();
  loop.exec();
  // The destructor's signal has already ended the loop; nothing of the object may be used from
  // here.
  if (!self) return false;  // the window went away while waiting
  disconnect(connection);
  return answer;
}

void LiveMessageWidget_v2::Answer(bool yes) {
  if (!waiting_) return;
  // Cleared before hide() and the signal, so an Answer call made from within either returns at the
  // check above.
  waiting_ = false;
  hide();
  emit AnsweredSignal(yes);
}
