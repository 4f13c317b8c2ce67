/*
 * Keeps a table of documents that a test moves from upload to finished pages. A token request
 * checks the file types, obtains an upload grant from the misc service and saves a record. Once
 * the source is in the object store, Finish writes the page pictures, updates the record and
 * pushes it to the owner. Clients can read, list and delete only records of their own account. The
 * lock guards the table and the id counter, and is released around calls to the store, the misc
 * service and the push.
 */
#include "devserver/dev_doctrans_service.h"

#include <algorithm>
#include <cstdlib>

#include "devserver/dev_misc_service.h"
#include "devserver/dev_server.h"

namespace testing_support {

namespace {

constexpr uint16_t kNotLoggedIn = 403;
constexpr uint16_t kBadRequest = 414;
constexpr uint16_t kNotFound = 404;
// A page asks for at most this many records.
constexpr int kMostPerPage = 100;

// A null result marks a type that is not supported; callers must test it before joining it to an
// id.
const char* SourceSuffix(const std::string& type) {
  if (type == "1")
    return ".ppt";
  if (type == "2")
    return ".pptx";
  if (type == "3")
    return ".pdf";
  return nullptr;
}

const char* PictureSuffix(const std::string& type) {
  if (type == "10")
    return ".jpg";
  if (type == "11")
    return ".png";
  return nullptr;
}

}  // namespace

bool DevDocTransService::OwnsCommand(uint8_t cid) const {
  // Has to stay in step with the cases in OnRequest. The notify command is absent because it is
  // only pushed, never requested.
  return cid == kToken || cid == kInfo || cid == kList || cid == kDelete;
}

LoopbackAction DevDocTransService::OnRequest(DevServerContext& server, const LoopbackFrame& request) {
  DevClient client;
  if (!server.sessions().Find(request.connection, &client))
    return LoopbackAction::Answer(kNotLoggedIn);
  WireReader body(request.body);
  switch (request.cid) {
    case kToken:
      return IssueToken(server, client.account, ReadBag(body));
    case kInfo: {
      const std::string id = body.VarStr();
      std::lock_guard<std::mutex> hold(lock_);
      auto it = docs_.find(id);
      // Another account's document gets the same answer as an unknown id, so a client cannot tell
      // that it exists.
      if (it == docs_.end() || it->second.account != client.account)
        return LoopbackAction::Answer(kNotFound);
      return LoopbackAction::Answer(200, WriteBag(it->second.record));
    }
    case kList:
      return List(client.account, ReadBag(body));
    case kDelete: {
      const std::string id = body.VarStr();
      std::lock_guard<std::mutex> hold(lock_);
      auto it = docs_.find(id);
      if (it == docs_.end() || it->second.account != client.account)
        return LoopbackAction::Answer(kNotFound);
      docs_.erase(it);
      return LoopbackAction::Answer(200);
    }
    default:
      return LoopbackAction::Answer(kNotFound);
  }
}

LoopbackAction DevDocTransService::IssueToken(DevServerContext& server, const std::string& account,
                                              const WireBag& request) {
  const char* suffix = SourceSuffix(BagTag(request, 2));
  auto* misc = server.find_service<DevMiscService>(DevMiscService::kSid);
  // All checks come before the counter moves, so a refused request uses up no id and leaves no
  // record.
  if (!suffix || !PictureSuffix(BagTag(request, 3)) || !misc)
    return LoopbackAction::Answer(kBadRequest);
  std::string id;
  uint64_t order = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    order = next_++;
    id = "doc" + std::to_string(order);
  }
  // Source type "3" on the first document grants "doc1.pdf", the very name Finish later looks for
  // in the store.
  const WireBag token = misc->GrantObject(account, kScene, id + suffix);
  Doc doc;
  doc.account = account;
  // Keys change between request and record: source type 2 becomes 5 and picture type 3 becomes 7,
  // where Finish reads them back. Key 1 must hold the id, since List searches for it there.
  doc.record = {{1, id},
                {2, BagTag(request, 1)},
                {3, ""},
                {4, BagTag(request, 4)},
                {5, BagTag(request, 2)},
                {6, std::to_string(kStateTranscoding)},
                {7, BagTag(request, 3)},
                {9, "0"},
                {10, ""},
                {11, BagTag(request, 5)},
                {12, ""}};
  {
    std::lock_guard<std::mutex> hold(lock_);
    doc.order = order;
    docs_[id] = std::move(doc);
  }
  std::string reply = WriteBag(token);
  PutVarStr(&reply, id);
  return LoopbackAction::Answer(200, reply);
}

LoopbackAction DevDocTransService::List(const std::string& account, const WireBag& request) const {
  const std::string last = BagTag(request, 1);
  int limit = std::atoi(BagTag(request, 2).c_str());
  // atoi gives 0 for a missing or non-numeric limit, so such a request gets the full page size, as
  // does one above it.
  if (limit <= 0 || limit > kMostPerPage)
    limit = kMostPerPage;
  std::lock_guard<std::mutex> hold(lock_);
  // These pointers lead into the table, so the lock must be held until the last record is written
  // out.
  std::vector<const Doc*> mine;
  for (const auto& entry : docs_)
    if (entry.second.account == account)
      mine.push_back(&entry.second);
  // The map is ordered by text, which puts "doc10" before "doc2"; the creation number restores the
  // real order.
  std::sort(mine.begin(), mine.end(), [](const Doc* a, const Doc* b) { return a->order < b->order; });
  size_t start = 0;
  // The page starts after the last id the client has seen. With doc1, doc2 and doc3, last "doc1"
  // and limit 1, start is 1 and end is 2, so doc2 alone is sent. An id not found, such as a
  // deleted one, gives an empty page.
  if (!last.empty()) {
    auto after = std::find_if(mine.begin(), mine.end(), [&](const Doc* d) { return BagTag(d->record, 1) == last; });
    start = after == mine.end() ? mine.size() : static_cast<size_t>(after - mine.begin()) + 1;
  }
  const size_t end = std::min(mine.size(), start + static_cast<size_t>(limit));
  std::string reply;
  PutVarint(&reply, static_cast<uint32_t>(end - start));
  for (size_t i = start; i < end; ++i)
    reply += WriteBag(mine[i]->record);
  // The total of the account's records, not of this page: 3 in the example above.
  PutVarint(&reply, static_cast<uint32_t>(mine.size()));
  return LoopbackAction::Answer(200, reply);
}

bool DevDocTransService::Finish(DevServer& server, const std::string& id, int pages, int quality, int state) {
  WireBag record;
  // Works on copies so that requests are not blocked while pictures are stored.
  std::string account;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = docs_.find(id);
    if (it == docs_.end())
      return false;
    record = it->second.record;
    account = it->second.account;
  }
  DevObjectStore& store = server.object_store();
  const char* source = SourceSuffix(BagTag(record, 5));
  const char* picture = PictureSuffix(BagTag(record, 7));
  // The upload must be complete first; otherwise nothing is stored and the record stays as it was.
  if (!source || !picture || !store.IsComplete(DevMiscService::kBucket, id + source))
    return false;
  size_t page_size = 0;
  for (int page = 1; page <= pages; ++page) {
    const std::string bytes = "page " + std::to_string(page) + " of " + id;
    page_size = bytes.size();
    // Page 1 of doc1 in quality 2 with picture type "10" is "doc1_2_1.jpg".
    const std::string object = id + "_" + std::to_string(quality) + "_" + std::to_string(page) + picture;
    if (!store.Put(DevMiscService::kBucket, object, bytes))
      return false;
  }
  // Ends at the id without a suffix; adding "_2_1.jpg" to it gives the address of that first page.
  record[3] = store.base_url() + "/" + DevMiscService::kBucket + "/" + id;
  record[6] = std::to_string(state);
  record[9] = std::to_string(pages);
  // The size is that of the last page written, 14 bytes for "page 1 of doc1", and 0 when there are
  // no pages.
  record[10] = "[{\"type\":" + std::to_string(quality) + ",\"size\":" + std::to_string(page_size) +
               ",\"width\":\"800\",\"height\":\"600\"}]";
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Looked up again because the client may have deleted the document while the lock was free.
    // Then nothing is pushed, though the pictures are already stored.
    auto it = docs_.find(id);
    if (it == docs_.end())
      return false;
    it->second.record = record;
  }
  // Sent after the record is saved, so a client that asks for the document on receiving the push
  // finds the new state.
  server.PushToAccount(account, DevPushFrame(kSid, kNotify, WriteBag(record)));
  return true;
}

bool DevDocTransService::SetState(const std::string& id, int state) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = docs_.find(id);
  if (it == docs_.end())
    return false;
  it->second.record[6] = std::to_string(state);
  return true;
}

std::vector<std::string> DevDocTransService::ids(const std::string& account) const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::pair<uint64_t, std::string>> mine;
  for (const auto& entry : docs_)
    if (entry.second.account == account)
      mine.emplace_back(entry.second.order, entry.first);
  // Pairs compare by creation number first, which gives oldest first whatever the id text.
  std::sort(mine.begin(), mine.end());
  std::vector<std::string> out;
  for (auto& entry : mine)
    out.push_back(entry.second);
  return out;
}

}  // namespace testing_support
