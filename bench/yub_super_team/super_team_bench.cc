// The super-team store against super_team.db in a temp folder:
//  - BM_SaveSuperMemberList: a 10,000-member list as the development server
//    sends it (frames 113 of 500 members), each frame read and its members
//    stored in one transaction as the service stores them;
//    BM_RawSuperMemberInsert, the baseline, inserts the same rows with one
//    prepared statement in one transaction on the same connection.
//  - BM_MemberPage/N: a page of 100 members read from the middle of a stored
//    list of N (1,000 to 100,000) in join order; the time should not grow
//    with N.
#include <benchmark/benchmark.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/raw_member_insert.h"
#include "bench/support/smoke.h"
#include "devserver/dev_server.h"
#include "devserver/dev_super_team_service.h"
#include "extension/db/sqlite_statement.h"
#include "extension/memory/packet.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/team/super_team_db.h"
#include "yub_service/service/team/super_team_protocol.h"

namespace {

using base::core::Property;
using yub::service::SuperTeamDB;

const int kMembers = static_cast<int>(bench_support::SmokeSized(10000));

struct Store {
  Store() { open = yub::service::SuperTeamDBHelper::GetInstance()->CreateDB(); }
  ~Store() { yub::service::SuperTeamDBHelper::GetInstance()->CloseDB(); }
  testing_support::ScopedCoreZero core{"owner"};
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

void BM_SaveSuperMemberList(benchmark::State& state) {
  if (!TheStore().open)
    return state.SkipWithError("store not open");
  const std::vector<std::string> frames = MemberFrames(kMembers);
  for (auto _ : state) {
    state.PauseTiming();
    ClearMembers();
    state.ResumeTiming();
    for (const std::string& bytes : frames) {
      yub::service::SuperTeamSyncUserListResponse frame = ReadFrame(bytes);
      const std::string tid = frame.tid;
      if (!SuperTeamDB::GetInstance()->SaveUsersData({{tid, std::move(frame.members)}}))
        return state.SkipWithError("save failed");
    }
  }
  state.counters["frames"] = static_cast<double>(frames.size());
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_SaveSuperMemberList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: every column of the same rows, bound to one prepared INSERT
// and stepped per row inside one transaction; the frames are read outside
// the timing.
void BM_RawSuperMemberInsert(benchmark::State& state) {
  if (!TheStore().open)
    return state.SkipWithError("store not open");
  std::list<Property> members;
  for (const std::string& bytes : MemberFrames(kMembers))
    members.splice(members.end(), ReadFrame(bytes).members);
  std::vector<std::string> keys;
  for (const Property& member : members)
    keys.push_back(std::to_string(member.get_uint64(1)) + ":" + member.get_string(3));
  SuperTeamDB* db = SuperTeamDB::GetInstance();
  for (auto _ : state) {
    state.PauseTiming();
    ClearMembers();
    state.ResumeTiming();
    std::lock_guard<std::recursive_mutex> hold(db->db_lock());
    if (!bench_support::InsertMembersRaw(db->db(), members, keys, false)) {
      state.SkipWithError("insert failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_RawSuperMemberInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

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
