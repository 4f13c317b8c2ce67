/*
 * Paints a rounded veil, a stamp and a word over a rectangle, either as a widget filling its own
 * area or through the static Paint on another widget's painter.
 */
#include "study/expired_mark.h"

#include <QPainter>
#include <QPixmap>

#include "shell/appearance.h"
#include "study/study_paint.h"

namespace {

constexpr int kVeilRadius = 8;
constexpr int kStampSize = 65;
constexpr int kWordPixelSize = 14;

}  // namespace

ExpiredMark::ExpiredMark(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

QString ExpiredMark::Word() { return tr("Expired"); }

void ExpiredMark::Paint(QPainter* painter, const QRect& picture) {
  // The caller's painter gets its settings back at restore().
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  study_paint::FillRounded(painter, picture, kVeilRadius, appearance::Color(appearance::kPictureVeil));
  QRect stamp(0, 0, kStampSize, kStampSize);
  // The stamp is not scaled: in a 200 by 100 picture at (0, 0) it starts at (67, 17).
  stamp.moveCenter(picture.center());
  painter->drawPixmap(stamp, QPixmap(":/kc_ygq.png"));
  QFont font = study_paint::Font(kWordPixelSize);
  font.setBold(true);
  study_paint::DrawText(painter, stamp, Qt::AlignCenter, font, appearance::Color(appearance::kOnAccentText), Word());
  painter->restore();
}

void ExpiredMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(&painter, rect());
}
