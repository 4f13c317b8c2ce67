// Closures bound to an owner that do nothing once the owner is gone (or its
// flag was cancelled), so a task arriving after its owner died is harmless.
#ifndef EXTENSION_CALLBACK_WEAK_CALLBACK_H_
#define EXTENSION_CALLBACK_WEAK_CALLBACK_H_

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "zorvane_export.h"

namespace nbase {

// Never allocated: owners hold a shared pointer with a control block only.
class WeakFlag {};

template <typename T>
class ZORVANE_EXPORT WeakCallback {
 public:
  WeakCallback(const std::weak_ptr<WeakFlag>& weak_flag, const T& t) : weak_flag_(weak_flag), t_(t) {}
  WeakCallback(const std::weak_ptr<WeakFlag>& weak_flag, T&& t)
      : weak_flag_(weak_flag), t_(std::move(t)) {}

  // Calls the callable while the owner lives; otherwise returns a
  // value-initialised result (nothing, false, 0). The owner is not kept alive
  // for the call: it is destroyed on the thread that runs its callbacks.
  template <class... Args>
  auto operator()(Args&&... args) const {
    using Result = std::invoke_result_t<T&, Args&&...>;
    if constexpr (std::is_void_v<Result>) {
      if (!weak_flag_.expired()) t_(std::forward<Args>(args)...);
    } else {
      if (!weak_flag_.expired()) return t_(std::forward<Args>(args)...);
      return Result();
    }
  }

  bool Expired() const { return weak_flag_.expired(); }

 private:
  std::weak_ptr<WeakFlag> weak_flag_;
  mutable T t_;
};

// Base of classes whose member functions are posted or handed out as callbacks.
// The flag may be requested from several threads at once; it dies with the
// object, which is destroyed on the thread that runs its callbacks.
class ZORVANE_EXPORT SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  // A copy is another owner: it gets a flag of its own.
  SupportWeakCallback(const SupportWeakCallback&) {}
  SupportWeakCallback& operator=(const SupportWeakCallback&) { return *this; }
  virtual ~SupportWeakCallback() = default;

  // A temporary closure is moved in, a named one copied.
  template <typename CallbackType>
  auto ToWeakCallback(CallbackType&& closure) const {
    return WeakCallback<std::decay_t<CallbackType>>(GetWeakFlag(), std::forward<CallbackType>(closure));
  }

  // The owner's flag, made first if it has none.
  std::weak_ptr<WeakFlag> GetWeakFlag() const {
    std::lock_guard<std::mutex> hold(weak_flag_mutex_);
    if (weak_flag_.use_count() == 0) weak_flag_.reset(static_cast<WeakFlag*>(nullptr));
    return weak_flag_;
  }

 protected:
  void DropWeakFlag() {
    std::lock_guard<std::mutex> hold(weak_flag_mutex_);
    weak_flag_.reset();
  }
  bool HasWeakFlag() const {
    std::lock_guard<std::mutex> hold(weak_flag_mutex_);
    return weak_flag_.use_count() != 0;
  }

 private:
  mutable std::mutex weak_flag_mutex_;
  mutable std::shared_ptr<WeakFlag> weak_flag_;
};

// A flag of its own, to void a group of callbacks without destroying anything.
class ZORVANE_EXPORT WeakCallbackFlag final : public SupportWeakCallback {
 public:
  // Callbacks made so far do nothing from now on; later ones get a new flag.
  void Cancel() { DropWeakFlag(); }
  bool HasUsed() const { return HasWeakFlag(); }
};

// nbase::Bind(&Class::Method, object, args...) where Class derives from
// SupportWeakCallback: a std::bind guarded by the object's flag. Placeholders pass through.
template <typename F, typename C, typename... Args,
          typename = std::enable_if_t<std::is_member_function_pointer_v<std::decay_t<F>> &&
                                      std::is_base_of_v<SupportWeakCallback, std::remove_cv_t<C>>>>
auto Bind(F&& f, C* object, Args&&... args) {
  auto bound = std::bind(std::forward<F>(f), object, std::forward<Args>(args)...);
  return WeakCallback<decltype(bound)>(object->GetWeakFlag(), std::move(bound));
}

// Any other callable: a plain std::bind, with no guard.
template <typename F, typename... Args>
auto Bind(F&& f, Args&&... args) {
  return std::bind(std::forward<F>(f), std::forward<Args>(args)...);
}

}  // namespace nbase

#endif  // EXTENSION_CALLBACK_WEAK_CALLBACK_H_
