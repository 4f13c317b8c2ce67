#ifndef QUARN_MOVEABLE_WIDGET_H_
#define QUARN_MOVEABLE_WIDGET_H_

#include "quarn/style_widget.h"

// A styled panel meant to float over its parent; subclasses move it with the
// mouse. GUI thread only.
class MoveableWidget : public StyleWidget {
  Q_OBJECT

 public:
  explicit MoveableWidget(QWidget* parent = nullptr);
};

#endif  // QUARN_MOVEABLE_WIDGET_H_
