/*
 * Drives a started core from a test without a network: StartCore builds it with a fake clock and a
 * fake link, Receive plays incoming wire bytes on a substitute link thread, and FlushCoreThread
 * waits for the core thread to handle them. StartCore has to run before the other helpers, which
 * use the core and threads it makes.
 */
#include "core_fixture.h"

namespace testing_support {

void CoreFixture::StartCore(base::TimeDelta tick, base::core::CoreExternCallbacks callbacks) {
  core_ = base::core::IYubCore_Create(0, "yub core thread", std::move(callbacks));
  impl_ = std::dynamic_pointer_cast<base::core::YubCore_Impl>(core_);
  ASSERT_TRUE(impl_);
  // Timing and serial count are set before Init starts the core's threads, so the first task
  // already sees them.
  base::core::CoreTiming timing;
  timing.clock = clock_.clock();
  timing.waitable_tick = tick;
  timing.resend_scan = base::TimeDelta::FromHours(1);
  impl_->SetTiming(timing);
  if (serial_count_)
    impl_->SetSerialCount(serial_count_);
  core_->Init(true);
  auth_ = new RecordingService(2);
  talk_ = new RecordingService(7);
  ASSERT_TRUE(core_->RegisterService(auth_));
  ASSERT_TRUE(core_->RegisterService(talk_));
  core_->CreateLinkService(1, 2);
  link_ = link_factory_.last();
  ASSERT_NE(link_, nullptr);
  link_thread_ = std::make_unique<NumberedThread>(core_->LinkThreadId(), "link");
}

void CoreFixture::RunOnLinkThread(const std::function<void()>& task) {
  ASSERT_TRUE(link_thread_);
  link_thread_->Run(task);
}

// The link thread ends first, so nothing can hand the core a packet during its clean-up. The core
// is null when a test never started one.
void CoreFixture::TearDown() {
  link_thread_.reset();
  if (core_)
    core_->Cleanup();
  impl_.reset();
  core_.reset();
}

base::core::LinkFrame CoreFixture::Frame(uint8_t sid, uint8_t cid, uint16_t ser, uint16_t res) {
  base::core::LinkFrame frame(sid, cid);
  frame.ser = ser;
  frame.res = res;
  if (res != 200)
    frame.tag |= base::core::kLinkFrameTagResult;
  return frame;
}

void CoreFixture::Receive(const base::core::LinkFrame& frame, const std::string& body) {
  ReceiveWire(WireFrame(frame, body));
}

void CoreFixture::ReceiveWire(const std::vector<uint8_t>& wire) {
  RunOnLinkThread([&] {
    nbase::Unpack data(wire.data(), wire.size());
    impl_->OnPacket(data);
  });
  FlushCoreThread();
}

void CoreFixture::FlushCoreThread() {
  // The empty task queues behind those already posted, so its end means that they have run.
  ASSERT_TRUE(RunOnCoreThread(core_, [] {}));
}

base::core::LinkFrame CoreFixture::SendWaitable(uint8_t sid, uint8_t cid, int timeout_s, int context) {
  base::core::LinkFrame frame(sid, cid);
  // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
  // returns a value.
  EXPECT_TRUE(RunOnCoreThread(core_, [&] {
    core_->SendWaitablePacket(frame, nbase::Voidmable(),
                              base::core::CoreCallback(nullptr, nbase::any(context)), timeout_s);
  }));
  return frame;
}

void CoreFixture::FireWaitableTimer() {
  ASSERT_TRUE(RunOnCoreThread(core_, [this] { impl_->OnCoreTimeFired(); }));
}

}  // namespace testing_support
