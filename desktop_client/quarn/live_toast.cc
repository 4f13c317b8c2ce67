/*
 * Shows a text over a parent widget for a limited time. Show fills in text and icon, sizes, places
 * and raises the toast, then starts the timer that hides it. An event filter on the parent calls
 * Place again after a resize. The display time is one value shared by all toasts.
 */
#include "quarn/live_toast.h"

#include <QEvent>
#include <QHBoxLayout>

#include "quarn/live_colors.h"

namespace {
int g_display_ms = 2500;
}  // namespace

// A toast already on screen keeps its running time; the new value counts from the next Show.
void LiveToast::SetDisplayMs(int ms) { g_display_ms = ms; }
int LiveToast::DisplayMs() { return g_display_ms; }

LiveToast::LiveToast(QWidget* parent) : QWidget(parent) {
  setObjectName("ToastWidget");
  setAttribute(Qt::WA_StyledBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  live_colors::Follow(this, [this] {
    setStyleSheet(live_colors::Sheet("#ToastWidget{background:@toast;border-radius:6px;}"
                                     "#ToastLabel{color:@on-accent-text;font-size:14px;}"));
  });
  icon_ = new QLabel(this);
  icon_->setFixedSize(16, 16);
  label_ = new QLabel(this);
  label_->setObjectName("ToastLabel");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 10, 18, 10);
  layout->setSpacing(8);
  layout->addWidget(icon_);
  layout->addWidget(label_);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
  parent->installEventFilter(this);
  hide();
}

void LiveToast::Show(const QString& text, int alert_type) {
  label_->setText(text);
  icon_->setVisible(alert_type != 0);
  if (alert_type != 0) icon_->setPixmap(QPixmap(alert_type == 1 ? ":/toast_ok.png" : ":/toast_alert.png"));
  // The size must be settled first, since Place centres the toast by its own width and height.
  adjustSize();
  Place();
  show();
  raise();
  // Starting a running timer restarts it, so a second text gets its full time.
  timer_.start(g_display_ms);
}

QString LiveToast::Text() const { return label_->text(); }

void LiveToast::Place() {
  const QWidget* owner = parentWidget();
  // In an 800x600 parent a 200x40 toast goes to x 300, y 430, its middle at three quarters of the
  // height.
  move((owner->width() - width()) / 2, owner->height() * 3 / 4 - height() / 2);
}

bool LiveToast::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) Place();
  return QWidget::eventFilter(watched, event);
}
