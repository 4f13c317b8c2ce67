#include "c_sdk/yub/api/yub_logout_end.h"

#include <algorithm>
#include <string>
#include <vector>

#include "c_sdk/common/yub_api_log.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

namespace {

// The waits under way: each is in it from its Begin until its Wait returns.
struct Waits {
  std::mutex lock;
  std::vector<LogoutEnd*> ends;
};

Waits& TheWaits() {
  // Never destroyed: a host may clean up from an exit handler.
  static auto* const waits = new Waits;
  return *waits;
}

}  // namespace

std::shared_ptr<LogoutEnd> LogoutEnd::Begin() {
  auto end = std::make_shared<LogoutEnd>();
  Waits& waits = TheWaits();
  std::lock_guard<std::mutex> hold(waits.lock);
  waits.ends.push_back(end.get());
  return end;
}

YubAuthProvider::Notice LogoutEnd::AnswerFor(const std::shared_ptr<LogoutEnd>& end) {
  return [end](const std::string&) {
    YUB_API_LOG("[**Client]cleanup2 call logout come back!");
    end->Signal();
  };
}

void LogoutEnd::EndAll() {
  Waits& waits = TheWaits();
  std::lock_guard<std::mutex> hold(waits.lock);
  for (LogoutEnd* end : waits.ends)
    end->Signal();
}

void LogoutEnd::Wait() {
  {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return ended_; });
  }
  Waits& waits = TheWaits();
  std::lock_guard<std::mutex> hold(waits.lock);
  waits.ends.erase(std::remove(waits.ends.begin(), waits.ends.end(), this), waits.ends.end());
}

void LogoutEnd::Signal() {
  std::lock_guard<std::mutex> hold(lock_);
  ended_ = true;
  changed_.notify_all();
}

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub
