#ifndef TESTS_YUB_MISC_MISC_TEST_SUPPORT_H_
#define TESTS_YUB_MISC_MISC_TEST_SUPPORT_H_

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "support/scoped_core_zero.h"

namespace misc_test {

// The bytes a body writes.
std::string Bytes(const nbase::Marshallable& body);
base::core::Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> tags);

// Core 0 started but not logged in (requests are refused at once with
// 20001), with its core thread running.
class StartedCore {
 public:
  StartedCore();
  ~StartedCore();
  base::core::IYubCore* core() const { return core_->core(); }
  // Runs `task` on the core thread and waits for it.
  void RunOnCore(const std::function<void()>& task);
  // Stops the core thread and lets the core go, as the clean-up does.
  void Stop();

 private:
  std::unique_ptr<testing_support::ScopedCoreZero> core_;
};

}  // namespace misc_test

#endif  // TESTS_YUB_MISC_MISC_TEST_SUPPORT_H_
