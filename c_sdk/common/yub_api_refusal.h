#ifndef C_SDK_COMMON_YUB_API_REFUSAL_H_
#define C_SDK_COMMON_YUB_API_REFUSAL_H_

// How a call refused at the door (yub_api_door.h) answers its host: the
// answer is made from the type of the host's callback alone, so a row needs
// no code of its own for it.
//
//   RefusalOf(cb, user_data, leading...)
//
// calls cb with, in order: the leading values a row gives (a room's id, say;
// a std::string becomes its text), then 20000 for the first parameter when it
// is an int (the result code every operation callback begins with), then an
// empty value for each remaining parameter ("" for a text, 0, false, null),
// then user_data. A callback whose first int is not a code (a count) gets that
// value from the row as a leading value. A null callback answers nothing.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "c_sdk/common/yub_api_library.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

// What a call refused while its library is being cleaned up hears.
constexpr int kRefusedCode = 20000;

namespace refusal_detail {

template <typename T>
T EmptyValue() {
  if constexpr (std::is_same_v<T, const char*>)
    return "";
  else
    return T{};
}

template <typename Arg, typename Value>
Arg AsHostValue(const Value& value) {
  if constexpr (std::is_same_v<Value, std::string>)
    return value.c_str();
  else
    return static_cast<Arg>(value);
}

template <std::size_t I, typename Arg, typename Leading>
Arg ValueAt(const Leading& leading, const void* user_data, std::size_t last) {
  constexpr std::size_t kLeading = std::tuple_size_v<Leading>;
  if constexpr (std::is_same_v<Arg, const void*>) {
    if (I == last)
      return user_data;
  }
  if constexpr (I < kLeading) {
    return AsHostValue<Arg>(std::get<I>(leading));
  } else if constexpr (I == kLeading && std::is_same_v<Arg, int>) {
    return kRefusedCode;
  } else {
    return EmptyValue<Arg>();
  }
}

template <typename R, typename... Args, typename Leading, std::size_t... I>
void Call(R (*callback)(Args...), const void* user_data, const Leading& leading, std::index_sequence<I...>) {
  (void)callback(ValueAt<I, Args>(leading, user_data, sizeof...(Args) - 1)...);
}

}  // namespace refusal_detail

template <typename R, typename... Args, typename... Leading>
std::function<void()> RefusalOf(R (*callback)(Args...), const void* user_data, Leading... leading) {
  static_assert(sizeof...(Args) > sizeof...(Leading), "the callback takes user_data after the leading values");
  if (!callback)
    return nullptr;
  return [callback, user_data, leading = std::make_tuple(std::move(leading)...)] {
    refusal_detail::Call(callback, user_data, leading, std::index_sequence_for<Args...>());
  };
}

// A registered host pair the C layer keeps as well, for the answers of sends
// refused while the manager that holds the registration is being torn down.
template <typename Callback>
class KeptPair {
 public:
  void Set(Callback callback, const void* user_data) {
    std::lock_guard<std::mutex> hold(lock_);
    callback_ = callback;
    user_data_ = user_data;
  }
  template <typename... Leading>
  std::function<void()> RefusalOf(Leading... leading) {
    std::lock_guard<std::mutex> hold(lock_);
    return capi::RefusalOf(callback_, user_data_, std::move(leading)...);
  }

 private:
  std::mutex lock_;
  Callback callback_ = nullptr;
  const void* user_data_ = nullptr;
};

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

#endif  // C_SDK_COMMON_YUB_API_REFUSAL_H_
