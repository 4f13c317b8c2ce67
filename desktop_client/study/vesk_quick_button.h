#ifndef STUDY_VESK_QUICK_BUTTON_H_
#define STUDY_VESK_QUICK_BUTTON_H_

#include <QPoint>
#include <QString>

#include "quarn/moveable_widget.h"

// The floating room-entrance pill over the study page: dragged anywhere
// inside its parent, closed by its close button, and a click (a press and a
// release without movement) hides it and reports the live lesson held in its
// "cid" and "lesson_id" properties. GUI thread only.
class VeskQuickButton : public MoveableWidget {
  Q_OBJECT

 public:
  explicit VeskQuickButton(QWidget* parent);

 signals:
  void mouseClicked(const QString& cid, const QString& lesson_id);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool pressed = false;
  bool click_pending = false;
  QPoint press_pos;
  QPoint start_pos;
};

#endif  // STUDY_VESK_QUICK_BUTTON_H_
