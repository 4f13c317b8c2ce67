#ifndef QUARN_LOADING_MARK_H_
#define QUARN_LOADING_MARK_H_

#include <QPixmap>

// The turning mark of the loading indicators: the loading picture scaled to
// `side` and turned by `angle` degrees, cut back to side x side.
QPixmap LoadingMark(int angle, int side);

#endif  // QUARN_LOADING_MARK_H_
