/*
 * Tells a drag from a click on one small floating widget. A left press stores the global mouse
 * position and the widget's corner, a move shifts that corner by the distance travelled and keeps
 * it inside the parent, and a release with no move in between hides the widget and emits its two
 * ids. The flags set by the press link the three handlers, so a move or release with no press
 * before it neither drags nor clicks.
 */
#include "study/vesk_quick_button.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>

#include "quarn/style_controls.h"
#include "shell/appearance.h"
#include "shell/client_constants.h"

VeskQuickButton::VeskQuickButton(QWidget* parent) : MoveableWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  auto* animation = new QLabel(this);
  animation->setFixedHeight(20);
  auto* movie = new QMovie(":/default/class_on.gif", "gif", this);
  animation->setMovie(movie);
  movie->start();
  auto* text = new TextLabel(tr("room entrance"), this);
  text->SetTextStyle(14, appearance::Hex(appearance::kOnAccentText), kDefaultFontFamily, false);
  auto* close = new ImageButton(this);
  close->SetImage("livedelivery_close", "livedelivery_close", QString(), QString());
  close->setFixedSize(20, 20);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addSpacing(14);
  layout->addWidget(animation);
  layout->addSpacing(6);
  layout->addWidget(text);
  layout->addSpacing(10);
  layout->addWidget(close);
  layout->addStretch(10);
}

void VeskQuickButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed = true;
    click_pending = true;
    press_pos = event->globalPos();
    start_pos = frameGeometry().topLeft();
  }
  QWidget::mousePressEvent(event);
}

void VeskQuickButton::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && pressed) {
    // Any move ends the click, even one that leaves the button where it was.
    click_pending = false;
    // Measured from the press rather than from the previous move, so clamping adds up no error: a
    // corner at (600, 300) with the mouse moved by (30, -10) gives (630, 290).
    QPoint target = start_pos + (event->globalPos() - press_pos);
    const QWidget* parent = parentWidget();
    if (parent) {
      target.setX(qMin(qMax(target.x(), 0), parent->width() - width()));
      target.setY(qMin(qMax(target.y(), 0), parent->height() - height()));
    }
    move(target);
  }
  QWidget::mouseMoveEvent(event);
}

void VeskQuickButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (click_pending) {
      hide();
      // The properties are read at the click, so they must be set before it; an unset one arrives
      // as an empty string.
      emit mouseClicked(property("cid").toString(), property("lesson_id").toString());
    }
    pressed = false;
    click_pending = false;
  }
  QGuiApplication::restoreOverrideCursor();
  QWidget::mouseReleaseEvent(event);
}
