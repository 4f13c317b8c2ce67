// The super-team store against super_team.db in a temp folder:
//  - BM_SaveSuperMemberList: a 10,000-member list as the development server
//    sends it (frames 113 of 500 members), each frame handed to the
//    super-team service on the core thread as the link delivers it, its
//    members stored on the team thread (108) as the service has them stored,
//    until the list's time tags are in; BM_RawSuperMemberInsert, the
//    baseline, inserts the same rows with one prepared statement in one
//    transaction on the same connection.
//  - BM_GoalSuperMemberListSave: the two alternating, the save's CPU time
//    (core and team threads) against the baseline's (this thread).
//  - BM_MemberPage/N: a page of 100 members read from the middle of a stored
//    list of N (1,000 to 100,000) in join order; the time should not grow
//    with N.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "bench/support/raw_member_insert.h"
#include "bench/support/smoke.h"
#include "bench/support/thread_cpu.h"
#include "core/core/link_frame.h"
#include "devserver/dev_server.h"
#include "devserver/dev_super_team_service.h"
#include "extension/db/sqlite_statement.h"
#include "extension/memory/packet.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/team/super_team_db.h"
#include "yub_service/service/team/super_team_protocol.h"
#include "yub_service/service/team/super_team_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using base::core::Property;
using yub::service::SuperTeamDB;

const int kMembers = static_cast<int>(bench_support::SmokeSized(10000));

std::unique_ptr<nbase::FrameworkThread> StartThread(int64_t id, const char* name) {
  std::unique_ptr<nbase::FrameworkThread> thread(base::extension::CreateFrameworkThread(id, name));
  (void)thread->Start();
  thread->WaitUntilThreadStarted();
  return thread;
}

// Core 0 with the super-team service loaded (super_team.db open), its core
// thread and the team thread.
struct Store {
  Store() {
    service = new yub::service::SuperTeamService;
    open = core.core()->RegisterService(service);
  }
  testing_support::ScopedCoreZero core{"owner"};
  std::unique_ptr<nbase::FrameworkThread> core_thread = StartThread(yub::service::kThreadCore, "core");
  std::unique_ptr<nbase::FrameworkThread> team_thread = StartThread(yub::service::kThreadTeamIO, "team");
  yub::service::SuperTeamService* service = nullptr;
  bool open = false;
};

Store& TheStore() {
  static Store* store = new Store;
  return *store;
}

// The frames of a super team of `members` members as the server sends them.
std::vector<std::string> MemberFrames(int members) {
  testing_support::DevServer server;
  auto* teams = server.service<testing_support::DevSuperTeamService>();
  std::vector<std::string> accids;
  for (int i = 1; i < members; ++i)
    accids.push_back("member" + std::to_string(100000 + i));
  const uint64_t tid = teams->AddTeam(server, "owner", accids);
  testing_support::DevClient client;
  client.account = "owner";
  std::vector<testing_support::LoopbackFrame> pushes;
  teams->OnMemberListRequest(server, client, 3, {{tid, 0}}, &pushes);
  std::vector<std::string> frames;
  for (const auto& push : pushes)
    frames.push_back(push.body);
  return frames;
}

void ClearMembers() {
  SuperTeamDB* db = SuperTeamDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(db->db_lock());
  (void)db->db().Query("DELETE FROM team_user");
}

yub::service::SuperTeamSyncUserListResponse ReadFrame(const std::string& bytes) {
  yub::service::SuperTeamSyncUserListResponse frame;
  nbase::Unpack unpack(bytes.data(), bytes.size());
  frame.unmarshal(unpack);
  return frame;
}

// Returns once every task posted to thread `id` before the call has run.
void Drain(int64_t id) {
  std::mutex lock;
  std::condition_variable done;
  bool ran = false;
  (void)nbase::ThreadManager::PostTask(id, [&] {
    std::lock_guard<std::mutex> hold(lock);
    ran = true;
    done.notify_one();
  });
  std::unique_lock<std::mutex> hold(lock);
  done.wait(hold, [&] { return ran; });
}

// One frame 113 handed to the service on the core thread, as the core's
// dispatch hands it over.
void Deliver(const std::string& bytes) {
  (void)nbase::ThreadManager::PostTask(yub::service::kThreadCore, [&bytes] {
    base::core::LinkFrame frame(base::core::SVID_YUB_SUPER_TEAM, 113);
    nbase::Unpack body(bytes.data(), bytes.size());
    (void)TheStore().service->OnPacket(frame, body);
  });
}

size_t StoredMembers(const std::string& tid) {
  std::list<std::string> accids;
  return SuperTeamDB::GetInstance()->GetTeamUsers(tid, accids, false);
}

// The list's frames delivered to the service until its members and time
// tags are stored.
void SaveList(const std::vector<std::string>& frames) {
  for (const std::string& bytes : frames)
    Deliver(bytes);
  Drain(yub::service::kThreadCore);
  // The saves, then the time tags their completions post after them.
  Drain(yub::service::kThreadTeamIO);
  Drain(yub::service::kThreadTeamIO);
}

// The frames' members, read outside any timing, and their row keys.
struct Rows {
  explicit Rows(const std::vector<std::string>& frames) {
    for (const std::string& bytes : frames)
      members.splice(members.end(), ReadFrame(bytes).members);
    for (const Property& member : members)
      keys.push_back(std::to_string(member.get_uint64(1)) + ":" + member.get_string(3));
  }
  std::list<Property> members;
  std::vector<std::string> keys;
};

bool InsertRaw(const Rows& rows) {
  SuperTeamDB* db = SuperTeamDB::GetInstance();
  std::lock_guard<std::recursive_mutex> hold(db->db_lock());
  return bench_support::InsertMembersRaw(db->db(), rows.members, rows.keys, false);
}

void BM_SaveSuperMemberList(benchmark::State& state) {
  if (!TheStore().open)
    return state.SkipWithError("store not open");
  const std::vector<std::string> frames = MemberFrames(kMembers);
  const std::string tid = ReadFrame(frames.front()).tid;
  const bench_support::ThreadCpu threads;
  for (auto _ : state) {
    state.PauseTiming();
    ClearMembers();
    state.ResumeTiming();
    SaveList(frames);
  }
  if (StoredMembers(tid) != static_cast<size_t>(kMembers))
    state.SkipWithError("members missing");
  state.counters["frames"] = static_cast<double>(frames.size());
  // The disk's pace varies with the machine's load; the CPU time of the
  // threads that store the list does not.
  const auto cpu = threads.Elapsed();
  state.counters["team_cpu_ms"] = static_cast<double>(cpu.at("team")) / 1e6 / static_cast<double>(state.iterations());
  state.counters["core_cpu_ms"] = static_cast<double>(cpu.at("core")) / 1e6 / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_SaveSuperMemberList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: every column of the same rows, bound to one prepared INSERT
// and stepped per row inside one transaction; the frames are read outside
// the timing.
void BM_RawSuperMemberInsert(benchmark::State& state) {
  if (!TheStore().open)
    return state.SkipWithError("store not open");
  const Rows rows(MemberFrames(kMembers));
  uint64_t cpu_ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearMembers();
    const bench_support::ThreadCpu threads;
    state.ResumeTiming();
    if (!InsertRaw(rows)) {
      state.SkipWithError("insert failed");
      break;
    }
    cpu_ns += threads.Elapsed()["main"];
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
  state.counters["cpu_ms"] = static_cast<double>(cpu_ns) / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RawSuperMemberInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save and the baseline in turns, so that a change of the machine's
// load falls on both; the baseline's CPU time over the save's, in sum.
void BM_GoalSuperMemberListSave(benchmark::State& state) {
  if (!TheStore().open)
    return state.SkipWithError("store not open");
  const std::vector<std::string> frames = MemberFrames(kMembers);
  const std::string tid = ReadFrame(frames.front()).tid;
  const Rows rows(frames);
  uint64_t save_ns = 0, raw_ns = 0;
  for (auto _ : state) {
    ClearMembers();
    const bench_support::ThreadCpu save;
    SaveList(frames);
    const auto spent = save.Elapsed();
    save_ns += spent.at("core") + spent.at("team");
    if (StoredMembers(tid) != static_cast<size_t>(kMembers))
      return state.SkipWithError("members missing");
    ClearMembers();
    const bench_support::ThreadCpu raw;
    if (!InsertRaw(rows))
      return state.SkipWithError("insert failed");
    raw_ns += raw.Elapsed()["main"];
  }
  bench_support::ReportSaveAgainstRaw(state, "super-team member list save vs raw prepared inserts (CPU)", save_ns,
                                      raw_ns);
}
BENCHMARK(BM_GoalSuperMemberListSave)->Iterations(10)->Unit(benchmark::kMillisecond);

// A page of 100 from the middle of a stored list of N members, each joined at
// its own time.
void BM_MemberPage(benchmark::State& state) {
  if (!TheStore().open)
    return state.SkipWithError("store not open");
  const int stored = static_cast<int>(bench_support::SmokeSized(state.range(0)));
  const std::string tid = std::to_string(9000000 + state.range(0));
  std::list<Property> members;
  for (int i = 0; i < stored; ++i) {
    Property member;
    member.put_string(3, "member" + std::to_string(100000 + i));
    member.put_string(9, "1");
    member.put_uint64(10, 1000 + static_cast<uint64_t>(i));
    members.push_back(std::move(member));
  }
  if (!SuperTeamDB::GetInstance()->SaveUsersData(tid, members))
    return state.SkipWithError("save failed");
  const uint64_t from = 1000 + static_cast<uint64_t>(stored / 2);
  const std::string anchor = "member" + std::to_string(100000 + stored / 2);
  std::list<Property> page;
  for (auto _ : state) {
    SuperTeamDB::GetInstance()->GetTeamUserInfosEx(tid, page, from, anchor, 100, false);
    benchmark::DoNotOptimize(page);
  }
  if (page.size() != static_cast<size_t>(std::min(100, stored - stored / 2 - 1)))
    state.SkipWithError("short page");
}
BENCHMARK(BM_MemberPage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
