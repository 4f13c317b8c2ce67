// A protocol service on a core that is never started, with its answers and
// pushes handed to it on the core thread as the core would, and the bytes its
// requests marshal to.
#ifndef TESTS_YUB_SIGNAL_PLAIN_SERVICE_HARNESS_H_
#define TESTS_YUB_SIGNAL_PLAIN_SERVICE_HARNESS_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "extension/memory/packet.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_service/request/command.h"
#include "yub_service/yub_service_core_manager.h"

namespace signal_test {

inline std::string Marshalled(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

template <typename Service>
class PlainServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = new Service;
    ASSERT_TRUE(core_.core()->RegisterService(service_));
  }

  // The parameter the answer of `command` to `request` hands its callback;
  // `calls` says how often it was called.
  template <typename Param, typename Request, typename Reply>
  Param Answer(const yub::service::Command<Service, Request, Reply>& command, const Request& request,
               const std::string& body, uint16_t res = 200, int* calls = nullptr) {
    base::core::LinkFrame frame(service_->service_id_, command.cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    Param seen;
    int count = 0;
    core_thread_.Run([&] {
      EXPECT_TRUE(service_->OnWaitablePacket(
          frame, unpack,
          yub::service::AnswerCallback(service_, command, std::make_shared<const Request>(request),
                                       [&](base::core::IAsynCallbackParam* p) {
                                         auto* param = dynamic_cast<Param*>(p);
                                         ASSERT_NE(param, nullptr);
                                         seen = *param;
                                         ++count;
                                       })));
    });
    EXPECT_EQ(count, 1);
    if (calls)
      *calls = count;
    return seen;
  }

  // What OnPacket returns; -1 when the read threw (the dispatch drops it).
  int Push(uint8_t cid, const std::string& body, uint16_t res = 200) {
    base::core::LinkFrame frame(service_->service_id_, cid);
    frame.res = res;
    nbase::Unpack unpack(body.data(), body.size());
    int result = -2;
    core_thread_.Run([&] {
      try {
        result = service_->OnPacket(frame, unpack);
      } catch (const std::exception&) {
        result = -1;
      }
    });
    return result;
  }

  testing_support::ScopedCoreZero core_{"me"};
  Service* service_ = nullptr;
  testing_support::NumberedThread core_thread_{yub::service::kThreadCore, "core"};
};

}  // namespace signal_test

#endif  // TESTS_YUB_SIGNAL_PLAIN_SERVICE_HARNESS_H_
