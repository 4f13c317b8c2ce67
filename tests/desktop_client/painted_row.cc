/*
 * Paints one row of an item view through the view's own delegate onto a transparent image and
 * finds the extent from the alpha channel, so paint that spills outside the row's rectangle is
 * measured too.
 */
#include "painted_row.h"

#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace painted_row {
namespace {

// Room around the row for what it may paint beyond its rectangle: what
// reaches farther still leaves pixels here.
constexpr int kRoom = 100;

}  // namespace

QRect PaintedExtent(QAbstractItemView* view, const QModelIndex& index) {
  const QRect row = view->visualRect(index);
  QImage canvas(view->viewport()->width() + 2 * kRoom, row.height() + 2 * kRoom, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QStyleOptionViewItem option;
  option.initFrom(view->viewport());
  option.widget = view;
  // Styles may paint extra backgrounds or frames for hover, focus and selection, which would widen
  // the extent.
  option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus | QStyle::State_Selected);
  option.rect = QRect(QPoint(row.left() + kRoom, kRoom), row.size());
  {
    QPainter painter(&canvas);
    view->itemDelegate(index)->paint(&painter, option, index);
  }
  QRect painted;
  for (int y = 0; y < canvas.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
    int left = -1, right = -1;
    for (int x = 0; x < canvas.width(); ++x)
      if (qAlpha(line[x]) != 0) {
        if (left < 0) left = x;
        right = x;
      }
    if (left >= 0) painted |= QRect(left, y, right - left + 1, 1);
  }
  // A row whose top is 240 is painted from y 100, so a pixel there moves by 240 - 100, back to
  // 240.
  return painted.isEmpty() ? QRect() : painted.translated(-kRoom, row.top() - kRoom);
}

}  // namespace painted_row
