// Files read for a host: whatever the host names (a FIFO with or without a
// writer, a device that never ends, a folder, nothing), every reader of the
// foundation answers at once, reads only regular files, and never reads past
// the size a file had when it was opened.
#include "base/files/source_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "extension/file_util/file_util.h"
#include "support/host_source.h"
#include "support/poll_until.h"
#include "support/scoped_temp_dir.h"

namespace {

using base::FilePath;
using base::SourceFile;
using testing_support::HostSource;
using testing_support::HostSourceKind;
using testing_support::ScopedTempDir;

// What each reader made of one source. Filled on a thread of its own, so a
// reader that blocks fails the test instead of hanging it.
struct Readings {
  std::atomic<bool> done{false};
  SourceFile::Refusal refusal = SourceFile::Refusal::kNone;
  int64_t size = -1;
  bool read_to_string = false;
  std::string text;
  int read_head = -2;
  bool copied = false;
  std::string md5 = "unset";
};

std::shared_ptr<Readings> ReadOnAThread(const std::string& path, const std::string& copy) {
  auto readings = std::make_shared<Readings>();
  std::thread([readings, path, copy] {
    Readings& r = *readings;
    if (auto file = SourceFile::Open(FilePath(path), &r.refusal))
      r.size = file->size();
    r.read_to_string = base::ReadFileToString(FilePath(path), &r.text);
    char head[4];
    r.read_head = base::ReadFile(FilePath(path), head, sizeof(head));
    r.copied = base::CopyFile(FilePath(path), FilePath(copy));
    nbase::CalculateFileMd5(path, r.md5);
    r.done.store(true);
  }).detach();
  return readings;
}

TEST(SourceFile, EveryReaderAnswersAtOnceAndReadsOnlyRegularFiles) {
  ScopedTempDir dir;
  const std::string content = "abc";
  for (const auto& row : testing_support::kHostSources) {
    SCOPED_TRACE(row.what);
    HostSource source(row.kind, dir.path(), "source", content);
    const std::string copy = dir.Append("copy");
    auto readings = ReadOnAThread(source.path(), copy);
    ASSERT_TRUE(testing_support::PollUntil([&] { return readings->done.load(); }));
    const Readings& r = *readings;
    if (row.regular) {
      EXPECT_EQ(r.refusal, SourceFile::Refusal::kNone);
      EXPECT_EQ(r.size, 3);
      EXPECT_TRUE(r.read_to_string);
      EXPECT_EQ(r.text, content);
      EXPECT_EQ(r.read_head, 3);
      EXPECT_TRUE(r.copied);
      EXPECT_EQ(r.md5, "900150983cd24fb0d6963f7d28e17f72");
    } else {
      EXPECT_EQ(r.refusal,
                row.kind == HostSourceKind::kMissing ? SourceFile::Refusal::kMissing : SourceFile::Refusal::kNotRegular);
      EXPECT_EQ(r.size, -1);
      EXPECT_FALSE(r.read_to_string);
      EXPECT_EQ(r.text, "");
      EXPECT_EQ(r.read_head, -1);
      EXPECT_FALSE(r.copied);
      EXPECT_EQ(r.md5, "unset");
    }
    std::remove(copy.c_str());
  }
}

TEST(SourceFile, ReadsStopAtTheSizeMeasuredAtTheOpen) {
  ScopedTempDir dir;
  const std::string path = dir.Append("growing");
  const std::string first(1000, 'a');
  std::ofstream(path, std::ios::binary) << first;
  auto file = SourceFile::Open(FilePath(path));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 1000);

  // Bytes appended after the open are not read.
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(500, 'b');
  std::string all;
  ASSERT_TRUE(file->ReadAll(&all));
  EXPECT_EQ(all, first);
  char buffer[300];
  struct Read {
    int64_t offset, count, expected;
  } reads[] = {{0, 300, 300}, {900, 300, 100}, {1000, 300, 0}, {1200, 10, 0}, {-1, 10, -1}, {0, -1, -1}};
  for (const Read& read : reads)
    EXPECT_EQ(file->ReadAt(read.offset, buffer, read.count), read.expected) << read.offset << " " << read.count;
  std::string md5;
  EXPECT_TRUE(nbase::CalculateFileMd5(*file, md5));
  EXPECT_EQ(md5, "cabe45dcc9ae5b66ba86600cca6b8ba8");  // of the first 1000 bytes alone

  // A file cut shorter ends every read that counted on the lost bytes with
  // an error, at once, instead of waiting for them.
  ASSERT_EQ(truncate(path.c_str(), 400), 0);
  EXPECT_EQ(file->ReadAt(0, buffer, 300), 300);
  EXPECT_EQ(file->ReadAt(300, buffer, 300), -1);
  EXPECT_FALSE(file->ReadAll(&all));
  EXPECT_EQ(all, "");
  std::string unchanged = "keep";
  EXPECT_FALSE(nbase::CalculateFileMd5(*file, unchanged));
  EXPECT_EQ(unchanged, "keep");
  int pieces = 0;
  EXPECT_FALSE(file->ReadPieces(256, [&](const char*, size_t) { return ++pieces > 0; }));
  EXPECT_EQ(pieces, 1);
  // A copy cut short is not left behind, where a later send that finds the
  // copy's name taken would keep the part for the whole.
  const std::string copy = dir.Append("copy");
  EXPECT_FALSE(base::CopyFile(*file, FilePath(copy)));
  EXPECT_FALSE(base::PathExists(FilePath(copy)));
}

TEST(SourceFile, DigestStopsWhenAsked) {
  ScopedTempDir dir;
  const std::string path = dir.Append("large");
  std::ofstream(path, std::ios::binary) << std::string(200001, 'a');
  auto file = SourceFile::Open(FilePath(path));
  ASSERT_TRUE(file);
  int asked = 0;
  std::string md5 = "keep";
  EXPECT_FALSE(nbase::CalculateFileMd5(*file, md5, [&] { return ++asked == 2; }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(md5, "keep");
  EXPECT_TRUE(nbase::CalculateFileMd5(*file, md5, [] { return false; }));
  EXPECT_EQ(md5, "6ff66ddbe3c89f2d4e2194ce69848341");
}

}  // namespace
