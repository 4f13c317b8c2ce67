#include "quarn/style_widget.h"

#include <QPainter>
#include <QStyleOption>

StyleWidget::StyleWidget(QWidget* parent) : QWidget(parent) {}

StyleWidget::StyleWidget(const QString& object_name, QWidget* parent) : QWidget(parent) {
  setObjectName(object_name);
}

void StyleWidget::paintEvent(QPaintEvent*) {
  // A plain QWidget subclass ignores background rules unless it paints the
  // primitive itself.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
