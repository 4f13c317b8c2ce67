/*
 * Gives the core's tests an in-memory link and a service that records its calls. A factory
 * installed for a scope hands out fake links; a frame sent through one is counted and, if wanted,
 * packed into its capture. Calls that reach the recorder go into a list under a lock, so one
 * thread can add while another copies it or waits for more.
 */
#include "core_test_doubles.h"

#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/core/yub_core_impl.h"
#include "extension/any/any.h"

namespace testing_support {

std::atomic<int> FakeLinkService::released{0};

void FakeLinkService::Release() {
  ++released;
  delete this;
}

bool FakeLinkService::SendPacket(base::core::LinkFrame& frame, const nbase::Marshallable& body) {
  // A refused frame is neither counted nor captured, so `sent` holds just the accepted ones.
  if (!accepts)
    return false;
  ++sent;
  if (capture_bytes)
    return sender_.send(frame, body);
  return true;
}

ScopedFakeLinkFactory::ScopedFakeLinkFactory() {
  // The lambda keeps its own reference to the slot, so the write below stays valid for as long as
  // the factory exists.
  auto last = last_;
  base::core::SetLinkServiceFactory(
      [last](std::weak_ptr<base::core::IYubCore>, unsigned short id) -> base::core::ILinkService* {
        auto* link = new FakeLinkService(id);
        *last = link;
        return link;
      });
}

ScopedFakeLinkFactory::~ScopedFakeLinkFactory() {
  base::core::SetLinkServiceFactory(nullptr);
}

void RecordingService::Release() {
  released->store(true);
  delete this;
}

bool RecordingService::OnLoad() {
  ++loads;
  return true;
}

void RecordingService::OnUnLoad() {
  ++unloads;
}

int RecordingService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  Record({false, frame, std::string(body.data(), body.size()), -1, body.data()});
  if (std::string(body.data(), body.size()) == kUnreadable)
    throw std::out_of_range("the body ends early");
  return base::core::kOnPacketHandled;
}

bool RecordingService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                        const base::core::CoreCallback& callback) {
  // Stays -1 when the context is empty or holds another type, since the pointer form of the cast
  // gives null instead of throwing.
  int context = -1;
  if (const int* value = nbase::any_cast_ptr<int>(&callback.context))
    context = *value;
  Record({true, frame, std::string(body.data(), body.size()), context, body.data()});
  return consume_;
}

void RecordingService::Record(ServiceCall call) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
  }
  changed_.notify_all();
}

std::vector<ServiceCall> RecordingService::calls() {
  std::lock_guard<std::mutex> guard(lock_);
  return calls_;
}

bool RecordingService::WaitForCalls(size_t count) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate is checked before sleeping, so calls that came earlier count too.
  return changed_.wait_for(guard, std::chrono::seconds(20),
                           [&] { return calls_.size() >= count; });
}

bool RunOnCoreThread(const std::shared_ptr<base::core::IYubCore>& core, std::function<void()> task) {
  // Shared with the task: after a timeout this function returns, and a late task must still find
  // the promise alive.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  core->PostTask(FROM_HERE, [task, done] {
    task();
    done->set_value();
  });
  return finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

std::vector<uint8_t> WireFrame(const base::core::LinkFrame& frame, const std::string& body) {
  FrameCapture capture;
  base::core::LinkSender sender(&capture);
  EXPECT_TRUE(sender.pack_send(frame, nbase::Rawmable(body.data(), body.size())));
  return capture.frames().at(0);
}

}  // namespace testing_support
