// Services whose OnLoad opens a store, and the post-login loader's way of
// opening all of them at once. OpenStoreOnce may be called from any thread;
// OpenStoresTogether runs on the loading thread (the core thread) and returns
// when every store has been tried.
#ifndef YUB_SERVICE_STORE_OWNING_SERVICE_H_
#define YUB_SERVICE_STORE_OWNING_SERVICE_H_

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/core/service.h"

namespace yub {
namespace service {

// Mixed into a service whose OnLoad opens its store. Opening a store (its
// file, its schema) costs a good part of a millisecond even
// when the file exists; opened one after another on the core thread, the
// stores of a login delay the login's result by their sum.
class StoreOwningService {
 public:
  virtual ~StoreOwningService() = default;

  // Opens the store on the first call; every later call on this object
  // answers what the first one did, so OnLoad after an early opening does
  // not try (and log, and restore) a second time.
  bool OpenStoreOnce();

  // The numbered thread that works on the store once the service is loaded;
  // the early opening runs there, so the connection starts out on the thread
  // that uses it.
  virtual int64_t StoreThread() const = 0;

 protected:
  // The store part of OnLoad.
  virtual bool OpenStore() = 0;

 private:
  // Callers during the opening wait for it and answer its result.
  std::mutex open_lock_;
  bool open_tried_ = false;
  bool open_result_ = false;
};

// Opens the stores of `services` together, each on its owner's numbered
// thread, and waits for all of them; registering the services afterwards, in
// their order, finds these stores open. A store whose thread is not running
// is left to its service's OnLoad, as are services without a store.
void OpenStoresTogether(const std::vector<base::core::IService*>& services);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_STORE_OWNING_SERVICE_H_
