#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "tests/yub_session/session_fixture.h"
#include "yub_lib/helper/json_helper.h"

namespace session_test {
namespace {

using yub::service::MsgLog;
using yub::service::SessionData;

struct ListAnswer {
  int32_t total = -1;
  Json::Value json;
};

class SessionQueries : public SessionTest {
 protected:
  // A stored session and its messages in the history: `unread` of them
  // unread and newer than the read time, then one read last message.
  void AddSession(const std::string& id, const std::string& type, int unread, int64_t base,
                  const std::string& last_status_id = "") {
    SessionData data(id, type);
    data.msg_type = 0;
    data.msg_time = base;
    data.msg_client_id = "stale-" + id;
    data.last_readed_msg_timetag = base;
    ASSERT_TRUE(store_->WriteSessionData(data));
    for (int i = 0; i < unread; ++i)
      Write(id + "-u" + std::to_string(i), id, type, base + 1 + i, 1);
    Write(last_status_id.empty() ? id + "-last" : last_status_id, id, type, base + 100,
          last_status_id.empty() ? 2 : 4);
  }
  void Write(const std::string& uuid, const std::string& id, const std::string& type, int64_t time, int32_t status) {
    MsgLog log;
    log.uuid = uuid;
    log.to_account = id;
    log.to_type = type;
    log.from_account = id;
    log.msg_time = time;
    log.msg_status = status;
    log.msg_body = "body " + uuid;
    log.msg_content_type = 0;
    ASSERT_TRUE(history_->WriteLog(log));
  }
  // Starts the all-session query; Wait() gives its answer.
  struct PendingList {
    ListAnswer answer;
    base::WaitableEvent done{false, false};
    ListAnswer Wait() {
      done.Wait();
      return answer;
    }
  };
  void StartQueryAll(int32_t excluded, PendingList& pending) {
    manager()->QueryAllRecentSessionAsync(
        [&pending](int32_t total, const std::string& json, const std::string&) {
          pending.answer.total = total;
          EXPECT_TRUE(yub::ParseJsonString(json, pending.answer.json));
          pending.done.Signal();
        },
        excluded);
  }
  ListAnswer QueryAll(int32_t excluded) {
    PendingList pending;
    StartQueryAll(excluded, pending);
    const ListAnswer answer = pending.Wait();
    Flush();
    return answer;
  }
  // A received message from bob counted as unread: its session update, and
  // its history row when `written` (the history write is a separate post).
  void Receive(const std::string& uuid, int64_t time, bool written) {
    if (written)
      Write(uuid, "bob", "0", time, 1);
    manager()->UpdateRecentSession(Msg(uuid, "0", "me", "bob", time), 1, true, 1);
  }
};

TEST_F(SessionQueries, AllSessionsRecountAndWriteBack) {
  AddSession("a", "0", 2, 1000);
  AddSession("b", "0", 0, 2000);
  AddSession("t", "1", 5, 3000);
  const ListAnswer answer = QueryAll(1000);
  EXPECT_EQ(7, answer.total);
  EXPECT_EQ(7, answer.json["unread_counts"].asInt());
  EXPECT_EQ(3, answer.json["count"].asInt());
  ASSERT_EQ(3u, answer.json["content"].size());
  EXPECT_EQ("a", answer.json["content"][0]["id"].asString());
  EXPECT_EQ("a-last", answer.json["content"][0]["msg_client_id"].asString());
  EXPECT_EQ(7u, manager()->GetTotalUnreadCounts());
  // Written back: the stored rows carry the history's last message and count.
  EXPECT_EQ("t-last", Stored("t", "1").msg_client_id);
  EXPECT_EQ(5u, Stored("t", "1").unread_count);
  EXPECT_EQ(2u, Stored("a", "0").unread_count);
}

TEST_F(SessionQueries, ExcludedTypeAndSendingStatus) {
  AddSession("a", "0", 1, 1000, "still-sending");
  AddSession("b", "0", 0, 2000, "gone-sending");
  // The cached last messages differ from the history's: a separate map is
  // reported, at record defaults for what the history does not know.
  ASSERT_TRUE(store_->SetSessionTop("0", "a", true));
  const ListAnswer answer = QueryAll(5);
  ASSERT_EQ(2u, answer.json["content"].size());
  EXPECT_EQ(4, answer.json["content"][0]["msg_status"].asInt());
  EXPECT_EQ(5, answer.json["content"][1]["msg_status"].asInt());
  EXPECT_FALSE(answer.json["content"][0]["top"].asBool());
  EXPECT_EQ(1, answer.total);
}

// A message's history write and its session update are separate posts to
// two threads; the all-session query reads the history on one while updates
// run on the other. Neither order may lose a message or count it twice.
struct RaceCase {
  const char* name;
  bool bob_had_unread;  // bob's session and one unread message exist before
  int32_t excluded;
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.name; }

class QueryRacingUpdates : public SessionQueries, public ::testing::WithParamInterface<RaceCase> {};

// The update runs after the query began and its write only after the query
// read the history.
TEST_P(QueryRacingUpdates, AWriteStillQueuedBehindTheQuery) {
  const RaceCase& c = GetParam();
  uint32_t before = 0;
  if (c.bob_had_unread) {
    AddSession("bob", "0", 1, 1000);
    before = static_cast<uint32_t>(QueryAll(1000).total);
    ASSERT_EQ(1u, before);
  }
  PendingList racing;
  {
    HeldThread history(yub::service::kThreadMsglogIO);
    StartQueryAll(c.excluded, racing);
    FlushSessionThread();  // the query waits for the history read
    Receive("m1", 2000, false);
    FlushSessionThread();
  }
  EXPECT_EQ(static_cast<int32_t>(before + 1), racing.Wait().total);
  Flush();
  EXPECT_EQ(before + 1, manager()->GetTotalUnreadCounts());
  Write("m1", "bob", "0", 2000, 1);
  TakeReports();

  Receive("m2", 3000, true);
  Flush();
  const std::vector<Report> reports = TakeReports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("m2", reports[0].json["msg_client_id"].asString());
  EXPECT_EQ(static_cast<int32_t>(before + 2), reports[0].json["unread_count"].asInt());
  EXPECT_EQ(static_cast<int32_t>(before + 2), reports[0].total);
  // The history has caught up: a new query finds the same figures.
  EXPECT_EQ(static_cast<int32_t>(before + 2), QueryAll(1000).total);
  EXPECT_EQ(before + 2, manager()->GetTotalUnreadCounts());
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryRacingUpdates,
                         ::testing::Values(RaceCase{"NewSession", false, 1000},
                                           RaceCase{"SessionWithUnread", true, 1000},
                                           RaceCase{"NewSessionExcludedType", false, 5}),
                         [](const ::testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

// The write has run but the update still waits on the session thread while
// the query reads the history.
TEST_F(SessionQueries, AnUpdateStillQueuedBehindTheQuery) {
  AddSession("bob", "0", 0, 1000);
  PendingList racing;
  {
    HeldSessionThread first;
    StartQueryAll(1000, racing);
    HeldThread second(yub::service::kThreadSessionIO, false);  // after the query's first step
    Receive("m1", 2000, true);
    first.Release();
    EXPECT_EQ(0, racing.Wait().total);  // m1 is counted by its update
  }
  Flush();
  const std::vector<Report> reports = TakeReports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(1, reports[0].json["unread_count"].asInt());
  EXPECT_EQ(1, reports[0].total);
  EXPECT_EQ(1u, manager()->GetTotalUnreadCounts());
  EXPECT_EQ(1, QueryAll(1000).total);
}

TEST_F(SessionQueries, EmptyCacheAndLastFew) {
  ListAnswer empty = QueryAll(1000);
  EXPECT_EQ(0, empty.json["count"].asInt());
  EXPECT_FALSE(empty.json.isMember("content"));

  AddSession("a", "0", 3, 1000);
  AddSession("b", "0", 1, 2000);
  AddSession("c", "0", 2, 3000);
  ListAnswer few;
  base::WaitableEvent done(false, false);
  manager()->QueryLastFewSession(
      [&](int32_t total, const std::string& json, const std::string&) {
        few.total = total;
        EXPECT_TRUE(yub::ParseJsonString(json, few.json));
        done.Signal();
      },
      2);
  done.Wait();
  EXPECT_EQ(2, few.json["count"].asInt());
  EXPECT_EQ("b", few.json["content"][0]["id"].asString());
  EXPECT_EQ("c", few.json["content"][1]["id"].asString());
  EXPECT_EQ(3, few.total);  // unread newer than each stored msg_time
  // The newest-few query leaves the cache and the total alone.
  EXPECT_EQ(0u, manager()->GetTotalUnreadCounts());
}

TEST_F(SessionQueries, SingleSession) {
  AddSession("o'brien#x", "0", 0, 1000);
  struct Answer {
    int32_t code = -1;
    Json::Value json;
  };
  auto query = [&](const std::string& id) {
    Answer answer;
    base::WaitableEvent done(false, false);
    manager()->QuerySessionDataById(id, "0", [&](int32_t code, const std::string& json) {
      answer.code = code;
      EXPECT_TRUE(yub::ParseJsonString(json, answer.json));
      done.Signal();
    });
    done.Wait();
    return answer;
  };
  const Answer found = query("o'brien#x");
  EXPECT_EQ(200, found.code);
  EXPECT_EQ("o'brien#x", found.json["id"].asString());
  EXPECT_TRUE(found.json["last_updated_msg"].asBool());
  const Answer missing = query("nobody");
  EXPECT_EQ(0, missing.code);
  EXPECT_TRUE(missing.json.isNull());
}

TEST_F(SessionQueries, BadgeCount) {
  EXPECT_EQ(-1, manager()->GetBadgeCount());
  EXPECT_FALSE(manager()->ValidateBadgeCount());
  manager()->SetBadgeCallback([] { return 7; });
  EXPECT_TRUE(manager()->ValidateBadgeCount());
  EXPECT_EQ(7, manager()->GetBadgeCount());
}

}  // namespace
}  // namespace session_test
