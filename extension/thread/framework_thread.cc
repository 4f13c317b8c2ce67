/*
 * Gives a base::Thread its own record and two hooks set by its owner. Init makes the record before
 * the init hook, because registering with ThreadManager needs it; CleanUp runs the other hook,
 * drops leftover table entries and then frees the record.
 */
#include "extension/thread/framework_thread.h"

#include <utility>

#include "extension/thread/thread_manager.h"

namespace nbase {

namespace {
// A plain pointer, so thread exit does not delete the record; FreeTlsData must.
thread_local FrameworkThreadTlsData* g_tls_data = nullptr;
}  // namespace

FrameworkThread::FrameworkThread(const std::string& name) : base::Thread(name) {}

FrameworkThread::~FrameworkThread() { Stop(); }

void FrameworkThread::RegisterInitCallback(std::function<void()> callback) {
  init_callback_ = std::move(callback);
}

void FrameworkThread::RegisterCleanupCallback(std::function<void()> callback) {
  cleanup_callback_ = std::move(callback);
}

int64_t FrameworkThread::CurrentManagedThreadId() {
  return g_tls_data ? g_tls_data->managed_thread_id : -1;
}

FrameworkThreadTlsData* FrameworkThread::GetTlsData() { return g_tls_data; }

bool FrameworkThread::IsTlsDataSet() { return g_tls_data != nullptr; }

void FrameworkThread::InitTlsData(FrameworkThread* self) {
  if (g_tls_data) return;
  g_tls_data = new FrameworkThreadTlsData;
  g_tls_data->self = self;
}

void FrameworkThread::FreeTlsData() {
  delete g_tls_data;
  g_tls_data = nullptr;
}

void FrameworkThread::Init() {
  InitTlsData(this);
  if (init_callback_) init_callback_();
}

void FrameworkThread::CleanUp() {
  if (cleanup_callback_) cleanup_callback_();
  // A hook that registered without unregistering must not leave the table
  // pointing at a thread that is about to stop (and may then be destroyed).
  ThreadManager::ForgetCurrentThread();
  // Comes last, since the hook and ForgetCurrentThread both read the record.
  FreeTlsData();
}

}  // namespace nbase

namespace base {
namespace extension {

nbase::FrameworkThread* CreateFrameworkThread(int64_t id, const std::string& name) {
  auto* thread = new nbase::FrameworkThread(name);
  // The result is dropped: if another thread holds the id, this one still runs, but posts to that
  // id reach the other.
  thread->RegisterInitCallback([id] { (void)nbase::ThreadManager::RegisterThread(id); });
  thread->RegisterCleanupCallback([] { (void)nbase::ThreadManager::UnregisterThread(); });
  return thread;
}

}  // namespace extension
}  // namespace base
