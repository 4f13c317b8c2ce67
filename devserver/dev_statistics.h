#ifndef DEVSERVER_DEV_STATISTICS_H_
#define DEVSERVER_DEV_STATISTICS_H_

// The statistics report endpoint of the development server: an HTTP POST of
// kPath is kept as it came (reports are multipart bodies) and answered with
// {"code":200}. Tests read the reports (once they ask for them to be kept)
// and may change the reply. Any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "support/http_server/http_server.h"

namespace testing_support {

class DevStatistics {
 public:
  static constexpr const char* kPath = "/statics/report/common/form";

  DevStatistics();
  [[nodiscard]] bool Start() { return http_.Start(); }
  void Stop() { http_.Stop(); }

  std::string url() const { return http_.Url(kPath); }
  // Every later report is answered with `reply`.
  void SetReply(HttpReply reply) { http_.SetRoute(kPath, std::move(reply)); }
  // Whether reports() keeps the reports; off by default, so a server left
  // running holds none.
  void SetRecordRequests(bool record) { http_.SetRecordRequests(record); }
  // The reports received so far, oldest first (while recording).
  std::vector<HttpRequestInfo> reports() const { return http_.requests(); }
  // Counts every report, recorded or not.
  bool WaitForReports(size_t count) { return http_.WaitForRequests(count); }

 private:
  HttpServer http_;
};

}  // namespace testing_support

#endif  // DEVSERVER_DEV_STATISTICS_H_
