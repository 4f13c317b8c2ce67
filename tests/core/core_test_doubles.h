#ifndef TESTS_CORE_CORE_TEST_DOUBLES_H_
#define TESTS_CORE_CORE_TEST_DOUBLES_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/link_sender.h"
#include "core/core/link_service_interface.h"
#include "core/core/monotonic_clock.h"
#include "core/core/yub_core.h"
#include "frame_capture.h"

namespace testing_support {

// A clock the test moves by hand; copies share one reading.
class FakeClock {
 public:
  base::core::MonotonicClock clock() const {
    auto now = now_;
    return [now] { return now->load(); };
  }
  void Advance(int64_t ms) { *now_ += ms; }
  int64_t now() const { return *now_; }

 private:
  std::shared_ptr<std::atomic<int64_t>> now_ = std::make_shared<std::atomic<int64_t>>(1000000);
};

// The link service the link socket will provide, in memory: frames that pass the
// core's checks are packed by a real sender into a capture; link events are
// raised by the test through the registered receiver.
class FakeLinkService : public base::core::ILinkService {
 public:
  explicit FakeLinkService(unsigned short service_id) : ILinkService(service_id) {}

  void Release() override;
  void Invoke_Ping(std::function<void()>) override {}
  void Remote_Ping(base::core::YubTask*) override {}
  void SetBeginSpeedCalc() override {}
  bool ReConnect() override { return false; }
  bool ConnectLink(const std::string&, unsigned short, unsigned int) override { return true; }
  void SetClosing() override { closing_ = true; }
  bool DisConnect() override { return true; }
  bool SendPacket(base::core::LinkFrame& frame, const nbase::Marshallable& body) override;
  void RegisterCallback(base::core::ILinkSocketCallback* callback) override { callback_ = callback; }
  void UnRegisterCallback() override { callback_ = nullptr; }
  base::core::ILinkSocketCallback* GetCallback() override { return callback_; }
  int GetNetworkDelay() const override { return 0; }
  void AttachASymmetricKeyVersionUpdate(const std::function<void(const nbase::Unpack&, int)>&) override {}
  bool Create(std::function<void(std::shared_ptr<base::core::IYubCore>, bool)>) override { return true; }

  // What the link would answer: false drops the frame as an unconnected link does.
  std::atomic<bool> accepts{true};
  // Packing every frame costs time the serial-wrap test does not need.
  std::atomic<bool> capture_bytes{true};
  std::atomic<int> sent{0};
  FrameCapture capture;
  std::atomic<bool> closing_{false};

  // Released services report here, so tests see a release happen.
  static std::atomic<int> released;

 private:
  base::core::ILinkSocketCallback* callback_ = nullptr;
  base::core::LinkSender sender_{&capture};
};

// Installs a factory of FakeLinkService for the life of the object and keeps the
// last one made.
class ScopedFakeLinkFactory {
 public:
  ScopedFakeLinkFactory();
  ~ScopedFakeLinkFactory();
  FakeLinkService* last() const { return *last_; }

 private:
  std::shared_ptr<FakeLinkService*> last_ = std::make_shared<FakeLinkService*>(nullptr);
};

// One call a service received.
struct ServiceCall {
  bool waitable = false;
  base::core::LinkFrame frame;
  std::string body;
  int context = 0;  // the int the request stored in its callback's context, -1 when none
  const char* body_at = nullptr;  // where the service read the body
};

// A protocol service that records what reaches it. A frame whose body is
// kUnreadable is recorded, then reading it throws, as a body that ends early
// does.
class RecordingService : public base::core::IService {
 public:
  static constexpr char kUnreadable[] = "unreadable";

  explicit RecordingService(unsigned short id, bool consume = true) : IService(id), consume_(consume) {}

  void Release() override;
  bool OnLoad() override;
  void OnUnLoad() override;
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  std::vector<ServiceCall> calls();
  // Waits (bounded) until at least `count` calls arrived.
  bool WaitForCalls(size_t count);

  std::atomic<int> loads{0};
  std::atomic<int> unloads{0};
  // Set by Release, so the test sees the release after the object is gone.
  std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

 private:
  void Record(ServiceCall call);

  const bool consume_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ServiceCall> calls_;
};

// Runs `task` on the core thread and waits for it; every task posted before it
// has run by then.
// False when the task did not run (the core thread is gone).
bool RunOnCoreThread(const std::shared_ptr<base::core::IYubCore>& core, std::function<void()> task);

// Wire bytes of a frame as the server would send it (deciphered).
std::vector<uint8_t> WireFrame(const base::core::LinkFrame& frame, const std::string& body = "");

}  // namespace testing_support

#endif  // TESTS_CORE_CORE_TEST_DOUBLES_H_
