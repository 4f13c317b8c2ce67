/*
 * Sends system messages through the manager into a store and reads them back as JSON pages, while
 * following the unread counter along the way. Writes take no callback here, so a Flush() has to
 * come before their effect is checked; the other operations answer through a callback, which the
 * fixture's helpers turn into a plain return value. The counter is cached in a shared manager and
 * can differ from the store until an operation reloads it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "tests/yub_session/session_fixture.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/sysmsg/sysmsg_manager.h"

namespace session_test {
namespace {

using yub::SysMsgManager;
using yub::service::SysMsgLog;

// Builds a message in the keyed form the manager takes in. The id goes under key 6 and the time
// under key 0, both unsigned although the parameters are signed.
base::core::Property Sys(int64_t id, int32_t type, int64_t time, const std::string& text = "hello") {
  base::core::Property msg;
  msg.put_uint64(0, static_cast<uint64_t>(time));
  msg.put_int32(1, type);
  msg.put_string(2, "me");
  msg.put_string(3, "peer");
  msg.put_string(4, text);
  msg.put_string(5, "{\"vt\":1}");
  msg.put_uint64(6, static_cast<uint64_t>(id));
  msg.put_int32(7, 1);
  return msg;
}

class SysMsg : public SessionTest {
 protected:
  static SysMsgManager* sysmsg() { return SysMsgManager::GetInstance(); }
  // The manager is a singleton and its counter outlives a test, so it is cleared on both sides to
  // keep counts from leaking between tests.
  void SetUp() override { sysmsg()->ClearUnreadCount(); }
  void TearDown() override { sysmsg()->ClearUnreadCount(); }

  struct Counted {
    // Starts at a value that none of the tests expects, so an answer that was not filled in shows
    // up.
    int32_t code = -1;
    uint32_t count = 0;
    int64_t id = 0;
  };
  // Runs one counting operation and waits for its answer.
  Counted Count(const std::function<void(const SysMsgManager::CountCallback&)>& run) {
    Counted out;
    base::WaitableEvent done(false, false);
    run([&](int32_t code, uint32_t count, const std::string&) {
      out.code = code;
      out.count = count;
      done.Signal();
    });
    done.Wait();
    return out;
  }
  // Needs its own helper because this callback also passes the message id.
  Counted SetStatus(int64_t id, int32_t status) {
    Counted out;
    base::WaitableEvent done(false, false);
    sysmsg()->SetMsglogStatusAsync(id, status, [&](int32_t code, int64_t msg_id, uint32_t count, const std::string&) {
      out.code = code;
      out.id = msg_id;
      out.count = count;
      done.Signal();
    });
    done.Wait();
    return out;
  }
  // Returns the parsed page and puts the number of rows in count. A bound of 0 starts at the
  // newest message; a higher one continues further back.
  Json::Value Page(uint32_t limit, int64_t bound, int32_t* count) {
    Json::Value page;
    base::WaitableEvent done(false, false);
    sysmsg()->QueryLogsAsync(limit, 0, bound, [&](int32_t n, const std::string& json, const std::string&) {
      *count = n;
      EXPECT_TRUE(yub::ParseJsonString(json, page));
      done.Signal();
    });
    done.Wait();
    return page;
  }
};

TEST_F(SysMsg, TypesStoredAndNotStored) {
  EXPECT_TRUE(SysMsgManager::IsStoredType(2));
  EXPECT_TRUE(SysMsgManager::IsStoredType(102));
  for (int32_t type : {4, 100, 101, 103, 1000})
    EXPECT_FALSE(SysMsgManager::IsStoredType(type)) << type;
  // Type 100 is not stored, so of these three messages ids 1 and 3 remain. With id 4 written below
  // that makes the 3 rows expected, all of them unread.
  sysmsg()->WriteMsgsDBAsync({Sys(1, 2, 10), Sys(2, 100, 11), Sys(3, 102, 12, "it's 'quoted'")});
  // The same id again is skipped, not an error.
  sysmsg()->WriteMsgsDBAsync({Sys(1, 2, 10)});
  sysmsg()->WriteMsgDBAsync(Sys(4, 5, 13));
  Flush();
  int32_t count = 0;
  const Json::Value page = Page(10, 0, &count);
  EXPECT_EQ(3, count);
  EXPECT_EQ(3u, page["unread_count"].asUInt());
  ASSERT_EQ(3u, page["content"].size());
  EXPECT_EQ(4, page["content"][0]["msg_id"].asInt64());  // newest first
  EXPECT_EQ("it's 'quoted'", page["content"][1]["msg"].asString());
  EXPECT_EQ(102, page["content"][1]["msg_type"].asInt());
  EXPECT_EQ(0, page["content"][1]["log_status"].asInt());
  std::vector<SysMsgLog> logs;
  ASSERT_EQ(3u, sysmsg_->QueryLogs(10, 0, logs));
  EXPECT_EQ("{\"custom_save_flag\":1}", logs[0].msg_param);
  // A single write of a stored id fails in the store.
  SysMsgLog again = SysMsgManager::RecordFromProperty(Sys(4, 5, 13));
  EXPECT_FALSE(sysmsg_->WriteLog(again));
}

TEST_F(SysMsg, PagesSkipDeletedRows) {
  std::list<base::core::Property> msgs;
  for (int i = 1; i <= 25; ++i)
    msgs.push_back(Sys(i, 2, i <= 2 ? 1 : i));  // ids 1 and 2 share a time
  sysmsg()->WriteMsgsDBAsync(msgs);
  Flush();
  // Leaves 22 of the 25 rows. The first page must still hold 20, ids 23 down to 4, so deleted rows
  // must not use up the limit; the second page has ids 2 and 1 left.
  for (int id : {25, 24, 3})
    SetStatus(id, 4);
  int32_t count = 0;
  Json::Value page = Page(20, 0, &count);
  EXPECT_EQ(20, count);
  EXPECT_EQ(23, page["content"][0]["msg_id"].asInt64());
  page = Page(20, 3, &count);
  ASSERT_EQ(2, count);
  EXPECT_EQ(2, page["content"][0]["msg_id"].asInt64());  // the later insert first
  EXPECT_EQ(1, page["content"][1]["msg_id"].asInt64());
  // A deleted message keeps its row and is just marked with the status.
  EXPECT_TRUE(sysmsg_->IsSysMsgStatus(25, yub::service::kSysMsgStatusDeleted));
}

TEST_F(SysMsg, UnreadCounterNeverUnderflows) {
  sysmsg()->WriteMsgsDBAsync({Sys(1, 2, 10), Sys(2, 2, 11), Sys(3, 7, 12)});
  Flush();
  EXPECT_EQ(3u, Count([](auto cb) { sysmsg()->QueryUnreadCounts(cb); }).count);
  // Unread -> read: one less; read again, or an id nobody has: unchanged, still 200.
  Counted set = SetStatus(1, 3);
  EXPECT_EQ(200, set.code);
  EXPECT_EQ(1, set.id);
  EXPECT_EQ(2u, set.count);
  EXPECT_EQ(2u, SetStatus(1, 3).count);
  EXPECT_EQ(200, SetStatus(999, 3).code);
  EXPECT_EQ(2u, sysmsg()->GetUnreadCount());

  // A cache that lost track (set to 0) never wraps below zero.
  sysmsg()->SetUnreadCount(0);
  // The store still has this message as unread, so its change would lower the counter, which is
  // already at 0.
  EXPECT_EQ(0u, SetStatus(2, 4).count);
  EXPECT_EQ(0u, sysmsg()->DecreaseUnreadCount());
  EXPECT_EQ(1u, sysmsg()->AddUnreadCount());

  Counted by_type = Count([](auto cb) { sysmsg()->BatchSetMsglogsStatusByTypeAsync(7, 3, cb); });
  EXPECT_EQ(200, by_type.code);
  // The counter stood at 1 after the increase above. In the store id 1 is read, id 2 deleted and
  // id 3 now read, so the reload gives 0.
  EXPECT_EQ(0u, by_type.count);  // reloaded from the store
  sysmsg()->WriteMsgsDBAsync({Sys(10, 8, 20), Sys(11, 9, 21)});
  Flush();
  Counted deleted = Count([](auto cb) { sysmsg()->BatchDeleteMsglogsByTypeAsync(8, cb); });
  // Ids 10 and 11 were unread; deleting type 8 removes id 10 and leaves one.
  EXPECT_EQ(1u, deleted.count);
  EXPECT_EQ((Counted{200, 0, 0}.code), Count([](auto cb) { sysmsg()->BatchSetMsglogStatusReadAsync(cb); }).code);
  EXPECT_EQ(0u, sysmsg()->GetUnreadCount());
  Counted cleared = Count([](auto cb) { sysmsg()->BatchDeleteMsglogsAsync(cb); });
  EXPECT_EQ(200, cleared.code);
  EXPECT_EQ(0u, cleared.count);
  int32_t count = -1;
  const Json::Value page = Page(10, 0, &count);
  EXPECT_EQ(0, count);
  // An empty page leaves out the member altogether, so readers must check for it before using it.
  EXPECT_FALSE(page.isMember("content"));
}

TEST_F(SysMsg, WithoutAStoreEveryCallAnswers) {
  core_.core()->UnRegisterService(sysmsg_);
  sysmsg_->Release();
  sysmsg_ = nullptr;
  // Sets a count that no store backs, to show that failed operations answer with code 0 and leave
  // the counter as it was.
  sysmsg()->SetUnreadCount(4);
  EXPECT_EQ(0, SetStatus(1, 3).code);
  EXPECT_EQ(4u, SetStatus(1, 3).count);
  EXPECT_EQ(0, Count([](auto cb) { sysmsg()->BatchDeleteMsglogsAsync(cb); }).code);
  EXPECT_EQ(0, Count([](auto cb) { sysmsg()->BatchSetMsglogStatusReadAsync(cb); }).code);
  EXPECT_EQ(4u, sysmsg()->GetUnreadCount());
  int32_t count = -1;
  const Json::Value page = Page(10, 0, &count);
  EXPECT_EQ(0, count);
  // The page has no rows, but the unread count still comes from the manager's cache.
  EXPECT_EQ(4u, page["unread_count"].asUInt());
}

}  // namespace
}  // namespace session_test
