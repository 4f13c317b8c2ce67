#include "study/study_paint.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include "quarn/common_application.h"
#include "shell/client_constants.h"

namespace study_paint {

bool DarkStyle() {
  const auto* app = qobject_cast<CommonApplication*>(QCoreApplication::instance());
  return app && app->style != 0;
}

QFont Font(int pixel_size) {
  QFont font(kDefaultFontFamily);
  font.setPixelSize(pixel_size);
  return font;
}

int LineHeight(const QFont& font) {
  const QFontMetrics metrics(font);
  return metrics.ascent() + metrics.descent();
}

int TextWidth(const QFont& font, const QString& text) { return QFontMetrics(font).horizontalAdvance(text); }

void FillRounded(QPainter* painter, const QRect& rect, int radius, const QColor& fill) {
  painter->save();
  painter->setPen(Qt::NoPen);
  painter->setBrush(fill);
  painter->drawRoundedRect(rect, radius, radius);
  painter->restore();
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
