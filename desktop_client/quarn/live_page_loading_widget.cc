/*
 * Shows a turning mark beside a text while something loads. A timer redraws the mark through Turn,
 * and SetLoadingVisible starts and stops that timer together with the widget's visibility.
 */
#include "quarn/live_page_loading_widget.h"

#include <QHBoxLayout>
#include <QLabel>

#include "quarn/live_colors.h"
#include "quarn/loading_mark.h"

namespace {
constexpr int kMarkSide = 20;
}  // namespace

LivePageLoadingWidget::LivePageLoadingWidget(QWidget* parent) : QWidget(parent) {
  setFixedSize(160, 34);
  spinner_ = new QLabel(this);
  spinner_->setFixedSize(kMarkSide, kMarkSide);
  text_ = new QLabel(this);
  live_colors::Follow(text_, [this] {
    text_->setStyleSheet(live_colors::Sheet("color:@muted-text;font-size:14px;background:transparent;"));
  });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addStretch();
  layout->addWidget(spinner_);
  layout->addWidget(text_);
  layout->addStretch();
  // Twelve steps of 30 degrees at 80 ms each make a full turn in about a second.
  turn_timer_.setInterval(80);
  connect(&turn_timer_, &QTimer::timeout, this, &LivePageLoadingWidget::Turn);
  // Draws a first mark, so the label is not blank until the first timeout.
  Turn();
  hide();
}

void LivePageLoadingWidget::SetLoadingVisible(bool visible, const QString& text) {
  // The text is replaced when hiding too, so LoadingText gives the text of the latest call.
  text_->setText(text);
  if (visible) {
    turn_timer_.start();
    show();
    raise();
  } else {
    turn_timer_.stop();
    hide();
  }
}

QString LivePageLoadingWidget::LoadingText() const { return text_->text(); }

void LivePageLoadingWidget::Turn() {
  angle_ = (angle_ + 30) % 360;
  spinner_->setPixmap(LoadingMark(angle_, kMarkSide));
}
