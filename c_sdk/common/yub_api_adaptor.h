#ifndef C_SDK_COMMON_YUB_API_ADAPTOR_H_
#define C_SDK_COMMON_YUB_API_ADAPTOR_H_

// The one adaptor every exported C function of both libraries (the IM
// library and the chatroom library) is built from; each library compiles it
// into itself, so nothing of it crosses a library boundary. A family file
// includes its public header first and defines its functions inside one
// extern "C" block, without repeating YUB_SDK_EXPORT (the header's
// declaration carries it; inside the block a definition whose signature
// drifted from the header fails to compile instead of becoming an unexported
// C++ overload). A function body is a row made of these pieces:
//
//   void yub_x_do(const char* a, const char* json_ext, yub_result_cb_func cb, const void* ud) {
//     YUB_API_DOOR_ANSWER(cb, ud);                                       // the door (yub_api_door.h)
//     YUB_API_LOG("[api]x.call do, a:{0}", a);                          // entry line
//     XManager::GetInstance()->InvokeDo(yub::capi::Str(a),              // NULL reads as ""
//         yub::capi::BindResult<int, std::string, std::string>(         // what the manager delivers
//             "[api]x.invoke do cb({0})", cb, ud));                      // delivery line, host call
//   }
//   void yub_x_reg_y_cb(const char* json_ext, yub_result_cb_func cb, const void* ud) {
//     YUB_API_DOOR_REG();
//     YUB_API_LOG("[api]x.reg y cb");
//     XManager::GetInstance()->SetYCallback(
//         yub::capi::BindNotice<int, std::string>("[api]x.invoke y cb({0})", cb, ud, yub::capi::kNullText));
//   }
//   char* yub_x_get(...) {                                               // freed by the host
//     YUB_API_DOOR_OR(yub::capi::ReturnText(std::string()));
//     return yub::capi::ReturnText(text);
//   }
//
// Every host callback is bound this one way. The host gets, in order: each
// manager value in its C form, then the row's fixed values (an extension text
// the manager does not give, a text the row kept from the call), then
// user_data. C forms: std::string and std::unique_ptr<std::string> ->
// const char* (valid during the call; a null unique_ptr reads as ""),
// arithmetic values and enums unchanged. A manager value whose host form
// differs is named by a shape type (a HostShape, below) in the list of manager
// values: it is made from the manager's value and says which host values it
// becomes.

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "c_sdk/common/yub_api_answer_later.h"
#include "c_sdk/common/yub_api_door.h"
#include "c_sdk/common/yub_api_log.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

// A host text argument; a null pointer reads as the empty text.
inline std::string Str(const char* text) { return text ? std::string(text) : std::string(); }

// Fixed host values: an always-null extension, an always-empty one.
constexpr std::nullptr_t kNullText = nullptr;
constexpr const char* kEmptyText = "";

// Values in the form the host's callback takes.
inline const char* ToC(const std::string& text) { return text.c_str(); }
inline const char* ToC(const std::unique_ptr<std::string>& text) { return text ? text->c_str() : ""; }
inline const char* ToC(const char* text) { return text; }
inline const char* ToC(std::nullptr_t) { return nullptr; }
template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
T ToC(T value) {
  return value;
}

// The base of a shape type. A shape is constructible from the manager's value
// and has
//   ToHost() const    a std::tuple of the host values it becomes (none, one
//                     or several; pointers into the shape stay valid during
//                     the host's call), and
//   LogValue() const  what a delivery line's placeholder shows for it.
struct HostShape {};

// A manager value the host's callback does not take (a delivery line still
// shows it).
template <typename T>
struct NotPassed : HostShape {
  NotPassed(T v) : value(std::move(v)) {}  // NOLINT: made from the manager's value
  std::tuple<> ToHost() const { return {}; }
  const T& LogValue() const { return value; }
  T value;
};

// A decimal text of the library (a session type) that the host takes as int.
struct IntFromText : HostShape {
  IntFromText(std::string t) : text(std::move(t)) {}  // NOLINT: made from the manager's value
  std::tuple<int> ToHost() const { return {std::atoi(text.c_str())}; }
  const std::string& LogValue() const { return text; }
  std::string text;
};

template <typename T>
constexpr bool kIsShape = std::is_base_of_v<HostShape, std::decay_t<T>>;

template <typename T>
auto HostValues(const T& value) {
  if constexpr (kIsShape<T>)
    return value.ToHost();
  else
    return std::tuple<decltype(ToC(value))>(ToC(value));
}

template <typename T>
decltype(auto) LogValue(const T& value) {
  if constexpr (kIsShape<T>)
    return value.LogValue();
  else
    return (value);
}

// Writes the delivery line of `values` (the manager's, then the fixed ones)
// when `invoke_line` is not null, then calls the host when its callback is
// not null and gives back what the host returned.
template <typename R, typename... HostArgs, typename... Values, typename... Fixed>
R DeliverToHost(const char* invoke_line, R (*callback)(HostArgs...), const void* user_data,
                const std::tuple<Values...>& values, const Fixed&... fixed) {
  return std::apply(
      [&](const Values&... value) -> R {
        if (invoke_line)
          WriteApiLine(ApiLogLevel::kApp, __FILE__, __LINE__, invoke_line, LogValue(value)..., LogValue(fixed)...);
        if (!callback)
          return R();
        HostCallbackScope host_runs;
        return std::apply(callback, std::tuple_cat(HostValues(value)..., std::make_tuple(ToC(fixed)..., user_data)));
      },
      values);
}

// The result function of one operation around the host's (callback,
// user_data): writes the delivery line (none when `invoke_line` is null; its
// placeholders number the manager values, then the fixed values), then calls
// the host when its callback is not null and gives back what the host
// returned. Never empty, so the operation always runs. An answer the manager
// gives inside the host's call is kept and runs after it on a library thread
// (yub_api_answer_later.h); one the host returns a value from cannot wait.
template <typename... ManagerArgs, typename R, typename... HostArgs, typename... Fixed>
std::function<R(ManagerArgs...)> BindResult(const char* invoke_line, R (*callback)(HostArgs...), const void* user_data,
                                            Fixed... fixed) {
  const CallOrigin origin;
  return [invoke_line, callback, user_data, origin, fixed...](ManagerArgs... args) -> R {
    if constexpr (std::is_void_v<R> && kCanHold<ManagerArgs...>) {
      if (origin.IsInsideCall()) {
        auto held = std::make_shared<std::tuple<decltype(HoldValue(args))...>>(HoldValue(args)...);
        AnswerAfterCall([invoke_line, callback, user_data, held, fixed...] {
          DeliverToHost(invoke_line, callback, user_data, *held, fixed...);
        });
        return;
      }
    }
    return DeliverToHost(invoke_line, callback, user_data, std::forward_as_tuple(args...), fixed...);
  };
}

// The same for the few operations whose refusal the host is promised inside
// its call, on its own thread: delivered wherever the manager gives it.
template <typename... ManagerArgs, typename R, typename... HostArgs, typename... Fixed>
std::function<R(ManagerArgs...)> BindResultInCall(const char* invoke_line, R (*callback)(HostArgs...),
                                                  const void* user_data, Fixed... fixed) {
  return [invoke_line, callback, user_data, fixed...](ManagerArgs... args) -> R {
    return DeliverToHost(invoke_line, callback, user_data, std::forward_as_tuple(args...), fixed...);
  };
}

// The same for a registration: a null callback gives an empty function, which
// switches the notification off.
template <typename... ManagerArgs, typename R, typename... HostArgs, typename... Fixed>
std::function<R(ManagerArgs...)> BindNotice(const char* invoke_line, R (*callback)(HostArgs...), const void* user_data,
                                            Fixed... fixed) {
  if (!callback)
    return nullptr;
  return BindResult<ManagerArgs...>(invoke_line, callback, user_data, fixed...);
}

// A malloc'ed, zero-filled copy of `text` that the host frees (free, or the IM
// library's yub_global_free_str_buf): always NUL-terminated, a one-byte buffer
// for an empty text; null only when memory runs out.
char* ReturnText(const std::string& text);

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub

#endif  // C_SDK_COMMON_YUB_API_ADAPTOR_H_
