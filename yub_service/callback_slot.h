#ifndef YUB_SERVICE_CALLBACK_SLOT_H_
#define YUB_SERVICE_CALLBACK_SLOT_H_

#include <functional>
#include <memory>
#include <utility>

namespace yub {

// One registered callback, such as the function the C layer bound around a
// host's (callback, user_data) pair. It may be replaced from any thread
// while a library thread calls it, so it is an immutable object swapped
// atomically as a whole; Run takes its own reference first and holds no lock
// while the callback runs. An empty function switches the notification off.
template <typename... Args>
class CallbackSlot {
 public:
  using Function = std::function<void(Args...)>;

  void Set(Function function) {
    std::shared_ptr<const Function> next;
    if (function)
      next = std::make_shared<const Function>(std::move(function));
    std::atomic_store(&function_, std::move(next));
  }
  void Clear() { Set(Function()); }

  bool IsSet() const { return static_cast<bool>(std::atomic_load(&function_)); }

  // False when nothing is registered.
  template <typename... CallArgs>
  bool Run(CallArgs&&... args) const {
    const std::shared_ptr<const Function> function = std::atomic_load(&function_);
    if (!function)
      return false;
    (*function)(std::forward<CallArgs>(args)...);
    return true;
  }

 private:
  std::shared_ptr<const Function> function_;
};

}  // namespace yub

#endif  // YUB_SERVICE_CALLBACK_SLOT_H_
