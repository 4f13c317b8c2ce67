#include "study/study_paint.h"

#include <QFontMetrics>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "shell/appearance.h"
#include "shell/client_constants.h"

namespace study_paint {

QFont Font(int pixel_size) {
  // The whole list, not its first family alone: a font that is not installed
  // falls back to one without Chinese glyphs, whose lines are shorter than
  // those of the font the glyphs then come from, and a box of its line
  // height cuts them at the bottom.
  QFont font;
  font.setFamilies(kFontFamilies);
  font.setPixelSize(pixel_size);
  return font;
}

int LineHeight(const QFont& font) {
  const QFontMetrics metrics(font);
  return metrics.ascent() + metrics.descent();
}

int TextWidth(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

QPixmap RatingStar(bool earned) {
  QPixmap star(earned ? ":/icon_xx.png" : ":/icon_xx1.png");
  QPainter painter(&star);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(star.rect(), appearance::Color(earned ? appearance::kStarEarned : appearance::kStarUnearned));
  return star;
}

int RowWidth(const QStyleOptionViewItem& option) {
  if (const auto* list = qobject_cast<const QListView*>(option.widget))
    return list->viewport()->width() - 2 * list->spacing();
  return option.rect.width();
}

void FillRounded(QPainter* painter, const QRect& rect, int radius, const QColor& fill) {
  painter->save();
  painter->setPen(Qt::NoPen);
  painter->setBrush(fill);
  painter->drawRoundedRect(rect, radius, radius);
  painter->restore();
}

void OutlineRounded(QPainter* painter, const QRect& rect, int radius, const QColor& edge, const QColor& fill) {
  painter->save();
  painter->setPen(QPen(edge, 1));
  painter->setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
  painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter->restore();
}

void PaintLoadMoreButton(QPainter* painter, const QRect& rect, bool active, const QString& text) {
  using namespace appearance;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  OutlineRounded(painter, rect, rect.height() / 2, Color(active ? kLoadMoreEdgeActive : kLoadMoreEdge), Color(kPage));
  painter->restore();
  DrawText(painter, rect, Qt::AlignCenter, Font(14), Color(active ? kLoadMoreTextActive : kLoadMoreText), text);
}

void DrawText(QPainter* painter, const QRect& rect, int flags, const QFont& font, const QColor& color,
              const QString& text) {
  painter->save();
  painter->setFont(font);
  painter->setPen(color);
  painter->drawText(rect, flags, text);
  painter->restore();
}

}  // namespace study_paint
