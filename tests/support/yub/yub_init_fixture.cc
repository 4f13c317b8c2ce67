/*
 * Wraps the library's start and clean-up calls for tests and gives them its log text and login
 * status. TearDown drops the login status, cleans up, then restores the default timings, whether
 * or not Init succeeded.
 */
#include "support/yub/yub_init_fixture.h"

#include <fstream>
#include <sstream>

#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_client.h"
#include "yub_service/yub_service_core_manager.h"

namespace testing_support {

void YubInitFixture::TearDown() {
  // Also after a refused start-up: the process objects it took stay held
  // until a clean-up.
  SetLogined(false);
  Cleanup();
  yub::ResetTimingForTesting();
}

bool YubInitFixture::Init(const char* json) {
  const std::string folder = data_folder();
  return yub_client_init(folder.c_str(), nullptr, json);
}

void YubInitFixture::Cleanup() { yub_client_cleanup(nullptr); }

std::string YubInitFixture::ReadMainLog() {
  auto* log = nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance();
  // The result is empty without a log path, and also when the file cannot be opened.
  if (log->log_path_.empty())
    return std::string();
  log->log_file_.Flush();
  std::ifstream file(log->log_path_, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

int YubInitFixture::CountOccurrences(const std::string& text, const std::string& needle) {
  int count = 0;
  // Steps one character past each match, so overlaps count: "aa" occurs twice in "aaa".
  for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1))
    ++count;
  return count;
}

void YubInitFixture::SetLogined(bool logined) {
  // Without a core this does nothing, which lets TearDown call it after a failed start.
  if (auto core = yub::service::IYubCore_Get())
    core->SetLoginStatus(logined ? base::core::kLoginStatusLogined : base::core::kLoginStatusNone);
}

}  // namespace testing_support
