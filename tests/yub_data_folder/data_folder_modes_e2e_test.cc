// Every file the library makes in its folders (stores, their journals and
// backups, settings, logs, temporary files) is readable and writable by its
// owner only, and every folder is its owner's only, whatever the umask.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_user.h"

namespace {

using testing_support::LoginHost;

void RecordAck(const char* text, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("ack", text);
}
void RecordRelation(int code, const char*, bool, const char*, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("relation", std::to_string(code).c_str());
}

std::string TextMessage(const std::string& id) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = id;
  msg["msg_body"] = "hello bob";
  return Json::FastWriter().write(msg);
}

// Everything below `root` whose mode is not the owner's alone: "path mode".
std::vector<std::string> WiderThanTheOwner(const std::string& root, std::map<std::string, int>& seen) {
  std::vector<std::string> wider;
  namespace fs = std::filesystem;
  std::vector<fs::path> entries{root};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    entries.push_back(entry.path());
  for (const fs::path& path : entries) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
      continue;  // gone meanwhile (a journal)
    const int mode = st.st_mode & 07777;
    const bool folder = S_ISDIR(st.st_mode);
    seen[path.filename().string()] = mode;
    if (mode != (folder ? 0700 : 0600) || !(folder || S_ISREG(st.st_mode))) {
      char text[16];
      snprintf(text, sizeof(text), " %04o", mode);
      wider.push_back(path.string() + text);
    }
  }
  return wider;
}

class DataFolderModesE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    // The system data folder (where the device store lies) is a test folder
    // too, and the umask takes nothing away: any mode that is not set
    // outright shows.
    system_data_ = temp_.Append("system_data");
    ASSERT_EQ(0, setenv("XDG_DATA_HOME", system_data_.c_str(), 1));
    saved_umask_ = umask(0);
    StartServer(Network::kDown);
  }
  void TearDown() override {
    YubDevServerFixture::TearDown();
    umask(saved_umask_);
    unsetenv("XDG_DATA_HOME");
  }

  std::string system_data_;
  mode_t saved_umask_ = 0;
};

TEST_F(DataFolderModesE2E, EveryFileAndFolderIsTheOwnersOnlyAfterALoginAndMessages) {
  LoginHost& host = NewHost();
  ASSERT_TRUE(InitWithServer());
  yub_talk_reg_ack_cb(nullptr, RecordAck, &host);
  ASSERT_TRUE(host.LoginAndWait("alice"));
  for (const char* id : {"m1", "m2", "m3"}) {
    yub_talk_send_msg(TextMessage(id).c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(host.WaitFor("ack", [id](const Json::Value& ack) { return ack["msg_id"].asString() == id; })) << id;
  }
  // Kept in the user's document, which the logout writes.
  yub_user_set_mute("bob", true, "", RecordRelation, &host);
  ASSERT_TRUE(host.WaitForCount("relation", 1));

  // Walked while logged in, with the stores open, and again once the library
  // has logged out, ended and written what it keeps until then.
  struct Moment {
    const char* name;
    std::vector<const char*> must_be_there;
  };
  const std::vector<const char*> stores = {"msg.db", "msg.db.bk", "session_data.db", "key_conf.db", "fdev.db",
                                           "yub.log.yub_mmap", "db_file.back"};
  std::vector<const char*> kept = stores;
  kept.insert(kept.end(), {"core_user.dat", "core_local_user.dat"});
  const Moment moments[] = {{"logged in", stores}, {"after logout and clean-up", kept}};
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    if (&moment != &moments[0]) {
      host.Logout(1);
      ASSERT_TRUE(host.WaitForCount("logout", 1));
      Cleanup();
    }
    std::map<std::string, int> seen;
    std::vector<std::string> wider;
    // The stores' backups are written on their own thread after the login:
    // walk again until every expected file is there (or give up and report).
    auto all_there = [&] {
      for (const char* name : moment.must_be_there)
        if (!seen.count(name))
          return false;
      return true;
    };
    (void)testing_support::PollUntil([&] {
      seen.clear();
      wider.clear();
      for (const std::string& root : {data_folder(), system_data_})
        for (std::string& path : WiderThanTheOwner(root, seen))
          wider.push_back(std::move(path));
      return all_there();
    });
    EXPECT_TRUE(wider.empty()) << ::testing::PrintToString(wider);
    for (const char* name : moment.must_be_there)
      EXPECT_EQ(seen.count(name), 1u) << name << " was not made" << ::testing::PrintToString(seen);
  }
}

}  // namespace
