// An upload whose connection dropped part-way, in a library that was then
// cleaned up and whose process ended, resumes in a fresh start-up of the
// library in another process: from the offset the store holds, not from 0,
// guided only by its row in the upload log, which follows it to completion.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "login_peer.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "tests/yub_transfer/token_upload.h"

namespace transfer_test {
namespace {

using testing_support::DevObjectStore;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "CODE SUCCESS UPLOADED_SIZE BUCKET/OBJECT" of the peer's "uploaded" line.
struct Uploaded {
  int code = 0;
  int success = -1;
  int64_t size = -1;
  std::string object;
};

Uploaded ReadUploaded(const std::string& text) {
  Uploaded uploaded;
  std::istringstream words(text);
  words >> uploaded.code >> uploaded.success >> uploaded.size >> uploaded.object;
  return uploaded;
}

class TransferResume : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }

  // A host of the library in a child process, logged in as alice; every host
  // of this test shares one data folder, so one ulk.db.
  std::unique_ptr<login_test::LoginPeer> StartHost() {
    auto host = std::make_unique<login_test::LoginPeer>(temp_.Append("host"), server_.HostSettingsJson(), "alice",
                                                        "alice-token");
    EXPECT_TRUE(host->WaitForLine("logged-in", nullptr));
    return host;
  }

  // Asks `host` for the row of `task`: "STATUS CONTEXT".
  static std::string Row(login_test::LoginPeer& host, const std::string& task) {
    host.Send("row " + task);
    std::string row;
    EXPECT_TRUE(host.TakeLine("row ", &row));
    return row;
  }
};

TEST_F(TransferResume, AfterTheLibraryRestartsInAnotherProcess) {
  DevObjectStore& store = server_.object_store();
  const std::string path = temp_.Append("upload.bin");
  ASSERT_TRUE(WriteRandomFile(path, 1024 * 1024));
  const std::string task = "restarted-upload";
  const std::string arguments = " " + task + " " + path + " " + store.base_url();
  // A fresh process starts at gear 1: 32 KiB and 64 KiB are stored, the
  // third block's connection drops.
  const int64_t held = (32 + 64) * 1024;
  store.FailBlock(2, DevObjectStore::Fault::kDropConnection);

  std::string object;
  {
    std::unique_ptr<login_test::LoginPeer> first = StartHost();
    first->Send("upload" + arguments);
    std::string line;
    ASSERT_TRUE(first->TakeLine("uploaded ", &line));
    const Uploaded failed = ReadUploaded(line);
    EXPECT_EQ(failed.success, 0);
    EXPECT_EQ(failed.size, held);
    object = failed.object;
    const std::string row = Row(*first, task);
    EXPECT_EQ(row.substr(0, 2), "2 ") << row;  // failed, with the context to resume
    EXPECT_NE(row, "2 -");
    first->Send("quit");  // the library is cleaned up and the process ends
    EXPECT_EQ(first->WaitForExit(), 0);
  }
  ASSERT_EQ(store.StoredSize(object.substr(0, object.find('/')), object.substr(object.find('/') + 1)), held);

  const size_t accepted_before = store.accepted_offsets().size();
  {
    std::unique_ptr<login_test::LoginPeer> second = StartHost();
    second->Send("resume" + arguments);
    std::string line;
    ASSERT_TRUE(second->TakeLine("uploaded ", &line));
    const Uploaded done = ReadUploaded(line);
    EXPECT_EQ(done.code, 200);
    EXPECT_EQ(done.success, 1);
    EXPECT_EQ(done.size, 1024 * 1024);
    EXPECT_EQ(done.object, object);
    EXPECT_EQ(Row(*second, task), "3 -");  // completed; no token kept once nothing can resume
    second->Send("quit");
    EXPECT_EQ(second->WaitForExit(), 0);
  }
  const std::vector<int64_t> offsets = store.accepted_offsets();
  ASSERT_GT(offsets.size(), accepted_before);
  EXPECT_EQ(offsets[accepted_before], held);
  const std::string bucket = object.substr(0, object.find('/'));
  const std::string name = object.substr(object.find('/') + 1);
  EXPECT_TRUE(store.IsComplete(bucket, name));
  EXPECT_TRUE(FileBytes(store.ObjectPath(bucket, name)) == FileBytes(path));
}

}  // namespace
}  // namespace transfer_test
