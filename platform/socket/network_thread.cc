#include "socket/network_thread.h"

#include <event2/dns.h>
#include <event2/event.h>
#include <event2/thread.h>
#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace socketkit {

struct NetworkThread::Impl {
  event_base* base = nullptr;
  evdns_base* dns = nullptr;
  event* wake = nullptr;
  std::mutex lock;
  std::deque<std::function<void()>> tasks;
  std::thread thread;
  std::thread::id thread_id;

  static void OnWake(evutil_socket_t, short, void* arg) {
    auto* self = static_cast<Impl*>(arg);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> guard(self->lock);
      batch.swap(self->tasks);
    }
    for (auto& task : batch)
      task();
  }
};

namespace {

std::mutex g_instance_lock;
// Deliberately not a static object: at exit, transports of other libraries may
// still deliver events while statics are torn down; only Shutdown ends it.
NetworkThread* g_instance = nullptr;  // (g_instance_lock)
int g_holders = 0;                    // (g_instance_lock)

}  // namespace

NetworkThread* NetworkThread::Get() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  if (!g_instance)
    g_instance = new NetworkThread();
  return g_instance;
}

void NetworkThread::Hold() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  if (!g_instance)
    g_instance = new NetworkThread();
  ++g_holders;
}

void NetworkThread::Release() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  --g_holders;
}

bool NetworkThread::Shutdown() {
  NetworkThread* doomed = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_instance_lock);
    if (g_holders > 0)
      return false;
    std::swap(doomed, g_instance);
  }
  // Joined outside the lock, which a task the thread is finishing may take.
  delete doomed;
  return true;
}

NetworkThread::NetworkThread() : impl_(new Impl()) {
  evthread_use_pthreads();
  impl_->base = event_base_new();
  impl_->dns = evdns_base_new(impl_->base, EVDNS_BASE_INITIALIZE_NAMESERVERS |
                                               EVDNS_BASE_DISABLE_WHEN_INACTIVE);
  if (!impl_->dns) {
    // No usable resolv.conf: names from the hosts file and numeric
    // addresses still resolve.
    impl_->dns = evdns_base_new(impl_->base, 0);
    evdns_base_load_hosts(impl_->dns, nullptr);
  }
  impl_->wake = event_new(impl_->base, -1, EV_PERSIST, &Impl::OnWake, impl_.get());
  // A far-off timeout keeps the loop alive while no socket is open.
  timeval forever{3600 * 24 * 365, 0};
  event_add(impl_->wake, &forever);
  std::mutex ready_lock;
  std::condition_variable ready;
  bool started = false;
  impl_->thread = std::thread([this, &ready_lock, &ready, &started] {
    // Named like the library's other threads, so per-thread CPU figures tell
    // it from a host's or a test server's threads.
    pthread_setname_np(pthread_self(), "network thread");
    {
      // Notified under the lock: the waiter's stack (lock, condition) goes
      // as soon as it sees `started`.
      std::lock_guard<std::mutex> guard(ready_lock);
      impl_->thread_id = std::this_thread::get_id();
      started = true;
      ready.notify_all();
    }
    event_base_loop(impl_->base, EVLOOP_NO_EXIT_ON_EMPTY);
  });
  std::unique_lock<std::mutex> guard(ready_lock);
  ready.wait(guard, [&] { return started; });
}

// Only Shutdown destroys it, once no transport holds it: nothing is
// registered on the loop but its wake-up event.
NetworkThread::~NetworkThread() {
  Post([this] { event_base_loopbreak(impl_->base); });
  impl_->thread.join();
  event_free(impl_->wake);
  evdns_base_free(impl_->dns, 0);
  event_base_free(impl_->base);
}

void NetworkThread::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->tasks.push_back(std::move(task));
  }
  event_active(impl_->wake, EV_TIMEOUT, 0);
}

void NetworkThread::RunAndWait(const std::function<void()>& task) {
  if (IsCurrent()) {
    task();
    return;
  }
  std::mutex done_lock;
  std::condition_variable done_signal;
  bool done = false;
  Post([&] {
    task();
    std::lock_guard<std::mutex> guard(done_lock);
    done = true;
    done_signal.notify_all();
  });
  std::unique_lock<std::mutex> guard(done_lock);
  done_signal.wait(guard, [&] { return done; });
}

bool NetworkThread::IsCurrent() const { return std::this_thread::get_id() == impl_->thread_id; }

event_base* NetworkThread::base() const { return impl_->base; }
evdns_base* NetworkThread::dns() const { return impl_->dns; }

}  // namespace socketkit
