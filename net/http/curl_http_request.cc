#include "net/http/curl_http_request.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/regular_file.h"
#include "net/http/http_log.h"

namespace net {

namespace {

// File mode writes here and renames onto the destination only on success, so
// a failed download never replaces or truncates what was there.
const char kDownloadSuffix[] = ".download";

bool CreateParentDirectory(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return true;
  if (!base::CreateDirectory(base::FilePath(parent.string()))) {
    HttpLog(kHttpLogErr, "[net][http] Create Directory Failed {0}", parent.string());
    return false;
  }
  return true;
}

// "bytes S-E/T" -> S, E and T (-1 for an unknown "*"); false when the value
// is not of that form.
bool ParseContentRange(const char* value, size_t size, int64_t& start, int64_t& end, int64_t& total) {
  std::string text(value, size);
  size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string::npos || strncasecmp(text.c_str() + pos, "bytes", 5) != 0) return false;
  pos = text.find_first_not_of(" \t", pos + 5);
  if (pos == std::string::npos || !isdigit(static_cast<unsigned char>(text[pos]))) return false;
  const char* p = text.c_str() + pos;
  char* stop = nullptr;
  errno = 0;
  start = std::strtoll(p, &stop, 10);
  if (errno != 0 || *stop != '-' || !isdigit(static_cast<unsigned char>(stop[1]))) return false;
  end = std::strtoll(stop + 1, &stop, 10);
  if (errno != 0 || *stop != '/') return false;
  if (stop[1] == '*') {
    total = -1;
    return true;
  }
  if (!isdigit(static_cast<unsigned char>(stop[1]))) return false;
  total = std::strtoll(stop + 1, &stop, 10);
  return errno == 0;
}

// A header line's value, without the blanks and line end around it.
std::string HeaderValue(const char* value, size_t size) {
  std::string text(value, size);
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A Content-Length value; -1 when it is none.
int64_t ParseLength(const std::string& text) {
  if (text.empty() || !isdigit(static_cast<unsigned char>(text[0]))) return -1;
  char* end = nullptr;
  errno = 0;
  const long long length = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' ? length : -1;
}

bool HeaderIs(const char* line, size_t size, const char* name) {
  const size_t length = strlen(name);
  return size > length && strncasecmp(line, name, length) == 0;
}

}  // namespace

CurlHttpRequest::CurlHttpRequest(const std::string& url, const std::string& file_path,
                                 const CompletionCallback& completion,
                                 const ProgressCallback& progress, const SpeedCallback& speed,
                                 const TransferInfoCallback& transfer_info, METHODS method)
    : CurlHttpRequestBase(url, method),
      in_memory_(false),
      range_start_(-1),
      requested_start_(-1),
      file_path_(file_path),
      body_(std::make_shared<std::string>()),
      completion_(completion),
      progress_(progress),
      speed_(speed),
      transfer_info_(transfer_info) {}

CurlHttpRequest::CurlHttpRequest(const std::string& url, const std::string& file_path,
                                 long long range_start, const CompletionCallback& completion,
                                 const ProgressCallback& progress, const SpeedCallback& speed,
                                 const TransferInfoCallback& transfer_info, METHODS method)
    : CurlHttpRequestBase(url, method),
      in_memory_(false),
      range_start_(range_start < 0 ? 0 : range_start),
      requested_start_(range_start_),
      file_path_(file_path),
      body_(std::make_shared<std::string>()),
      completion_(completion),
      progress_(progress),
      speed_(speed),
      transfer_info_(transfer_info) {}

CurlHttpRequest::CurlHttpRequest(const std::string& url, const ResponseCallback& response,
                                 const ProgressCallback& progress, const SpeedCallback& speed,
                                 const TransferInfoCallback& transfer_info, METHODS method)
    : CurlHttpRequestBase(url, method),
      in_memory_(true),
      range_start_(-1),
      requested_start_(-1),
      body_(std::make_shared<std::string>()),
      response_(response),
      progress_(progress),
      speed_(speed),
      transfer_info_(transfer_info) {
  max_body_size_ = kMemoryBodyBound;
}

CurlHttpRequest::~CurlHttpRequest() {
  if (release_) release_(this);
  DropEasyHandle();
  // A body file made for a transfer that never ran holds nothing.
  const bool unused_body_file = data_file_ && !in_memory_ && !is_range_mode();
  CloseFiles();
  if (unused_body_file) {
    std::error_code ec;
    std::filesystem::remove(temp_path(), ec);
  }
}

void CurlHttpRequest::add_header_field(const std::map<std::string, std::string>& fields) {
  for (const auto& field : fields) AddHeaderField(field.first, field.second);
}

base::RegularFileId CurlHttpRequest::CreateBodyFile() {
  if (in_memory_ || is_range_mode()) return base::RegularFileId();
  if (!data_file_) (void)OpenFileForWrite();
  return written_file_;
}

void CurlHttpRequest::AdoptRangeFiles(FILE* data, FILE* state) {
  if (!is_range_mode()) {
    (void)base::CloseFile(data);
    (void)base::CloseFile(state);
    return;
  }
  CloseFiles();
  data_file_ = data;
  cfg_file_ = state;
}

void CurlHttpRequest::SetResumeValidator(const std::string& validator) {
  if (!is_range_mode() || requested_start_ <= 0) return;
  has_resume_validator_ = true;
  resume_validator_ = validator;
}

std::string CurlHttpRequest::CurrentValidator() const {
  // A weak tag names no bytes: If-Range takes none.
  if (!current_etag_.empty() && current_etag_.compare(0, 2, "W/") != 0) return current_etag_;
  // Nor does a Last-Modified in the second of the answer's Date (or with no
  // Date to tell): an object stored again within that second keeps it.
  if (current_last_modified_.empty() || current_date_.empty()) return std::string();
  const time_t modified = curl_getdate(current_last_modified_.c_str(), nullptr);
  const time_t date = curl_getdate(current_date_.c_str(), nullptr);
  return modified != -1 && date != -1 && modified < date ? current_last_modified_ : std::string();
}

void CurlHttpRequest::SetDeclaredSize(int64_t bytes) {
  if (is_range_mode()) declared_size_ = bytes > 0 ? bytes : 0;
}

void CurlHttpRequest::SetMaxBodySize(int64_t bytes) {
  const int64_t bound = bytes > 0 ? bytes : 0;
  max_body_size_ = in_memory_ && (bound == 0 || bound > kMemoryBodyBound) ? kMemoryBodyBound : bound;
}

const char* CurlHttpRequest::content() const { return in_memory_ ? body_->data() : nullptr; }

size_t CurlHttpRequest::content_length() const { return in_memory_ ? body_->size() : 0; }

std::string CurlHttpRequest::temp_path() const {
  return is_range_mode() ? file_path_ + ".tmp" : file_path_ + kDownloadSuffix;
}

bool CurlHttpRequest::OnEasyHandleCreated() {
  if (!CurlHttpRequestBase::OnEasyHandleCreated()) return false;
  CURL* easy = easy_handle();
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlHttpRequest::WriteHeader);
  // An empty "Expect" sends a POST body without waiting for 100 Continue.
  // The list handed to libcurl must be the one that holds it.
  AddHeaderField("Expect", "");
  if (has_resume_validator_ && !resume_validator_.empty()) AddHeaderField("If-Range", resume_validator_);
  RefreshHeaderList();

  // Larger chunks mean fewer writes, flushes and position records per byte.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  if (in_memory_) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpRequest::WriteMemory);
  } else if (!is_range_mode()) {
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpRequest::WriteOSFile);
  } else {
    const std::string range = std::to_string(range_start_) + "-";
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpRequest::WriteOSFileRange);
  }

  if (max_body_size_ > 0 && !is_range_mode()) {
    // An announced length refuses the answer before its body; the writers
    // hold any body that grows beyond it without one. A range answer's
    // length is judged by its writer, after its range: one from another
    // offset is no file that is too large.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_body_size_));
  }

  if (progress_ || speed_) {
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlHttpRequest::ProgressCB);
  }
  return true;
}

size_t CurlHttpRequest::WriteHeader(char* ptr, size_t size, size_t count, void* record) {
  auto* self = static_cast<CurlHttpRequest*>(record);
  const size_t n = size * count;
  if (n == 0) return 0;
  self->response_head_.append(ptr, n);
  if (self->response_head_.back() != '\n') self->response_head_ += "\r\n";

  const bool status_line = n > 5 && strncmp(ptr, "HTTP/", 5) == 0;
  int status = 0;
  if (status_line || self->http_status_ == 0) {
    const char* end = ptr + n;
    const char* sp1 = static_cast<const char*>(memchr(ptr, ' ', n));
    if (sp1 && sp1 != ptr) {
      const char* sp2 = static_cast<const char*>(memchr(sp1 + 1, ' ', end - sp1 - 1));
      status = atoi(std::string(sp1 + 1, sp2 ? sp2 : end).c_str());
    }
  }
  if (self->http_status_ == 0) self->http_status_ = status;
  if (status_line) {
    self->current_status_ = status;
    self->current_range_start_ = -1;
    self->current_range_end_ = -1;
    self->current_range_total_ = -1;
    self->current_length_ = -1;
    self->current_etag_.clear();
    self->current_last_modified_.clear();
    self->current_date_.clear();
  } else if (n > 14 && strncasecmp(ptr, "Content-Range:", 14) == 0) {
    if (!ParseContentRange(ptr + 14, n - 14, self->current_range_start_, self->current_range_end_,
                           self->current_range_total_)) {
      self->current_range_start_ = self->current_range_end_ = self->current_range_total_ = -1;
    }
  } else if (HeaderIs(ptr, n, "Date:")) {
    self->current_date_ = HeaderValue(ptr + 5, n - 5);
  } else if (HeaderIs(ptr, n, "Content-Length:")) {
    self->current_length_ = ParseLength(HeaderValue(ptr + 15, n - 15));
  } else if (HeaderIs(ptr, n, "ETag:")) {
    self->current_etag_ = HeaderValue(ptr + 5, n - 5);
  } else if (HeaderIs(ptr, n, "Last-Modified:")) {
    self->current_last_modified_ = HeaderValue(ptr + 14, n - 14);
  }
  return n;
}

bool CurlHttpRequest::WithinMaxBody(int64_t held, size_t more) {
  if (max_body_size_ <= 0 || held + static_cast<int64_t>(more) <= max_body_size_) return true;
  too_large_ = true;
  HttpLog(kHttpLogErr, "[net][http] Body passes its bound of {0} bytes {1}", max_body_size_, LoggableUrl(url()));
  return false;
}

size_t CurlHttpRequest::WriteMemory(char* ptr, size_t size, size_t count, void* record) {
  auto* self = static_cast<CurlHttpRequest*>(record);
  const size_t n = size * count;
  if (!self->WithinMaxBody(static_cast<int64_t>(self->body_->size()), n)) return 0;
  if (self->body_->empty()) {
    // One allocation for the announced length instead of repeated growth; the
    // cap keeps a lying server from reserving without bound.
    curl_off_t announced = -1;
    curl_easy_getinfo(self->easy_handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    constexpr curl_off_t kMaxReserve = 512 * 1024 * 1024;
    if (announced > 0) {
      try {
        self->body_->reserve(static_cast<size_t>(std::min(announced, kMaxReserve)));
      } catch (const std::bad_alloc&) {
        // Growing as it comes still works.
      }
    }
  }
  self->body_->append(ptr, n);
  return n;
}

bool CurlHttpRequest::OpenFileForWrite() {
  const std::string path = temp_path();
  CreateParentDirectory(path);
  // Beside the host's path: a link planted at this name would put the body
  // into the file it names, so the file is made anew.
  data_file_ = base::CreateNewRegularFile(base::FilePath(path), false);
  if (!data_file_) {
    HttpLog(kHttpLogErr, "[net][http] Open local file (wb) failed,{0}", path);
    return false;
  }
  written_file_ = base::RegularFileIdOf(data_file_);
  return true;
}

size_t CurlHttpRequest::WriteOSFile(char* ptr, size_t size, size_t count, void* record) {
  auto* self = static_cast<CurlHttpRequest*>(record);
  const size_t n = size * count;
  if (n == 0) {
    HttpLog(kHttpLogWar, "[net][http] Zero byte recieved {0}", LoggableUrl(self->url()));
    return 0;
  }
  if (!self->WithinMaxBody(self->body_written_, n)) return 0;
  if (!self->data_file_ && !self->OpenFileForWrite()) return 0;
  if (fwrite(ptr, 1, n, self->data_file_) != n) {
    HttpLog(kHttpLogErr, "[net][http] Write file error {0}", LoggableUrl(self->url()));
    return 0;
  }
  self->body_written_ += static_cast<int64_t>(n);
  return n;
}

CurlHttpRequest::RangeAnswer CurlHttpRequest::JudgeRangeAnswer() const {
  if (current_status_ == 206) {
    // Bytes of another object than the stored ones would make a file of
    // neither.
    if (current_range_start_ != requested_start_ || current_range_end_ < current_range_start_ ||
        (has_resume_validator_ && CurrentValidator() != resume_validator_))
      return RangeAnswer::kRefused;
    // Nor is a part of an object of another size than the declared one part
    // of the file: a larger one is the declared size passed.
    if (declared_size_ > 0 && current_range_total_ > declared_size_) return RangeAnswer::kTooLarge;
    if (declared_size_ > 0 && current_range_total_ != declared_size_) return RangeAnswer::kRefused;
    return RangeAnswer::kAccepted;
  }
  return current_status_ == 200 && requested_start_ == 0 ? RangeAnswer::kAccepted : RangeAnswer::kRefused;
}

bool CurlHttpRequest::TakeRangeAnswer() {
  const RangeAnswer answer = JudgeRangeAnswer();
  if (answer == RangeAnswer::kAccepted) return true;
  if (answer == RangeAnswer::kTooLarge) {
    too_large_ = true;
    HttpLog(kHttpLogErr, "[net][http] Range answer of an object of {0} bytes refused, {1} declared {2}",
            current_range_total_, declared_size_, LoggableUrl(url()));
  } else {
    range_refused_ = true;
    HttpLog(kHttpLogErr, "[net][http] Range answer refused {0}, status {1}, range start {2}", LoggableUrl(url()),
            current_status_, current_range_start_);
  }
  return false;
}

bool CurlHttpRequest::OpenFileForRangeWrite() {
  if (!range_files_ready_) {
    const std::string path = file_path_ + ".tmp";
    // Only the regular files the caller made are written, never through a
    // link put at their names, and only from within what the data file
    // holds: a position past its end would leave a hole of zeros.
    if (!data_file_) {
      CreateParentDirectory(path);
      data_file_ = base::OpenRegularFile(base::FilePath(path), true);
    }
    if (!data_file_ || fseeko(data_file_, 0, SEEK_END) != 0 || ftello(data_file_) < range_start_) {
      HttpLog(kHttpLogErr, "[net][http] Open local file (Range) failed, {0}", path);
      return false;
    }
    if (fseeko(data_file_, range_start_, SEEK_SET) != 0) {
      HttpLog(kHttpLogErr, "[net][http] Seek local file (Range) failed, {0}, seek position: {1}",
              path, range_start_);
      return false;
    }
    range_files_ready_ = true;
  }
  if (!cfg_file_) {
    const std::string path = file_path_ + ".cfg";
    CreateParentDirectory(path);
    cfg_file_ = base::OpenRegularFile(base::FilePath(path), true);
    if (!cfg_file_) {
      HttpLog(kHttpLogErr, "[net][http] Open cfg file (Range) failed, {0}", path);
      return false;
    }
  }
  return true;
}

size_t CurlHttpRequest::WriteOSFileRange(char* ptr, size_t size, size_t count, void* record) {
  auto* self = static_cast<CurlHttpRequest*>(record);
  const size_t n = size * count;
  const std::string url = LoggableUrl(self->url());
  if (n == 0) {
    HttpLog(kHttpLogWar, "[net][http] Zero byte (Range) recieved {0}", url);
    return 0;
  }
  if (!self->range_checked_) {
    // Bytes from any other offset (a server that ignores Range, or answers a
    // different range, or an error page) would land at the wrong place of the
    // partial file: refuse them before anything is written.
    self->range_checked_ = true;
    if (!self->TakeRangeAnswer()) return 0;
    // An announced length past the bound is refused before a byte of it
    // is written.
    curl_off_t announced = -1;
    curl_easy_getinfo(self->easy_handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && !self->WithinMaxBody(self->range_start_, static_cast<size_t>(announced))) return 0;
  }
  if (!self->WithinMaxBody(self->range_start_, n)) return 0;
  if (self->current_status_ == 206 && self->range_start_ + static_cast<int64_t>(n) > self->current_range_end_ + 1) {
    // Bytes past the range the answer names are of no place it told.
    self->range_refused_ = true;
    HttpLog(kHttpLogErr, "[net][http] Range answer runs past its range's end {0} {1}", self->current_range_end_, url);
    return 0;
  }
  if (!self->OpenFileForRangeWrite()) return 0;
  if (self->validator_recorder_) {
    // Before the first byte is stored: a resume of these bytes then goes on
    // only with the object they are of.
    auto record = std::move(self->validator_recorder_);
    self->validator_recorder_ = nullptr;
    if (self->requested_start_ == 0) record(self->cfg_file_, self->CurrentValidator());
  }
  if (fwrite(ptr, 1, n, self->data_file_) != n) {
    HttpLog(kHttpLogErr, "[net][http] Write file (Range) error {0}", url);
    return 0;
  }
  if (fflush(self->data_file_) != 0) {
    HttpLog(kHttpLogErr, "[net][http] Flush temp file  (Range) error {0}", url);
    return 0;
  }
  self->range_start_ += static_cast<int64_t>(n);
  self->WriteCfgFile();
  return n;
}

void CurlHttpRequest::WriteCfgFile() {
  unsigned char bytes[8];
  uint64_t value = static_cast<uint64_t>(range_start_);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  const char* error = nullptr;
  if (fseeko(cfg_file_, 0, SEEK_SET) != 0) {
    error = "[net][http] Seek to cfg file begin error";
  } else if (fwrite(bytes, 1, sizeof(bytes), cfg_file_) != sizeof(bytes)) {
    error = "[net][http] Write cfg file error";
  } else if (fflush(cfg_file_) != 0) {
    error = "[net][http] Flush cfg file error";
  }
  if (error) {
    HttpLog(kHttpLogErr, error);
    HttpLog(kHttpLogErr, "[net][http] Write cfg file (Range) error {0}", LoggableUrl(url()));
  }
}

int CurlHttpRequest::ProgressCB(void* record, int64_t dltotal, int64_t dlnow, int64_t ultotal,
                                int64_t ulnow) {
  static_cast<CurlHttpRequest*>(record)->NotifyProgress(
      static_cast<double>(dltotal), static_cast<double>(dlnow), static_cast<double>(ultotal),
      static_cast<double>(ulnow));
  return 0;
}

void CurlHttpRequest::NotifyProgress(double dltotal, double dlnow, double ultotal, double ulnow) {
  if (progress_) {
    Post([cb = progress_, ultotal, ulnow, dltotal, dlnow] { cb(ultotal, ulnow, dltotal, dlnow); });
  }
  if (speed_) {
    const auto now = std::chrono::system_clock::now();
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(now - last_speed_time_).count();
    if (elapsed >= 500001) {
      const double up = (ulnow - last_upload_count_) * 1000000.0 / static_cast<double>(elapsed);
      const double down = (dlnow - last_download_count_) * 1000000.0 / static_cast<double>(elapsed);
      last_upload_count_ = ulnow;
      last_download_count_ = dlnow;
      last_speed_time_ = now;
      Post([cb = speed_, up, down] { cb(up, down); });
    }
  }
}

void CurlHttpRequest::CloseFiles() {
  if (data_file_) {
    fclose(data_file_);
    data_file_ = nullptr;
  }
  if (cfg_file_) {
    fclose(cfg_file_);
    cfg_file_ = nullptr;
  }
}

void CurlHttpRequest::OnTransferDone() {
  long code = 0;
  curl_easy_getinfo(easy_handle(), CURLINFO_RESPONSE_CODE, &code);
  http_status_ = static_cast<int>(code);
  if (!in_memory_) {
    const bool had_data = data_file_ != nullptr;
    CloseFiles();
    if (is_range_mode()) {
      // An answer without a body was never checked by the writer.
      if (!range_checked_ && !TakeRangeAnswer()) {
        set_result_code(too_large_ ? CURLE_FILESIZE_EXCEEDED : CURLE_RANGE_ERROR);
        return;
      }
    } else {
      std::error_code ec;
      const std::string temp = temp_path();
      // An empty body still makes an (empty) file.
      if (!had_data && OpenFileForWrite()) CloseFiles();
      // Only the file written here takes the path: one put in its place
      // meanwhile (a link, say) is not moved.
      if (!base::MoveRegularFile(base::FilePath(temp), base::FilePath(file_path_), written_file_)) {
        HttpLog(kHttpLogErr, "[net][http] Rename downloaded file failed {0}", file_path_);
        std::filesystem::remove(temp, ec);
        set_result_code(CURLE_WRITE_ERROR);
        return;
      }
    }
  }
  curl_off_t value = 0;
  curl_easy_getinfo(easy_handle(), CURLINFO_SIZE_DOWNLOAD_T, &value);
  download_size_ = static_cast<double>(value);
  curl_easy_getinfo(easy_handle(), CURLINFO_SPEED_DOWNLOAD_T, &value);
  download_speed_ = static_cast<double>(value);
  curl_easy_getinfo(easy_handle(), CURLINFO_SIZE_UPLOAD_T, &value);
  upload_size_ = static_cast<double>(value);
  curl_easy_getinfo(easy_handle(), CURLINFO_SPEED_UPLOAD_T, &value);
  upload_speed_ = static_cast<double>(value);
}

void CurlHttpRequest::OnError() {
  if (too_large_) set_result_code(CURLE_FILESIZE_EXCEEDED);
  if (in_memory_) return;
  CloseFiles();
  if (is_range_mode()) {
    // The side files stay for a later resume; a refused answer wrote nothing.
    if (range_refused_) set_result_code(CURLE_RANGE_ERROR);
  } else {
    std::error_code ec;
    std::filesystem::remove(temp_path(), ec);
  }
}

void CurlHttpRequest::OnEasyHandleDestroyed() {
  CurlHttpRequestBase::OnEasyHandleDestroyed();
  const bool removed_mid_download = data_file_ != nullptr;
  CloseFiles();
  if (removed_mid_download && !in_memory_ && !is_range_mode()) {
    std::error_code ec;
    std::filesystem::remove(temp_path(), ec);
  }
  NotifyCompletion();
}

void CurlHttpRequest::NotifyCompletion() {
  if (transfer_info_) {
    auto cb = std::move(transfer_info_);
    transfer_info_ = nullptr;
    Post([cb, us = upload_size_, up = upload_speed_, ds = download_size_, dp = download_speed_] {
      cb(us, up, ds, dp);
    });
  }
  if (announced_sink_ && !in_memory_ && current_status_ == 200) {
    announced_sink_->answered = true;
    announced_sink_->length = current_length_;
    announced_sink_->validator = CurrentValidator();
  }
  announced_sink_.reset();
  const bool success = result_code() == 0;
  int code = http_status_;
  if (!success && (code == 0 || code == 200 || code == 206)) code = result_code();
  if (in_memory_ ? static_cast<bool>(response_) : static_cast<bool>(completion_)) {
    HttpLog(kHttpLogErr, "[net][http] Completion ID {0} succeed : {1} response code:{2}", id(),
            success, code);
  }
  if (in_memory_ && response_) {
    auto cb = std::move(response_);
    response_ = nullptr;
    Post([cb, body = body_, success, code] { cb(body, success, code); });
  } else if (!in_memory_ && completion_) {
    auto cb = std::move(completion_);
    completion_ = nullptr;
    Post([cb, success, code] { cb(success, code); });
  }
  progress_ = nullptr;
}

void CurlHttpRequest::Post(std::function<void()> task) {
  if (callback_runner_) {
    callback_runner_(std::move(task));
  } else {
    task();
  }
}

}  // namespace net
