/*
 * Checks that unpacking an archive recreates its folders and files below the target, and that an
 * archive with an entry pointing outside is refused as a whole. Each case builds its zip in a
 * temporary folder of its own.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "client_test_support.h"
#include "quarn/uncompress.h"

namespace {

using client_test::WriteZip;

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
    // The target is nested so that an escape stays observable: from out/inner, both
    // "../escape.txt" and "a/../../escape.txt" lead to out/escape.txt, which is checked below and
    // still lies in the temporary folder.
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
