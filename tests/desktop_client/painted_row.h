#ifndef TESTS_DESKTOP_CLIENT_PAINTED_ROW_H_
#define TESTS_DESKTOP_CLIENT_PAINTED_ROW_H_

#include <QModelIndex>
#include <QRect>

class QAbstractItemView;

// Where a list's row really paints: its delegate paints it alone, at the
// rectangle the list laid it out at, on a transparent canvas with room above
// and below, and the painted pixels are found again.
namespace painted_row {

// The bounding rectangle of what the row at `index` paints, in the view's
// viewport coordinates (empty when it paints nothing).
QRect PaintedExtent(QAbstractItemView* view, const QModelIndex& index);

}  // namespace painted_row

#endif  // TESTS_DESKTOP_CLIENT_PAINTED_ROW_H_
