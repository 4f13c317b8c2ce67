#ifndef QUARN_ROUND_IMAGE_LABEL_H_
#define QUARN_ROUND_IMAGE_LABEL_H_

#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QString>

class LiveHttp_v2;

namespace RoundImage {
// A circular copy of `picture`, scaled to cover `size`.
QPixmap CreateRoundImage(const QPixmap& picture, const QSize& size);
}  // namespace RoundImage

// A label that shows a picture as a circle: from a local file when it exists,
// else fetched from its address into that file. GUI thread only.
class RoundImageLabel : public QLabel {
  Q_OBJECT

 public:
  explicit RoundImageLabel(QWidget* parent = nullptr);

  void SetLocalFile(const QString& file) { file_ = file; }
  void SetUrl(const QString& url) { url_ = url; }
  void Load();
  void SetPicture(const QPixmap& picture);

 private:
  QString file_;
  QString url_;
};

#endif  // QUARN_ROUND_IMAGE_LABEL_H_
