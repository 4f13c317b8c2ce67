// Each way the foundation makes a file or a folder leaves it its owner's
// only, whatever the umask, and a file an earlier version made wider is made
// private when it is opened for writing again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "extension/db/sqlite_db.h"
#include "extension/zip/zip_archive.h"
#include "support/scoped_temp_dir.h"

namespace {

using testing_support::ScopedTempDir;

constexpr int kReadWriteCreate = 0x2 | 0x4;

// Uses lstat, so a link would show its own mode and not its target's. The mask keeps the set-id
// and sticky bits too, so a stray one fails the comparison, and -1 can match no expected mode.
int ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A file an earlier version made readable by everyone.
std::string WideFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0);
  close(fd);
  // The mode given to open counts only when the file is new, and the umask cuts it; chmod sets
  // 0644 in either case.
  chmod(path.c_str(), 0644);
  return path;
}

// A null stream counts as failure, so a case whose open failed reports -1 and not the mode of
// whatever is at the path.
bool Closed(FILE* file) { return file && fclose(file) == 0; }

class PrivateFiles : public ::testing::Test {
 protected:
  // Nothing is taken away by the umask: any mode not set outright shows.
  void SetUp() override { saved_umask_ = umask(0); }
  // The umask belongs to the whole process, so a mask left at 0 would reach later tests.
  void TearDown() override { umask(saved_umask_); }
  mode_t saved_umask_ = 0;
};

TEST_F(PrivateFiles, EveryWayOfMakingAFileOrFolderGivesItToItsOwnerOnly) {
  ScopedTempDir dir;
  const std::string source = WideFile(dir.Append("source"));
  struct Case {
    const char* name;
    // Makes the thing below `p` and answers its mode (-1 when making it failed).
    std::function<int(const std::string& p)> make;
    int mode;
  };
  const Case cases[] = {
      {"written file", [](const std::string& p) { return base::WriteFile(base::FilePath(p), "x", 1) == 1 ? ModeOf(p) : -1; },
       0600},
      {"copy of a wide file",
       [&](const std::string& p) { return base::CopyFile(base::FilePath(source), base::FilePath(p)) ? ModeOf(p) : -1; },
       0600},
      {"stream \"wb\"", [](const std::string& p) { return Closed(base::OpenFile(base::FilePath(p), "wb")) ? ModeOf(p) : -1; },
       0600},
      {"stream \"a\"", [](const std::string& p) { return Closed(base::OpenFile(base::FilePath(p), "a")) ? ModeOf(p) : -1; },
       0600},
      {"stream \"w+\"", [](const std::string& p) { return Closed(base::OpenFile(base::FilePath(p), "w+")) ? ModeOf(p) : -1; },
       0600},
      {"wide file opened to append",
       [](const std::string& p) { return Closed(base::OpenFile(base::FilePath(WideFile(p)), "ab")) ? ModeOf(p) : -1; },
       0600},
      {"wide file opened to read keeps its mode",
       [](const std::string& p) { return Closed(base::OpenFile(base::FilePath(WideFile(p)), "rb")) ? ModeOf(p) : -1; },
       0644},
      {"nested folders",
       [](const std::string& p) { return base::CreateDirectory(base::FilePath(p + "/a/b")) ? ModeOf(p + "/a") : -1; },
       0700},
      {"database",
       [](const std::string& p) {
         base::db::SQLiteDB db;
         return db.Open(p.c_str(), "", kReadWriteCreate) && db.Query("CREATE TABLE t(a)") == 0 ? ModeOf(p) : -1;
       },
       0600},
      {"database's journal, while a transaction is open",
       [](const std::string& p) {
         base::db::SQLiteDB db;
         // BEGIN without a COMMIT keeps the rollback journal on disk; an insert that committed by
         // itself would have removed it before its mode could be read. The mode is taken while db
         // is still in scope, since closing the database would roll back and drop the journal.
         const bool open = db.Open(p.c_str(), "", kReadWriteCreate) &&
                           db.Query("CREATE TABLE t(a); BEGIN; INSERT INTO t VALUES(1)") == 0;
         return open ? ModeOf(p + "-journal") : -1;
       },
       0600},
      {"wide database opened again",
       [](const std::string& p) {
         base::db::SQLiteDB db;
         // No query follows, so opening alone has to narrow 0644 to 0600.
         return db.Open(WideFile(p).c_str(), "", kReadWriteCreate) ? ModeOf(p) : -1;
       },
       0600},
      {"archive",
       [&](const std::string& p) {
         // The packed file is itself 0644, which shows that the archive doesn't take over its
         // source's mode.
         const char* files[] = {source.c_str()};
         return zip_create(p.c_str(), files, 1) == 0 ? ModeOf(p) : -1;
       },
       0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The names differ, so each case starts with nothing at its own path.
    EXPECT_EQ(c.make(dir.Append(c.name)), c.mode);
  }
}

// What an archive brings in: its folders and files.
TEST_F(PrivateFiles, ExtractedFoldersAndFilesAreTheOwnersOnly) {
  ScopedTempDir dir;
  const std::string archive = dir.Append("in.zip");
  zip_t* zip = zip_open(archive.c_str(), 6, 0);
  ASSERT_NE(zip, nullptr);
  // This is the sole entry, so both folders exist only as parts of its name and extraction has to
  // create them.
  ASSERT_EQ(0, zip_entry_open(zip, "folder/inner/file.txt"));
  ASSERT_EQ(0, zip_entry_write(zip, "text", 4));
  ASSERT_EQ(0, zip_entry_close(zip));
  // Closing writes the zip's central directory, which extraction needs to find the entry.
  zip_close(zip);
  const std::string out = dir.Append("out");
  ASSERT_EQ(0, zip_extract(archive.c_str(), out.c_str(), nullptr, nullptr));
  // A path that was not extracted gives -1, so this checks presence as well as mode. Folders keep
  // the owner's execute bit, without which they could not be entered.
  for (const auto& [path, mode] : {std::pair<std::string, int>{out + "/folder", 0700},
                                   {out + "/folder/inner", 0700},
                                   {out + "/folder/inner/file.txt", 0600}})
    EXPECT_EQ(ModeOf(path), mode) << path;
}

}  // namespace
