#ifndef STUDY_STUDY_PAINT_H_
#define STUDY_STUDY_PAINT_H_

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;
class QStyleOptionViewItem;

// Small painting helpers shared by the study centre's painted rows. GUI
// thread only.
namespace study_paint {

// The client's font family at `pixel_size`.
QFont Font(int pixel_size);

// Ascent plus descent of `font`.
int LineHeight(const QFont& font);

// Width of `text` in `font`.
int TextWidth(const QFont& font, const QString& text);

// A filled rounded rectangle without outline.
void FillRounded(QPainter* painter, const QRect& rect, int radius, const QColor& fill);

// A rounded rectangle's one-pixel outline in `edge`, filled with `fill`
// (none when invalid), kept inside `rect`: a row's outline never reaches
// into the row next to it.
void OutlineRounded(QPainter* painter, const QRect& rect, int radius, const QColor& edge, const QColor& fill = QColor());

// The "Load more" button of a painted list in `rect`, lit when `active`.
void PaintLoadMoreButton(QPainter* painter, const QRect& rect, bool active, const QString& text);

// `text` in `font` and `color` inside `rect`.
void DrawText(QPainter* painter, const QRect& rect, int flags, const QFont& font, const QColor& color,
              const QString& text);

// A rating's star, in the appearance's colour of an earned or an unearned
// one: its picture gives the shape.
QPixmap RatingStar(bool earned);

// The width a list paints its rows at: as wide as its viewport (a size is
// asked for with an option that carries no row rectangle), or the option's
// rectangle outside a list.
int RowWidth(const QStyleOptionViewItem& option);

// The rectangle with inclusive corners (left, top) - (right, bottom).
inline QRect Area(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

}  // namespace study_paint

#endif  // STUDY_STUDY_PAINT_H_
