/*
 * Maps the mouse roles to a single set of fields, so a read gives the same value whichever row
 * asks.
 */
#include "study/row_mouse_state.h"

using namespace study_roles;

bool RowMouseState::ReadMouseRole(int role, QVariant* out) const {
  switch (role) {
    case kHoverRole:
      *out = hover_row;
      return true;
    case kHoverPartRole:
      *out = hover_part;
      return true;
    case kPressedPartRole:
      *out = pressed_part;
      return true;
    case kSpareStateRole:
      *out = spare_state;
      return true;
    default:
      return false;
  }
}

bool RowMouseState::WriteMouseRole(int row, int role, const QVariant& value) {
  switch (role) {
    case kHoverRole:
      // The written value is the part and the row comes from the index; kHoverPartRole itself can
      // be read but not written.
      hover_part = value.toInt();
      hover_row = row;
      return true;
    case kPressedPartRole:
      pressed_part = value.toInt();
      return true;
    case kSpareStateRole:
      spare_state = value.toInt();
      return true;
    default:
      return false;
  }
}
