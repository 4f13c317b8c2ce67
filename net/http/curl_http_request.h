#ifndef NET_HTTP_CURL_HTTP_REQUEST_H_
#define NET_HTTP_CURL_HTTP_REQUEST_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "base/files/regular_file.h"
#include "net/http/curl_http_request_base.h"
#include "zorvane_export.h"

namespace net {

// One HTTP exchange: options, where the body goes (memory, a file, or a
// resumable range of a file), callbacks and the completion rule. Built and
// configured on any thread; after net::GlobalPostRequest only the HTTP
// transfer thread touches it, and its callbacks run there as separate tasks.
class ZORVANE_EXPORT CurlHttpRequest : public CurlHttpRequestBase {
 public:
  using ResponseCallback = std::function<void(const std::shared_ptr<std::string>&, bool, int)>;
  using CompletionCallback = std::function<void(bool, int)>;
  // (upload total, uploaded, download total, downloaded)
  using ProgressCallback = std::function<void(double, double, double, double)>;
  // (upload speed, download speed) in bytes per second
  using SpeedCallback = std::function<void(double, double)>;
  // (upload size, upload speed, download size, download speed)
  using TransferInfoCallback = std::function<void(double, double, double, double)>;
  // Runs a callback task; the engine sets one that posts to its thread.
  using CallbackRunner = std::function<void(std::function<void()>)>;

  // File mode: the body goes to `file_path` (through a temporary file that
  // replaces it only when the transfer succeeds).
  CurlHttpRequest(const std::string& url, const std::string& file_path,
                  const CompletionCallback& completion, const ProgressCallback& progress,
                  const SpeedCallback& speed, const TransferInfoCallback& transfer_info,
                  METHODS method);
  // Range mode: asks for the resource from `range_start` on and writes it into
  // file_path + ".tmp" at its absolute positions, with the position reached in
  // file_path + ".cfg". The caller makes both files beforehand and hands them
  // over (AdoptRangeFiles); a request given none opens those names, each only
  // as a regular file of one link.
  CurlHttpRequest(const std::string& url, const std::string& file_path, long long range_start,
                  const CompletionCallback& completion, const ProgressCallback& progress,
                  const SpeedCallback& speed, const TransferInfoCallback& transfer_info,
                  METHODS method);
  // Memory mode: the body is kept and handed to `response`.
  CurlHttpRequest(const std::string& url, const ResponseCallback& response,
                  const ProgressCallback& progress = ProgressCallback(),
                  const SpeedCallback& speed = SpeedCallback(),
                  const TransferInfoCallback& transfer_info = TransferInfoCallback(),
                  METHODS method = kMethodGet);
  ~CurlHttpRequest() override;

  // Makes a record from any constructor's arguments and applies the proxy
  // when it names one.
  template <typename... Args>
  static std::shared_ptr<CurlHttpRequest> CreateCurlHttpRequest(const ProxyConfig& proxy,
                                                                Args&&... args) {
    auto request = std::make_shared<CurlHttpRequest>(std::forward<Args>(args)...);
    if (request && proxy.type != kProxyNone && !proxy.host.empty()) request->SetProxy(proxy);
    return request;
  }

  void add_header_field(const std::map<std::string, std::string>& fields);

  // File mode: makes the temporary file the body goes to now rather than at
  // its first byte, and tells which file it is: the one that takes
  // file_path at the end, and only if it is still that file. Not valid when
  // it cannot be made. Before the request is posted.
  base::RegularFileId CreateBodyFile();
  // Range mode: the data file and the state file the caller made or opened
  // for this transfer. The request writes through these descriptors alone,
  // never a file it opens by name (one put at the name meanwhile is not
  // written), and closes them. Before the request is posted.
  void AdoptRangeFiles(FILE* data, FILE* state);
  // Range mode, a resume (range_start above 0): the validator of the answer
  // the stored bytes came from (empty: that answer gave none). It goes out
  // as If-Range, so a store whose object changed answers with the whole new
  // one (refused here, as any answer from another offset); a 206 whose own
  // validator is another (none included) is refused too: it continues
  // another object. Before the request is posted.
  void SetResumeValidator(const std::string& validator);
  // Range mode, from the start: called with the state file and the first
  // answer's validator (its strong ETag, else its Last-Modified while that is
  // at least a second older than the answer's Date; empty for none) before a
  // byte of it is stored, on the transfer thread.
  using ValidatorRecorder = std::function<void(FILE* state, const std::string& validator)>;
  void SetValidatorRecorder(ValidatorRecorder recorder) { validator_recorder_ = std::move(recorder); }
  // Range mode: the size the download declares its object to be (0: none).
  // A 206 must then name that total: one of a larger object ends the
  // transfer as too large (CURLE_FILESIZE_EXCEEDED), one of another total
  // or none as refused (CURLE_RANGE_ERROR), before a byte of it is written.
  // Before the request is posted.
  void SetDeclaredSize(int64_t bytes);
  // File mode: what a final 200 told of its body: its Content-Length (-1
  // for none) and its validator (as above). Filled on the transfer thread
  // before the completion is posted (the post orders it before the
  // completion's reads); left as it is for any other answer or none.
  struct AnnouncedBody {
    bool answered = false;  // a final 200 came
    int64_t length = -1;
    std::string validator;
  };
  void SetAnnouncedBodySink(std::shared_ptr<AnnouncedBody> sink) { announced_sink_ = std::move(sink); }

  // The most body bytes the answer may bring (range mode: the end position
  // in the file); 0 for no bound. A body announced or grown beyond it ends
  // the transfer with CURLE_FILESIZE_EXCEEDED, having written nothing past it.
  // An answer held in memory is always bounded: by kMemoryBodyBound unless a
  // smaller bound is set (0 or a larger one keep kMemoryBodyBound), so no
  // server can grow the process without end.
  void SetMaxBodySize(int64_t bytes);
  static constexpr int64_t kMemoryBodyBound = 16 * 1024 * 1024;

  const std::string& response_head() const { return response_head_; }
  const char* content() const;
  size_t content_length() const;
  int http_status() const { return http_status_; }

  // Called with the record when it is destroyed, before its members go.
  void attach_release(const std::function<void(CurlHttpRequest*)>& release) { release_ = release; }
  void set_callback_runner(CallbackRunner runner) { callback_runner_ = std::move(runner); }
  bool has_callback_runner() const { return static_cast<bool>(callback_runner_); }

 protected:
  bool OnEasyHandleCreated() override;
  void OnTransferDone() override;
  void OnError() override;
  void OnEasyHandleDestroyed() override;

 private:
  static size_t WriteHeader(char* ptr, size_t size, size_t count, void* record);
  static size_t WriteMemory(char* ptr, size_t size, size_t count, void* record);
  static size_t WriteOSFile(char* ptr, size_t size, size_t count, void* record);
  static size_t WriteOSFileRange(char* ptr, size_t size, size_t count, void* record);
  static int ProgressCB(void* record, int64_t dltotal, int64_t dlnow, int64_t ultotal,
                        int64_t ulnow);

  bool is_range_mode() const { return !in_memory_ && requested_start_ >= 0; }
  std::string temp_path() const;
  bool OpenFileForWrite();
  bool OpenFileForRangeWrite();
  // Whether the answer being received may be written where the range goes:
  // a 200 to a request from the start, or a 206 of the range asked for (of
  // the object begun, of the declared size). A 206 whose body runs past the
  // range it names is refused at the piece that does.
  enum class RangeAnswer { kAccepted, kRefused, kTooLarge };
  RangeAnswer JudgeRangeAnswer() const;
  // False (and marks the transfer refused or too large) unless the answer
  // is accepted.
  bool TakeRangeAnswer();
  // The validator of the answer being received: its strong ETag, else its
  // Last-Modified while that is at least a second older than the answer's
  // Date; empty for none.
  std::string CurrentValidator() const;
  // False (and marks the transfer) when `more` bytes after `held` would pass
  // the bound.
  bool WithinMaxBody(int64_t held, size_t more);
  void WriteCfgFile();
  void CloseFiles();
  void NotifyProgress(double dltotal, double dlnow, double ultotal, double ulnow);
  void NotifyCompletion();
  void Post(std::function<void()> task);

  bool in_memory_;
  int64_t range_start_;
  const int64_t requested_start_;
  std::string file_path_;
  FILE* data_file_ = nullptr;
  FILE* cfg_file_ = nullptr;
  base::RegularFileId written_file_;  // file mode: the file data_file_ made
  int http_status_ = 0;
  std::string response_head_;
  std::shared_ptr<std::string> body_;
  ResponseCallback response_;
  CompletionCallback completion_;
  ProgressCallback progress_;
  SpeedCallback speed_;
  TransferInfoCallback transfer_info_;
  CallbackRunner callback_runner_;
  std::function<void(CurlHttpRequest*)> release_;
  double last_download_count_ = 0;
  double last_upload_count_ = 0;
  std::chrono::system_clock::time_point last_speed_time_{};
  double download_size_ = 0;
  double upload_size_ = 0;
  double download_speed_ = 0;
  double upload_speed_ = 0;

  // The answer being received (a redirect brings several): its status and its
  // Content-Range's first and last offsets and total, each -1 when it has
  // none (the total also when it is "*").
  int current_status_ = 0;
  int64_t current_range_start_ = -1;
  int64_t current_range_end_ = -1;
  int64_t current_range_total_ = -1;
  int64_t current_length_ = -1;  // its Content-Length
  std::string current_etag_;
  std::string current_last_modified_;
  std::string current_date_;
  int64_t declared_size_ = 0;  // range mode
  bool has_resume_validator_ = false;
  std::string resume_validator_;
  ValidatorRecorder validator_recorder_;
  std::shared_ptr<AnnouncedBody> announced_sink_;
  bool range_checked_ = false;
  bool range_files_ready_ = false;  // the data file stands at the range's start
  bool range_refused_ = false;
  int64_t max_body_size_ = 0;
  int64_t body_written_ = 0;  // file mode
  bool too_large_ = false;
};

}  // namespace net

#endif  // NET_HTTP_CURL_HTTP_REQUEST_H_
