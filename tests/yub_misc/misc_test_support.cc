/*
 * Helpers for the misc tests: they turn bodies into bytes, build tag bags and run tasks on a
 * started core thread while the caller waits.
 */
#include "tests/yub_misc/misc_test_support.h"

#include <exception>

#include "base/synchronization/waitable_event.h"

namespace misc_test {

std::string Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  return std::string(pack.data(), pack.size());
}

base::core::Property Bag(std::initializer_list<std::pair<const uint32_t, std::string>> tags) {
  return base::core::Property(base::core::Property::PropertyMap(tags));
}

StartedCore::StartedCore() : core_(std::make_unique<testing_support::ScopedCoreZero>("me")) { core()->Init(true); }

StartedCore::~StartedCore() { core_.reset(); }

void StartedCore::Stop() { core_.reset(); }

// Must be called from another thread; on the core thread the wait would block the very task it
// waits for.
void StartedCore::RunOnCore(const std::function<void()>& task) {
  std::exception_ptr thrown;
  base::WaitableEvent done(false, false);
  core()->PostTask(FROM_HERE, [&] {
    try {
      task();
    } catch (...) {
      // Kept for the waiting thread, so that done is signalled even when the task throws.
      thrown = std::current_exception();
    }
    done.Signal();
  });
  done.Wait();
  if (thrown)
    std::rethrow_exception(thrown);
}

}  // namespace misc_test
