#ifndef STUDY_ROW_MOUSE_STATE_H_
#define STUDY_ROW_MOUSE_STATE_H_

#include <QVariant>

#include "study/study_roles.h"

// The mouse state of a list's painted rows, kept beside the list's model so
// that painting reads it through the mouse roles of study_roles.h. GUI thread
// only.
struct RowMouseState {
  // The value of a mouse role; false (out untouched) for any other role.
  bool ReadMouseRole(int role, QVariant* out) const;
  // Takes a mouse role written for `row`; false for any other role.
  bool WriteMouseRole(int row, int role, const QVariant& value);

  int hover_row = -1;
  int hover_part = study_roles::kNoButton;
  int pressed_part = study_roles::kNoButton;
  int spare_state = study_roles::kNoButton;
};

#endif  // STUDY_ROW_MOUSE_STATE_H_
