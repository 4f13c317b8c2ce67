/*
 * Passes the parent on to StyleWidget and adds nothing else.
 */
#include "quarn/moveable_widget.h"

MoveableWidget::MoveableWidget(QWidget* parent) : StyleWidget(parent) {}
