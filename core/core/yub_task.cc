/*
 * Task objects for the core thread: RunGuarded passes what Run throws to OnException, while the
 * link-loss and packet tasks hold the core weakly and do no work once it is gone.
 */
#include "core/core/yub_task.h"

#include <algorithm>
#include <stdexcept>

#include "core/core/yub_core_impl.h"
#include "extension/log/log.h"

namespace base {
namespace core {

void YubTask::OnException(const nbase::NException* e) {
  YLOG_APP("errcode: {0}, error msg: {1}") << e->code() << e->what();
}

void YubTask::RunGuarded() {
  try {
    Run();
  } catch (const nbase::NException& e) {
    OnException(&e);
  } catch (const std::runtime_error& e) {
    nbase::NException converted(e.what(), 1);
    OnException(&converted);
  } catch (...) {
    // Exceptions outside the two types above, a std::logic_error for one, arrive here and are
    // reported with this fixed text and code 1.
    nbase::NException converted("Task Run exception, runtime error", 1);
    OnException(&converted);
  }
}

void DisConnectTask::Run() {
  if (std::shared_ptr<YubCore_Impl> core = core_.lock())
    core->OnDisConnectedInWorkThread(code_);
}

// body_ is built from body_bytes_, so body_bytes_ must stay declared before it. The offset is
// clamped: 10 bytes with offset 12 give an empty body.
PacketDispatchTask::PacketDispatchTask(std::weak_ptr<YubCore_Impl> core, const LinkFrame& frame,
                                       std::string bytes, size_t offset,
                                       std::function<void(std::string)> give_back)
    : core_(std::move(core)),
      frame_(frame),
      body_bytes_(std::move(bytes)),
      body_(body_bytes_.data() + std::min(offset, body_bytes_.size()),
            body_bytes_.size() - std::min(offset, body_bytes_.size())),
      give_back_(std::move(give_back)) {}

// Returning the bytes here covers a task destroyed without running, or whose Run threw.
PacketDispatchTask::~PacketDispatchTask() {
  if (give_back_)
    give_back_(std::move(body_bytes_));
}

void PacketDispatchTask::Run() {
  std::shared_ptr<YubCore_Impl> core = core_.lock();
  if (!core) {
    YLOG_ERR("core is nil");
    return;
  }
  core->DispatchPacket(frame_, body_);
}

}  // namespace core
}  // namespace base
