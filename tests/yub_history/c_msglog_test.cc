/*
 * Drives the message history's C functions and checks what they report back. The fixture starts
 * the thread registered under kMsglogThreadId, where queued calls are carried out; each callback
 * turns its arguments into one text line and appends it to the Calls passed as user_data. Tests
 * queue several calls, use Flush to let the thread catch up, then compare the whole list, so a
 * missing, extra or reordered callback fails the test. The list has no lock, which is why it is
 * read only after Flush.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "support/host_source.h"
#include "tests/yub_history/msg_db_fixture.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_sdk/yub_msglog.h"

namespace msg_db_test {
namespace {

using yub::service::MsgLog;

// What the host's callbacks received, in order.
struct Calls {
  std::vector<std::string> lines;
};

// Casting const away is allowed here because the tests pass the non-const calls_. Neither msg_id
// nor ext may be null, as both are appended to a std::string.
void OnOpt(int code, const char* msg_id, const char* ext, const void* user_data) {
  static_cast<Calls*>(const_cast<void*>(user_data))
      ->lines.push_back("opt " + std::to_string(code) + " " + msg_id + " [" + ext + "]");
}
void OnRes(int code, const char* text, const void* user_data) {
  static_cast<Calls*>(const_cast<void*>(user_data))->lines.push_back("res " + std::to_string(code) + " " + text);
}
void OnQuery(int code, const char* id, int type, const char* result, const char*, const void* user_data) {
  Json::Value parsed;
  (void)yub::ParseJsonString(result, parsed);
  // Each message adds its id and status in the order received, so c2 and c1 with status 6 give
  // "c2:6 c1:6 ". A result without content adds nothing, so a refusal's line ends after the type.
  std::string ids;
  for (const Json::Value& msg : parsed["content"])
    ids += msg["client_msg_id"].asString() + ":" + std::to_string(msg["log_status"].asInt()) + " ";
  static_cast<Calls*>(const_cast<void*>(user_data))
      ->lines.push_back("query " + std::to_string(code) + " " + id + " " + std::to_string(type) + " " + ids);
}
void OnSingle(int code, const char* msg_id, const char* result, const char*, const void* user_data) {
  Json::Value parsed;
  (void)yub::ParseJsonString(result, parsed);
  static_cast<Calls*>(const_cast<void*>(user_data))
      ->lines.push_back("single " + std::to_string(code) + " " + msg_id + " " + parsed["local_ext"].asString());
}
void OnProgress(int64_t done, int64_t total, const char*, const void* user_data) {
  static_cast<Calls*>(const_cast<void*>(user_data))
      ->lines.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
}

class CMsglog : public MsgDbTest {
 protected:
  CMsglog() : thread_(base::extension::CreateFrameworkThread(yub::kMsglogThreadId, "msglog")) {
    EXPECT_TRUE(thread_->Start());
    // Waits here so that calls queued by the test body find the thread running.
    thread_->WaitUntilThreadStarted();
  }
  // Work still queued may write to calls_, so the thread is drained and stopped before the members
  // are destroyed.
  ~CMsglog() override {
    Flush();
    thread_->Stop();
  }
  // Relies on tasks running in the order posted: once this one signals, those before it are done.
  // After a failed post nobody would signal, so it does not wait.
  void Flush() {
    base::WaitableEvent done(false, false);
    if (nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [&done] { done.Signal(); }))
      done.Wait();
  }
  std::unique_ptr<nbase::FrameworkThread> thread_;
  Calls calls_;
};

// The refused calls come first because they append from the test's own thread; placed later, they
// could collide with appends from the msglog thread.
TEST_F(CMsglog, InsertQueryUpdateAndDeleteThroughTheCInterface) {
  // Refused at once on this thread: a message that is no object, a type list that is no array.
  yub_msglog_insert_msglog_async("peer", "[not an object]", false, nullptr, OnOpt, &calls_);
  yub_msglog_query_the_message_of_the_specified_type_async(0, "peer", 10, 0, 0, "", false, "{}", nullptr, OnQuery,
                                                           &calls_);
  yub_msglog_insert_msglog_async(
      "peer", R"({"client_msg_id":"c1","to_type":0,"to_accid":"peer","time":10,"msg_body":"hi","log_status":6})",
      false, nullptr, OnOpt, &calls_);
  yub_msglog_insert_msglog_async(
      "peer", R"({"client_msg_id":"c2","to_type":0,"to_accid":"peer","time":20,"msg_body":"yo","log_status":6})",
      false, nullptr, OnOpt, &calls_);
  yub_msglog_update_localext_async("c1", "mine", nullptr, OnOpt, &calls_);
  yub_msglog_query_msg_by_id_async("c1", nullptr, OnSingle, &calls_);
  yub_msglog_query_msg_async("peer", 0, 10, 0, nullptr, OnQuery, &calls_);
  yub_msglog_delete_async("peer", 0, "c2", nullptr, OnOpt, &calls_);
  yub_msglog_query_msg_async("peer", 0, 10, 0, R"({"reverse":true})", OnQuery, &calls_);
  // Equal timestamps, 5 and 5, are expected to be refused with 414 and the reason as text.
  yub_msglog_delete_by_time_async("peer", 0, 5, 5, nullptr, OnRes, &calls_);
  yub_msglog_query_the_message_of_the_specified_type_async(0, "peer", 10, 0, 0, "", false, "[0]", nullptr, OnQuery,
                                                           &calls_);
  Flush();
  // The first refusal has an empty id and ext, hence the two spaces and bare brackets.
  EXPECT_EQ((std::vector<std::string>{"opt 414  []", "query 414 peer 0 ", "opt 200 c1 []", "opt 200 c2 []",
                                      "opt 200 c1 []", "single 200 c1 mine", "query 200 peer 0 c2:6 c1:6 ",
                                      "opt 200 c2 []", "query 200 peer 0 c1:6 ",
                                      "res 414 timestamp2 == timestamp1 or session_id is empty",
                                      "query 200 peer 0 c1:6 "}),
            calls_.lines);
}

TEST_F(CMsglog, ExportThenImportWithProgress) {
  for (int i = 0; i < 3; ++i) {
    MsgLog log = Row("e" + std::to_string(i), "peer", "0", i + 1, 2);
    ASSERT_TRUE(store()->WriteLog(log));
  }
  const std::string copy = core_.data_directory() + "/copy.db";
  yub_msglog_export_db_async(copy.c_str(), nullptr, OnRes, &calls_);
  Flush();
  yub_msglog_delete_all_async(false, nullptr, OnRes, &calls_);
  yub_msglog_import_db_async(copy.c_str(), nullptr, OnRes, &calls_, OnProgress, &calls_);
  // A null path is expected to give 10600, and the read-all after it must still succeed.
  yub_msglog_import_db_async(nullptr, nullptr, OnRes, &calls_, nullptr, nullptr);
  yub_msglog_read_all_async(nullptr, OnRes, &calls_);
  Flush();
  EXPECT_EQ((std::vector<std::string>{"res 200 ", "res 200 ", "progress 3/3", "res 200 ", "res 10600 ", "res 200 "}),
            calls_.lines);
  // e2 was written before the delete-all, so finding it now shows that the import brought it back.
  MsgLog back;
  EXPECT_TRUE(store()->QueryLogByUUID("e2", back));
}

// A history file to import that is no regular file (a FIFO, with or without
// a writer, a device, a folder, nothing) is refused at once with 10600,
// never waited on: the store's connection is not held by it.
TEST_F(CMsglog, ImportOfAnythingButARegularFileIsRefusedAtOnce) {
  std::vector<std::string> expected;
  for (const auto& row : testing_support::kHostSources) {
    if (row.regular)
      continue;
    SCOPED_TRACE(row.what);
    testing_support::HostSource source(row.kind, core_.data_directory(), "import.db", "");
    yub_msglog_import_db_async(source.path().c_str(), nullptr, OnRes, &calls_, OnProgress, &calls_);
    // Flushed inside the loop because source lives for one turn only, and the import must be
    // finished with its path by then.
    Flush();
    expected.push_back("res 10600 ");
  }
  yub_msglog_read_all_async(nullptr, OnRes, &calls_);
  Flush();
  // The closing 200 shows that the store still answers after the refusals. A progress line from
  // any of them would break the comparison.
  expected.push_back("res 200 ");
  EXPECT_EQ(expected, calls_.lines);
}

}  // namespace
}  // namespace msg_db_test
