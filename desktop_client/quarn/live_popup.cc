/*
 * Lays a dimming mask over a window and centres popup panels on it. A popup reports its own
 * showing and hiding from setVisible, which every show() and hide() goes through, and the manager
 * shows or hides the mask to match. The manager finds its popups among its child widgets and keeps
 * no list, so a popup takes part just by having the manager as its parent.
 */
#include "quarn/live_popup.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include "quarn/live_colors.h"
#include "quarn/live_toast.h"

LivePopupManager::LivePopupManager(QWidget* window) : QWidget(window) {
  setObjectName("PopupMask");
  // The mask is not in a layout, so it follows the window's size by watching its resize events.
  window->installEventFilter(this);
  Fit();
  hide();
}

void LivePopupManager::Fit() {
  setGeometry(parentWidget()->rect());
  for (QObject* child : children()) {
    auto* popup = qobject_cast<QWidget*>(child);
    // Children that are not widgets, or that are windows of their own, are not placed here.
    if (!popup || popup->isWindow()) continue;
    popup->move((width() - popup->width()) / 2, (height() - popup->height()) / 2);
  }
}

void LivePopupManager::PopupShown(QWidget* popup) {
  // The size has to be settled before Fit, which centres by it: a popup 300 wide in a window of
  // 800 lands at x = 250.
  popup->adjustSize();
  Fit();
  show();
  raise();
  popup->raise();
}

void LivePopupManager::PopupHidden(QWidget*) {
  for (QObject* child : children()) {
    auto* popup = qobject_cast<QWidget*>(child);
    // isVisibleTo ignores whether the mask or the window is itself hidden at the moment; isVisible
    // would be false for a popup in a hidden window.
    if (popup && popup->isVisibleTo(this)) return;
  }
  hide();
}

bool LivePopupManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) Fit();
  return QWidget::eventFilter(watched, event);
}

void LivePopupManager::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), live_colors::Color("popup-mask"));
}

LivePopupWidget_v2::LivePopupWidget_v2(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName("PopupWidget");
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 24);
  outer->setSpacing(12);
  // A null title leaves out the whole row, close button included; an empty but non-null title
  // still gets it.
  if (!title.isNull()) {
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(title, this);
    live_colors::Follow(caption, [caption] {
      caption->setStyleSheet(live_colors::Sheet("color:@on-light-title;font-size:16px;font-weight:bold;"));
    });
    auto* close = new QPushButton(QString::fromUtf8("\xC3\x97"), this);  // multiplication sign
    close->setFlat(true);
    close->setFixedSize(24, 24);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    row->addWidget(caption);
    row->addStretch();
    row->addWidget(close);
    outer->addLayout(row);
  }
  content_layout_ = new QVBoxLayout;
  content_layout_->setSpacing(10);
  outer->addLayout(content_layout_, 1);
  toast_ = new LiveToast(this);
  hide();
}

void LivePopupWidget_v2::ShowToast(const QString& text, int alert_type) { toast_->Show(text, alert_type); }

void LivePopupWidget_v2::setVisible(bool visible) {
  // The base call comes first, so that PopupHidden no longer counts this popup as visible.
  QWidget::setVisible(visible);
  auto* manager = qobject_cast<LivePopupManager*>(parentWidget());
  if (!manager) return;
  if (visible)
    manager->PopupShown(this);
  else
    manager->PopupHidden(this);
}

void LivePopupWidget_v2::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // The default white box is drawn only for a popup without a style sheet of its own or a
  // translucent background.
  if (styleSheet().isEmpty() && !testAttribute(Qt::WA_TranslucentBackground)) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(live_colors::Color("white-box"));
    painter.drawRoundedRect(rect(), 10, 10);
  }
  // A QWidget subclass with its own paintEvent must draw this primitive for style sheet
  // backgrounds and borders to appear.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
