#ifndef TESTS_CORE_CORE_FIXTURE_H_
#define TESTS_CORE_CORE_FIXTURE_H_

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "core/core/yub_core_impl.h"
#include "core/core/yub_core_registry.h"
#include "core_test_doubles.h"
#include "support/numbered_thread.h"

namespace testing_support {

// A started core with the in-memory link service and two recording services:
// the auth service (2) and a talk-like service (7). Time stands still unless the
// test moves the clock; the waitable tick is long, so tests call the timer's
// task themselves unless they shorten it.
class CoreFixture : public ::testing::Test {
 protected:
  void StartCore(base::TimeDelta tick = base::TimeDelta::FromHours(1),
                 base::core::CoreExternCallbacks callbacks = {});
  void TearDown() override;

  base::core::LinkFrame Frame(uint8_t sid, uint8_t cid, uint16_t ser = 0, uint16_t res = 200);
  // Hands wire bytes to the core as the link thread would, then waits until the
  // core thread has dispatched them.
  void Receive(const base::core::LinkFrame& frame, const std::string& body = "");
  void ReceiveWire(const std::vector<uint8_t>& wire);
  void FlushCoreThread();
  // Runs `task` on a stand-in for the core's link thread (the fake link has
  // none), where the core takes link events, and waits for it.
  void RunOnLinkThread(const std::function<void()>& task);
  // Sends a waitable request on the core thread; the request's context holds `context`.
  base::core::LinkFrame SendWaitable(uint8_t sid, uint8_t cid, int timeout_s, int context);
  void FireWaitableTimer();

  // Serials of the core's frames; 0: the wire's whole space.
  uint16_t serial_count_ = 0;
  ScopedFakeLinkFactory link_factory_;
  FakeClock clock_;
  std::shared_ptr<base::core::IYubCore> core_;
  std::shared_ptr<base::core::YubCore_Impl> impl_;
  FakeLinkService* link_ = nullptr;
  RecordingService* auth_ = nullptr;
  RecordingService* talk_ = nullptr;
  std::unique_ptr<NumberedThread> link_thread_;
};

}  // namespace testing_support

#endif  // TESTS_CORE_CORE_FIXTURE_H_
