/*
 * Exercises the per-user item store of a core on which Init is never called. The fixture points
 * the core at a temporary folder, gives it a uid and registers one service; a test then opens the
 * document and the "timetag" table, in that order, before it writes or reads. Items are addressed
 * by table name, item key and numbered tag, and what was written has to survive a flush, a logout
 * and a second login.
 */
#include <list>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/core/property.h"
#include "core/core/system_info.h"
#include "core/core/yub_core_registry.h"
#include "core_test_doubles.h"
#include "extension/file_util/file_util.h"
#include "support/scoped_temp_dir.h"

namespace base {
namespace core {
namespace {

using testing_support::RecordingService;

// A core (not started) whose user folder lies in a temporary folder.
class CoreDocument : public ::testing::Test {
 protected:
  // The folder and the uid are set before any test opens the document, since the user folder's
  // path is built from both.
  void SetUp() override {
    core_ = IYubCore_Create(0, "yub core thread", {});
    core_->SetAppDataDirectory(dir_.path());
    core_->SetUid(std::string("1001"));
    // After registration this pointer is only borrowed: Logout takes the service down, so a test
    // that logs out needs a new one to go on.
    service_ = new RecordingService(5);
    ASSERT_TRUE(core_->RegisterService(service_));
  }
  void OpenUserData() {
    core_->OpenDocument();
    ASSERT_TRUE(core_->IsDocumentLoad());
    core_->OpenData(service_, "timetag", /*persistent=*/true, false, false);
  }

  testing_support::ScopedTempDir dir_;
  std::shared_ptr<IYubCore> core_;
  RecordingService* service_ = nullptr;
};

TEST_F(CoreDocument, NothingWorksBeforeTheDocumentIsOpened) {
  EXPECT_FALSE(core_->IsDocumentLoad());
  EXPECT_FALSE(core_->OpenData(service_, "timetag", true, false, false));
  core_->SetDataItemTag("timetag", "a", 1, "x", false);
  EXPECT_FALSE(core_->HasDataItem("timetag", "a"));
  // Two default items act as a marker: a call that cleared or refilled the list would change its
  // size.
  std::list<Property> items(2);
  core_->GetItemDatas("timetag", items);
  EXPECT_EQ(items.size(), 2u) << "outputs are left untouched";
  EXPECT_FALSE(core_->FlushDocument());
  EXPECT_TRUE(core_->IsFlushedDocumentWhenExcuteLogout());
}

TEST_F(CoreDocument, OpenDocumentMakesTheUserFolderAndLoads) {
  OpenUserData();
  const std::string folder = core_->GetUserDirectory();
  EXPECT_EQ(folder, dir_.path() + "/" + GetMD5("1001") + "/");
  EXPECT_TRUE(nbase::FilePathIsExist(folder, true));
}

TEST_F(CoreDocument, NumberTagsRoundTripAsDecimalText) {
  OpenUserData();
  core_->SetDataItemTag("timetag", "id", 5, 42u, false);
  std::string text;
  bool found = false;
  core_->GetDataItemTag("timetag", "id", 5, text, &found);
  EXPECT_EQ(text, "42");
  EXPECT_TRUE(found);

  // A tag reads as a number only if its whole text is decimal and fits uint32_t: 4294967295 still
  // passes, 4294967296 is one too many and gives 0, as do "12x" and "-1".
  const struct {
    const char* stored;
    uint32_t number;
  } table[] = {{"7", 7}, {"4294967295", 4294967295u}, {"4294967296", 0}, {"abc", 0}, {"12x", 0},
               {"-1", 0}};
  for (const auto& row : table) {
    core_->SetDataItemTag("timetag", "id", 6, row.stored, false);
    // Preset to 99 so that a 0 must have been written by the call. A stored but unreadable text
    // also gives 0, and only the found flag tells it from a missing tag.
    uint32_t number = 99;
    core_->GetDataItemTag("timetag", "id", 6, number, &found);
    EXPECT_EQ(number, row.number) << row.stored;
    EXPECT_TRUE(found);
  }
  uint32_t missing = 99;
  core_->GetDataItemTag("timetag", "id", 9, missing, &found);
  EXPECT_EQ(missing, 0u);
  EXPECT_FALSE(found);
}

TEST_F(CoreDocument, ItemsRoundTripAndListsAreReplaced) {
  OpenUserData();
  Property a;
  a.put_string(1, "one");
  a.put_uint32(2, 2);
  core_->SetDataItem("timetag", "a", a, false);
  Property b;
  b.put_string(1, "bee");
  core_->SetDataItem("timetag", "b", b, false);

  // Tag 9 is not in the stored item, so equality below proves that a read replaces the old
  // contents instead of merging into them.
  Property read;
  read.put_string(9, "stale");
  core_->GetDataItem("timetag", "a", read);
  EXPECT_EQ(read.props, a.props);

  std::list<Property> items(3);
  core_->GetItemDatas("timetag", items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items.front().get_string(1), "one");
  EXPECT_EQ(items.back().get_string(1), "bee");

  std::list<std::string> visited;
  core_->ForeachDataItem("timetag", [&](const Property& item) { visited.push_back(item.get_string(1)); });
  EXPECT_EQ(visited, (std::list<std::string>{"one", "bee"}));

  // With the same key given twice exactly that item goes: "a" is deleted and "b" stays.
  core_->DeleteItemDatas("timetag", "a", "a");
  EXPECT_FALSE(core_->HasDataItem("timetag", "a"));
  EXPECT_TRUE(core_->HasDataItem("timetag", "b"));
  core_->DeleteDataItem("timetag", "b", false);
  EXPECT_FALSE(core_->HasDataItem("timetag", "b"));
}

TEST_F(CoreDocument, SecondFlushWithoutChangesAnswersFalse) {
  OpenUserData();
  core_->SetDataItemTag("timetag", "t", 1, "100", false);
  EXPECT_TRUE(core_->FlushDocument());
  EXPECT_FALSE(core_->FlushDocument());
}

TEST_F(CoreDocument, LogoutFlushesWithdrawsAndTheNextLoginReadsItBack) {
  OpenUserData();
  core_->SetDataItemTag("timetag", "t", 1, "100", false);
  core_->Logout(false);  // unloads the service (closing nothing) and flushes
  EXPECT_TRUE(core_->IsFlushedDocumentWhenExcuteLogout());
  EXPECT_FALSE(core_->HasDataItem("timetag", "t"));
  EXPECT_FALSE(core_->IsDocumentLoad());

  auto* service = new RecordingService(5);
  ASSERT_TRUE(core_->RegisterService(service));
  core_->SetUid(std::string("1001"));
  core_->OpenDocument();
  EXPECT_TRUE(core_->OpenData(service, "timetag", true, false, false));
  std::string value;
  core_->GetDataItemTag("timetag", "t", 1, value, nullptr);
  EXPECT_EQ(value, "100");
}

}  // namespace
}  // namespace core
}  // namespace base
