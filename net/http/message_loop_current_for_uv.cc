/*
 * Ties a handle to the message loop of the thread that makes it. The loop pointer and its task
 * runner are taken once, in the constructor, so other threads can post through the stored runner
 * without asking for their own loop. Watch requests go from here to the loop's pump.
 */
#include "net/http/message_loop_current_for_uv.h"

#include "base/message_loop/message_loop.h"

namespace net {

MessageLoopCurrentForUV::MessageLoopCurrentForUV(base::MessageLoop* loop)
    : loop_(loop), task_runner_(loop ? loop->task_runner() : nullptr) {}

std::shared_ptr<MessageLoopCurrentForUV> MessageLoopCurrentForUV::Get() {
  return std::shared_ptr<MessageLoopCurrentForUV>(
      new MessageLoopCurrentForUV(base::MessageLoop::current()));
}

scoped_refptr<base::SingleThreadTaskRunner> MessageLoopCurrentForUV::GetTaskRunner() {
  base::MessageLoop* loop = base::MessageLoop::current();
  return loop ? loop->task_runner() : nullptr;
}

// The cast is unchecked, so the loop's pump must really be a MessagePumpForUV. Without a loop this
// gives null, and WatchFileDescriptor then returns false.
MessagePumpForUV* MessageLoopCurrentForUV::GetMessagePump() const {
  return loop_ ? static_cast<MessagePumpForUV*>(loop_->pump()) : nullptr;
}

bool MessageLoopCurrentForUV::WatchFileDescriptor(MessagePumpForUV::Watcher* watcher,
                                                  MessagePumpForUV::Event events) const {
  MessagePumpForUV* pump = GetMessagePump();
  return pump && pump->WatchFileDescriptor(watcher, events);
}

}  // namespace net
