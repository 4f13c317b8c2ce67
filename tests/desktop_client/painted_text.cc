/*
 * Measures painted text by rendering a widget twice: into a recording device whose engine keeps
 * only text items with their mapped rectangles, then into an image that supplies the colours.
 * Measure joins the two passes by cutting each recorded rectangle to the image and sampling the
 * pixels inside it. Both passes use the widget's own size, so their coordinates agree. Contrast
 * serves twice, to pick the ink pixel and to give the final ratio.
 */
#include "painted_text.h"

#include <cmath>

#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace painted_text {
namespace {

// A paint engine that keeps only the device rectangles of the text items
// painted through it, with their texts.
class TextRecordingEngine : public QPaintEngine {
 public:
  // Claiming all features keeps QPainter from emulating any, such as transforms, so text arrives
  // in logical coordinates and the engine maps it itself.
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    // Child widgets are painted at an offset, so without the current transform their texts would
    // land at the wrong place.
    if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawRects(const QRectF*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    // The point is the left end of the baseline, so the box begins one ascent higher: baseline 20,
    // ascent 12 and descent 4 give top 8 and height 16.
    const QRectF local(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    if (local.width() >= 1 && !item.text().trimmed().isEmpty())
      texts_.append({item.text(), transform_.mapRect(local).toAlignedRect()});
  }
  Type type() const override { return QPaintEngine::User; }

  struct Item {
    QString text;
    QRect rect;
  };
  QList<Item> texts_;

 private:
  QTransform transform_;
};

class TextRecordingDevice : public QPaintDevice {
 public:
  explicit TextRecordingDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QList<TextRecordingEngine::Item>& texts() const { return engine_.texts_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default:
        return QPaintDevice::metric(metric);
    }
  }

 private:
  QSize size_;
  mutable TextRecordingEngine engine_;
};

double Luminance(const QColor& color) {
  auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The commonest colour of `rect` in `image`, and the pixel farthest from it.
bool Sample(const QImage& image, const QRect& rect, QColor* background, QColor* ink) {
  QHash<QRgb, int> counts;
  // Forcing alpha to opaque merges pixels that differ only in alpha. The rectangle must lie inside
  // the image, which Measure ensures by intersecting first.
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  if (counts.isEmpty()) return false;
  *background = Commonest(counts);
  // 1.0 is the ratio of a colour with itself, so a patch of a single colour finds no ink, leaves
  // *ink untouched and returns false.
  double farthest = 1.0;
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    const double contrast = Contrast(QColor(it.key()), *background);
    if (contrast > farthest) {
      farthest = contrast;
      *ink = QColor(it.key());
    }
  }
  return farthest > 1.0;
}

}  // namespace

QColor Commonest(const QHash<QRgb, int>& counts) {
  QRgb common = 0xff000000u;
  // Starting below zero lets the first entry win even with a count of 0. On a tie the entry met
  // first stays, and hash order is not fixed.
  int most = -1;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > most) {
      most = it.value();
      common = it.key();
    }
  return QColor(common);
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // White on black gives (1 + 0.05) / (0 + 0.05) = 21; taking the larger luminance on top makes
  // the argument order irrelevant.
  return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QList<Text> Measure(QWidget* widget) {
  TextRecordingDevice recorder(widget->size());
  {
    QPainter painter(&recorder);
    widget->render(&painter);
  }
  QImage image(widget->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget->render(&image);
  QList<Text> texts;
  for (const auto& item : recorder.texts()) {
    Text text;
    text.text = item.text;
    text.rect = item.rect.intersected(image.rect());
    if (text.rect.isEmpty() || !Sample(image, text.rect, &text.background, &text.ink)) continue;
    text.contrast = Contrast(text.ink, text.background);
    texts.append(text);
  }
  return texts;
}

}  // namespace painted_text
