#ifndef SYSTEM_NETWORK_CHANGE_NOTIFIER_LINUX_H_
#define SYSTEM_NETWORK_CHANGE_NOTIFIER_LINUX_H_

#include <atomic>
#include <thread>

#include "base/net/network_change_notifier.h"

namespace net {

// Follows route netlink events (links, addresses, routes) on a thread of its
// own and works out the connection type from the interfaces that are up.
class NetworkChangeNotifierLinux : public NetworkChangeNotifier {
 public:
  NetworkChangeNotifierLinux();
  ~NetworkChangeNotifierLinux() override;

  // The type the interfaces give right now: wifi for a wireless one,
  // ethernet for any other non-loopback interface with an address, none
  // without any.
  static ConnectionType ReadConnectionType();

 protected:
  ConnectionType GetCurrentConnectionType() const override { return type_.load(); }

 private:
  void Watch();

  std::atomic<ConnectionType> type_;
  int netlink_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace net

#endif  // SYSTEM_NETWORK_CHANGE_NOTIFIER_LINUX_H_
