#ifndef TESTS_DESKTOP_CLIENT_PAINTED_TEXT_H_
#define TESTS_DESKTOP_CLIENT_PAINTED_TEXT_H_

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// The texts a widget paints (itself and its children), measured from what
// they render to: where each text went (recorded by a paint device that
// only notes text items), and, in a rendering of the widget, the text's
// colour (the glyph pixel farthest from the background) against its
// background (the commonest colour under the text).
namespace painted_text {

struct Text {
  QString text;
  QRect rect;
  QColor ink;
  QColor background;
  double contrast = 1.0;
};

// WCAG contrast ratio of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b);

// The colour counted most often (opaque); black for no count.
QColor Commonest(const QHash<QRgb, int>& counts);

// Every visible text `widget` paints now. Texts that left no ink in the
// rendering (clipped away, hidden under something else) are left out.
QList<Text> Measure(QWidget* widget);

}  // namespace painted_text

#endif  // TESTS_DESKTOP_CLIENT_PAINTED_TEXT_H_
