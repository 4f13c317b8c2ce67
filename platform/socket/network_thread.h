#ifndef SOCKET_NETWORK_THREAD_H_
#define SOCKET_NETWORK_THREAD_H_

// The kit's one network thread: a libevent loop that owns every socket event
// and name lookup of the process. Other threads only post closures to it.
// Lives from first use until the process ends.

#include <functional>
#include <memory>

struct event_base;
struct evdns_base;

namespace socketkit {

class NetworkThread {
 public:
  static NetworkThread* Get();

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
