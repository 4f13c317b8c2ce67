#ifndef TESTS_SUPPORT_YUB_TALK_PUSH_FIXTURE_H_
#define TESTS_SUPPORT_YUB_TALK_PUSH_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/core/property.h"
#include "extension/memory/packet.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "support/yub/recording_notify_service.h"
#include "yub_service/yub_service_core_manager.h"
#include "yub_service/service/talk/talk_receive_list.h"
#include "yub_service/service/talk/talk_service.h"

namespace testing_support {

// The talk service on a registered core 0 that is never started, beside a
// notify service that records what it is asked to mark read: pushes are
// handed to OnPacket as the core's (or the notify service's) dispatch would,
// on a thread that stands in for the core thread.
class TalkPushFixture : public ::testing::Test {
 protected:
  // A list push's body as the server writes it: varint n, then n Properties.
  struct List : yub::service::ReceiveMessageListResponse {
    List(std::initializer_list<base::core::Property> list = {}) { msgs = list; }
  };

  // Registers both services; a fixture that overrides it calls it first.
  void SetUp() override;

  // Hands one push of the talk service with this body, notify key and result
  // code to OnPacket on the core thread; its answer.
  int Push(uint8_t cid, const nbase::Marshallable& body, uint64_t key = 0, uint16_t res = 200);

  ScopedCoreZero core_{"me"};
  NumberedThread core_thread_{yub::service::kThreadCore, "core"};
  yub::service::TalkService* talk_ = nullptr;
  std::vector<MarkedRead> marks_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_YUB_TALK_PUSH_FIXTURE_H_
