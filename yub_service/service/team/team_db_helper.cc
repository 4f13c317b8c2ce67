/*
 * Turns each store operation into a closure that owns copies of its arguments, so it can outlive
 * the call that made it. Reads go through Post, which posts them as tasks of their own; writes go
 * through Write into one GroupCommitQueue shared by every helper. On the team thread RunWrites
 * takes a batch from that queue, cuts it into runs of neighbours with the same store function, and
 * RunStoreWrites hands each run to the store's WriteTogether before answering the completions. The
 * bool a posting method returns tells only whether work was posted, while the store's own result
 * travels through the completion.
 */
#include "yub_service/service/team/team_db_helper.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/db/group_commit_queue.h"
#include "yub_service/db/store_task.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Gives the singleton the exact function type the helpers hold: a pointer to a function returning
// TeamDB* would not convert to one returning TeamStore*. Its address also stands for the file when
// RunWrites groups writes.
TeamStore* TeamFile() { return TeamDB::GetInstance(); }

// A posted write as it waits for its batch.
struct PendingWrite {
  // Compared by address to tell which writes may share a transaction, and called only when the run
  // starts, on the team thread.
  TeamStore* (*store)();
  // Expired once the helper that posted the write is gone: the write is
  // then dropped, completion and all.
  std::weak_ptr<nbase::WeakFlag> helper;
  std::function<bool(TeamStore*)> write;
  TeamStoreHelper::WriteCallback done;
};

// Most writes one batch takes: bounds how long a batch holds a store's
// lock, which the core thread's reads wait on.
constexpr size_t kWritesPerBatch = 64;

// Team thread: the writes of `from` to `to` (one store) in one transaction,
// then each completion with its own write's answer.
void RunStoreWrites(std::vector<PendingWrite>::iterator from, std::vector<PendingWrite>::iterator to) {
  // Needs a non-empty range, since `from` is dereferenced before anything else; RunWrites never
  // passes an empty one.
  TeamStore* store = from->store();
  // Index i counts from the start of the run, not of the batch: for a run starting at the batch's
  // third write, i = 0 is that third write, and written[0] is its result. The callback reads the
  // elements in place, so the vector must not change until WriteTogether returns.
  const std::vector<bool> written =
      store->WriteTogether(static_cast<size_t>(to - from), [store, from](size_t i) { return from[i].write(store); });
  for (auto it = from; it != to; ++it)
    AnswerStoreTask(it->done, written[static_cast<size_t>(it - from)]);
}

void RunWrites(std::vector<PendingWrite>& writes) {
  DCHECK_ON_THREAD(kThreadTeamIO);
  // Must come before the grouping, so that no transaction is opened for dropped writes alone.
  // remove_if keeps the order of those that stay, which the posting order depends on. Dropping can
  // also join neighbours: writes to files A, B, A become one run of A when the B write's helper is
  // gone.
  writes.erase(std::remove_if(writes.begin(), writes.end(), [](const PendingWrite& w) { return w.helper.expired(); }),
               writes.end());
  for (auto from = writes.begin(); from != writes.end();) {
    // Only adjacent writes are grouped, so order across files holds: A, A, B, A gives three runs
    // of 2, 1 and 1, not two. The element at `from` never matches the predicate, so `to` lies at
    // least one further on and the loop advances.
    auto to = std::find_if(from, writes.end(), [from](const PendingWrite& w) { return w.store != from->store; });
    RunStoreWrites(from, to);
    from = to;
  }
}

// One queue for both helpers, as they share the team thread, so that their
// operations keep one posting order across both files. Never destroyed: a
// batch task may still be queued on the thread at exit.
GroupCommitQueue<PendingWrite>& TeamThreadWrites() {
  // Initialising a function-local static is thread-safe, which matters because the first write may
  // come from any thread. The result of PostTask is discarded, so a caller of Write does not learn
  // that a batch could not be posted.
  static auto* const queue = new GroupCommitQueue<PendingWrite>(
      [](std::function<void()> task) { (void)nbase::ThreadManager::PostTask(kThreadTeamIO, std::move(task)); },
      &RunWrites, kWritesPerBatch);
  return *queue;
}

}  // namespace

TeamStoreHelper::TeamStoreHelper(TeamStore* (*store)()) : store_(store) {}
TeamStoreHelper::~TeamStoreHelper() = default;

// Goes straight to the store instead of through the queue, so this call has no place in the
// posting order; the same holds for CloseDB.
bool TeamStoreHelper::CreateDB() { return store_()->CreateDB(); }

bool TeamStoreHelper::CloseDB() { return store_()->CloseDB(); }

// Seal has to come first. It closes the batch still filling, so later writes start a new one
// behind this read. With W1, W2, read, W3, leaving it out would let W3 join the batch of W1 and W2
// and run before the read.
void TeamStoreHelper::Post(std::function<void()> task) {
  TeamThreadWrites().Seal();
  PostStoreTask(*this, kThreadTeamIO, std::move(task));
}

// With `async` false the write runs before this returns, ahead of writes still waiting in the
// queue, and `done` is ignored. With `async` true the answer is true as soon as the write is
// queued, whatever the store later reports to `done`.
bool TeamStoreHelper::Write(bool async, std::function<bool(TeamStore*)> write, const WriteCallback& done) {
  if (!async)
    return write(store_());
  TeamThreadWrites().Add({store_, GetWeakFlag(), std::move(write), done});
  return true;
}

// The pattern of the reads below: the closure copies the store function and the arguments but not
// `this`, and its result object lives on the team thread's stack, so a completion must copy
// whatever it keeps.
bool TeamStoreHelper::GetTeamInfo(const std::string& tid, const RecordCallback& done) {
  Post([store = store_, tid, done] {
    base::core::Property team;
    const bool found = store()->GetTeamInfo(tid, team);
    AnswerStoreTask(done, found, team);
  });
  return true;
}

bool TeamStoreHelper::GetAllMyTeams(const IdsCallback& done) {
  Post([store = store_, done] {
    std::list<std::string> tids;
    const uint32_t count = store()->GetAllMyTeams(tids);
    AnswerStoreTask(done, count, tids);
  });
  return true;
}

bool TeamStoreHelper::GetAllMyTeamsInfo(bool with_left, bool with_invalid, const RecordsCallback& done) {
  Post([store = store_, with_left, with_invalid, done] {
    std::list<base::core::Property> teams;
    const uint32_t count = store()->GetAllMyTeamsInfo(teams, with_left, with_invalid);
    AnswerStoreTask(done, count, teams);
  });
  return true;
}

bool TeamStoreHelper::GetTeamUsers(const std::string& tid, const IdsCallback& done) {
  Post([store = store_, tid, done] {
    std::list<std::string> accids;
    // The fixed true is what brings invalid members into the list; GetTeamUserInfos does the same.
    const uint32_t count = store()->GetTeamUsers(tid, accids, true);
    AnswerStoreTask(done, count, accids);
  });
  return true;
}

bool TeamStoreHelper::GetTeamUserInfos(const std::string& tid, const RecordsCallback& done) {
  Post([store = store_, tid, done] {
    std::list<base::core::Property> members;
    const uint32_t count = store()->GetTeamUserInfos(tid, members, true);
    AnswerStoreTask(done, count, members);
  });
  return true;
}

bool TeamStoreHelper::GetTeamUserInfo(const std::string& tid, const std::string& accid, const RecordCallback& done) {
  Post([store = store_, tid, accid, done] {
    base::core::Property member;
    const bool found = store()->GetTeamUserInfo(tid, accid, member);
    AnswerStoreTask(done, found, member);
  });
  return true;
}

// No check for an empty map here: one is posted like any other and still answers `done`.
bool TeamStoreHelper::SetTimetagForTeamUserLists(const std::map<std::string, uint64_t>& timetags, bool local,
                                                 const WriteCallback& done) {
  return Write(true, [timetags, local](TeamStore* s) { return s->SetTimetagForTeamUserLists(timetags, local); }, done);
}

bool TeamStoreHelper::SetTimetagForTeamUserList(const std::string& tid, uint64_t timetag, bool local,
                                                const WriteCallback& done) {
  return Write(true, [tid, timetag, local](TeamStore* s) { return s->SetTimetagForTeamUserList(tid, timetag, local); },
               done);
}

// The empty check must precede the move, which leaves `members` unspecified. A refused call
// returns false and never runs `done`, so callers waiting on the completion must look at the
// return value.
bool TeamStoreHelper::SaveUsersData(MembersMap members, const WriteCallback& done) {
  if (members.empty())
    return false;
  return Write(true, [members = std::move(members)](TeamStore* s) { return s->SaveUsersData(members); }, done);
}

// The empty check applies to both modes, so with `async` false a false answer means either an
// empty list or a failed write.
bool TeamStoreHelper::SaveUsersData(const std::string& tid, const std::list<base::core::Property>& members,
                                    bool async, const WriteCallback& done) {
  if (members.empty())
    return false;
  return Write(async, [tid, members](TeamStore* s) { return s->SaveUsersData(tid, members); }, done);
}

bool TeamStoreHelper::SaveUsersData(const std::list<std::string>& accids, const base::core::Property& member,
                                    bool async, const WriteCallback& done) {
  if (accids.empty())
    return false;
  return Write(async, [accids, member](TeamStore* s) { return s->SaveUsersData(accids, member); }, done);
}

bool TeamStoreHelper::SaveUserData(const base::core::Property& member, const WriteCallback& done) {
  return Write(true, [member](TeamStore* s) { return s->SaveUserData(member); }, done);
}

bool TeamStoreHelper::SetUsersValidFlag(const AccountsMap& accids, uint32_t valid, const WriteCallback& done) {
  if (accids.empty())
    return false;
  return Write(true, [accids, valid](TeamStore* s) { return s->SetUsersValidFlag(accids, valid); }, done);
}

bool TeamStoreHelper::SetUsersValidFlag(const std::string& tid, const std::list<std::string>& accids, uint32_t valid,
                                        bool async, const WriteCallback& done) {
  if (accids.empty())
    return false;
  return Write(async, [tid, accids, valid](TeamStore* s) { return s->SetUsersValidFlag(tid, accids, valid); }, done);
}

bool TeamStoreHelper::SetUserValidFlag(const std::string& tid, const std::string& accid, uint32_t valid,
                                       const WriteCallback& done) {
  return Write(true, [tid, accid, valid](TeamStore* s) { return s->SetUserValidFlag(tid, accid, valid); }, done);
}

bool TeamStoreHelper::DeleteUsersData(const std::string& tid, bool async, const WriteCallback& done) {
  return Write(async, [tid](TeamStore* s) { return s->DeleteUsersData(tid); }, done);
}

bool TeamStoreHelper::SaveTeamsData(const std::list<base::core::Property>& teams, const WriteCallback& done) {
  if (teams.empty())
    return false;
  return Write(true, [teams](TeamStore* s) { return s->SaveTeamsData(teams); }, done);
}

bool TeamStoreHelper::SaveTeamData(const base::core::Property& team, bool async, const WriteCallback& done) {
  return Write(async, [team](TeamStore* s) { return s->SaveTeamData(team); }, done);
}

bool TeamStoreHelper::DeleteTeamsData(const std::list<std::string>& tids, const WriteCallback& done) {
  if (tids.empty())
    return false;
  return Write(true, [tids](TeamStore* s) { return s->DeleteTeamsData(tids); }, done);
}

bool TeamStoreHelper::DeleteTeamData(const std::string& tid, const WriteCallback& done) {
  return Write(true, [tid](TeamStore* s) { return s->DeleteTeamData(tid); }, done);
}

// Unlike SaveTeamsData and DeleteTeamsData, an empty list is not refused but passed on to the
// store.
bool TeamStoreHelper::CleanTeams(const std::list<base::core::Property>& teams, const WriteCallback& done) {
  return Write(true, [teams](TeamStore* s) { return s->CleanTeams(teams); }, done);
}

bool TeamStoreHelper::CleanTeam(const std::string& tid, bool invalid, const WriteCallback& done) {
  return Write(true, [tid, invalid](TeamStore* s) { return s->CleanTeam(tid, invalid); }, done);
}

bool TeamStoreHelper::CleanAllTeams(const WriteCallback& done) {
  return Write(true, [](TeamStore* s) { return s->CleanAllTeams(); }, done);
}

TeamDBHelper::TeamDBHelper() : TeamStoreHelper(&TeamFile) {}
TeamDBHelper::~TeamDBHelper() = default;

}  // namespace service
}  // namespace yub
