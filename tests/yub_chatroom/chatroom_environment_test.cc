// The chatroom library's data folder and logs, fixed at the first room entry.
#include "yub_chatroom_lib/chatroom/chatroom_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "extension/file_util/path_util.h"
#include "extension/log/log.h"
#include "support/scoped_core_zero.h"
#include "support/scoped_temp_dir.h"

namespace {

using MainLog = nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>;
using HttpLog = nbase::TQLogImpl<nbase::LogFlag<nbase::HttpLog>>;

// gtest builds a new fixture object for each case, so each one gets a temporary folder of its own,
// ready before SetUp runs. The log objects are process-wide singletons, though, and keep what a
// case sets in them.
class ChatroomEnvironment : public ::testing::Test {
 protected:
  // Moves the system data folder into the temporary one, so a bare name such as room_data creates
  // nothing under the user's real home. The final 1 replaces a value already in the environment.
  void SetUp() override { setenv("XDG_DATA_HOME", temp_.Append("xdg").c_str(), 1); }

  testing_support::ScopedTempDir temp_;
};

TEST_F(ChatroomEnvironment, BareNameLiesUnderTheSystemFolderAndAnySeparatorMakesAFullPath) {
  struct Case {
    std::string data_path;
    // Only the start of the folder is compared, so what follows it, such as a closing separator,
    // is left open.
    std::string expected_prefix;
  } cases[] = {
      {"room_data", temp_.Append("xdg") + "/room_data"},
      {temp_.Append("full/path"), temp_.Append("full/path")},
      {temp_.Append("trailing/"), temp_.Append("trailing")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_path);
    yub_chatroom::SetAppDataPath("", c.data_path);
    const std::string folder = base::extension::GetAppDataPath();
    EXPECT_EQ(folder.rfind(c.expected_prefix, 0), 0u) << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
  yub_chatroom::SetAppDataPath("/opt/host/", "name");
  EXPECT_EQ(base::extension::GetAppInstallDir(), "/opt/host/");
}

// A file that cannot be opened reads as empty text. A caller that checks for the absence of a line
// therefore also needs to check for one that must be there.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(ChatroomEnvironment, FirstEntryWithoutTheIMLibraryOpensTheChatroomLogsAtTheGivenLevel) {
  yub_chatroom::SetAppDataPath("", temp_.Append("data"));
  YLOG_APP("written nowhere: no log file yet");
  yub_chatroom::InitLog(6);
  const std::string folder = base::extension::GetAppDataPath();
  EXPECT_EQ(MainLog::GetInstance()->log_path_, folder + "yub_chatroom.log");
  EXPECT_EQ(HttpLog::GetInstance()->log_path_, folder + "yub_chatroom_http.log");
  EXPECT_EQ(MainLog::GetInstance()->log_level_, 6);
  EXPECT_EQ(HttpLog::GetInstance()->log_level_, 6);
  // The file is read back through a separate stream, so lines still held in the log's buffer must
  // reach the disk first.
  MainLog::GetInstance()->log_file_.Flush();
  const std::string text = ReadFile(folder + "yub_chatroom.log");
  EXPECT_NE(text.find("------------------------ chatroom begin ---------------------------"), std::string::npos);
  EXPECT_EQ(text.find("written nowhere"), std::string::npos);

  // Level 0 silences everything, errors included.
  yub_chatroom::InitLog(0);
  EXPECT_FALSE(MainLog::GetInstance()->IsLevelEnabled(nbase::LV_ERR));
}

TEST_F(ChatroomEnvironment, LogsTheIMLibraryOpenedKeepTheirFilesAndItsLevelFloor) {
  // Core 0 is the IM library's, so its presence, with the two paths set by hand below, stands for
  // an IM library that has opened its logs.
  testing_support::ScopedCoreZero im_core;
  MainLog::GetInstance()->log_path_ = temp_.Append("yub.log");
  HttpLog::GetInstance()->log_path_ = temp_.Append("yub_http.log");
  yub_chatroom::SetAppDataPath("", temp_.Append("data"));
  struct Case {
    int requested;
    // Requests of 0 and 2 are raised to LV_APP, while 5 and 6 pass unchanged; without core 0, a
    // request of 0 is applied as it is.
    int applied;
  } cases[] = {{0, nbase::LV_APP}, {2, nbase::LV_APP}, {5, 5}, {6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    yub_chatroom::InitLog(c.requested);
    EXPECT_EQ(MainLog::GetInstance()->log_level_, c.applied);
    EXPECT_EQ(HttpLog::GetInstance()->log_level_, c.applied);
  }
  EXPECT_EQ(MainLog::GetInstance()->log_path_, temp_.Append("yub.log"));
  EXPECT_EQ(HttpLog::GetInstance()->log_path_, temp_.Append("yub_http.log"));
  // The singletons outlive this case, and a later one must not find paths into its deleted folder.
  MainLog::GetInstance()->log_path_.clear();
  HttpLog::GetInstance()->log_path_.clear();
}

}  // namespace
