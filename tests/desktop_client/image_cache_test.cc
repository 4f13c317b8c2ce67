/*
 * Checks how StudyImageCache limits, retries, names, stores and skips picture downloads, using a
 * test HTTP server that either holds requests until the test answers them or replies through a
 * responder. Downloads finish through the event loop, so the tests spin until a counter or the
 * server shows the expected state before they look at files. Retry delays go through a virtual
 * clock instead, which moves only when a test advances it. Each test gets its own temporary folder
 * and server, so no file or request carries over.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "study/study_image_cache.h"
#include "study_test_support.h"

namespace {

using Kind = StudyImageCache::Kind;
using study_test::HeldHttpServer;

// The RGB32 source has no alpha channel, so transparency found in a stored picture must come from
// the storing step. The default colour's blue of 200 is what the stored-picture test looks for at
// the centre.
QByteArray PngBytes(int width, int height, QColor color = QColor(40, 120, 200)) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QString Md5(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A virtual clock for the one-second retries: deferred calls wait here until
// the test advances time.
class FakeDefer {
 public:
  // The returned function keeps a pointer to this clock, so it may only be called while the clock
  // exists. The due time is absolute: a delay of 1000 requested at now = 1000 is entered as 2000.
  StudyImageCache::Defer Function() {
    return [this](int delay_ms, std::function<void()> call) { pending.append({now + delay_ms, std::move(call)}); };
  }
  // Advances the clock and runs every call that is due, in order.
  void Advance(int ms) {
    // Time moves before anything runs, so a call that defers itself again counts from the new
    // time.
    now += ms;
    QList<Entry> due;
    // Walking backwards keeps the remaining indexes valid after takeAt, and prepending restores
    // the order in which the calls were deferred.
    for (int i = pending.size() - 1; i >= 0; --i)
      if (pending[i].at <= now) due.prepend(pending.takeAt(i));
    // Due entries have already left `pending`, so a call may append a new one here without
    // disturbing the loop. The new entry waits for a later Advance.
    for (Entry& entry : due) entry.call();
  }

  struct Entry {
    qint64 at;
    std::function<void()> call;
  };
  qint64 now = 0;
  QList<Entry> pending;
};

// Folder() ends in a slash because the expected file names are appended to it directly. The
// fixture does not create that subfolder; the cache's constructor does.
class ImageCache : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
  QString Folder() const { return folder_.path() + "/cards/"; }
  QTemporaryDir folder_;
  HeldHttpServer server_;
};

TEST_F(ImageCache, AtMostFourDownloadsInFlightAndRetriesEverySecond) {
  StudyImageCache cache(Kind::kCoursePicture, Folder(), nullptr);
  FakeDefer clock;
  cache.SetDeferForTesting(clock.Function());
  // p0 to p3 take the four places; p4 finds none free and is deferred to time 1000.
  for (int i = 0; i < 5; ++i) {
    const QString url = server_.BaseUrl() + QString("static/p%1.png").arg(i);
    cache.Download(cache.FileFor(url), url);
  }
  ASSERT_TRUE(server_.WaitForRequests(4));
  // Waiting for quiet gives a wrongly started fifth request time to arrive before the count is
  // checked.
  ASSERT_TRUE(server_.WaitUntilQuiet());
  EXPECT_EQ(server_.requests.size(), 4);
  EXPECT_EQ(cache.InFlight(), 4);
  ASSERT_EQ(clock.pending.size(), 1);
  EXPECT_EQ(clock.pending.first().at, 1000);

  // Still four in flight a second later: the fifth waits another second.
  clock.Advance(999);
  EXPECT_EQ(clock.pending.size(), 1);
  clock.Advance(1);
  ASSERT_EQ(clock.pending.size(), 1);
  EXPECT_EQ(clock.pending.first().at, 2000);

  // A finished download does not start the waiting one by itself: p4 goes out only when its retry
  // comes due at 2000. The spin must come before the clock advances, or the retry would still
  // count four in flight and move on to 3000.
  server_.Answer(0, HeldHttpServer::Reply{200, "image/png", PngBytes(10, 10)});
  ASSERT_TRUE(study_test::SpinUntil([&] { return cache.InFlight() == 3; }));
  clock.Advance(1000);
  ASSERT_TRUE(server_.WaitForRequests(5));
  EXPECT_EQ(server_.requests[4].path, "/static/p4.png");
  EXPECT_TRUE(clock.pending.isEmpty());
  for (int i = 1; i < 5; ++i) server_.Answer(i, HeldHttpServer::Reply{200, "image/png", PngBytes(10, 10)});
  ASSERT_TRUE(study_test::SpinUntil([&] { return cache.InFlight() == 0; }));
}

TEST_F(ImageCache, StoredPicturesHaveTheirSizeAndTransparentCorners) {
  struct Case {
    const char* name;
    Kind kind;
    QSize source;
    QSize stored;
  };
  const Case cases[] = {
      {"square course picture is stretched", Kind::kCoursePicture, {100, 100}, {225, 127}},
      {"wide course picture is reduced", Kind::kCoursePicture, {450, 254}, {225, 127}},
      {"portrait", Kind::kPortrait, {90, 90}, {45, 45}},
  };
  for (const Case& c : cases) {
    // All cases write to the same path, so each later one also has to replace the picture stored
    // before it.
    const QString file = folder_.filePath("stored.png");
    ASSERT_TRUE(StudyImageCache::StorePicture(c.kind, file, PngBytes(c.source.width(), c.source.height()))) << c.name;
    const QImage stored(file);
    EXPECT_EQ(stored.size(), c.stored) << c.name;
    EXPECT_EQ(qAlpha(stored.pixel(0, 0)), 0) << c.name;
    EXPECT_EQ(qAlpha(stored.pixel(stored.width() - 1, stored.height() - 1)), 0) << c.name;
    const QColor centre = stored.pixelColor(stored.width() / 2, stored.height() / 2);
    EXPECT_EQ(centre.alpha(), 255) << c.name;
    // The tolerance of 2 leaves room for rounding while the picture is scaled and drawn.
    EXPECT_NEAR(centre.blue(), 200, 2) << c.name;
    // The edge midpoints are covered: the picture fills the card.
    if (c.kind == Kind::kCoursePicture) {
      EXPECT_EQ(qAlpha(stored.pixel(0, stored.height() / 2)), 255) << c.name;
    }
  }
}

TEST_F(ImageCache, FileNames) {
  StudyImageCache cards(Kind::kCoursePicture, Folder(), nullptr);
  StudyImageCache portraits(Kind::kPortrait, folder_.path() + "/userIcons/", nullptr);
  EXPECT_TRUE(QFileInfo(Folder()).isDir());
  const QString url = "http://h/a.jpg";
  // Course pictures hash the address with "v1" appended, portraits the address alone, so one
  // address gives different names in the two caches.
  EXPECT_EQ(cards.FileFor(url), Folder() + Md5(url + "v1") + ".png");
  EXPECT_EQ(portraits.FileFor(url), folder_.path() + "/userIcons/" + Md5(url) + ".png");
  // A course without picture still has a name, and nothing is fetched for it.
  EXPECT_EQ(cards.FileFor(""), Folder() + Md5("v1") + ".png");
  // The count is read without running the event loop in between, so it shows that the call itself
  // began no download.
  cards.Download(cards.FileFor(""), "");
  EXPECT_EQ(cards.InFlight(), 0);
  EXPECT_EQ(StudyImageCache::ReadPicture(cards.FileFor(""), ":/kc_def_card.png").size(), QSize(225, 127));
}

TEST_F(ImageCache, WhatIsFetchedAgain) {
  StudyImageCache cache(Kind::kCoursePicture, Folder(), nullptr);
  int stored = 0;
  // Counts the cache's reports. The junk case below relies on a report coming even when the
  // downloaded bytes leave no file.
  QObject::connect(&cache, &StudyImageCache::PictureStored, [&] { ++stored; });
  server_.responder = [](const HeldHttpServer::Request& request) {
    if (request.path.endsWith("junk.png")) return HeldHttpServer::Reply{200, "text/html", "<html>oops</html>"};
    return HeldHttpServer::Reply{200, "image/png", PngBytes(450, 254)};
  };
  struct Case {
    const char* name;
    // QByteArray() is null while QByteArray("") is empty but not null; isNull() below therefore
    // separates a missing file from a zero-byte one.
    QByteArray existing;  // null: no file
    bool fetched;
  };
  const Case cases[] = {
      {"missing file", QByteArray(), true},
      {"zero-byte file", QByteArray(""), true},
      {"file that is no picture", QByteArray("x"), true},
      {"cached picture", PngBytes(225, 127), false},
  };
  // Running total over all cases, since the server's request list is never cleared; it stands at 3
  // after the loop.
  int expected_requests = 0;
  for (const Case& c : cases) {
    // The case name is part of the address, so every case gets a cache file of its own.
    const QString url = server_.BaseUrl() + "static/" + c.name + ".png";
    const QString file = cache.FileFor(url);
    if (!c.existing.isNull()) {
      QFile out(file);
      // `out` is closed at the end of this block, which puts the bytes on disk before Download
      // looks at the file.
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(c.existing);
    }
    cache.Download(file, url);
    if (c.fetched) {
      ++expected_requests;
      ASSERT_TRUE(study_test::SpinUntil([&] { return stored == expected_requests; })) << c.name;
      // The server sent 450x254, so 225x127 shows that the file holds the reduced picture and not
      // the raw reply.
      EXPECT_EQ(QImage(file).size(), QSize(225, 127)) << c.name;
    }
    // For the cached picture nothing signals completion, so only a quiet server can show that no
    // request was made.
    ASSERT_TRUE(server_.WaitUntilQuiet()) << c.name;
    EXPECT_EQ(server_.requests.size(), expected_requests) << c.name;
  }

  // A download that is no picture leaves no file: the default shows and the
  // next request fetches again.
  const QString junk = server_.BaseUrl() + "static/junk.png";
  // The second round proves that the first left nothing behind that would count as cached: reports
  // go from 3 to 4 and 5, and requests end at 5.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    cache.Download(cache.FileFor(junk), junk);
    ASSERT_TRUE(study_test::SpinUntil([&] { return stored == expected_requests + attempt; }));
    EXPECT_FALSE(QFileInfo::exists(cache.FileFor(junk)));
    EXPECT_EQ(StudyImageCache::ReadPicture(cache.FileFor(junk), ":/kc_def_card.png").size(), QSize(225, 127));
  }
  EXPECT_EQ(server_.requests.size(), expected_requests + 2);
}

TEST_F(ImageCache, FailedDownloadWritesNothing) {
  StudyImageCache cache(Kind::kPortrait, folder_.path() + "/userIcons/", nullptr);
  server_.responder = [](const HeldHttpServer::Request&) { return HeldHttpServer::Reply{404, "text/plain", "gone"}; };
  const QString url = server_.BaseUrl() + "static/portrait.png";
  cache.Download(cache.FileFor(url), url);
  // Seeing the request first ensures that zero in flight means the download has ended, not that it
  // never began.
  ASSERT_TRUE(server_.WaitForRequests(1));
  ASSERT_TRUE(study_test::SpinUntil([&] { return cache.InFlight() == 0; }));
  EXPECT_FALSE(QFileInfo::exists(cache.FileFor(url)));
}

}  // namespace
