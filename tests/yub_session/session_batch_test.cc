// Message updates queued on the session thread share one transaction: the
// rows, the cache, the total and the host's reports end as when every update
// commits alone; any other session task keeps its place among them; a batch
// that is not committed reports every update as a failed write.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/core/global_config.h"
#include "extension/db/sqlite_db.h"
#include "tests/yub_session/session_fixture.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/helper/talk_helper.h"
#include "yub_lib/session/session_update_batch.h"

namespace session_test {
namespace {

using yub::service::SessionData;

struct Update {
  base::core::Property msg;
  int32_t increment;
  bool notify;
  int32_t status;
};

// A mixed stream over one-to-one and team sessions: received messages
// (some older than what was read), sent ones, team notifications, recalls.
std::vector<Update> MixedStream(int count) {
  std::vector<Update> out;
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  for (int n = 0; n < count; ++n) {
    const std::string client_id = "m" + std::to_string(n);
    const uint32_t kind = n == 0 ? 3 : next() % 6;  // the first one starts a session
    const std::string peer = "peer" + std::to_string(next() % 5);
    const std::string team = "team" + std::to_string(next() % 2);
    const int64_t time = 1000 + n * 10 - (next() % 7 == 0 ? 300 : 0);
    const bool notify = n == 0 || next() % 4 != 0;
    switch (kind) {
      case 0:
        out.push_back({Msg(client_id, "0", peer, "me", time, 0, 4), 0, notify, 4});
        break;
      case 1:
        out.push_back({Msg(client_id, "1", team, peer, time, 5), 1, notify, 1});
        break;
      case 2:
        out.push_back({Msg(client_id, "0", "me", peer, time, 0, 3), -1, notify, 3});
        break;
      default:
        out.push_back({Msg(client_id, "0", "me", peer, time), 1, notify, 1});
        break;
    }
  }
  return out;
}

std::string SessionOf(const base::core::Property& msg) {
  const std::string type = msg.get_string(0);
  if (type != "0")
    return msg.get_string(1) + "#" + type;
  const std::string other = msg.get_string(2) == "me" ? msg.get_string(1) : msg.get_string(2);
  return other + "#0";
}

// What one run leaves behind.
struct Outcome {
  std::vector<std::string> reports;  // code, total and session text, in order
  std::map<std::string, std::string> rows;
  std::map<std::string, std::string> cached;
  uint32_t total = 0;
};

class SessionGroupCommit : public SessionTest {
 protected:
  // Runs the stream on a clean manager and store with the session thread
  // held until every update is queued.
  Outcome Run(const std::vector<Update>& stream, size_t limit) {
    return RunQueued(
        [&] {
          for (const Update& update : stream)
            manager()->UpdateRecentSession(update.msg, update.increment, update.notify, update.status);
        },
        limit);
  }

  // The same with what `queue` queues.
  Outcome RunQueued(const std::function<void()>& queue, size_t limit) {
    manager()->Init();
    EXPECT_TRUE(store_->DeleteAllRecentSession());
    manager()->SetUpdateBatchLimit(limit);
    TakeReports();
    rows_at_first_report_ = -1;
    manager()->SetHostChangeCallback([this](int32_t code, const std::string& json, int32_t total) {
      std::vector<SessionData> rows;
      if (rows_at_first_report_ < 0)
        rows_at_first_report_ = static_cast<int>(store_->QueryAllSessionData(rows, 1000));
      texts_.push_back(std::to_string(code) + " " + std::to_string(total) + " " + json);
    });
    texts_.clear();
    {
      HeldSessionThread held;
      queue();
    }
    Flush();
    manager()->SetUpdateBatchLimit(yub::SessionUpdateBatch::kDefaultLimit);
    Outcome outcome;
    outcome.reports = texts_;
    std::vector<SessionData> rows;
    store_->QueryAllSessionData(rows, 1000);
    for (const SessionData& row : rows) {
      outcome.rows[row.id + "#" + row.type] = std::to_string(row.unread_count) + " " + row.msg_client_id + " " +
                                              std::to_string(row.msg_time) + " " +
                                              std::to_string(row.last_readed_msg_timetag) + " " +
                                              std::to_string(row.msg_status);
      SessionData cached;
      EXPECT_TRUE(manager()->FetchSessionData(row.type, row.id, cached));
      outcome.cached[row.id + "#" + row.type] = std::to_string(cached.unread_count) + " " + cached.msg_client_id +
                                                " " + std::to_string(cached.unread_times.messages());
    }
    outcome.total = manager()->GetTotalUnreadCounts();
    return outcome;
  }

  int rows_at_first_report_ = -1;
  std::vector<std::string> texts_;  // only touched on 105 while a run goes
};

TEST_F(SessionGroupCommit, GroupedUpdatesEndAsWhenEachCommitsAlone) {
  const std::vector<Update> stream = MixedStream(600);
  const Outcome alone = Run(stream, 1);
  EXPECT_EQ(1, rows_at_first_report_);
  const Outcome grouped = Run(stream, yub::SessionUpdateBatch::kDefaultLimit);
  // The first report comes after the whole first batch is committed: by then
  // every session the batch starts has its row (a recall alone starts none).
  std::set<std::string> first_batch;
  for (size_t i = 0; i < yub::SessionUpdateBatch::kDefaultLimit; ++i)
    if (stream[i].status != 3)
      first_batch.insert(SessionOf(stream[i].msg));
  EXPECT_EQ(static_cast<int>(first_batch.size()), rows_at_first_report_);

  EXPECT_GT(alone.reports.size(), 400u);
  EXPECT_GT(alone.total, 0u);
  EXPECT_EQ(alone.reports, grouped.reports);
  EXPECT_EQ(alone.rows, grouped.rows);
  EXPECT_EQ(alone.cached, grouped.cached);
  EXPECT_EQ(alone.total, grouped.total);
  EXPECT_EQ(7u, grouped.rows.size());
}

// The message JSON a host or the sending road gives for a message of the stream.
Json::Value JsonOf(const base::core::Property& msg) {
  Json::Value json;
  json["to_type"] = std::stoi(msg.get_string(0));
  json["to_accid"] = msg.get_string(1);
  json["from_id"] = msg.get_string(2);
  json["time"] = Json::UInt64(msg.get_uint64(7));
  json["msg_type"] = msg.get_int32(8);
  json["msg_body"] = msg.get_string(9);
  json["client_msg_id"] = msg.get_string(11);
  return json;
}

TEST_F(SessionGroupCommit, MessagesGivenAsJsonEndAsTheirConvertedForms) {
  // Every fifth message cannot be converted (its type is not a number): it
  // changes nothing and its neighbours in the batch go on.
  std::vector<std::pair<Json::Value, Update>> stream;
  int n = 0;
  for (const Update& update : MixedStream(200)) {
    Json::Value json = JsonOf(update.msg);
    if (++n % 5 == 0)
      json["to_type"] = "team";
    stream.emplace_back(std::move(json), update);
  }
  // Converted by the caller, the unconvertible ones left out.
  const Outcome converted = RunQueued(
      [&] {
        for (const auto& [json, update] : stream) {
          base::core::Property msg;
          if (!yub::TalkMsgJsonStrToProperty(json, msg, false))
            continue;
          msg.put_string(2, json["from_id"].asString());
          manager()->UpdateRecentSession(msg, update.increment, update.notify, update.status);
        }
      },
      yub::SessionUpdateBatch::kDefaultLimit);
  // Handed over as JSON, converted on the session thread.
  const Outcome handed = RunQueued(
      [&] {
        for (const auto& [json, update] : stream)
          manager()->UpdateRecentSession(std::make_shared<const Json::Value>(json), update.increment, update.notify,
                                         update.status);
      },
      yub::SessionUpdateBatch::kDefaultLimit);
  EXPECT_GT(converted.reports.size(), 100u);
  EXPECT_EQ(converted.reports, handed.reports);
  EXPECT_EQ(converted.rows, handed.rows);
  EXPECT_EQ(converted.cached, handed.cached);
  EXPECT_EQ(converted.total, handed.total);
}

TEST_F(SessionGroupCommit, OtherSessionTasksSealTheOpenBatch) {
  std::vector<Report> reports;
  {
    HeldSessionThread held;
    manager()->UpdateRecentSession(Msg("a1", "0", "me", "bob", 100), 1, true, 1);
    manager()->UpdateRecentSession(Msg("a2", "0", "me", "bob", 110), 1, true, 1);
    manager()->ResetRecentSessionUnreadCounts("0", "bob", true, Recorder());
    manager()->UpdateRecentSession(Msg("a3", "0", "me", "bob", 120), 1, true, 1);
    manager()->UpdateRecentSession(Msg("c1", "0", "me", "carol", 130), 1, true, 1);
    manager()->DeleteRecentSession("0", "carol", Recorder());
    manager()->UpdateRecentSession(Msg("c2", "0", "me", "carol", 140), 1, true, 1);
  }
  Flush();
  reports = TakeReports();
  // (client id or "", command, code, unread of the session, total)
  struct Expected {
    const char* last;
    int command;
    uint32_t unread;
    int32_t total;
  };
  const Expected expected[] = {
      {"a1", 0, 1, 1}, {"a2", 9, 2, 2}, {"a2", 9, 0, 0},  // the reset came after both
      {"a3", 9, 1, 1}, {"c1", 0, 1, 2}, {"c1", 1, 0, 1},  // the delete took carol's one
      {"c2", 0, 1, 2},                                    // carol is new again
  };
  ASSERT_EQ(std::size(expected), reports.size());
  for (size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(200, reports[i].code);
    EXPECT_EQ(expected[i].last, reports[i].json["msg_client_id"].asString());
    EXPECT_EQ(expected[i].command, reports[i].json["command"].asInt());
    EXPECT_EQ(expected[i].unread, reports[i].json["unread_count"].asUInt());
    EXPECT_EQ(expected[i].total, reports[i].total);
  }
  EXPECT_EQ(1u, Stored("bob", "0").unread_count);
  EXPECT_EQ("a3", Stored("bob", "0").msg_client_id);
  EXPECT_EQ(1u, Stored("carol", "0").unread_count);
  EXPECT_EQ("c2", Stored("carol", "0").msg_client_id);
  EXPECT_EQ(2u, manager()->GetTotalUnreadCounts());
  // The reset told the server once, about bob's two messages.
  ASSERT_EQ(1u, acks_.size());
  EXPECT_EQ("a2", acks_[0].msg_client_id);
}

TEST_F(SessionGroupCommit, UncommittedBatchReportsEveryUpdateAsFailed) {
  // A trigger that rolls back whatever transaction writes the poisoned
  // message: the batch's transaction ends in the middle of the batch.
  base::db::SQLiteDB other;
  ASSERT_TRUE(other.Open((core_.user_directory() + "session_data.db").c_str(), "", 0x2 /* read-write */));
  ASSERT_EQ(0, other.Query("CREATE TRIGGER poison BEFORE INSERT ON sessiondata WHEN NEW.msg_body = 'body of bad' "
                           "BEGIN SELECT RAISE(ROLLBACK, 'poisoned'); END;"));
  auto run = [this](size_t limit) {
    manager()->Init();
    EXPECT_TRUE(store_->DeleteAllRecentSession());
    manager()->SetUpdateBatchLimit(limit);
    {
      HeldSessionThread held;
      manager()->UpdateRecentSession(Msg("ok1", "0", "me", "bob", 100), 1, true, 1);
      manager()->UpdateRecentSession(Msg("bad", "0", "me", "carol", 110), 1, true, 1);
      manager()->UpdateRecentSession(Msg("ok2", "0", "me", "dave", 120), 1, true, 1);
    }
    Flush();
    manager()->SetUpdateBatchLimit(yub::SessionUpdateBatch::kDefaultLimit);
    std::vector<int32_t> codes;
    for (const Report& report : TakeReports())
      codes.push_back(report.code);
    return codes;
  };
  // Each update alone: only the poisoned one fails.
  EXPECT_EQ((std::vector<int32_t>{200, 0, 200}), run(1));
  EXPECT_EQ(2u, manager()->GetTotalUnreadCounts());
  // Together: nothing of the batch is stored, so every update reports a
  // failed write and neither the cache nor the total moves.
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), run(yub::SessionUpdateBatch::kDefaultLimit));
  EXPECT_EQ(0u, manager()->GetTotalUnreadCounts());
  for (const char* peer : {"bob", "carol", "dave"}) {
    SCOPED_TRACE(peer);
    SessionData cached;
    EXPECT_FALSE(manager()->FetchSessionData("0", peer, cached));
    EXPECT_TRUE(Stored(peer, "0").msg_client_id.empty());
  }
  // Cache and store still agree: the next message of bob starts his session.
  ASSERT_EQ(0, other.Query("DROP TRIGGER poison"));
  manager()->UpdateRecentSession(Msg("ok3", "0", "me", "bob", 130), 1, true, 1);
  Flush();
  const std::vector<Report> reports = TakeReports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(200, reports[0].code);
  EXPECT_EQ(0, reports[0].json["command"].asInt());
  EXPECT_EQ(1u, Stored("bob", "0").unread_count);
  EXPECT_EQ(1u, manager()->GetTotalUnreadCounts());
}

}  // namespace
}  // namespace session_test
