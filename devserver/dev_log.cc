#include "devserver/dev_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace testing_support {
namespace {

DevLogLevel StartLevel() {
  const char* asked = std::getenv("YUB_DEVSERVER_LOG");
  return asked && std::strcmp(asked, "quiet") == 0 ? DevLogLevel::kQuiet : DevLogLevel::kInfo;
}

std::atomic<int>& Level() {
  static std::atomic<int> level{static_cast<int>(StartLevel())};
  return level;
}

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

// Shared so that a line being written keeps its sink alive while another
// thread replaces it.
std::shared_ptr<DevLogSink>& Sink() {
  static std::shared_ptr<DevLogSink> sink;
  return sink;
}

}  // namespace

std::string DevLogTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof(text) - length, ".%03dZ", static_cast<int>(ms));
  return text;
}

void SetDevLogLevel(DevLogLevel level) { Level() = static_cast<int>(level); }

DevLogSink SetDevLogSink(DevLogSink sink) {
  auto next = sink ? std::make_shared<DevLogSink>(std::move(sink)) : nullptr;
  std::lock_guard<std::mutex> hold(SinkLock());
  std::shared_ptr<DevLogSink> previous = std::move(Sink());
  Sink() = std::move(next);
  return previous ? *previous : DevLogSink();
}

bool DevLogOn() { return Level() >= static_cast<int>(DevLogLevel::kInfo); }

void DevLog(const std::string& line) {
  if (!DevLogOn())
    return;
  std::shared_ptr<DevLogSink> sink;
  {
    std::lock_guard<std::mutex> hold(SinkLock());
    sink = Sink();
  }
  // Accounts come from clients: a control character could forge a line.
  std::string text = "devserver: " + line;
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = '?';
  if (sink) {
    (*sink)(text);
    return;
  }
  // One write per line, so lines of several connection threads do not mix.
  std::fprintf(stderr, "%s %s\n", DevLogTime().c_str(), text.c_str());
}

}  // namespace testing_support
