// The one answer a host's signalling operation gets. Every road of an
// operation carries one shared SignalingAnswer; the first Give reaches the
// host, later ones do nothing, and a road that ends without giving one (a
// post to a stopped core thread, a service released with its request still
// queued, the manager's own end) answers (0, null) where it ended: the code
// the library gives when no signalling service can answer.
#ifndef YUB_LIB_SIGNALING_SIGNALING_ANSWER_H_
#define YUB_LIB_SIGNALING_SIGNALING_ANSWER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace yub {

class SignalingAnswer {
 public:
  // (result code, result structure or null); may be empty.
  using Callback = std::function<void(int32_t, void*)>;

  static std::shared_ptr<SignalingAnswer> Make(Callback callback) {
    return std::make_shared<SignalingAnswer>(std::move(callback));
  }

  explicit SignalingAnswer(Callback callback) : callback_(std::move(callback)) {}
  ~SignalingAnswer() { Give(0, nullptr); }
  SignalingAnswer(const SignalingAnswer&) = delete;
  SignalingAnswer& operator=(const SignalingAnswer&) = delete;

  // The host hears `code` and `result` unless it already heard something.
  void Give(int32_t code, void* result) {
    Callback callback;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (given_)
        return;
      given_ = true;
      callback.swap(callback_);
    }
    if (callback)
      callback(code, result);
  }

 private:
  std::mutex lock_;
  bool given_ = false;
  Callback callback_;
};

using SignalingAnswerPtr = std::shared_ptr<SignalingAnswer>;

}  // namespace yub

#endif  // YUB_LIB_SIGNALING_SIGNALING_ANSWER_H_
