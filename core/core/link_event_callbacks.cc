/*
 * Keeps three callbacks under one mutex, held only while they are copied, so a callback run from a
 * copy can call a setter without deadlock.
 */
#include "core/core/link_event_callbacks.h"

namespace base {
namespace core {

void LinkEventCallbacks::set_connect(const Callback& callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callbacks_.connect = callback;
}

void LinkEventCallbacks::set_disconnect(const Callback& callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callbacks_.disconnect = callback;
}

void LinkEventCallbacks::set_ping_timeout(const Callback& callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callbacks_.ping_timeout = callback;
}

// A copy taken earlier still calls the functions a setter has since replaced.
LinkEventCallbacks::Copy LinkEventCallbacks::Get() {
  std::lock_guard<std::mutex> guard(lock_);
  return callbacks_;
}

}  // namespace core
}  // namespace base
