/*
 * Loads the loading picture, scales it when its width differs from the wanted side, then rotates
 * it and cuts out a square.
 */
#include "quarn/loading_mark.h"

#include <QTransform>

QPixmap LoadingMark(int angle, int side) {
  QPixmap mark(":/default/loading.png");
  if (mark.width() != side) mark = mark.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return mark.transformed(QTransform().rotate(angle), Qt::SmoothTransformation).copy(0, 0, side, side);
}
