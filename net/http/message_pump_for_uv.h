#ifndef NET_HTTP_MESSAGE_PUMP_FOR_UV_H_
#define NET_HTTP_MESSAGE_PUMP_FOR_UV_H_

#include <memory>

#include "base/message_loop/message_pump.h"
#include "base/time/time.h"
#include "zorvane_export.h"

struct uv_loop_s;
struct uv_async_s;
struct uv_timer_s;
struct uv_poll_s;
struct uv_handle_s;

namespace net {

// A message pump on a libuv loop: the thread sleeps in libuv, which wakes it
// for posted tasks, delayed tasks and watched sockets alike. Lives on the
// thread whose loop it drives; only ScheduleWork may be called elsewhere.
class ZORVANE_EXPORT MessagePumpForUV : public base::MessagePump {
 public:
  // What to watch: the same bits as libuv's and libcurl's poll requests.
  enum Event { EVENT_READ = 1, EVENT_WRITE = 2, EVENT_READ_WRITE = 3 };

  // Watches one descriptor on a pump. Released only through
  // CloseAndAutoRelease, which deletes it once libuv has let go of its handle.
  class Watcher {
   public:
    Watcher(int fd, bool is_socket);
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    virtual void OnNotification(int fd, Event events, bool error) = 0;
    virtual void OnBeingDestroyed() {}

    // Starts (or changes) watching on `pump`; false when the watcher already
    // watches on another pump or libuv refuses.
    [[nodiscard]] bool StartPoll(MessagePumpForUV* pump, Event events);
    // Stops watching and deletes the watcher, at once or from libuv's close
    // callback. Acts once.
    void CloseAndAutoRelease();

    int fd() const { return fd_; }

   protected:
    virtual ~Watcher();

   private:
    friend class MessagePumpForUV;
    static void OnUVClose(uv_handle_s* handle);
    static void OnLibuvNotification(uv_poll_s* handle, int status, int events);
    void InternalRelease();

    int fd_;
    bool closing_ = false;
    bool is_socket_;
    uv_poll_s* handle_ = nullptr;
    MessagePumpForUV* pump_ = nullptr;
  };

  MessagePumpForUV();
  ~MessagePumpForUV() override;

  void Run(Delegate* delegate) override;
  void Quit() override;
  void ScheduleWork() override;
  void ScheduleDelayedWork(const base::TimeTicks& delayed_work_time) override;

  [[nodiscard]] bool WatchFileDescriptor(Watcher* watcher, Event events);

 private:
  static void OnWakeup(uv_async_s* handle);
  bool keep_running_ = true;
  // Set by the wake-up handle's callback (on the pump's thread). A wake-up
  // consumed by a non-blocking loop pass must still send Run back to DoWork,
  // or the task that caused it waits until some other event arrives.
  bool woken_ = false;
  base::TimeTicks delayed_work_time_;
  uv_loop_s* loop_;
  uv_async_s* wakeup_;
  uv_timer_s* timer_;
};

// The message-pump factory of the HTTP transfer thread.
ZORVANE_EXPORT std::unique_ptr<base::MessagePump> CreateMessagePumpForUV();

}  // namespace net

#endif  // NET_HTTP_MESSAGE_PUMP_FOR_UV_H_
