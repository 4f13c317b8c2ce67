#ifndef STUDY_STUDY_IMAGE_CACHE_H_
#define STUDY_STUDY_IMAGE_CACHE_H_

#include <functional>

#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QString>

// One kind of cached picture (course pictures or evaluation authors'
// portraits): fetched once into a file of its folder, post-processed into the
// exact form the rows paint, and read from that file at paint time. At most
// four downloads of a kind are in flight; a request beyond that tries again
// one second later. No index and no expiry: a file holding a picture counts
// as cached. GUI thread only.
class StudyImageCache : public QObject {
  Q_OBJECT

 public:
  enum class Kind { kCoursePicture, kPortrait };

  static constexpr int kMaxInFlight = 4;
  static constexpr int kRetryDelayMs = 1000;
  static constexpr int kDownloadTimeoutMs = 11000;

  // Runs `call` after `delay_ms`, or never once the cache is gone.
  using Defer = std::function<void(int delay_ms, std::function<void()> call)>;

  // Creates `folder` (its last level only) when missing.
  StudyImageCache(Kind kind, const QString& folder, QObject* parent);

  const QString& Folder() const { return folder_; }
  int InFlight() const { return downloading_; }

  // The cache file of the picture at `url` (its query already removed). The
  // two kinds never share a name for one URL.
  QString FileFor(const QString& url) const;

  // Makes sure the picture at `url` is cached in `file`.
  void Download(const QString& file, const QString& url);

  // Replaces the one-second timer, so that tests can step time themselves.
  void SetDeferForTesting(Defer defer) { defer_ = std::move(defer); }

  // Turns downloaded bytes into the stored picture. A body that is no picture
  // leaves no file behind, so the reader shows its default and the next
  // request fetches again. Returns whether a picture was stored.
  static bool StorePicture(Kind kind, const QString& file, const QByteArray& body);

  // The cached picture in `file`, or `fallback` when there is none.
  static QPixmap ReadPicture(const QString& file, const QString& fallback);

  // True when `file` holds something that reads as a picture.
  static bool IsCached(const QString& file);

 signals:
  // A download finished (stored or not); the lists repaint.
  void PictureStored();

 private:
  void OnDownloaded(const QString& file, bool ok, const QByteArray& body);

  Kind kind_;
  QString folder_;
  int downloading_ = 0;
  Defer defer_;
};

#endif  // STUDY_STUDY_IMAGE_CACHE_H_
