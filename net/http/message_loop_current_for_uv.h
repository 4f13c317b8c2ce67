#ifndef NET_HTTP_MESSAGE_LOOP_CURRENT_FOR_UV_H_
#define NET_HTTP_MESSAGE_LOOP_CURRENT_FOR_UV_H_

#include <memory>

#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "net/http/message_pump_for_uv.h"
#include "zorvane_export.h"

namespace base {
class MessageLoop;
}

namespace net {

// A handle on the HTTP transfer thread's loop. Made on that thread; its task
// runner may be used from any thread, the pump only on the transfer thread.
class ZORVANE_EXPORT MessageLoopCurrentForUV {
 public:
  // A handle on the calling thread's loop, which must run a MessagePumpForUV.
  static std::shared_ptr<MessageLoopCurrentForUV> Get();

  scoped_refptr<base::SingleThreadTaskRunner> GetUVMessageLoopTaskRunner() const {
    return task_runner_;
  }
  // The calling thread's runner; on the transfer thread the same as above.
  static scoped_refptr<base::SingleThreadTaskRunner> GetTaskRunner();
  MessagePumpForUV* GetMessagePump() const;
  [[nodiscard]] bool WatchFileDescriptor(MessagePumpForUV::Watcher* watcher,
                                         MessagePumpForUV::Event events) const;

 private:
  explicit MessageLoopCurrentForUV(base::MessageLoop* loop);

  base::MessageLoop* const loop_;
  const scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
};

}  // namespace net

#endif  // NET_HTTP_MESSAGE_LOOP_CURRENT_FOR_UV_H_
