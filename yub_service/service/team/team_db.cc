/*
 * Answers who invited the members of a team, from the stored member rows where they hold it and
 * from the server where they do not. Opening the database loads a persisted list of teams still to
 * be filled. A query for a listed team fetches the inviters of its whole membership once, and
 * queries arriving meanwhile wait for that fetch; for other teams only the unknown accounts are
 * fetched. Fetches run in delayed batches on the team thread, and their results are saved before
 * anyone is answered. The store lock is taken before the invitor lock wherever both are held.
 */
#include "yub_service/service/team/team_db.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include <json/value.h>

#include "core/core/result_code.h"
#include "extension/db/sqlite_statement.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/strings/string_number.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/db/property_table.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/team/team_records.h"
#include "yub_service/service/team/team_service_interface.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// One space marks an inviter not yet known. The count query in CheckIsTlistFillInvitorAccIDOver
// spells the same value as a literal, so the two must change together. An empty inviter is a
// different value and counts as known.
constexpr char kUnknownInvitor[] = " ";
constexpr int32_t kNoMembers = 0;

// One delay for the whole process, read anew before each batch, so a change also reaches fetches
// already under way.
std::atomic<int64_t>& BatchDelayMs() {
  static std::atomic<int64_t> delay_ms{500};
  return delay_ms;
}

using InvitorMap = std::map<std::string, std::string>;

// One server fetch of inviters: batches of kInvitorBatch accounts, each
// after the delay, on the team thread, until none remain or one fails.
class QueryTListInvitorInvoker : public std::enable_shared_from_this<QueryTListInvitorInvoker> {
 public:
  static std::shared_ptr<QueryTListInvitorInvoker> CreateInvoker(const std::string& tid,
                                                                 const std::list<std::string>& accids,
                                                                 TeamInvitorCallback reply) {
    auto invoker = std::shared_ptr<QueryTListInvitorInvoker>(new QueryTListInvitorInvoker);
    invoker->tid_ = tid;
    invoker->remaining_ = accids;
    invoker->reply_ = std::move(reply);
    return invoker;
  }

  void Invoke() {
    // The posted task holds the only lasting reference: the caller drops its pointer after Invoke,
    // and the object lives from task to callback until it has replied.
    auto self = shared_from_this();
    (void)nbase::ThreadManager::PostDelayedTask(kThreadTeamIO, [self] { self->SendBatch(); },
                                                base::TimeDelta::FromMilliseconds(BatchDelayMs().load()));
  }

 private:
  void SendBatch() {
    std::list<std::string> batch;
    while (!remaining_.empty() && batch.size() < TeamDB::kInvitorBatch) {
      batch.push_back(std::move(remaining_.front()));
      remaining_.pop_front();
    }
    // Looked up again for each batch, since the service can go away during the delay.
    ITeamService* team = GetTeamService();
    if (!team) {
      // Logged out meanwhile: nobody can be asked.
      reply_(base::core::ResultNotLoggedIn, tid_, answers_);
      return;
    }
    auto self = shared_from_this();
    // The answer is posted back to the team thread, so once a fetch has started its answers and
    // remaining accounts are touched on that thread only. The next batch is sent from OnBatch,
    // which keeps one request in flight at a time.
    team->Invoke_GetTListInvitor(tid_, batch, [self](int32_t code, const std::string&, const InvitorMap& invitors) {
      (void)nbase::ThreadManager::PostTask(kThreadTeamIO, [self, code, invitors] { self->OnBatch(code, invitors); });
    });
  }

  void OnBatch(int32_t code, const InvitorMap& invitors) {
    // A failed batch drops the accounts still waiting, which ends the fetch: the reply then
    // carries the failing code together with the answers of the earlier batches.
    if (code == base::core::ResultOk)
      answers_.insert(invitors.begin(), invitors.end());
    else
      remaining_.clear();
    if (!remaining_.empty()) {
      Invoke();
      return;
    }
    reply_(code, tid_, answers_);
  }

  std::string tid_;
  InvitorMap answers_;
  std::list<std::string> remaining_;
  TeamInvitorCallback reply_;
};

}  // namespace

TeamDB::TeamDB() : TeamStore(Layout{kFileName, kNewestVersion, true}) {}

TeamDB::~TeamDB() = default;

void TeamDB::SetInvitorBatchDelay(base::TimeDelta delay) { BatchDelayMs() = delay.InMilliseconds(); }

void TeamDB::OnAfterOpenDatabase() {
  RunTimeData* runtime = runtime_data();
  if (!runtime)
    return;
  // Only a missing key is seeded with all teams. Seeding over an existing one would put teams
  // already filled back on the list.
  if (!runtime->HasKey(invitor_accid_filling_list_key_)) {
    std::list<std::string> teams;
    GetAllMyTeams(teams);
    Json::Value list(Json::arrayValue);
    for (const std::string& tid : teams)
      list.append(tid);
    const std::string value = teams.empty() ? std::string() : base::extension::WriteCompactJson(list);
    (void)runtime->UpdateData(RunTimeDataItem(invitor_accid_filling_list_key_, value, !teams.empty()), true);
  }
  std::lock_guard<std::recursive_mutex> hold(invitor_lock_);
  // Cleared first, so that a second open does not list teams twice and an unreadable value leaves
  // the list empty.
  filling_list_.clear();
  RunTimeDataItem item(invitor_accid_filling_list_key_);
  Json::Value list;
  if (runtime->IsKeyValid(invitor_accid_filling_list_key_) && runtime->GetData(item) &&
      ParseJsonArray(item.value, list)) {
    for (const Json::Value& tid : list)
      if (tid.isString())
        filling_list_.push_back(tid.asString());
  }
}

// Rewrites the whole list under its key. It takes no lock itself; the caller holds invitor_lock_.
void TeamDB::WriteFillingList() {
  RunTimeData* runtime = runtime_data();
  if (!runtime)
    return;
  Json::Value list(Json::arrayValue);
  for (const std::string& tid : filling_list_)
    list.append(tid);
  (void)runtime->UpdateData(
      RunTimeDataItem(invitor_accid_filling_list_key_, base::extension::WriteCompactJson(list), !filling_list_.empty()),
      true);
}

// Adds to `out` the stored inviter of each asked account that has a valid row of user type 0, 1 or
// 2; others are simply absent. If a chunk's query fails, `out` keeps what earlier chunks found.
void TeamDB::GetTListInvitor(const std::string& tid, const std::list<std::string>& accids, InvitorMap& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  for (auto it = accids.begin(); it != accids.end();) {
    std::list<std::string> chunk;
    while (it != accids.end() && chunk.size() < kValuesPerInClause)
      chunk.push_back(*it++);
    const std::string sql =
        "SELECT acc_id, invitor_accid FROM team_user WHERE tid = ? AND user_type IN (0, 1, 2) AND valid_flag = 1 "
        "AND acc_id IN " +
        InPlaceholders(chunk.size());
    base::db::SQLiteStatement statement;
    if (db().Query(statement, sql.c_str(), static_cast<int>(sql.size())) != 0)
      return;
    uint64_t id = 0;
    (void)nbase::StringToUint64(tid, &id);
    statement.BindInt64(1, static_cast<int64_t>(id));
    // Parameter 1 is the team, so accounts start at 2: a chunk of three binds 2, 3 and 4, matching
    // the three placeholders.
    int index = 2;
    for (const std::string& accid : chunk)
      statement.BindText(index++, accid.data(), static_cast<int>(accid.size()));
    // 100 is SQLite's code for a row being ready; any other code ends the loop.
    while (statement.NextRow() == 100) {
      const char* accid = statement.GetTextField(0);
      const char* invitor = statement.GetTextField(1);
      // A NULL column comes back as a null pointer, from which a string must not be built. A NULL
      // inviter thus becomes empty, not unknown.
      out[accid ? accid : ""] = invitor ? invitor : "";
    }
  }
}

// Saves all inviters in one transaction, stopping at the first failing update. Only existing rows
// are updated: an account without a row changes nothing and is no error.
bool TeamDB::SaveTListInvitor(const std::string& tid, const InvitorMap& invitors) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const int code = InTransaction([&] {
    for (const auto& entry : invitors) {
      const std::string key = MakeTidUid(tid, entry.first);
      const int step = Execute("UPDATE OR ROLLBACK team_user SET invitor_accid = ? WHERE tid_uid = ?",
                               [&](base::db::SQLiteStatement& s) {
                                 s.BindText(1, entry.second.data(), static_cast<int>(entry.second.size()));
                                 s.BindText(2, key.data(), static_cast<int>(key.size()));
                               });
      if (step != 0)
        return step;
    }
    return 0;
  });
  if (code == 0)
    return true;
  YLOG_ERR("***error: batch tlist invitor , reason : {0}") << code;
  return Failed(code, nullptr);
}

// True when no valid member has an unknown inviter, which includes a team with no valid members. A
// failed query gives false, so the team stays on the list and is fetched again.
bool TeamDB::CheckIsTlistFillInvitorAccIDOver(const std::string& tid) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  base::db::SQLiteStatement statement;
  if (db().Query(statement,
                 "SELECT COUNT(acc_id) FROM team_user WHERE tid = ? AND valid_flag = 1 AND invitor_accid = ' '") != 0)
    return false;
  uint64_t id = 0;
  (void)nbase::StringToUint64(tid, &id);
  statement.BindInt64(1, static_cast<int64_t>(id));
  return statement.NextRow() == 100 && statement.GetIntField(0) == 0;
}

// An empty `accids` asks for the whole team. The reply may run before this returns, with both
// locks held, or later when a fetch ends.
void TeamDB::GetTListInvitor(const std::string& tid, const std::list<std::string>& accids,
                             const TeamInvitorCallback& reply) {
  // The store's lock before the invitor lock, as the open takes them, or a query and an open deadlock.
  std::lock_guard<std::recursive_mutex> hold_store(db_lock());
  std::lock_guard<std::recursive_mutex> hold(invitor_lock_);
  const bool filling = std::find(filling_list_.begin(), filling_list_.end(), tid) != filling_list_.end();
  if (filling) {
    auto waiting = waiting_queries_.find(tid);
    if (waiting != waiting_queries_.end()) {
      // A fetch of the whole team runs already; it answers this one too.
      waiting->second.emplace_back(accids, reply);
      return;
    }
    std::list<std::string> members;
    GetTeamUsers(tid, members, false);
    if (members.empty()) {
      reply(kNoMembers, tid, {});
      return;
    }
    // Entered before the fetch starts: the entry is what tells later queries to wait instead of
    // starting another fetch. This caller's own answer covers all the members read above.
    waiting_queries_[tid].emplace_back(members, reply);
    auto done = ToWeakCallback([this, tid](int32_t code, const std::string&, const InvitorMap& fetched) {
      OnTeamInvitorsFetched(tid, code, fetched);
    });
    QueryTListInvitorInvoker::CreateInvoker(tid, members, done)->Invoke();
    return;
  }
  std::list<std::string> asked = accids;
  if (asked.empty())
    GetTeamUsers(tid, asked, false);
  if (asked.empty()) {
    reply(kNoMembers, tid, {});
    return;
  }
  InvitorMap stored;
  GetTListInvitor(tid, asked, stored);
  std::list<std::string> missing;
  // Only accounts stored as unknown are fetched. If a has inviter x, b has a space and c has no
  // row, the server is asked for b alone and the answer holds a and b.
  for (const auto& entry : stored)
    if (entry.second == kUnknownInvitor)
      missing.push_back(entry.first);
  if (missing.empty()) {
    reply(stored.empty() ? kNoMembers : base::core::ResultOk, tid, stored);
    return;
  }
  // The stored answers are copied into the callback because they must outlive this call. On
  // failure the caller gets the server's code with those answers, unknown ones still a space.
  auto done = ToWeakCallback([this, reply, stored](int32_t code, const std::string& team, const InvitorMap& fetched) {
    InvitorMap answer = stored;
    if (code == base::core::ResultOk) {
      (void)SaveTListInvitor(team, fetched);
      for (const auto& entry : fetched)
        answer[entry.first] = entry.second;
    }
    reply(code, team, answer);
  });
  QueryTListInvitorInvoker::CreateInvoker(tid, missing, done)->Invoke();
}

void TeamDB::OnTeamInvitorsFetched(const std::string& tid, int32_t code, const InvitorMap& fetched) {
  std::lock_guard<std::recursive_mutex> hold_store(db_lock());
  std::lock_guard<std::recursive_mutex> hold(invitor_lock_);
  std::list<std::pair<std::list<std::string>, TeamInvitorCallback>> queries;
  auto waiting = waiting_queries_.find(tid);
  if (waiting != waiting_queries_.end()) {
    // The waiters are taken out before any reply runs, so a reply that queries the same team again
    // cannot add to the list being walked.
    queries.swap(waiting->second);
    waiting_queries_.erase(waiting);
  }
  // The team stays on the filling list after a failure, so the next query for it starts a new
  // fetch.
  if (code != base::core::ResultOk) {
    for (auto& query : queries)
      query.second(code, tid, {});
    return;
  }
  (void)SaveTListInvitor(tid, fetched);
  // Once off the list, the team's queries are served from the stored rows. While any inviter is
  // still unknown it stays listed, and the next query fetches the whole team again.
  if (CheckIsTlistFillInvitorAccIDOver(tid)) {
    filling_list_.remove(tid);
    WriteFillingList();
  }
  for (auto& query : queries) {
    std::list<std::string> asked = query.first;
    if (asked.empty())
      GetTeamUsers(tid, asked, false);
    if (asked.empty()) {
      query.second(kNoMembers, tid, {});
      continue;
    }
    InvitorMap answer;
    // Read back from the store rather than from `fetched`, so each waiter gets just the accounts
    // it asked for.
    GetTListInvitor(tid, asked, answer);
    query.second(base::core::ResultOk, tid, answer);
  }
}

}  // namespace service
}  // namespace yub
