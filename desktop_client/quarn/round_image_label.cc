/*
 * Crops pictures to circles and loads them into a label that starts with the default portrait.
 * Load uses the local file if it has content, and otherwise fetches the address and keeps the
 * downloaded bytes in that file.
 */
#include "quarn/round_image_label.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include "quarn/live_http.h"

namespace {
constexpr int kPictureTimeoutMs = 11000;
}  // namespace

QPixmap RoundImage::CreateRoundImage(const QPixmap& picture, const QSize& size) {
  QPixmap out(size);
  out.fill(Qt::transparent);
  if (picture.isNull()) return out;
  QPainter painter(&out);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addEllipse(QRectF(0, 0, size.width(), size.height()));
  painter.setClipPath(clip);
  const QPixmap scaled = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  // A 200x100 picture for a 50x50 circle is scaled to 100x50 and drawn at x -25, so its middle
  // shows.
  painter.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
  return out;
}

RoundImageLabel::RoundImageLabel(QWidget* parent) : QLabel(parent) {
  SetPicture(QPixmap(":/default_portrait.png"));
}

// The circle takes the label's size at the time of this call; a later resize does not redraw it.
void RoundImageLabel::SetPicture(const QPixmap& picture) { setPixmap(RoundImage::CreateRoundImage(picture, size())); }

void RoundImageLabel::Load() {
  if (!file_.isEmpty() && QFileInfo(file_).size() > 0) {
    SetPicture(QPixmap(file_));
    return;
  }
  if (url_.isEmpty()) return;
  auto* http = new LiveHttp_v2(this);
  // Copied so that a later SetLocalFile does not redirect a download already under way.
  const QString file = file_;
  connect(http, &LiveHttp_v2::HttpResultSignal, this, [this, http, file](bool ok, const QByteArray& body) {
    http->deleteLater();
    QPixmap picture;
    // A failed request or an undecodable body leaves the shown picture and the file as they were.
    if (!ok || !picture.loadFromData(body)) return;
    if (!file.isEmpty()) {
      QDir().mkpath(QFileInfo(file).path());
      QFile out(file);
      if (out.open(QIODevice::WriteOnly)) out.write(body);
    }
    SetPicture(picture);
  });
  http->Get(url_, kPictureTimeoutMs);
}
