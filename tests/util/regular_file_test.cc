// The helpers for files written beside a path others may write: whatever is
// put at a name (a link to a file outside, a link to nowhere, a folder, a
// pipe), nothing outside is ever opened, measured or moved through it.
#include "base/files/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "support/scoped_temp_dir.h"

namespace {

using testing_support::ScopedTempDir;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsRegular(const std::string& path) {
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
}

// What is at a name before a helper meets it.
enum class Entry { kNothing, kRegularFile, kLinkOutside, kHardLinkOutside, kDanglingLink, kFolder, kPipe };

struct Case {
  const char* what;
  Entry entry;
  bool created;  // CreateNewRegularFile makes a file there
  bool opened;   // OpenRegularFile opens it, GetRegularFileSize measures it, MoveRegularFile moves it
};

class RegularFile : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    outside_ = dir_.Append("outside.txt");
    std::ofstream(outside_) << "outside";
    name_ = dir_.Append("name");
    Put();
  }
  void Put() {
    std::error_code ignored;
    std::filesystem::remove_all(name_, ignored);
    switch (GetParam().entry) {
      case Entry::kNothing:
        break;
      case Entry::kRegularFile:
        std::ofstream(name_) << "stale";
        break;
      case Entry::kLinkOutside:
        std::filesystem::create_symlink(outside_, name_);
        break;
      case Entry::kHardLinkOutside:
        std::filesystem::create_hard_link(outside_, name_);
        break;
      case Entry::kDanglingLink:
        std::filesystem::create_symlink(dir_.Append("nowhere"), name_);
        break;
      case Entry::kFolder:
        std::filesystem::create_directory(name_);
        break;
      case Entry::kPipe:
        ASSERT_EQ(mkfifo(name_.c_str(), 0600), 0);
        break;
    }
  }
  bool OutsideKept() const {
    return ReadAll(outside_) == "outside" && !std::filesystem::exists(dir_.Append("nowhere"));
  }

  ScopedTempDir dir_;
  std::string outside_;
  std::string name_;
};

TEST_P(RegularFile, NeverGoesThroughWhatIsAtTheName) {
  const Case& c = GetParam();
  FILE* created = base::CreateNewRegularFile(base::FilePath(name_), false);
  EXPECT_EQ(created != nullptr, c.created);
  if (created) {
    const base::RegularFileId id = base::RegularFileIdOf(created);
    EXPECT_TRUE(id.valid);
    fputs("new", created);
    EXPECT_TRUE(base::CloseFile(created));
    EXPECT_TRUE(IsRegular(name_));
    EXPECT_EQ(ReadAll(name_), "new");
    // Only that very file moves by its id.
    EXPECT_TRUE(base::MoveRegularFile(base::FilePath(name_), base::FilePath(dir_.Append("moved")), id));
    EXPECT_EQ(ReadAll(dir_.Append("moved")), "new");
  }
  EXPECT_TRUE(OutsideKept());

  Put();
  FILE* opened = base::OpenRegularFile(base::FilePath(name_), true);
  EXPECT_EQ(opened != nullptr, c.opened);
  EXPECT_TRUE(base::CloseFile(opened));
  int64_t size = -1;
  EXPECT_EQ(base::GetRegularFileSize(base::FilePath(name_), &size), c.opened);
  // A regular file at the name that is not the one expected stays.
  ASSERT_TRUE(base::WriteNewRegularFile(base::FilePath(dir_.Append("other")), "other"));
  FILE* other_file = base::OpenRegularFile(base::FilePath(dir_.Append("other")), false);
  const base::RegularFileId other = base::RegularFileIdOf(other_file);
  EXPECT_TRUE(base::CloseFile(other_file));
  if (c.opened) {
    EXPECT_FALSE(base::MoveRegularFile(base::FilePath(name_), base::FilePath(dir_.Append("target")), other));
  }
  EXPECT_EQ(base::MoveRegularFile(base::FilePath(name_), base::FilePath(dir_.Append("target"))), c.opened);
  EXPECT_EQ(IsRegular(dir_.Append("target")), c.opened);
  EXPECT_TRUE(OutsideKept());
}

INSTANTIATE_TEST_SUITE_P(Entries, RegularFile,
                         ::testing::Values(Case{"nothing", Entry::kNothing, true, false},
                                           Case{"a stale file", Entry::kRegularFile, true, true},
                                           Case{"a link to a file outside", Entry::kLinkOutside, true, false},
                                           Case{"a hard link to a file outside", Entry::kHardLinkOutside, true, false},
                                           Case{"a link to nowhere", Entry::kDanglingLink, true, false},
                                           Case{"a folder", Entry::kFolder, false, false},
                                           Case{"a pipe", Entry::kPipe, true, false}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// Another writer of the folder may put an entry at the name between the
// move's check and its rename, which then moves that entry instead: it is
// taken off the target again, the move fails, and the file outside stays as
// it was, with no other name.
TEST(RegularFileMove, AnEntryRacedInAtTheRenameIsTakenOffTheTarget) {
  struct Race {
    const char* what;
    bool hard;  // a hard link, else a symbolic one
  };
  for (const Race& race : {Race{"a link", false}, Race{"a hard link", true}}) {
    SCOPED_TRACE(race.what);
    ScopedTempDir dir;
    const std::string outside = dir.Append("outside.txt");
    std::ofstream(outside) << "outside";
    const std::string from = dir.Append("from");
    const std::string to = dir.Append("to");
    std::ofstream(to) << "the host's";
    FILE* made = base::CreateNewRegularFile(base::FilePath(from), false);
    ASSERT_NE(made, nullptr);
    const base::RegularFileId id = base::RegularFileIdOf(made);
    EXPECT_TRUE(base::CloseFile(made));
    int fired = 0;
    base::SetRegularFileHookForTesting([&](base::RegularFileStep step, const base::FilePath& at) {
      if (step != base::RegularFileStep::kMoving || at.value() != from) return;
      ++fired;
      std::filesystem::remove(from);
      if (race.hard)
        std::filesystem::create_hard_link(outside, from);
      else
        std::filesystem::create_symlink(outside, from);
    });
    EXPECT_FALSE(base::MoveRegularFile(base::FilePath(from), base::FilePath(to), id));
    base::SetRegularFileHookForTesting(nullptr);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(to)));
    EXPECT_EQ(ReadAll(outside), "outside");
    EXPECT_EQ(std::filesystem::hard_link_count(outside), 1u);
  }
}

}  // namespace
