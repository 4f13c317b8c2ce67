/*
 * Exercises the zip writer, the Zipper class and extraction by producing real archives in a
 * temporary directory and reading them back independently. Archives made by the code under test
 * are checked with minizip's reader and, in several tests, the system unzip tool, so the writer is
 * not judged by its own reader. Extraction goes the other way: archives are built first, some
 * directly through minizip to get entries with special names or link attributes, and the tests
 * then look at the return code and at which paths exist. An archive must be closed before it is
 * read, since its central directory is written on close.
 */
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extension/zip/zip_archive.h"
#include "extension/zip/zipper.h"
#include "support/scoped_temp_dir.h"

namespace {

using base::extension::Zipper;

// For method, the tests rely on the zip format's values: 0 is stored and 8 is deflate.
struct Member {
  std::string data;
  uint64_t size = 0;
  uint64_t compressed = 0;
  unsigned long method = 0;
};

// The archive as a reader sees it, in central-directory order.
std::vector<std::pair<std::string, Member>> ReadArchive(const std::string& path) {
  // A vector of pairs keeps duplicate names and their order, which a map would lose. It stays
  // empty when the archive can't be opened, so callers assert the size before indexing.
  std::vector<std::pair<std::string, Member>> out;
  unzFile uf = unzOpen64(path.c_str());
  if (uf == nullptr)
    return out;
  for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    Member m;
    m.size = info.uncompressed_size;
    m.compressed = info.compressed_size;
    m.method = info.compression_method;
    if (unzOpenCurrentFile(uf) == UNZ_OK) {
      char buf[4096];
      int n;
      // Zero means end of data and a negative value an error; both stop the loop, so a damaged
      // member shows up as shorter data in the caller's comparison.
      while ((n = unzReadCurrentFile(uf, buf, sizeof(buf))) > 0)
        m.data.append(buf, static_cast<size_t>(n));
      unzCloseCurrentFile(uf);
    }
    out.emplace_back(name, m);
  }
  unzClose(uf);
  return out;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Relies on an unzip program on the PATH; if it is absent, the shell's nonzero status reads as a
// failed test.
bool PassesUnzipTest(const std::string& path) {
  const std::string cmd = "unzip -tq '" + path + "' > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat doesn't follow links, so a symlink counts as existing even when its target doesn't. The
  // extraction tests need this to notice a link that was created.
  return lstat(path.c_str(), &st) == 0;
}

class Zip : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Append(name); }
  testing_support::ScopedTempDir dir_;
};

TEST_F(Zip, EntriesWrittenByHandlePassUnzipTest) {
  const std::string archive = Path("a.zip");
  const std::string text(100000, 'x');
  zip_t* zip = zip_open(archive.c_str(), -1, 0);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zip_entry_open(zip, "dir/big.txt"), 0);
  // Successive writes extend the same entry: 60000 + 40000 bytes must read back as the full
  // 100000. The null write after them reports success but adds nothing, which the exact data
  // comparison confirms.
  EXPECT_EQ(zip_entry_write(zip, text.data(), 60000), 0);
  EXPECT_EQ(zip_entry_write(zip, text.data() + 60000, 40000), 0);
  EXPECT_EQ(zip_entry_write(zip, nullptr, 5), 0);
  ASSERT_EQ(zip_entry_close(zip), 0);
  ASSERT_EQ(zip_entry_open(zip, "empty"), 0);
  ASSERT_EQ(zip_entry_close(zip), 0);
  EXPECT_EQ(zip_entry_close(zip), -1);  // nothing open
  EXPECT_EQ(zip_entry_open(zip, ""), -1);
  EXPECT_EQ(zip_entry_open(zip, nullptr), -1);
  zip_close(zip);
  zip_close(nullptr);

  EXPECT_TRUE(PassesUnzipTest(archive));
  auto members = ReadArchive(archive);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].first, "dir/big.txt");
  EXPECT_EQ(members[0].second.data, text);
  EXPECT_EQ(members[0].second.method, 8u);
  EXPECT_LT(members[0].second.compressed, members[0].second.size);
  EXPECT_EQ(members[1].first, "empty");
  EXPECT_EQ(members[1].second.size, 0u);
}

TEST_F(Zip, LevelsAndArguments) {
  // Level 11 is just past the accepted range; the loop below shows that 10 still works.
  EXPECT_EQ(zip_open(Path("x.zip").c_str(), 11, 0), nullptr);
  EXPECT_EQ(zip_open("", 6, 0), nullptr);
  EXPECT_EQ(zip_open(nullptr, 6, 0), nullptr);
  EXPECT_EQ(zip_open(Path("no/such/dir/x.zip").c_str(), 6, 0), nullptr);

  for (int level : {0, 1, 9, 10}) {
    const std::string archive = Path("level" + std::to_string(level) + ".zip");
    const std::string text(5000, 'a');
    zip_t* zip = zip_open(archive.c_str(), level, 0);
    ASSERT_NE(zip, nullptr) << level;
    ASSERT_EQ(zip_entry_open(zip, "a.txt"), 0);
    ASSERT_EQ(zip_entry_write(zip, text.data(), text.size()), 0);
    ASSERT_EQ(zip_entry_close(zip), 0);
    zip_close(zip);
    EXPECT_TRUE(PassesUnzipTest(archive)) << level;
    auto members = ReadArchive(archive);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].second.data, text);
    // Level 0 stores the bytes unchanged, so both sizes match; the other levels must deflate.
    if (level == 0) {
      EXPECT_EQ(members[0].second.method, 0u);
      EXPECT_EQ(members[0].second.compressed, members[0].second.size);
    } else {
      EXPECT_EQ(members[0].second.method, 8u);
    }
  }
}

TEST_F(Zip, AppendKeepsEntriesAndZeroReplaces) {
  const std::string archive = Path("ap.zip");
  // A failing ASSERT here leaves only the lambda, not the test. Each entry's content is the first
  // letter of its name.
  auto add = [&](const char* name, int append) {
    zip_t* zip = zip_open(archive.c_str(), 6, append);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(zip_entry_open(zip, name), 0);
    ASSERT_EQ(zip_entry_write(zip, name, 1), 0);
    ASSERT_EQ(zip_entry_close(zip), 0);
    zip_close(zip);
  };
  add("first", 0);
  add("second", 1);
  auto members = ReadArchive(archive);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].first, "first");
  EXPECT_EQ(members[1].first, "second");
  EXPECT_TRUE(PassesUnzipTest(archive));
  // With append 0 an existing archive is started afresh, so "first" and "second" are gone.
  add("third", 0);
  members = ReadArchive(archive);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].first, "third");
}

TEST_F(Zip, CreateNamesEntriesByBaseName) {
  mkdir(Path("one").c_str(), 0755);
  mkdir(Path("two").c_str(), 0755);
  WriteText(Path("one/log.txt"), "first");
  WriteText(Path("two/log.txt"), "second");
  const std::string a = Path("one/log.txt"), b = Path("two/log.txt");
  // The array only borrows the pointers, so the strings a and b must outlive every zip_create call
  // that uses it.
  const char* files[] = {a.c_str(), b.c_str()};
  const std::string archive = Path("c.zip");
  ASSERT_EQ(zip_create(archive.c_str(), files, 2), 0);
  EXPECT_TRUE(PassesUnzipTest(archive));
  auto members = ReadArchive(archive);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].first, "log.txt");
  EXPECT_EQ(members[0].second.data, "first");
  EXPECT_EQ(members[1].first, "log.txt");
  EXPECT_EQ(members[1].second.data, "second");

  // A missing file fails after the earlier ones went in.
  const std::string missing = Path("none.txt");
  const char* with_missing[] = {a.c_str(), missing.c_str(), b.c_str()};
  // The same archive path is rewritten: only the first file is in it, because the run stops at the
  // missing one and never reaches the third. What was written is still closed into a valid
  // archive.
  EXPECT_EQ(zip_create(archive.c_str(), with_missing, 3), -1);
  members = ReadArchive(archive);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_TRUE(PassesUnzipTest(archive));
  EXPECT_EQ(zip_create("", files, 2), -1);
}

TEST_F(Zip, ZipperEntriesAndClassZip) {
  WriteText(Path("app.log"), "log line\n");
  Zipper zipper;
  EXPECT_EQ(zipper.CreateEntry("x"), nullptr);
  ASSERT_TRUE(zipper.Open(Path("z.zip"), 6, 0));
  // A second Open on an open Zipper fails without touching the new path, which is why other.zip
  // must not exist at the end.
  EXPECT_FALSE(zipper.Open(Path("other.zip"), 6, 0));
  Zipper::Entry* entry = zipper.CreateEntry("mem.bin");
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->Open());
  EXPECT_TRUE(entry->Valid());
  EXPECT_TRUE(entry->WriteBuffer("abc", 3));
  EXPECT_TRUE(entry->Close());
  EXPECT_FALSE(entry->Valid());
  Zipper::DestroyEntry(&entry);
  EXPECT_EQ(entry, nullptr);

  std::unique_ptr<Zipper::Entry> file_entry(zipper.CreateEntry("app.log"));
  ASSERT_TRUE(file_entry->Open());
  // A failed WriteFile leaves the entry open and adds no bytes, so the next call can still supply
  // the content.
  EXPECT_FALSE(file_entry->WriteFile(Path("absent.log")));
  EXPECT_TRUE(file_entry->WriteFile(Path("app.log")));
  file_entry.reset();  // the destructor closes the entry

  // An empty name is refused at Open, not at CreateEntry, and leaves no member behind: the archive
  // ends with two.
  std::unique_ptr<Zipper::Entry> unnamed(zipper.CreateEntry(""));
  EXPECT_FALSE(unnamed->Open());
  zipper.Close();
  EXPECT_FALSE(Exists(Path("other.zip")));

  auto members = ReadArchive(Path("z.zip"));
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].second.data, "abc");
  EXPECT_EQ(members[1].second.data, "log line\n");

  EXPECT_TRUE(Zipper::Zip(Path("logs.zip"), {Path("app.log")}, 6, 0));
  members = ReadArchive(Path("logs.zip"));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].first, "app.log");
  // As with zip_create, a missing file gives failure but the files before it remain in the
  // archive.
  EXPECT_FALSE(Zipper::Zip(Path("logs2.zip"), {Path("app.log"), Path("gone.log")}, 6, 0));
  EXPECT_EQ(ReadArchive(Path("logs2.zip")).size(), 1u);
}

TEST_F(Zip, ExtractWritesEveryEntryAndCallsBack) {
  const std::string archive = Path("e.zip");
  zip_t* zip = zip_open(archive.c_str(), 6, 0);
  ASSERT_NE(zip, nullptr);
  // The trailing slash makes the third entry a directory; it is extracted and reported to the
  // callback like the others, giving three calls.
  for (const char* name : {"top.txt", "sub/inner.txt", "sub/deeper/"}) {
    ASSERT_EQ(zip_entry_open(zip, name), 0);
    ASSERT_EQ(zip_entry_write(zip, name, std::strlen(name)), 0);
    ASSERT_EQ(zip_entry_close(zip), 0);
  }
  zip_close(zip);

  std::vector<std::string> seen;
  // Having no captures, the lambda converts to a plain function pointer; the vector travels
  // through the void argument instead.
  auto on_extract = [](const char* file, void* arg) {
    static_cast<std::vector<std::string>*>(arg)->push_back(file);
    return 0;
  };
  const std::string out = Path("out");
  ASSERT_EQ(zip_extract(archive.c_str(), out.c_str(), on_extract, &seen), 0);
  EXPECT_EQ(ReadText(out + "/top.txt"), "top.txt");
  EXPECT_EQ(ReadText(out + "/sub/inner.txt"), "sub/inner.txt");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], out + "/sub/inner.txt");

  // A negative result from the callback makes the whole extraction fail.
  auto stop = [](const char*, void*) { return -1; };
  EXPECT_EQ(zip_extract(archive.c_str(), Path("out2/").c_str(), stop, nullptr), -1);
  EXPECT_EQ(zip_extract(Path("missing.zip").c_str(), out.c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(zip_extract(nullptr, out.c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(zip_extract(archive.c_str(), "", nullptr, nullptr), -1);
  EXPECT_EQ(zip_extract(archive.c_str(), std::string(40000, 'd').c_str(), nullptr, nullptr), -1);
}

// An archive whose second member is hostile; nothing of it may be written.
std::string HostileArchive(const std::string& path, const char* bad_name, bool as_link) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  auto add = [&](const char* name, const char* data, bool link) {
    zip_fileinfo info{};
    // Unix mode bits sit in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
    // 0xA1FF, giving 0xA1FF0000. The made-by value passed below has 3 in its high byte, marking
    // the host as Unix so that readers interpret those bits as a mode.
    info.external_fa = link ? (static_cast<unsigned long>(S_IFLNK | 0777) << 16) : 0;
    zipOpenNewFileInZip4_64(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, -MAX_WBITS,
                            8, Z_DEFAULT_STRATEGY, nullptr, 0, /*versionMadeBy=*/0x0314, 0, 0);
    zipWriteInFileInZip(zf, data, static_cast<unsigned>(std::strlen(data)));
    zipCloseFileInZip(zf);
  };
  add("harmless.txt", "ok", false);
  // A symlink entry's data is the path it points to, so the link case carries "/etc" as its
  // content.
  add(bad_name, as_link ? "/etc" : "evil", as_link);
  zipClose(zf, nullptr);
  return path;
}

TEST_F(Zip, ExtractRefusesTraversalAbsoluteNamesAndLinks) {
  mkdir(Path("target").c_str(), 0755);
  const struct {
    const char* name;
    bool link;
  } cases[] = {
      {"../escaped.txt", false},
      {"sub/../../escaped.txt", false},
      {"..", false},
      {"/tmp/absolute.txt", false},
      {"link", true},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string archive = HostileArchive(Path("h" + std::to_string(i++) + ".zip"), c.name, c.link);
    EXPECT_EQ(zip_extract(archive.c_str(), Path("target").c_str(), nullptr, nullptr), -1) << c.name;
    // The good member comes first in the archive, so its absence shows that a bad later name or
    // link stops extraction before anything is written. "sub/../../escaped.txt" would climb one
    // level above target, which is where the next check looks.
    EXPECT_FALSE(Exists(Path("target/harmless.txt"))) << c.name;
    EXPECT_FALSE(Exists(Path("escaped.txt"))) << c.name;
    EXPECT_FALSE(Exists(Path("target/link"))) << c.name;
  }
  // A link already inside the target folder is never written through, at
  // any depth of the entry's path.
  mkdir(Path("outside").c_str(), 0755);
  mkdir(Path("target/real").c_str(), 0755);
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("target/real/hop").c_str()), 0);
  ASSERT_EQ(symlink(Path("outside").c_str(), Path("target/top").c_str()), 0);
  // This link dangles, since outside/file.txt was never created. Opening it for writing would
  // create that file, so its absence below proves the link was not followed.
  ASSERT_EQ(symlink(Path("outside/file.txt").c_str(), Path("target/file.txt").c_str()), 0);
  // The names put the link in the first component, in a middle one, above a directory that doesn't
  // exist yet, and in the final component itself.
  for (const char* name : {"top/evil.txt", "real/hop/evil.txt", "real/hop/deeper/evil.txt", "file.txt"}) {
    const std::string linked = HostileArchive(Path("linked.zip"), name, false);
    EXPECT_EQ(zip_extract(linked.c_str(), Path("target").c_str(), nullptr, nullptr), -1) << name;
    EXPECT_FALSE(Exists(Path("outside/evil.txt"))) << name;
    EXPECT_FALSE(Exists(Path("outside/deeper"))) << name;
    EXPECT_FALSE(Exists(Path("outside/file.txt"))) << name;
  }
  // Names that merely contain dots are fine.
  const std::string archive = HostileArchive(Path("dots.zip"), "a..b/..c", false);
  // Only a component that is exactly ".." climbs; "a..b" and "..c" are ordinary names. The links
  // left in target do not matter here, as neither entry's path passes through them.
  EXPECT_EQ(zip_extract(archive.c_str(), Path("target").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(ReadText(Path("target/a..b/..c")), "evil");
}

}  // namespace
