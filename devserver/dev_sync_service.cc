/*
 * Answers sync and member-list requests and keeps a record of both for tests. Each handler decodes
 * the body before it gathers frames from other services, pushes those to the requesting connection
 * and then returns its answer. The records and the time tags share one lock, which is not held
 * while other services are called or frames are pushed.
 */
#include "devserver/dev_sync_service.h"

#include <algorithm>
#include <stdexcept>

#include "devserver/link/loopback_wire.h"

namespace testing_support {
namespace {

}  // namespace

LoopbackAction DevSyncService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  switch (request.cid) {
    case kSync:
      return Sync(server, request);
    case kTeamMembers:
    case kSuperTeamMembers:
      return MemberList(server, request);
    default:
      return LoopbackAction::Answer(404);
  }
}

LoopbackAction DevSyncService::Sync(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(403);
  DevSyncRequest sync;
  sync.connection = request.connection;
  sync.account = client.account;
  try {
    WireReader reader(request.body);
    sync.tags = ReadBag(reader);
  } catch (const std::runtime_error&) {
    return LoopbackAction::Answer(414);
  }
  std::vector<LoopbackFrame> pushes;
  server.CollectSync(sync, &pushes);
  // Pushes sent from the request's own thread leave before its answer.
  for (const LoopbackFrame& push : pushes)
    server.PushTo(request.connection, push);

  uint64_t timetag = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    syncs_.push_back(sync);
    // A new account starts at 0 and gets the clock's time. With a last tag of 1000 and a clock at
    // 1000 or earlier, the next tag is 1001.
    uint64_t& last = timetags_[sync.account];
    // Tags only grow, also for two syncs in one millisecond.
    last = std::max(NowMs(), last + 1);
    timetag = last;
  }
  std::string body;
  PutU64(&body, timetag);
  return LoopbackAction::Answer(200, body);
}

LoopbackAction DevSyncService::MemberList(DevServerContext& server, const LoopbackFrame& request) {
  std::map<uint64_t, uint64_t> teams;
  try {
    WireReader reader(request.body);
    const uint32_t count = reader.Varint();
    for (uint32_t i = 0; i < count; ++i) {
      // The id is read on its own line because the order matters: in `teams[reader.U64()] =
      // reader.U64()` the right side may be read first. An id sent twice keeps its last tag.
      const uint64_t id = reader.U64();
      teams[id] = reader.U64();
    }
  } catch (const std::runtime_error&) {
    return LoopbackAction::Answer(414);
  }
  {
    // Recorded before the session and the service are looked up, so a request that gets no lists
    // is still kept and still answered with 200.
    std::lock_guard<std::mutex> guard(lock_);
    member_requests_[request.cid].push_back(teams);
  }
  // The lists go out before the answer, from the request's own thread.
  DevClient client;
  const uint8_t owner = request.cid == kTeamMembers ? kTeamSid : kSuperTeamSid;
  DevService* lists = server.service(owner);
  if (lists && server.sessions().Find(request.connection, &client)) {
    std::vector<LoopbackFrame> pushes;
    lists->OnMemberListRequest(server, client, request.cid, teams, &pushes);
    for (const LoopbackFrame& push : pushes)
      server.PushTo(request.connection, push);
  }
  return LoopbackAction::Answer(200);
}

// Returns a copy, so that a test can go through it while connection threads add more.
std::vector<DevSyncRequest> DevSyncService::syncs() const {
  std::lock_guard<std::mutex> guard(lock_);
  return syncs_;
}

uint64_t DevSyncService::timetag(const std::string& account) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = timetags_.find(account);
  return it == timetags_.end() ? 0 : it->second;
}

std::vector<std::map<uint64_t, uint64_t>> DevSyncService::member_requests(uint8_t cid) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = member_requests_.find(cid);
  return it == member_requests_.end() ? std::vector<std::map<uint64_t, uint64_t>>() : it->second;
}

}  // namespace testing_support
