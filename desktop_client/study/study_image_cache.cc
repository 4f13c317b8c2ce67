#include "study/study_image_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "quarn/live_http.h"
#include "quarn/round_image_label.h"
#include "quarn/url_sign.h"

namespace {

constexpr int kCardWidth = 225;
constexpr int kCardHeight = 127;
constexpr int kCardRadius = 8;
constexpr int kPortraitSide = 45;

// The card picture: fitted, then stretched to fill the card, with transparent
// rounded corners.
QImage CardPicture(const QPixmap& picture) {
  const QPixmap fitted = picture.scaled(kCardWidth, kCardHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage canvas(kCardWidth, kCardHeight, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, kCardWidth, kCardHeight), kCardRadius, kCardRadius, Qt::AbsoluteSize);
  painter.setClipPath(clip);
  painter.drawPixmap(0, 0, fitted.scaled(kCardWidth, kCardHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  painter.end();
  return canvas;
}

}  // namespace

StudyImageCache::StudyImageCache(Kind kind, const QString& folder, QObject* parent)
    : QObject(parent), kind_(kind), folder_(folder) {
  QDir().mkdir(folder_);
  defer_ = [this](int delay_ms, std::function<void()> call) { QTimer::singleShot(delay_ms, this, std::move(call)); };
}

QString StudyImageCache::FileFor(const QString& url) const {
  // "v1" names the stored form of a course picture (the rounded 225 x 127
  // card), so a file of any other form is never taken for it.
  const QString key = kind_ == Kind::kCoursePicture ? url + "v1" : url;
  return folder_ + md5(key) + ".png";
}

bool StudyImageCache::IsCached(const QString& file) {
  // A header check, not a decode: cheap enough for every list reply.
  return !file.isEmpty() && QFileInfo(file).size() > 0 && QImageReader(file).canRead();
}

void StudyImageCache::Download(const QString& file, const QString& url) {
  if (downloading_ >= kMaxInFlight) {
    // Waiting requests poll rather than queue, so they start in no set order.
    defer_(kRetryDelayMs, [this, file, url] { Download(file, url); });
    return;
  }
  if (file.isEmpty() || url.isEmpty() || IsCached(file)) return;
  ++downloading_;
  auto* http = new LiveHttp_v2(this);
  connect(http, &LiveHttp_v2::HttpResultSignal, this, [this, http, file](bool ok, const QByteArray& body) {
    http->deleteLater();
    OnDownloaded(file, ok, body);
  });
  http->Get(url, kDownloadTimeoutMs);
}

void StudyImageCache::OnDownloaded(const QString& file, bool ok, const QByteArray& body) {
  --downloading_;
  if (ok && !body.isEmpty()) StorePicture(kind_, file, body);
  emit PictureStored();
}

bool StudyImageCache::StorePicture(Kind kind, const QString& file, const QByteArray& body) {
  QPixmap picture;
  if (!picture.loadFromData(body)) {
    QFile::remove(file);
    return false;
  }
  const bool saved = kind == Kind::kCoursePicture
                         ? CardPicture(picture).save(file, "png", -1)
                         : RoundImage::CreateRoundImage(picture, QSize(kPortraitSide, kPortraitSide)).save(file, "png", -1);
  if (!saved) QFile::remove(file);
  return saved;
}

QPixmap StudyImageCache::ReadPicture(const QString& file, const QString& fallback) {
  if (!file.isEmpty() && QFileInfo(file).size() > 0) {
    const QPixmap picture(file);
    if (!picture.isNull()) return picture;
  }
  return QPixmap(fallback);
}
