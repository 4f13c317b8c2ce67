/*
 * Takes uploads in blocks over HTTP, keeps each object as one file in a flat folder and serves
 * complete objects back. Answer routes a request by path, method and query to Discovery, Block,
 * OffsetQuery or Download. An upload starts at offset 0, which yields a context; later blocks must
 * name that context and continue at the stored size, and the block with complete=true makes the
 * object downloadable. The objects_ table holds the size, context and generation that the files
 * are judged by, and one lock guards it. A download needs the lock only until its file is open.
 */
#include "devserver/dev_object_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <json/json.h>

#include "support/hex.h"

namespace testing_support {

namespace {

// An empty indentation makes the writer put the whole value on one line.
std::string Json(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value);
}

HttpReply JsonReply(int status, const Json::Value& value) {
  HttpReply reply = HttpReply::Text(status, Json(value));
  reply.headers.emplace_back("Content-Type", "application/json");
  return reply;
}

// A `held` of 0 or more tells the client where to go on: 4096 gives {"errMsg":"offset
// mismatch","offset":4096}. The default -1 leaves the offset out.
HttpReply Refuse(int status, const std::string& why, int64_t held = -1) {
  Json::Value body(Json::objectValue);
  body["errMsg"] = why;
  if (held >= 0)
    body["offset"] = static_cast<Json::Int64>(held);
  return JsonReply(status, body);
}

// Object and bucket names: letters, digits, '.', '-', '_'; never "." or "..".
bool PlainName(const std::string& name) {
  // The names become part of a file name, so a '/' must not get through: it would point into
  // another folder.
  if (name.empty() || name == "." || name == ".." || name.size() > 200)
    return false;
  // The cast is needed because isalnum is undefined for negative char values, which bytes above
  // 127 can be.
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
      return false;
  return true;
}

std::map<std::string, std::string> QueryOf(const std::string& target) {
  std::map<std::string, std::string> query;
  const size_t mark = target.find('?');
  if (mark == std::string::npos)
    return query;
  std::stringstream rest(target.substr(mark + 1));
  std::string pair;
  while (std::getline(rest, pair, '&')) {
    const size_t equals = pair.find('=');
    // A pair without '=' is stored with an empty value, so "uploadContext&context=C" can be tested
    // with count("uploadContext"). Only the first '=' splits, a repeated name keeps its last
    // value, and nothing is percent-decoded.
    query[pair.substr(0, equals)] = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
  }
  return query;
}

// Writes `data` at `offset` of the private file (truncated there first).
bool WriteAt(const std::string& path, int64_t offset, const std::string& data) {
  // No O_TRUNC here: a later block must keep the bytes before its offset.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // Cuts off what a failed earlier try left behind. If a block at 100 broke off after 30 bytes,
  // the file has 130 while the table still says 100, and the retry starts from 100 again.
  bool ok = ::ftruncate(fd, offset) == 0;
  size_t written = 0;
  while (ok && written < data.size()) {
    // pwrite may take fewer bytes than asked, so the loop goes on from what was written.
    const ssize_t n = ::pwrite(fd, data.data() + written, data.size() - written, offset + written);
    ok = n > 0;
    if (ok)
      written += static_cast<size_t>(n);
  }
  // close stands first so that it runs after a failed write too; its own error also fails the
  // block.
  return ::close(fd) == 0 && ok;
}

// A stored object's file, read as its download is sent. The length is the
// one the store recorded; an object stored again meanwhile goes to a new file
// (see Replace), so this one keeps the bytes it announced.
class ObjectFile : public HttpBodySource {
 public:
  // Null when the file cannot be read or holds fewer bytes than `size`: a
  // shorter file is a lost object, never answered as a smaller one.
  static std::shared_ptr<ObjectFile> Open(const std::string& path, int64_t size,
                                          std::shared_ptr<std::atomic<int64_t>> bytes_read) {
    // Bad arguments become fd -1 and share the failure path below. A file longer than `size` is
    // accepted, since Read stops at `size`.
    const int fd = path.empty() || size < 0 ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < size) {
      if (fd >= 0)
        ::close(fd);
      return nullptr;
    }
    // The constructor is private, so make_shared cannot be used. From here the object owns the
    // descriptor and its destructor closes it.
    return std::shared_ptr<ObjectFile>(new ObjectFile(fd, static_cast<uint64_t>(size), std::move(bytes_read)));
  }
  ~ObjectFile() override { ::close(fd_); }
  // A copy would close the same descriptor twice.
  ObjectFile(const ObjectFile&) = delete;
  ObjectFile& operator=(const ObjectFile&) = delete;

  uint64_t size() const override { return size_; }
  long Read(uint64_t offset, char* buffer, size_t size) override {
    if (offset >= size_)
      return 0;
    // Keeps the read inside the announced size: with size 100, offset 90 and a 64-byte buffer, 10
    // bytes are read. pread leaves the file position alone, so each call depends only on its
    // offset.
    size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    ssize_t n;
    do {
      n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n > 0)
      *bytes_read_ += n;
    return n;
  }

 private:
  ObjectFile(int fd, uint64_t size, std::shared_ptr<std::atomic<int64_t>> bytes_read)
      : fd_(fd), size_(size), bytes_read_(std::move(bytes_read)) {}

  const int fd_;
  const uint64_t size_;
  const std::shared_ptr<std::atomic<int64_t>> bytes_read_;
};

// An object stored anew gets a new file: a download still reading the old
// one goes on with the bytes it announced.
void Replace(const std::string& path) {
  ::unlink(path.c_str());
}

}  // namespace

DevObjectStore::DevObjectStore() {
  http_.SetRecordBodies(false);
  http_.SetRecordRequests(false);
  // The handler captures this, so the server must be stopped before the members it uses go away.
  http_.SetHandler([this](const HttpRequestInfo& request) { return Answer(request); });
}

DevObjectStore::~DevObjectStore() {
  http_.Stop();
  // Only a folder made by Folder() is removed; one passed to Start stays. The error_code form
  // keeps a failed removal from throwing out of the destructor.
  if (own_folder_) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool DevObjectStore::Start(uint16_t wanted_port, const std::string& folder) {
  {
    // The folder is set before the server listens, so the first request already sees it. An empty
    // name leaves the choice to Folder().
    std::lock_guard<std::mutex> hold(lock_);
    folder_ = folder;
  }
  http_.SetWantedPort(wanted_port);
  return http_.Start();
}

const std::string& DevObjectStore::Folder() {
  if (folder_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yub_devserver_objects_XXXXXX";
    // mkdtemp writes the final name into the pattern itself. If it fails, folder_ stays empty,
    // which callers must test, and the next call tries again.
    if (::mkdtemp(&pattern[0])) {
      folder_ = pattern;
      own_folder_ = true;
    }
  }
  return folder_;
}

bool DevObjectStore::Put(const std::string& bucket, const std::string& object, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!PlainName(bucket) || !PlainName(object) || Folder().empty())
    return false;
  // Block, ObjectPath and OpenStored build the same "bucket__object" name; a change here must be
  // made in all of them.
  const std::string path = folder_ + "/" + bucket + "__" + object;
  Replace(path);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    return false;
  // The table changes only after the write succeeded. The new generation gives the object a new
  // ETag even when its size is unchanged.
  Object& stored = objects_[bucket + "/" + object];
  stored.size = static_cast<int64_t>(bytes.size());
  stored.complete = true;
  stored.generation = ++generations_;
  return true;
}

void DevObjectStore::SetRecordRequests(bool record) {
  http_.SetRecordRequests(record);
  std::lock_guard<std::mutex> hold(lock_);
  record_ = record;
  if (!record) {
    // Swapping with an empty vector also gives back the memory, which clear() would not.
    std::vector<int64_t>().swap(accepted_offsets_);
    std::vector<size_t>().swap(block_sizes_);
  }
}

void DevObjectStore::SetTokenCheck(TokenCheck check) {
  std::lock_guard<std::mutex> hold(lock_);
  check_ = std::move(check);
}

void DevObjectStore::FailBlock(int skip, Fault fault) {
  std::lock_guard<std::mutex> hold(lock_);
  faults_.push_back(ScriptedFault{skip, fault, HttpReply()});
}

void DevObjectStore::AnswerBlock(int skip, HttpReply reply) {
  std::lock_guard<std::mutex> hold(lock_);
  faults_.push_back(ScriptedFault{skip, Fault::kScripted, std::move(reply)});
}

void DevObjectStore::SetBlockDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> hold(lock_);
  block_delay_ = delay;
}

void DevObjectStore::SetUploadHosts(std::vector<std::string> hosts) {
  std::lock_guard<std::mutex> hold(lock_);
  upload_hosts_ = std::move(hosts);
}

void DevObjectStore::AdjustNextDownload(std::function<void(HttpReply&)> adjust) {
  std::lock_guard<std::mutex> hold(lock_);
  download_adjusts_.push_back(std::move(adjust));
}

// Gives the path whether or not the object exists. It is also empty while no folder has been given
// or made yet.
std::string DevObjectStore::ObjectPath(const std::string& bucket, const std::string& object) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (!PlainName(bucket) || !PlainName(object) || folder_.empty())
    return std::string();
  return folder_ + "/" + bucket + "__" + object;
}

int64_t DevObjectStore::StoredSize(const std::string& bucket, const std::string& object) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = objects_.find(bucket + "/" + object);
  return it == objects_.end() ? -1 : it->second.size;
}

bool DevObjectStore::IsComplete(const std::string& bucket, const std::string& object) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = objects_.find(bucket + "/" + object);
  return it != objects_.end() && it->second.complete;
}

std::vector<int64_t> DevObjectStore::accepted_offsets() const {
  std::lock_guard<std::mutex> hold(lock_);
  return accepted_offsets_;
}

std::vector<size_t> DevObjectStore::block_sizes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return block_sizes_;
}

HttpReply DevObjectStore::Answer(const HttpRequestInfo& request) {
  const std::string path = request.Path();
  // Tested first because this path has no second '/' and would be answered 404 below.
  if (path == "/lbs")
    return Discovery();
  // The search starts at 1 to pass the leading '/'. For "/b/o" it finds 2, giving bucket "b" and
  // object "o"; a further '/' would land in the object name and be refused by PlainName.
  const size_t slash = path.find('/', 1);
  if (path.size() < 2 || slash == std::string::npos)
    return HttpReply::Text(404, "not found");
  const std::string bucket = path.substr(1, slash - 1);
  const std::string object = path.substr(slash + 1);
  if (!PlainName(bucket) || !PlainName(object))
    return HttpReply::Text(404, "not found");
  if (request.method == "POST")
    return Block(request, bucket, object);
  if (QueryOf(request.target).count("uploadContext"))
    return OffsetQuery(request, bucket, object);
  return Download(bucket, object);
}

HttpReply DevObjectStore::Discovery() const {
  Json::Value reply(Json::objectValue);
  reply["lbs"] = lbs_url();
  reply["upload"] = Json::Value(Json::arrayValue);
  std::lock_guard<std::mutex> hold(lock_);
  // The store names itself only when no hosts were set; otherwise the list holds just those hosts.
  if (upload_hosts_.empty())
    reply["upload"].append(base_url());
  for (const std::string& host : upload_hosts_)
    reply["upload"].append(host);
  return JsonReply(200, reply);
}

HttpReply DevObjectStore::Block(const HttpRequestInfo& request, const std::string& bucket, const std::string& object) {
  const auto query = QueryOf(request.target);
  auto offset_it = query.find("offset");
  auto complete_it = query.find("complete");
  if (offset_it == query.end() || complete_it == query.end())
    return Refuse(400, "offset and complete are required");
  char* end = nullptr;
  const long long offset = std::strtoll(offset_it->second.c_str(), &end, 10);
  // strtoll stops at the first character it cannot use, so "12x" leaves end at 'x' and is refused.
  // An empty value would leave end at the terminator and pass as 0, hence its own test.
  if (offset_it->second.empty() || *end != '\0' || offset < 0)
    return Refuse(400, "bad offset");
  const std::string key = bucket + "/" + object;
  // Held to the end, the file write included, so blocks run one at a time and the table and the
  // files change together.
  std::lock_guard<std::mutex> hold(lock_);
  if (record_)
    block_sizes_.push_back(request.body.size());
  // The check runs with the store's lock held, so it must not call a store method that takes the
  // lock: the mutex is not recursive.
  if (check_ && !check_(request.Header(kTokenHeader), bucket, object))
    return Refuse(403, "token refused");
  // Only the front entry counts down, so a skip is relative to the fault before it. FailBlock(2,
  // a) then FailBlock(1, b) lets two blocks pass, fails the third with a, passes the fourth and
  // fails the fifth with b. Blocks refused for their token do not count.
  if (!faults_.empty() && faults_.front().skip > 0) {
    --faults_.front().skip;
  } else if (!faults_.empty()) {
    // Moved out before pop_front destroys it. Each case returns before the object is touched, so
    // the client can repeat the block at the same offset.
    ScriptedFault scripted = std::move(faults_.front());
    faults_.pop_front();
    switch (scripted.fault) {
      case Fault::kScripted:
        return std::move(scripted.reply);
      case Fault::kStatus500:
        return HttpReply::Text(500, "{}");
      case Fault::kErrMsg:
        return Refuse(200, "scripted failure");
      case Fault::kDropConnection: {
        HttpReply reply = HttpReply::Text(200, "{\"context\":\"lost\"}");
        reply.drop_after_body_bytes = 0;
        return reply;
      }
    }
  }
  Object& stored = objects_[key];
  // With 300 bytes stored, offset 300 continues, 0 starts over, and 200 is refused with the held
  // 300. An object not seen before has size 0, so it can only begin at 0.
  if (offset != stored.size && offset != 0)
    return Refuse(400, "offset mismatch", stored.size);
  if (offset > 0 && (query.count("context") == 0 || query.at("context") != stored.context))
    return Refuse(400, "unknown upload context", stored.size);
  // Starting over clears the complete mark, so the object cannot be downloaded until its last
  // block arrives. The new context makes blocks and offset queries of the old upload fail.
  if (offset == 0) {
    stored = Object();
    stored.context = RandomHex(12);
  }
  if (Folder().empty())
    return Refuse(500, "cannot store");
  const std::string path = Folder() + "/" + bucket + "__" + object;
  // Only a first block gets a new file; a continuing one needs the bytes already there.
  if (offset == 0)
    Replace(path);
  // On failure the recorded size stays as it was, so the same offset is still accepted on a retry.
  if (!WriteAt(path, offset, request.body))
    return Refuse(500, "cannot store");
  if (record_)
    accepted_offsets_.push_back(offset);
  stored.generation = ++generations_;
  stored.size = offset + static_cast<int64_t>(request.body.size());
  // Only the exact text "true" completes the object; any other value leaves it open for more
  // blocks.
  stored.complete = complete_it->second == "true";
  Json::Value reply(Json::objectValue);
  reply["context"] = stored.context;
  reply["offset"] = static_cast<Json::Int64>(stored.size);
  HttpReply answer = JsonReply(200, reply);
  // The wait travels with the reply instead of being slept here, where it would hold the lock and
  // stall other requests.
  answer.delay_before_headers = block_delay_;
  return answer;
}

HttpReply DevObjectStore::OffsetQuery(const HttpRequestInfo& request, const std::string& bucket,
                                      const std::string& object) {
  const auto query = QueryOf(request.target);
  std::lock_guard<std::mutex> hold(lock_);
  auto it = objects_.find(bucket + "/" + object);
  // An unknown object, an absent context and a context from an earlier start all get the same 404.
  // A match lets a client that lost a block's answer learn where to resume.
  if (it == objects_.end() || query.count("context") == 0 || query.at("context") != it->second.context)
    return Refuse(404, "unknown upload context");
  Json::Value reply(Json::objectValue);
  reply["offset"] = static_cast<Json::Int64>(it->second.size);
  return JsonReply(200, reply);
}

HttpReply DevObjectStore::Download(const std::string& bucket, const std::string& object) {
  // IsComplete and OpenStored each take the lock themselves, so it must not be held here.
  if (!IsComplete(bucket, object))
    return HttpReply::Text(404, "not found");
  // Sent as it is read, never held whole: a large object's first bytes go
  // out at once, within the client's no-progress limit.
  std::string etag;
  std::shared_ptr<HttpBodySource> file = OpenStored(bucket, object, etag);
  if (!file)
    return HttpReply::Text(500, "cannot read");
  HttpReply reply;
  reply.body_source = std::move(file);
  reply.headers.emplace_back("Content-Type", "application/octet-stream");
  reply.headers.emplace_back("ETag", etag);
  std::function<void(HttpReply&)> adjust;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Reached only once the file is open, so a download answered 404 or 500 does not use up an
    // adjustment.
    if (!download_adjusts_.empty()) {
      adjust = std::move(download_adjusts_.front());
      download_adjusts_.pop_front();
    }
  }
  // Runs after the lock is released, so the function may call the store. It sees the finished
  // reply and can change its headers as well as its body.
  if (adjust)
    adjust(reply);
  return reply;
}

std::shared_ptr<HttpBodySource> DevObjectStore::OpenStored(const std::string& bucket, const std::string& object,
                                                           std::string& etag) {
  // Under the lock that stores objects: the tag is of the bytes opened.
  std::lock_guard<std::mutex> hold(lock_);
  auto it = objects_.find(bucket + "/" + object);
  if (it == objects_.end() || folder_.empty() || !PlainName(bucket) || !PlainName(object))
    return nullptr;
  // Generation 7 with 120 bytes gives "7-120", quotes included. Storing the same bytes again
  // raises the generation, so the tag differs although the size does not.
  etag = "\"" + std::to_string(it->second.generation) + "-" + std::to_string(it->second.size) + "\"";
  // At the size recorded with the tag: a file found shorter is an error.
  return ObjectFile::Open(folder_ + "/" + bucket + "__" + object, it->second.size, download_bytes_read_);
}

}  // namespace testing_support
