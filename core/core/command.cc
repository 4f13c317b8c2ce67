#include "core/core/command.h"

#include <exception>

#include "core/core/resendable_reqeust_queue.h"
#include "core/core/result_code.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"

namespace base {
namespace core {

bool DeliverAnswer(const LinkFrame& frame, const nbase::Unpack& body,
                   const CoreCallback& callback) {
  const PendingAnswer* pending = nbase::any_cast_ptr<PendingAnswer>(&callback.context);
  if (!pending || !pending->deliver)
    return false;
  DCHECK_ON_THREAD(pending->core_thread);
  pending->deliver(frame, body, callback.callback);
  return true;
}

const nbase::Marshallable* SentRequest(const CoreCallback& callback) {
  const PendingAnswer* pending = nbase::any_cast_ptr<PendingAnswer>(&callback.context);
  return pending ? pending->request.get() : nullptr;
}

int32_t ServiceEndedCode(const CoreCallback& callback) {
  const PendingAnswer* pending = nbase::any_cast_ptr<PendingAnswer>(&callback.context);
  return pending && pending->life ? pending->life->ended() : 0;
}

void QueueResendCopy(IYubCore* core, const LinkFrame& sent, std::unique_ptr<nbase::Marshallable> copy, int tries) {
  if (!core)
    return;
  LinkFrame frame = sent;
  // A refused send wrote its code and the account on the frame.
  frame.res = ResultOk;
  frame.key.clear();
  core->AddResendableRequest(new ResendableRequest(frame, copy.release(), tries));
}

namespace command_detail {
namespace {

// A body the host filled beyond what the wire can carry (a text too long for
// its length prefix) is not sent; the task that tried goes on.
void LogUnwritableRequest(const LinkFrame& frame, const char* what) {
  YLOG_ERR("Command SID {0} CID {1} not sent: body cannot be written ({2})")
      << static_cast<int>(frame.sid) << static_cast<int>(frame.cid) << what;
}

}  // namespace

LinkFrame SendFrame(IYubCore* core, const LinkFrame& frame, const nbase::Marshallable& body) {
  if (!core) {
    YLOG_APP("Command SID {0} CID {1} not sent: no core") << static_cast<int>(frame.sid) << static_cast<int>(frame.cid);
    return frame;
  }
  LinkFrame sent = frame;
  try {
    core->SendPacket(sent, body);
  } catch (const std::exception& error) {
    LogUnwritableRequest(frame, error.what());
    return frame;  // nor would a copy of it ever be
  }
  return sent;
}

LinkFrame SendWaitableFrame(IYubCore* core, const LinkFrame& frame, const nbase::Marshallable& body,
                            CoreCallback callback, int timeout_s) {
  if (!core) {
    YLOG_APP("Command SID {0} CID {1} not sent: no core") << static_cast<int>(frame.sid) << static_cast<int>(frame.cid);
    return frame;
  }
  // Its answer, a refusal included, comes in a task of this thread.
  DCHECK_ON_THREAD(core->CoreThreadId());
  LinkFrame sent = frame;
  try {
    core->SendWaitablePacket(sent, body, callback, timeout_s);
  } catch (const std::exception& error) {
    // Registered before it was written: its time-out still answers it once.
    LogUnwritableRequest(frame, error.what());
  }
  return sent;
}

void LogUnposted(const LinkFrame& frame) {
  YLOG_WAR("Command SID {0} CID {1} not sent: no core thread")
      << static_cast<int>(frame.sid) << static_cast<int>(frame.cid);
}

void AnswerLater(const tracked_objects::Location& from, std::function<void()> answer) {
  if (nbase::ThreadManager::PostTask(answer, from))
    return;
  answer();
}

void LogUnreadableAnswer(const LinkFrame& frame, const char* what) {
  YLOG_ERR("Drop answer SID {0} CID {1} SER {2}: body unreadable ({3})")
      << static_cast<int>(frame.sid) << static_cast<int>(frame.cid) << frame.ser << what;
}

void LogPartialAnswer(const LinkFrame& frame, const char* what) {
  YLOG_ERR("Answer SID {0} CID {1} SER {2} kept without its body: body unreadable ({3})")
      << static_cast<int>(frame.sid) << static_cast<int>(frame.cid) << frame.ser << what;
}

}  // namespace command_detail
}  // namespace core
}  // namespace base
