// The machine's network state and its changes, as the process sees them.
#ifndef BASE_NET_NETWORK_CHANGE_NOTIFIER_H_
#define BASE_NET_NETWORK_CHANGE_NOTIFIER_H_

#include <memory>

#include "zorvane_export.h"

namespace net {

class NetworkChangeNotifierFactory;

// One notifier exists per process at a time (made by Create, through the
// installed factory). Its static methods may be called from any thread;
// observers are told on the thread that added them (directly when that thread
// runs no message loop), never while a lock of the notifier is held.
class ZORVANE_EXPORT NetworkChangeNotifier {
 public:
  enum ConnectionType {
    CONNECTION_UNKNOWN = 0,
    CONNECTION_ETHERNET = 1,
    CONNECTION_WIFI = 2,
    CONNECTION_2G = 3,
    CONNECTION_3G = 4,
    CONNECTION_4G = 5,
    CONNECTION_NONE = 6,
    CONNECTION_BLUETOOTH = 7,
  };

  class ConnectionTypeObserver {
   public:
    virtual void OnConnectionTypeChanged(ConnectionType type) = 0;

   protected:
    virtual ~ConnectionTypeObserver() = default;
  };

  class NetworkChangeObserver {
   public:
    // Any change of addresses or links, also one that keeps the type.
    virtual void OnNetworkChanged(ConnectionType type) = 0;

   protected:
    virtual ~NetworkChangeObserver() = default;
  };

  virtual ~NetworkChangeNotifier();
  NetworkChangeNotifier(const NetworkChangeNotifier&) = delete;
  NetworkChangeNotifier& operator=(const NetworkChangeNotifier&) = delete;

  // Makes the process's notifier with the installed factory (or the
  // platform's own when none is installed); the caller owns it.
  static std::unique_ptr<NetworkChangeNotifier> Create();
  // Not owned; stays installed until replaced. Null removes it.
  static void SetFactory(NetworkChangeNotifierFactory* factory);
  static NetworkChangeNotifierFactory* GetFactory();

  // CONNECTION_UNKNOWN while no notifier exists.
  static ConnectionType GetConnectionType();
  static bool IsOffline() { return GetConnectionType() == CONNECTION_NONE; }
  static const char* ConnectionTypeToString(ConnectionType type);

  static void AddConnectionTypeObserver(ConnectionTypeObserver* observer);
  static void RemoveConnectionTypeObserver(ConnectionTypeObserver* observer);
  static void AddNetworkChangeObserver(NetworkChangeObserver* observer);
  static void RemoveNetworkChangeObserver(NetworkChangeObserver* observer);

 protected:
  NetworkChangeNotifier();

  virtual ConnectionType GetCurrentConnectionType() const = 0;

  // For implementations, from any thread.
  static void NotifyObserversOfConnectionTypeChange();
  static void NotifyObserversOfNetworkChange();
};

class ZORVANE_EXPORT NetworkChangeNotifierFactory {
 public:
  virtual ~NetworkChangeNotifierFactory() = default;
  virtual NetworkChangeNotifier* CreateInstance() = 0;
};

// The notifier of this platform (netlink route events on Linux).
ZORVANE_EXPORT NetworkChangeNotifier* CreatePlatformNetworkChangeNotifier();

}  // namespace net

#endif  // BASE_NET_NETWORK_CHANGE_NOTIFIER_H_
