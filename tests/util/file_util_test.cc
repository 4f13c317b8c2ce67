/*
 * Checks the path, file and folder helpers, and the process-wide settings that decide where
 * application data goes. Path cases are tables of inputs and expected parts; cases that touch the
 * disk work in a temporary folder of their own. Cases that change the data-location settings rely
 * on the fixture to save them beforehand and put them back. Failures are checked along with
 * successes, because the helpers report them differently: as false, -1, 0 or an output left as it
 * was.
 */
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "base/files/file_path.h"
#include "extension/file_util/file_enumerator.h"
#include "extension/file_util/file_util.h"
#include "extension/file_util/path_name.h"
#include "extension/file_util/path_util.h"
#include "extension/file_util/scoped_file.h"
#include "extension/system/os_info.h"
#include "support/scoped_temp_dir.h"

namespace {

using testing_support::ScopedTempDir;

// Restores the process-wide data-location settings after each case.
class FileUtil : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = base::extension::g_data_local_conf; }
  // Runs even when a failed ASSERT ends the case early, so a changed setting does not leak into
  // the next case.
  void TearDown() override { base::extension::g_data_local_conf = saved_; }
  base::extension::DataLocationConf saved_;
};

// A directory part needs something before the last separator: "a/b.txt" gives "a/", while "/file"
// and "/" give none. The extension is looked for in the file name only, so "a.dir/b" has none, and
// it starts at the last dot, so "a/b.tar.gz" gives ".gz".
TEST_F(FileUtil, FileNameAndDirectoryParts) {
  struct Case {
    std::string path;
    bool name_ok;
    std::string name;
    bool dir_ok;
    std::string dir;
    bool ext_ok;
    std::string ext;
  } cases[] = {
      {"a/b.txt", true, "b.txt", true, "a/", true, ".txt"},
      {"a/", false, "", true, "a/", false, ""},
      {"b", true, "b", false, "", false, ""},
      {"/file", true, "file", false, "", false, ""},
      {"a/b/c", true, "c", true, "a/b/", false, ""},
      {"a.dir/b", true, "b", true, "a.dir/", false, ""},
      {"a/b.tar.gz", true, "b.tar.gz", true, "a/", true, ".gz"},
      {"", false, "", false, "", false, ""},
      {"/", false, "", false, "", false, ""},
  };
  for (const auto& c : cases) {
    // The marker text exposes a helper that returns true without writing its output. When a part
    // is expected to be absent, only the return value is compared.
    std::string name = "untouched", dir = "untouched", ext = "untouched";
    EXPECT_EQ(nbase::FilePathApartFileName(c.path, name), c.name_ok) << c.path;
    if (c.name_ok) {
      EXPECT_EQ(name, c.name) << c.path;
    }
    EXPECT_EQ(nbase::FilePathApartDirectory(c.path, dir), c.dir_ok) << c.path;
    if (c.dir_ok) {
      EXPECT_EQ(dir, c.dir) << c.path;
    }
    EXPECT_EQ(nbase::FilePathExtension(c.path, ext), c.ext_ok) << c.path;
    if (c.ext_ok) {
      EXPECT_EQ(ext, c.ext) << c.path;
    }
  }
  std::string composed;
  EXPECT_TRUE(nbase::FilePathCompose("x/y/old.txt", "new.txt", composed));
  EXPECT_EQ(composed, "x/y/new.txt");
  // "old.txt" has no directory part to put the new name in, so composing fails instead of
  // returning the bare name.
  EXPECT_FALSE(nbase::FilePathCompose("old.txt", "new.txt", composed));
}

TEST_F(FileUtil, SeparatorRules) {
  EXPECT_TRUE(nbase::IsFilePathSeparator('/'));
  EXPECT_FALSE(nbase::IsFilePathSeparator('\0'));
  EXPECT_FALSE(nbase::IsFilePathSeparator('\\'));
  EXPECT_TRUE(nbase::IsFilePathSeparator(std::string("/a")));
  EXPECT_FALSE(nbase::IsFilePathSeparator(std::string()));
  EXPECT_TRUE(nbase::IsDirectoryComponent("a/"));
  // A string that ends in a NUL counts as a directory component, although the same character alone
  // is no separator. The explicit length of 2 keeps the NUL in the string.
  EXPECT_TRUE(nbase::IsDirectoryComponent(std::string("a\0", 2)));
  EXPECT_FALSE(nbase::IsDirectoryComponent(""));
  EXPECT_TRUE(nbase::IsDirectoryComponent(nbase::UTF16String(u"a/")));
  EXPECT_EQ(nbase::FilePathAsEndWithSeparator("a"), "a/");
  EXPECT_EQ(nbase::FilePathAsEndWithSeparator("a/"), "a/");
  // An empty path stays empty; adding a separator would turn "no folder" into the root.
  EXPECT_EQ(nbase::FilePathAsEndWithSeparator(""), "");
}

// The path is cut after each separator, which stays with its component, and a run of separators
// counts as one: "/usr//local/bin" gives "/", "usr/", "local/" and "bin". A leading separator
// forms a component of its own.
TEST_F(FileUtil, ParsePathComponents) {
  struct Case {
    const char* path;
    std::list<std::string> expected;
  } cases[] = {
      {"/usr//local/bin", {"/", "usr/", "local/", "bin"}},
      {"a/b/", {"a/", "b/"}},
      {"//x", {"/", "x"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // The stale entry proves that the list is replaced rather than appended to, even for an empty
    // path, which succeeds with no components.
    std::list<std::string> out = {"stale"};
    EXPECT_TRUE(nbase::ParsePathComponents(c.path, out)) << c.path;
    EXPECT_EQ(out, c.expected) << c.path;
  }
  std::list<std::string> out = {"stale"};
  // A null path is a failure, unlike an empty one, but the stale entry is still cleared.
  EXPECT_FALSE(nbase::ParsePathComponents(nullptr, out));
  EXPECT_TRUE(out.empty());
  // Each illegal character is replaced by the whole replacement string, so the result can be
  // longer than the input: here 5 characters become 7.
  EXPECT_EQ(base::extension::EnsureValidFileName("a:b*c", ":*", "__"), "a__b__c");
}

TEST_F(FileUtil, FilesAndFolders) {
  ScopedTempDir temp;
  const std::string folder = temp.Append("x/y/z");
  EXPECT_TRUE(nbase::CreateDirectory(folder));
  // The second argument picks the kind that must exist: true asks for a folder, false for a file.
  // A path of the other kind is reported as not existing.
  EXPECT_TRUE(nbase::FilePathIsExist(folder, true));
  EXPECT_FALSE(nbase::FilePathIsExist(folder, false));

  const std::string file = folder + "/data.bin";
  // Holds a NUL in the middle, hence the explicit length. Writing 5 bytes and reading the same 5
  // back shows that the helpers do not stop at it.
  const std::string data("ab\0cd", 5);
  EXPECT_EQ(nbase::WriteFile(file, data), 5);
  EXPECT_TRUE(nbase::FilePathIsExist(file, false));
  EXPECT_FALSE(nbase::FilePathIsExist(file, true));
  // Links are followed; a dangling one, like nothing at all, is neither.
  ASSERT_EQ(symlink(folder.c_str(), temp.Append("to_folder").c_str()), 0);
  ASSERT_EQ(symlink(temp.Append("nowhere").c_str(), temp.Append("dangling").c_str()), 0);
  EXPECT_TRUE(nbase::FilePathIsExist(temp.Append("to_folder"), true));
  for (const std::string& nothing : {temp.Append("dangling"), temp.Append("nowhere"), std::string()}) {
    EXPECT_FALSE(nbase::FilePathIsExist(nothing, false)) << nothing;
    EXPECT_FALSE(nbase::FilePathIsExist(nothing, true)) << nothing;
  }
  EXPECT_EQ(nbase::GetFileSize(file), 5);
  std::string read;
  EXPECT_TRUE(nbase::ReadFileToString(file, read));
  EXPECT_EQ(read, data);
  char buffer[3];
  // Asks for 3 of the 5 bytes. The buffer has no room for a terminator, so the string compared
  // below is built with an explicit length.
  EXPECT_EQ(nbase::ReadFile(file, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), data.substr(0, 3));

  const std::string copy = temp.Append("copy.bin");
  EXPECT_TRUE(nbase::CopyFile(file, copy));
  const std::string moved = temp.Append("moved.bin");
  // The target already exists with other content, so the move has to replace it: the read below
  // must give data, not "old".
  EXPECT_EQ(nbase::WriteFile(moved, "old"), 3);
  EXPECT_TRUE(nbase::MoveFile(copy, moved));
  EXPECT_FALSE(nbase::FilePathIsExist(copy, false));
  EXPECT_TRUE(nbase::ReadFileToString(moved, read));
  EXPECT_EQ(read, data);

  // A folder is deleted with everything in it.
  EXPECT_TRUE(nbase::DeleteFile(temp.Append("x")));
  EXPECT_FALSE(nbase::FilePathIsExist(temp.Append("x"), true));

  const std::string missing = temp.Append("missing");
  // A missing file has size 0, just like an empty one, so the size alone does not tell a caller
  // whether the file exists.
  EXPECT_EQ(nbase::GetFileSize(missing), 0);
  EXPECT_EQ(nbase::ReadFile(missing, buffer, 3), -1);
  EXPECT_FALSE(nbase::ReadFileToString(missing, read));
  // WriteFile does not create the folders on the way to its file; the caller has to do that first.
  EXPECT_EQ(nbase::WriteFile(temp.Append("no/such/folder/f"), "x"), -1);
  EXPECT_FALSE(nbase::CopyFile(missing, copy));
  EXPECT_FALSE(base::extension::CreateDirectoryRecursively(""));
  EXPECT_TRUE(base::extension::CreateDirectoryRecursively(temp.Append("r/s")));
  EXPECT_TRUE(base::extension::DeleteDirectoryRecursively(temp.Append("r")));
  EXPECT_FALSE(nbase::FilePathIsExist(temp.Append("r"), true));
}

TEST_F(FileUtil, Md5OfFile) {
  ScopedTempDir temp;
  struct Case {
    std::string content, md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
  };
  for (const auto& c : cases) {
    // The same name is used in every round, so each write must replace the earlier content or the
    // digest would cover both.
    const std::string file = temp.Append("f");
    ASSERT_EQ(nbase::WriteFile(file, c.content), static_cast<int>(c.content.size()));
    std::string md5;
    nbase::CalculateFileMd5(file, md5);
    EXPECT_EQ(md5, c.md5);
  }
  // Larger than one read block, and than several, with a part block at the end.
  const Case big[] = {{std::string(3000, 'a'), "6ca003d00c9bb4569a4a27d751db7a89"},
                      {std::string(200001, 'a'), "6ff66ddbe3c89f2d4e2194ce69848341"}};
  for (const auto& c : big) {
    const std::string file = temp.Append("big");
    ASSERT_EQ(nbase::WriteFile(file, c.content), static_cast<int>(c.content.size()));
    std::string md5;
    nbase::CalculateFileMd5(file, md5);
    EXPECT_EQ(md5, c.md5) << c.content.size();
  }
  // A missing file leaves the output alone. An empty file still yields a digest, so a string that
  // is empty both before and after the call means that none was computed.
  std::string untouched = "keep";
  nbase::CalculateFileMd5(temp.Append("missing"), untouched);
  EXPECT_EQ(untouched, "keep");
}

TEST_F(FileUtil, ClearFileAtThreshold) {
  ScopedTempDir temp;
  const std::string small = temp.Append("small"), large = temp.Append("large");
  ASSERT_EQ(nbase::WriteFile(small, std::string(99, 'x')), 99);
  ASSERT_EQ(nbase::WriteFile(large, std::string(100, 'x')), 100);
  // The threshold is inclusive: with a limit of 100, the file of 99 bytes stays whole and the one
  // of exactly 100 is emptied.
  base::extension::ClearFile(small, 100);
  base::extension::ClearFile(large, 100);
  base::extension::ClearFile(temp.path(), 0);  // a folder is left alone
  EXPECT_EQ(nbase::GetFileSize(small), 99);
  EXPECT_EQ(nbase::GetFileSize(large), 0);
  EXPECT_TRUE(nbase::FilePathIsExist(temp.path(), true));
}

TEST_F(FileUtil, ScopedFileClosesAndEnumeratorMatches) {
  ScopedTempDir temp;
  {
    // The size is checked only after this block, because the byte from fputs may sit in the stdio
    // buffer until the file is closed.
    nbase::ScopedFile file(temp.Append("a.log"), "wb");
    ASSERT_TRUE(file.is_valid());
    fputs("x", file.get());
  }
  EXPECT_EQ(nbase::GetFileSize(temp.Append("a.log")), 1);
  nbase::ScopedFile none(temp.Append("missing"), "rb");
  EXPECT_FALSE(none.is_valid());
  // Hands the stream that OpenFile returns to the holder, which was empty until now; the reset
  // without an argument below leaves it null again.
  none.reset(nbase::OpenFile(temp.Append("a.log"), "rb"));
  EXPECT_TRUE(none.is_valid());
  none.reset();
  EXPECT_EQ(none.get(), nullptr);

  ASSERT_EQ(nbase::WriteFile(temp.Append("noext"), "y"), 1);
  ASSERT_TRUE(nbase::CreateDirectory(temp.Append("sub.d")));
  ASSERT_EQ(nbase::WriteFile(temp.Append("sub.d/deep.txt"), "z"), 1);
  std::set<std::string> found;
  // The pattern is taken literally and needs a dot in the name, so "noext" does not match. "sub.d"
  // matches but is a folder, and "deep.txt" lies below the one level searched.
  nbase::FileEnumerator files(temp.path(), false, base::FileEnumerator::FILES, "*.*");
  // An empty path marks the end of the enumeration. Names are collected in a set, so the order in
  // which entries arrive does not matter.
  for (base::FilePath p = files.Next(); !p.empty(); p = files.Next()) found.insert(p.BaseName().value());
  EXPECT_EQ(found, (std::set<std::string>{"a.log"}));

  found.clear();
  // An empty pattern filters nothing out, and the recursive search now reaches "deep.txt" inside
  // "sub.d".
  nbase::FileEnumerator all(temp.path(), true, base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES, "");
  for (base::FilePath p = all.Next(); !p.empty(); p = all.Next()) found.insert(p.BaseName().value());
  EXPECT_EQ(found, (std::set<std::string>{"a.log", "noext", "sub.d", "deep.txt"}));

  // A folder that does not exist behaves like an empty one: the first call already returns the end
  // marker.
  nbase::FileEnumerator missing(temp.Append("nope"), true, base::FileEnumerator::FILES, "");
  EXPECT_TRUE(missing.Next().empty());
}


TEST_F(FileUtil, SettingsAreNormalised) {
  // Backslashes become slashes and a closing separator is added, so callers can append a name
  // directly to what the getter returns.
  base::extension::SetLocalAppDataDir("C:\\data");
  EXPECT_EQ(base::extension::GetLocalAppDataDir(), "C:/data/");
  // Empty must stay empty and not become "/", because an empty value is what selects the fallback
  // to the user's data folder.
  base::extension::SetLocalAppDataDir("");
  EXPECT_EQ(base::extension::GetLocalAppDataDir(), "");
  base::extension::SetAppInstallDir("/opt/app");
  EXPECT_EQ(base::extension::GetAppInstallDir(), "/opt/app/");
}

// GetAppDataPath joins the local folder, the custom name and the default name;
// GetAppCustomDataPath stops after the custom name. An empty custom name is replaced by the
// default, which is why it then appears twice. With "Mine" the two paths are "/tmp/x/Mine/YUB/"
// and "/tmp/x/Mine/".
TEST_F(FileUtil, AppDataPathNamesTheFolderTwice) {
  base::extension::SetLocalAppDataDir("/tmp/x/");
  base::extension::SetCustomAppDataDirName("");
  EXPECT_EQ(base::extension::GetAppDataPath(), "/tmp/x/YUB/YUB/");
  EXPECT_EQ(base::extension::GetAppCustomDataPath(), "/tmp/x/YUB/");
  EXPECT_EQ(base::extension::GetCustomAppDataDirName(), "YUB/");
  base::extension::SetCustomAppDataDirName("Mine");
  EXPECT_EQ(base::extension::GetAppDataPath(), "/tmp/x/Mine/YUB/");
  EXPECT_EQ(base::extension::GetAppCustomDataPath(), "/tmp/x/Mine/");
  EXPECT_EQ(base::extension::DefaultAppDataDirName(), "YUB/");
}

// A host's full data path, as both SDK libraries take it.
TEST_F(FileUtil, CustomAppDataPathSplitsOffItsLastFolder) {
  // local and name are what the two settings must hold after the split. A closing separator makes
  // no difference, and a backslash inside the last folder is dropped rather than treated as a
  // separator: "da\\ta" ends up as "data/". The root has no last folder to split off, so the local
  // folder is empty and the name reads as the default.
  const struct {
    const char* path;
    const char* local;
    const char* name;
  } cases[] = {
      {"/home/u/data", "/home/u/", "data/"},
      {"/home/u/data/", "/home/u/", "data/"},
      {"/home/u/da\\ta", "/home/u/", "data/"},
      {"/data", "/", "data/"},
      {"/", "", "YUB/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    base::extension::SetCustomAppDataPath(c.path);
    EXPECT_EQ(base::extension::GetLocalAppDataDir(), c.local);
    EXPECT_EQ(base::extension::GetCustomAppDataDirName(), c.name);
  }
  base::extension::SetLocalAppDataDir("");
  base::extension::SetCustomAppDataDirName("");
}

TEST_F(FileUtil, UnsetLocalFolderFallsBackToUserDataFolder) {
  const char* old = getenv("XDG_DATA_HOME");
  // Copied because setenv may change or release the text that getenv pointed to. Afterwards old
  // serves only to tell whether the variable was set.
  const std::string saved_xdg = old ? old : "";
  base::extension::SetLocalAppDataDir("");
  base::extension::SetCustomAppDataDirName("");
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(base::extension::GetSysLocalAppDataDir(), "/xdg/data/");
  EXPECT_EQ(base::extension::GetAppDataPath(), "/xdg/data/YUB/YUB/");
  // Both paths come from the one fallback folder: neither is relative.
  EXPECT_EQ(base::extension::GetAppCustomDataPath(), "/xdg/data/YUB/");
  base::extension::SetCustomAppDataDirName("Mine");
  EXPECT_EQ(base::extension::GetAppCustomDataPath(), "/xdg/data/Mine/");
  EXPECT_EQ(base::extension::GetAppDataPath(), "/xdg/data/Mine/YUB/");
  base::extension::SetCustomAppDataDirName("");
  // A relative value is ignored, as the XDG rules ask, and the folder becomes ".local/share/"
  // under HOME. Without a HOME there is nothing to compare with, so that check is skipped.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  const char* home = getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(base::extension::GetSysLocalAppDataDir(), nbase::FilePathAsEndWithSeparator(home) + ".local/share/");
  }
  // A variable that was unset is removed again instead of being left empty, so later cases see the
  // environment as it was.
  if (old) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

TEST_F(FileUtil, ModulePathIsTheLibrary) {
  const std::string path = base::extension::GetCurrentModulePathName();
  // Loaded by its versioned SONAME.
  EXPECT_EQ(base::extension::GetCurrentModuleName(), "libzorvane.so.1");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_TRUE(nbase::FilePathIsExist(path, false));
  // The directory comes with its closing separator, so adding the module name gives back the full
  // path.
  const std::string dir = base::extension::GetCurrentModuleDirectory();
  EXPECT_EQ(dir + "libzorvane.so.1", path);
}

// Other writers on the machine move a volume's free space while a case runs.
constexpr int64_t kFreeSpaceSlackMiB = 16;

int64_t MiBFreeOn(const std::string& folder) {
  struct statvfs stats;
  if (statvfs(folder.c_str(), &stats) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. It is widened to
  // 64 bits before the multiplication so that large volumes do not overflow, and the result is
  // rounded down: 1,000,000 blocks of 4096 bytes are 3906.25 MiB, returned as 3906.
  return static_cast<int64_t>(static_cast<uint64_t>(stats.f_bavail) * stats.f_frsize / 1048576);
}

// The data folder may be a volume of its own (here: a link to one), and the
// space that counts is where its files go, not the space above it.
TEST_F(FileUtil, FolderVolumeFreeSpaceIsThatOfTheFolderItself) {
  ScopedTempDir dir;
  // May be empty. Then elsewhere stays null, no link is made, and the two rows that go through the
  // link are skipped instead of failing.
  const std::string other = ScopedTempDir::AnotherVolume();
  std::unique_ptr<ScopedTempDir> elsewhere;
  if (!other.empty()) {
    elsewhere = std::make_unique<ScopedTempDir>(other);
    ASSERT_EQ(0, symlink(elsewhere->path().c_str(), dir.Append("linked").c_str()));
  }
  // A folder that does not exist yet is answered by its nearest existing parent: "missing/deeper/"
  // by the temporary folder, and "linked/missing" by the volume the link leads to, not the one
  // that holds the link.
  struct Case {
    std::string folder;
    std::string measured;  // the folder whose volume answers
  } cases[] = {
      {dir.path(), dir.path()},
      {dir.Append("missing/deeper/"), dir.path()},
      {dir.Append("linked/"), elsewhere ? elsewhere->path() : ""},
      {dir.Append("linked/missing"), elsewhere ? elsewhere->path() : ""},
  };
  for (const Case& c : cases) {
    if (c.measured.empty()) continue;  // no second volume on this machine
    SCOPED_TRACE(c.folder);
    // Taken right before the call under test to keep the two readings close together; a failed
    // reading gives -1 and stops the case at the next line.
    const int64_t expected = MiBFreeOn(c.measured);
    ASSERT_GE(expected, 0);
    EXPECT_NEAR(base::extension::GetFolderVolumeFreeSpace(c.folder), expected, kFreeSpaceSlackMiB);
  }
  // An empty path yields 0 rather than the free space of the working directory.
  EXPECT_EQ(base::extension::GetFolderVolumeFreeSpace(""), 0);
}

// base::FilePath splits differently from the nbase helpers. A closing separator is ignored, so
// "/a/b/" has the base name "b", while FilePathApartFileName finds no name in "a/". A bare name
// has "." as its directory, and the root is both its own directory and its own base name.
TEST_F(FileUtil, BaseFilePathParts) {
  struct Case {
    std::string path, dir, base, ext;
  } cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a/b/", "/a", "b", ""},
      {"c", ".", "c", ""},
      {"/", "/", "/", ""},
      {"/x", "/", "x", ""},
  };
  for (const auto& c : cases) {
    const base::FilePath p(c.path);
    EXPECT_EQ(p.DirName().value(), c.dir) << c.path;
    EXPECT_EQ(p.BaseName().value(), c.base) << c.path;
    EXPECT_EQ(p.Extension(), c.ext) << c.path;
  }
  EXPECT_EQ(base::FilePath("a").Append("b").value(), "a/b");
  EXPECT_EQ(base::FilePath("a/").Append("b").value(), "a/b");
  EXPECT_EQ(base::FilePath("a").AsEndingWithSeparator().value(), "a/");
  // Only a component that is exactly ".." counts as a parent reference; "..b" is an ordinary name
  // that starts with two dots.
  EXPECT_TRUE(base::FilePath("a/../b").ReferencesParent());
  EXPECT_FALSE(base::FilePath("a/..b").ReferencesParent());
}

}  // namespace
