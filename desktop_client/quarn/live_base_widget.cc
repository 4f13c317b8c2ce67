/*
 * Builds a frameless window with its own title bar above a content area, and does the moving and
 * maximising that a system frame would otherwise provide. The constructor installs the window as
 * event filter on the title bar, so mouse events there pass through eventFilter, which keeps the
 * drag state between press, move and release. Colours are applied through live_colors::Follow, so
 * they are renewed when the appearance changes.
 */
#include "quarn/live_base_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "quarn/live_colors.h"
#include "quarn/live_toast.h"

namespace {

QPushButton* TitleButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFixedSize(32, 28);
  button->setFlat(true);
  // Clicking a title button leaves the keyboard focus where it was in the content.
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  // The button is also the context, so the closure is no longer called once the button is gone.
  live_colors::Follow(button, [button] {
    button->setStyleSheet(live_colors::Sheet("QPushButton{border:none;color:@caption-text;font-size:14px;"
                                             "background:transparent;}QPushButton:hover{color:@accent;}"));
  });
  return button;
}

}  // namespace

LiveBaseWidget::LiveBaseWidget(QWidget* parent) : QWidget(parent) {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  title_bar_ = new QWidget(this);
  title_bar_->setObjectName("TitleBar");
  title_bar_->setAttribute(Qt::WA_StyledBackground);
  title_bar_->setFixedHeight(32);
  title_bar_->installEventFilter(this);
  title_label_ = new QLabel(title_bar_);
  live_colors::Follow(title_label_, [this] {
    title_label_->setStyleSheet(live_colors::Sheet("color:@caption-text;font-size:12px;"));
  });
  QPushButton* min_button = TitleButton(QString::fromUtf8("\xE2\x80\x94"), title_bar_);  // em dash
  max_button_ = TitleButton(QString::fromUtf8("\xE2\x96\xA1"), title_bar_);               // white square
  QPushButton* close_button = TitleButton(QString::fromUtf8("\xC3\x97"), title_bar_);    // multiplication sign
  connect(min_button, &QPushButton::clicked, this, &QWidget::showMinimized);
  connect(max_button_, &QPushButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
  connect(close_button, &QPushButton::clicked, this, &QWidget::close);
  // Later setWindowTitle calls reach the label through this signal.
  connect(this, &QWidget::windowTitleChanged, title_label_, &QLabel::setText);
  auto* title_row = new QHBoxLayout(title_bar_);
  title_row->setContentsMargins(12, 0, 4, 0);
  title_row->setSpacing(0);
  title_row->addWidget(title_label_);
  title_row->addStretch();
  title_row->addWidget(min_button);
  title_row->addWidget(max_button_);
  title_row->addWidget(close_button);

  content_ = new QWidget(this);
  content_->setObjectName("Content");
  content_->setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(title_bar_);
  // The stretch of 1 gives the content all the height left by the fixed 32-pixel title bar.
  layout->addWidget(content_, 1);
  toast_ = new LiveToast(this);
}

LiveBaseWidget::~LiveBaseWidget() = default;

void LiveBaseWidget::ShowToast(const QString& text, int alert_type) { toast_->Show(text, alert_type); }

bool LiveBaseWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_bar_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && !isMaximized()) {
          dragging_ = true;
          // Keeps the pointer's distance from the window corner. With the window at (100, 100), a
          // press at (150, 110) stores (50, 10), and moving the pointer to (200, 130) puts the
          // window at (150, 120).
          drag_offset_ = mouse->globalPos() - frameGeometry().topLeft();
        }
        break;
      }
      case QEvent::MouseMove:
        if (dragging_) move(static_cast<QMouseEvent*>(event)->globalPos() - drag_offset_);
        break;
      case QEvent::MouseButtonRelease:
        dragging_ = false;
        break;
      // A double click arrives in place of the second press, so it does not start a drag.
      case QEvent::MouseButtonDblClick:
        isMaximized() ? showNormal() : showMaximized();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
