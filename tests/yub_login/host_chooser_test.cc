/*
 * Checks how one server address is chosen from several and how one is stored. The chooser needs no
 * setup, so its test drives objects through resets and reported failures and reads the host after
 * each step. The store works on the library's data folder, so its test runs in a fixture that
 * first points that folder at a temporary one.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/core/global_config.h"
#include "extension/file_util/path_util.h"
#include "support/scoped_temp_dir.h"
#include "yub_service/service/lbs/host_chooser.h"
#include "yub_service/service/lbs/host_db.h"

namespace yub {
namespace service {
namespace {

TEST(HostChooser, MovesOnAfterEnoughFailuresThenFallsBackToTheDefault) {
  HostChooser empty("default:1", 1);
  EXPECT_EQ(empty.GetHost(), "default:1");
  EXPECT_TRUE(empty.NeedResetHost());

  HostChooser chooser("default:1", 1);
  chooser.ResetHosts({"a:1", "b:2"});
  EXPECT_FALSE(chooser.NeedResetHost());
  EXPECT_EQ(chooser.GetHost(), "a:1");
  // With a limit of 1 a single count moves on: from a:1 to b:2, then past the end of the list to
  // the default.
  chooser.AddSwitchCount();
  EXPECT_EQ(chooser.GetHost(), "b:2");
  chooser.AddSwitchCount();
  EXPECT_EQ(chooser.GetHost(), "default:1");
  EXPECT_TRUE(chooser.NeedResetHost());

  // A reset forgets a pending switch.
  chooser.AddSwitchCount();
  chooser.ResetHosts({"c:3"});
  EXPECT_EQ(chooser.GetHost(), "c:3");

  HostChooser patient("d", 3);
  patient.ResetHosts({"a:1", "b:2"});
  patient.AddSwitchCount();
  patient.AddSwitchCount();
  // Two counts stay below the limit of 3, so the host is kept; the third moves it on.
  EXPECT_EQ(patient.GetHost(), "a:1");
  patient.AddSwitchCount();
  EXPECT_EQ(patient.GetHost(), "b:2");

  patient.AddHost("e:5");
  EXPECT_EQ(patient.GetHosts(true), (std::vector<std::string>{"a:1", "b:2", "e:5"}));
  EXPECT_TRUE(patient.GetHosts(false).empty());
}

class HostDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data path follows from this setting, so it comes before the folder is made and the store
    // loaded.
    base::extension::SetLocalAppDataDir(temp_.path());
    ASSERT_TRUE(base::extension::CreateDirectoryRecursively(base::extension::GetAppDataPath()));
    ASSERT_TRUE(store_.Load());
  }
  void TearDown() override { store_.Close(); }

  testing_support::ScopedTempDir temp_;
  HostDB store_;
};

TEST_F(HostDBTest, SaveTwiceKeepsOneRowWithTheSecondAddress) {
  HostData data;
  EXPECT_FALSE(store_.GetHostDataByType(kDefaultHostLink, data));
  data.type = kDefaultHostLink;
  data.address = "first.example";
  data.port = 8080;
  store_.SaveHostData(data);
  data.address = "o'brien.example";  // a quote is stored intact
  data.port = 9090;
  // The type is the same as in the first save, so this replaces that row: the read gives 9090, not
  // 8080.
  store_.SaveHostData(data);
  HostData read;
  ASSERT_TRUE(store_.GetHostDataByType(kDefaultHostLink, read));
  EXPECT_EQ(read.type, kDefaultHostLink);
  EXPECT_EQ(read.address, "o'brien.example");
  EXPECT_EQ(read.port, 9090);
}

}  // namespace
}  // namespace service
}  // namespace yub
