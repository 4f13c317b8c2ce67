#ifndef NET_YUB_NETWORK_CHANGE_OBSERVER_H_
#define NET_YUB_NETWORK_CHANGE_OBSERVER_H_

#include <atomic>

#include "base/net/network_change_notifier.h"
#include "zorvane_export.h"

namespace net {

// How the network utility hears of changes. Both observers live on the
// "NetworkChangeObserver" thread and are told there.

// Logs each connection-type change and passes it to the utility.
class ZORVANE_EXPORT YubConnectionTypeObserver : public NetworkChangeNotifier::ConnectionTypeObserver {
 public:
  // Records the current type.
  void Init();
  void OnConnectionTypeChanged(NetworkChangeNotifier::ConnectionType type) override;
  ~YubConnectionTypeObserver() override = default;

 private:
  std::atomic<int> last_type_{NetworkChangeNotifier::CONNECTION_UNKNOWN};
};

// Only logs network changes.
class ZORVANE_EXPORT YubNetworkChangeObserver : public NetworkChangeNotifier::NetworkChangeObserver {
 public:
  void OnNetworkChanged(NetworkChangeNotifier::ConnectionType type) override;
  ~YubNetworkChangeObserver() override = default;
};

// Makes this platform's notifier.
class ZORVANE_EXPORT YubNetworkChangeNotifierFactory : public NetworkChangeNotifierFactory {
 public:
  NetworkChangeNotifier* CreateInstance() override { return CreatePlatformNetworkChangeNotifier(); }
};

}  // namespace net

#endif  // NET_YUB_NETWORK_CHANGE_OBSERVER_H_
