#ifndef DEVSERVER_DEV_OBJECT_STORE_H_
#define DEVSERVER_DEV_OBJECT_STORE_H_

// The object-storage endpoint of the development server, over HTTP on
// loopback:
//   GET  /lbs                      upload-host discovery: {"lbs", "upload"}
//   POST /bucket/object?version=1.0[&context=C]&offset=N&complete=B
//                                  one block; the answer {"context", "offset"}
//   GET  /bucket/object?uploadContext&context=C&version=1.0
//                                  the offset held for that context
//   GET  /bucket/object            a complete object, with Range (206, 416),
//                                  sent from its file as it is read (500
//                                  when the file cannot be opened); its
//                                  ETag changes whenever the object is
//                                  stored again, and an If-Range naming
//                                  another gets the whole object (200)
// A block must carry a token the misc service issued for that object and
// start where the stored bytes end (offset 0 starts the object over). Tests
// script failures of the next blocks (500 with "{}", a body with "errMsg", a
// dropped connection, or any answer of their own). Objects are files in the store's folder. Requests run
// on the HTTP server's connection threads; every method may be called from
// any thread. A download answers the object at the size the store recorded:
// a file found shorter is a 500, and a range from that size on is 416.
// Nothing is kept per request unless a test asks (SetRecordRequests), so a
// store left running holds only its objects.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/http_server/http_server.h"

namespace testing_support {

class DevObjectStore {
 public:
  // kScripted: the answer given to AnswerBlock.
  enum class Fault { kStatus500, kErrMsg, kDropConnection, kScripted };
  // Whether `token` grants writing (bucket, object).
  using TokenCheck = std::function<bool(const std::string& token, const std::string& bucket, const std::string& object)>;
  static constexpr char kTokenHeader[] = "x-ulk-token";

  DevObjectStore();
  ~DevObjectStore();

  // Listens on 127.0.0.1. Objects go to `folder` when given (the caller's to
  // remove), else to a private folder made at the first block and removed
  // with the store.
  [[nodiscard]] bool Start(uint16_t wanted_port = 0, const std::string& folder = std::string());
  void Stop() { http_.Stop(); }
  void SetTokenCheck(TokenCheck check);
  // Whether the requests (http().requests()), the accepted offsets and the
  // block sizes are kept for a test to read; off by default.
  void SetRecordRequests(bool record);

  std::string base_url() const { return http_.BaseUrl(); }
  std::string lbs_url() const { return http_.Url("/lbs?version=1.0"); }

  // The block request after the next `skip` ones meets `fault`; several
  // scripted faults apply one after another, in order.
  void FailBlock(int skip, Fault fault);
  void FailNextBlock(Fault fault) { FailBlock(0, fault); }
  // The block request after the next `skip` ones gets `reply` as it is (any
  // status, body or fault of the HTTP server) and nothing of it is stored;
  // in order with the faults above.
  void AnswerBlock(int skip, HttpReply reply);
  // The next download's reply is changed by `adjust` (a drop part-way, a
  // slow body).
  void AdjustNextDownload(std::function<void(HttpReply&)> adjust);
  // Each block's answer waits this long (a slow store).
  void SetBlockDelay(std::chrono::milliseconds delay);
  // The hosts the discovery names, in order; none set: the store itself.
  void SetUploadHosts(std::vector<std::string> hosts);
  // Bytes held of an object (complete or not); -1 when none.
  int64_t StoredSize(const std::string& bucket, const std::string& object) const;
  bool IsComplete(const std::string& bucket, const std::string& object) const;
  // The file of an object; empty for names that are not plain.
  std::string ObjectPath(const std::string& bucket, const std::string& object) const;
  // Offsets of the accepted blocks, in order (while recording).
  std::vector<int64_t> accepted_offsets() const;
  // Sizes of every block request received, accepted or not (while recording).
  std::vector<size_t> block_sizes() const;
  // Bytes the downloads have read of the objects' files so far.
  int64_t download_bytes_read() const { return *download_bytes_read_; }
  HttpServer& http() { return http_; }
  // Stores a complete object as the server itself makes it (a transcoded
  // page); false for names that are not plain or a file that cannot be written.
  [[nodiscard]] bool Put(const std::string& bucket, const std::string& object, const std::string& bytes);

 private:
  struct Object {
    std::string context;
    int64_t size = 0;
    bool complete = false;
    uint64_t generation = 0;  // the store's count when its bytes last changed
  };

  HttpReply Answer(const HttpRequestInfo& request);
  HttpReply Block(const HttpRequestInfo& request, const std::string& bucket, const std::string& object);
  HttpReply OffsetQuery(const HttpRequestInfo& request, const std::string& bucket, const std::string& object);
  HttpReply Download(const std::string& bucket, const std::string& object);
  // The object's file, opened together with the ETag of those very bytes.
  std::shared_ptr<HttpBodySource> OpenStored(const std::string& bucket, const std::string& object, std::string& etag);
  HttpReply Discovery() const;
  // The objects' folder, made on first use. Lock held.
  const std::string& Folder();

  HttpServer http_;
  std::string folder_;
  bool own_folder_ = false;
  mutable std::mutex lock_;
  TokenCheck check_;
  struct ScriptedFault {
    int skip = 0;  // blocks to let pass first
    Fault fault = Fault::kStatus500;
    HttpReply reply;  // kScripted's answer
  };
  std::deque<ScriptedFault> faults_;
  std::deque<std::function<void(HttpReply&)>> download_adjusts_;
  std::map<std::string, Object> objects_;  // by "bucket/object"
  uint64_t generations_ = 0;
  std::vector<int64_t> accepted_offsets_;
  std::vector<size_t> block_sizes_;
  std::vector<std::string> upload_hosts_;
  bool record_ = false;
  std::chrono::milliseconds block_delay_{0};
  // Shared with the bodies being sent, which a reply may keep.
  std::shared_ptr<std::atomic<int64_t>> download_bytes_read_ = std::make_shared<std::atomic<int64_t>>(0);
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_OBJECT_STORE_H_
