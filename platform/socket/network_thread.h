#ifndef SOCKET_NETWORK_THREAD_H_
#define SOCKET_NETWORK_THREAD_H_

// The kit's one network thread: a libevent loop that owns every socket event
// and name lookup of the process. Other threads only post closures to it.
// Lives from first use until a clean-up finds no transport holding it (or the
// process ends); the next use starts it again.

#include <functional>
#include <memory>

struct event_base;
struct evdns_base;

namespace socketkit {

class NetworkThread {
 public:
  static NetworkThread* Get();
  // A started transport holds the thread, from its start until it is
  // destroyed; Hold also starts the thread when there is none.
  static void Hold();
  static void Release();
  // Stops and joins the thread when no transport holds it, so that a library's
  // clean-up leaves no thread of the kit behind. False, with the thread left
  // running, while a transport (of another library, say) still holds it.
  static bool Shutdown();

  // Runs `task` on the network thread, in posting order.
  void Post(std::function<void()> task);
  // Runs `task` on the network thread and waits for it; runs it inline when
  // called on the network thread.
  void RunAndWait(const std::function<void()>& task);
  bool IsCurrent() const;

  event_base* base() const;
  evdns_base* dns() const;

  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

 private:
  NetworkThread();
  ~NetworkThread();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace socketkit

#endif  // SOCKET_NETWORK_THREAD_H_
