/*
 * Draws a small box with a turning mark and reports its visibility to the popup manager, if its
 * parent is one. Showing and hiding go through setVisible, so the timer runs only while the box is
 * shown.
 */
#include "quarn/live_loading_widget.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "quarn/live_colors.h"
#include "quarn/live_popup.h"
#include "quarn/loading_mark.h"

LiveLoadingWidget_v2::LiveLoadingWidget_v2(QWidget* parent) : QWidget(parent) {
  setObjectName("LoadingBox");
  // A QWidget subclass needs this to paint the style sheet's background.
  setAttribute(Qt::WA_StyledBackground);
  live_colors::Follow(this, [this] {
    setStyleSheet(live_colors::Sheet("#LoadingBox{background:@loading-veil;border-radius:10px;}"
                                     "#LoadingText{color:@on-accent-text;font-size:14px;}"));
  });
  setFixedSize(180, 130);
  spinner_ = new QLabel(this);
  spinner_->setFixedSize(48, 48);
  spinner_->setAlignment(Qt::AlignCenter);
  text_ = new QLabel(this);
  text_->setObjectName("LoadingText");
  text_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 20, 12, 16);
  layout->addWidget(spinner_, 0, Qt::AlignHCenter);
  layout->addWidget(text_);
  turn_timer_.setInterval(80);
  connect(&turn_timer_, &QTimer::timeout, this, &LiveLoadingWidget_v2::Turn);
  Turn();
  hide();
}

void LiveLoadingWidget_v2::SetLoadingText(const QString& text) { text_->setText(text); }

QString LiveLoadingWidget_v2::LoadingText() const { return text_->text(); }

void LiveLoadingWidget_v2::Turn() {
  // Steps of 30 degrees wrap from 330 to 0, so twelve ticks of 80 ms make a full turn in 960 ms.
  angle_ = (angle_ + 30) % 360;
  spinner_->setPixmap(LoadingMark(angle_, 48));
}

// show() and hide() both land here, including the constructor's hide().
void LiveLoadingWidget_v2::setVisible(bool visible) {
  QWidget::setVisible(visible);
  auto* manager = qobject_cast<LivePopupManager*>(parentWidget());
  if (visible) {
    turn_timer_.start();
    if (manager) manager->PopupShown(this);
  } else {
    turn_timer_.stop();
    if (manager) manager->PopupHidden(this);
  }
}
