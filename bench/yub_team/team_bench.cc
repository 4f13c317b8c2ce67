// Teams with one library logged in (bob) against the development server:
//  - BM_SaveMemberList: a 2,000-member list as the server's team service
//    writes it (push 111), read and saved into team.db by the team store in
//    one transaction; BM_RawMemberInsert, the baseline, inserts the same rows
//    with one prepared statement in one transaction on the same connection.
//  - BM_GoalMemberListSave: the two alternating, CPU time of this thread
//    (where both run) of the baseline over the save's.
//  - BM_ReceiveTeamMessages: 10,000 messages of a 200-member team pushed to
//    bob one by one (service 8, command 3), timed to the last host callback;
//    BM_ReceiveOneToOneMessages, the baseline, pushes the same count of
//    one-to-one messages of the same size the same way (service 7, command 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "bench/support/goal.h"
#include "bench/support/logged_in_library.h"
#include "bench/support/raw_member_insert.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/smoke.h"
#include "bench/support/thread_cpu.h"
#include "devserver/dev_server.h"
#include "devserver/dev_talk_service.h"
#include "devserver/dev_team_service.h"
#include "devserver/link/loopback_wire.h"
#include "extension/db/sqlite_statement.h"
#include "extension/memory/packet.h"
#include "support/poll_until.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
using base::core::Property;
using testing_support::WireBag;

constexpr uint64_t kBigTeam = 7001;
constexpr uint64_t kChatTeam = 7002;
const int kMembers = static_cast<int>(bench_support::SmokeSized(2000));
const int kMessages = static_cast<int>(bench_support::SmokeSized(10000));

std::string Fixture() {
  Json::Value fixture;
  fixture["app_key"] = "devappkey";
  Json::Value bob;
  bob["account"] = "bob";
  bob["token"] = "t";
  fixture["accounts"].append(bob);
  const std::pair<uint64_t, int> teams[] = {{kBigTeam, kMembers}, {kChatTeam, 200}};
  for (const auto& shape : teams) {
    Json::Value team;
    team["tid"] = Json::UInt64(shape.first);
    team["owner"] = "bob";
    for (int i = 1; i < shape.second; ++i)
      team["members"].append("member" + std::to_string(i));
    fixture["teams"].append(team);
  }
  return fixture.toStyledString();
}

int64_t StoredMembers() {
  yub::service::TeamDB* db = yub::service::TeamDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(db->db_lock());
  base::db::SQLiteStatement count;
  (void)db->db().Query(count, "SELECT count(*) FROM team_user");
  return count.NextRow() == 100 ? count.GetInt64Field(0) : 0;
}

[[nodiscard]] bool WaitForSyncedMembers() {
  return testing_support::PollUntil([] { return StoredMembers() >= kMembers + 200; });
}

bench_support::LoggedInLibrary* library = nullptr;
bench_support::LoggedInLibrary& Library() {
  if (!library) {
    // The login's sync stores both member lists; the benchmarks start once
    // it has, since its writes would otherwise land inside a timed run.
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
    yub::Timing().sync_members_done_delay = base::TimeDelta::FromMilliseconds(10);
    bench_support::LoggedInLibrary::Setup setup;
    setup.account = "bob";
    setup.accounts = Fixture();
    library = new bench_support::LoggedInLibrary(setup);
    library->logged_in = library->logged_in && WaitForSyncedMembers();
  }
  return *library;
}

// The member list of the big team as the server pushes it at a sync.
std::string MemberListBytes() {
  testing_support::DevServer& server = Library().server;
  auto* teams = server.service<testing_support::DevTeamService>();
  testing_support::DevClient client;
  client.account = "bob";
  std::vector<testing_support::LoopbackFrame> pushes;
  teams->OnMemberListRequest(server, client, 2, {{kBigTeam, 0}}, &pushes);
  return pushes.empty() ? std::string() : pushes.front().body;
}

void ClearMembers() {
  yub::service::TeamDB* db = yub::service::TeamDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(db->db_lock());
  (void)db->db().Query("DELETE FROM team_user");
}

// The list read from its bytes and saved, as the team service does with a
// push.
bool SaveList(const std::string& bytes) {
  yub::service::GetTeamUserListResponse list;
  nbase::Unpack unpack(bytes.data(), bytes.size());
  list.unmarshal(unpack);
  return static_cast<int>(list.members.size()) == kMembers &&
         yub::service::TeamDB::GetInstance()->SaveUsersData(list.tid, list.members);
}

void BM_SaveMemberList(benchmark::State& state) {
  if (!Library().logged_in)
    return state.SkipWithError("login failed");
  const std::string bytes = MemberListBytes();
  for (auto _ : state) {
    state.PauseTiming();
    ClearMembers();
    state.ResumeTiming();
    if (!SaveList(bytes))
      return state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_SaveMemberList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list's members, read outside any timing, and their row keys.
struct Rows {
  explicit Rows(const std::string& bytes) {
    nbase::Unpack unpack(bytes.data(), bytes.size());
    list.unmarshal(unpack);
    for (const Property& member : list.members)
      keys.push_back(list.tid + ":" + member.get_string(3));
  }
  yub::service::GetTeamUserListResponse list;
  std::vector<std::string> keys;
};

bool InsertRaw(const Rows& rows) {
  yub::service::TeamDB* db = yub::service::TeamDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(db->db_lock());
  return bench_support::InsertMembersRaw(db->db(), rows.list.members, rows.keys, true);
}

// The baseline: every column of the same rows, bound to one prepared INSERT
// and stepped per row inside one transaction.
void BM_RawMemberInsert(benchmark::State& state) {
  if (!Library().logged_in)
    return state.SkipWithError("login failed");
  const Rows rows(MemberListBytes());
  for (auto _ : state) {
    state.PauseTiming();
    ClearMembers();
    state.ResumeTiming();
    if (!InsertRaw(rows)) {
      state.SkipWithError("insert failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_RawMemberInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save and the baseline in turns, so that a change of the machine's
// load falls on both; the baseline's CPU time over the save's, in sum.
void BM_GoalMemberListSave(benchmark::State& state) {
  if (!Library().logged_in)
    return state.SkipWithError("login failed");
  const std::string bytes = MemberListBytes();
  const Rows rows(bytes);
  uint64_t save_ns = 0, raw_ns = 0;
  for (auto _ : state) {
    ClearMembers();
    const bench_support::ThreadCpu save;
    if (!SaveList(bytes))
      return state.SkipWithError("save failed");
    save_ns += save.Elapsed()["main"];
    ClearMembers();
    const bench_support::ThreadCpu raw;
    if (!InsertRaw(rows))
      return state.SkipWithError("insert failed");
    raw_ns += raw.Elapsed()["main"];
  }
  bench_support::ReportSaveAgainstRaw(state, "team member list save vs raw prepared inserts (CPU)", save_ns, raw_ns);
}
BENCHMARK(BM_GoalMemberListSave)->Iterations(20)->Unit(benchmark::kMillisecond);

// Messages the host heard of in one run.
struct Arrivals {
  std::mutex lock;
  std::condition_variable changed;
  int expected = 0;
  int received = 0;
  Clock::time_point last_at;
};
Arrivals* arrivals = nullptr;

void OnReceive(const char*, const char*, const void*) {
  std::lock_guard<std::mutex> hold(arrivals->lock);
  if (++arrivals->received < arrivals->expected)
    return;
  arrivals->last_at = Clock::now();
  arrivals->changed.notify_all();
}

// Message i of a run from one of the team's members: to the team (to_type 1)
// or, for the baseline, the same text to bob alone (to_type 0).
WireBag TextMessage(const char* to_type, const std::string& to, const std::string& id_prefix, int run, int i) {
  const uint64_t serial = static_cast<uint64_t>(run) * 1000000 + static_cast<uint64_t>(i);
  WireBag msg;
  msg[0] = to_type;
  msg[1] = to;
  msg[2] = "member" + std::to_string(1 + i % 199);
  msg[7] = std::to_string(1700000000000ull + serial);
  msg[8] = "0";
  msg[9] = "a short text message of an ordinary length";
  msg[11] = id_prefix + std::to_string(run) + "-" + std::to_string(i);
  msg[12] = std::to_string(serial + 1);
  msg[109] = "1";
  return msg;
}

WireBag TeamMessage(int run, int i) { return TextMessage("1", std::to_string(kChatTeam), "team-", run, i); }
WireBag OneToOneMessage(int run, int i) { return TextMessage("0", "bob", "p2p-", run, i); }

// Pushes kMessages frames of one kind to bob one by one, each run, and times
// them to the last host callback.
void RunReceive(benchmark::State& state, uint8_t sid, uint8_t cid, WireBag (*make)(int run, int i)) {
  if (!Library().logged_in)
    return state.SkipWithError("login failed");
  testing_support::DevServer& server = Library().server;
  yub_talk_reg_receive_cb(nullptr, OnReceive, nullptr);
  static int run_number = 0;
  for (auto _ : state) {
    Arrivals run;
    run.expected = kMessages;
    arrivals = &run;
    const int number = ++run_number;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kMessages; ++i)
      server.PushToAccount("bob", testing_support::DevPushFrame(sid, cid, testing_support::WriteBag(make(number, i))));
    std::unique_lock<std::mutex> hold(run.lock);
    if (!run.changed.wait_for(hold, std::chrono::minutes(2), [&] { return run.received >= run.expected; })) {
      state.SkipWithError("messages missing");
      break;
    }
    const double seconds = std::chrono::duration<double>(run.last_at - start).count();
    state.SetIterationTime(seconds);
    state.counters["msg_per_s"] = run.received / seconds;
    arrivals = nullptr;
  }
  arrivals = nullptr;
  yub_talk_reg_receive_cb(nullptr, nullptr, nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}

void BM_ReceiveTeamMessages(benchmark::State& state) {
  RunReceive(state, testing_support::DevTeamService::kSid, 3, TeamMessage);
}
BENCHMARK(BM_ReceiveTeamMessages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReceiveOneToOneMessages(benchmark::State& state) {
  RunReceive(state, testing_support::DevTalkService::kSid, testing_support::DevTalkService::kReceiveMsgPush,
             OneToOneMessage);
}
BENCHMARK(BM_ReceiveOneToOneMessages)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunBenchmarks(argc, argv, [] {
    delete library;
    library = nullptr;
  });
}
