#include <gtest/gtest.h>

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "quarn/uncompress.h"

namespace {

// Writes a zip with the given entries (name -> content).
bool WriteZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries) {
  zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  for (const auto& entry : entries) {
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(zip, entry.first.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
      return false;
    zipWriteInFileInZip(zip, entry.second.constData(), static_cast<unsigned>(entry.second.size()));
    zipCloseFileInZip(zip);
  }
  return zipClose(zip, nullptr) == ZIP_OK;
}

TEST(QuarnArchive, UnpacksIntoFolder) {
  QTemporaryDir dir;
  const QString archive = dir.filePath("upgrade.zip");
  ASSERT_TRUE(WriteZip(archive, {{"app/", ""}, {"app/bin/VorlinDesk", "binary"}, {"readme.txt", "hi"}}));
  ASSERT_TRUE(UncompressFolder(archive, dir.filePath("out")));
  QFile file(dir.filePath("out/app/bin/VorlinDesk"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "binary");
  EXPECT_TRUE(QFile::exists(dir.filePath("out/readme.txt")));
}

TEST(QuarnArchive, RefusesEntriesOutsideFolder) {
  for (const QByteArray& name : {QByteArray("../escape.txt"), QByteArray("a/../../escape.txt"),
                                QByteArray("/tmp/escape.txt"), QByteArray("a\\..\\escape.txt")}) {
    QTemporaryDir dir;
    const QString archive = dir.filePath("bad.zip");
    ASSERT_TRUE(WriteZip(archive, {{"good.txt", "ok"}, {name, "bad"}}));
    EXPECT_FALSE(UncompressFolder(archive, dir.filePath("out/inner"))) << name.constData();
    // Refused whole: not even the harmless entry is written.
    EXPECT_FALSE(QFile::exists(dir.filePath("out/inner/good.txt"))) << name.constData();
    EXPECT_FALSE(QFile::exists(dir.filePath("out/escape.txt"))) << name.constData();
  }
}

TEST(QuarnArchive, MissingArchiveFails) {
  QTemporaryDir dir;
  EXPECT_FALSE(UncompressFolder(dir.filePath("none.zip"), dir.filePath("out")));
}

}  // namespace
