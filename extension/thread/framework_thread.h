// A named worker thread with a message loop, optionally addressed by a number
// through nbase::ThreadManager.
#ifndef EXTENSION_THREAD_FRAMEWORK_THREAD_H_
#define EXTENSION_THREAD_FRAMEWORK_THREAD_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/threading/thread.h"
#include "zorvane_export.h"

namespace nbase {

class FrameworkThread;

// The calling framework thread's own record, reachable only from that thread.
struct ZORVANE_EXPORT FrameworkThreadTlsData {
  FrameworkThread* self = nullptr;
  // Successful registrations not yet undone.
  int64_t managed = 0;
  // The id of the last successful registration; -1 when none.
  int64_t managed_thread_id = -1;
  // Every table key this thread holds, so that none is left behind when it stops.
  std::vector<int32_t> registered_keys;
};

// Created, started, stopped and destroyed by its owner; the hooks run on the new thread.
class ZORVANE_EXPORT FrameworkThread : public base::Thread {
 public:
  explicit FrameworkThread(const std::string& name);
  // Stops the thread first, so that its cleanup hook still runs as this class.
  ~FrameworkThread() override;

  // Run on the thread before its loop starts / after it ends. Set them before Start.
  void RegisterInitCallback(std::function<void()> callback);
  void RegisterCleanupCallback(std::function<void()> callback);

  // The calling thread's managed id; -1 on a thread without a record or an id.
  static int64_t CurrentManagedThreadId();
  static FrameworkThreadTlsData* GetTlsData();
  static bool IsTlsDataSet();
  // Makes the calling thread's record unless it has one.
  static void InitTlsData(FrameworkThread* self);
  static void FreeTlsData();

 protected:
  void Init() override;
  void CleanUp() override;

 private:
  std::function<void()> init_callback_;
  std::function<void()> cleanup_callback_;
};

}  // namespace nbase

namespace base {
namespace extension {

// A thread, not yet started, that registers `id` with nbase::ThreadManager
// when it starts and unregisters when it ends. The caller owns it, starts it,
// waits with WaitUntilThreadStarted before posting to `id`, and stops it.
ZORVANE_EXPORT nbase::FrameworkThread* CreateFrameworkThread(int64_t id, const std::string& name);

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_THREAD_FRAMEWORK_THREAD_H_
