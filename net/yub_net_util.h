#ifndef NET_YUB_NET_UTIL_H_
#define NET_YUB_NET_UTIL_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "extension/memory/singleton.h"
#include "net/address_family.h"
#include "net/address_list.h"
#include "zorvane_export.h"

namespace nbase {
class FrameworkThread;
}

namespace net {

class NetworkChangeNotifier;
class YubConnectionTypeObserver;
class YubNetworkChangeObserver;

// The process's network utility: watches network changes on its own thread
// ("NetworkChangeObserver", which also runs the connection-type callbacks),
// resolves names, and decides the link's address family. Every method may be
// called from any thread.
class ZORVANE_EXPORT YubNetUtil : public nbase::Singleton<YubNetUtil, true> {
 public:
  struct TestAddressFamilyConfig {
    int32_t timeout = 5000;        // ms, each HTTP probe
    int32_t level_1_delay = 700;   // ms, the decision window
    std::string ipv4_probe_url;
    std::string ipv6_probe_url;
    std::string dns_test_host;
  };

  // Resolver flags.
  enum { kHostResolverCanonName = 1, kHostResolverLoopbackOnly = 2,
         kHostResolverDefaultFamilySetDueToNoIPv6 = 4, kHostResolverSystemOnly = 8 };
  // SystemHostResolverCall results.
  enum { kErrNameNotResolved = -105, kErrNameResolutionFailed = -137 };

  ~YubNetUtil() override;
  YubNetUtil(const YubNetUtil&) = delete;
  YubNetUtil& operator=(const YubNetUtil&) = delete;

  // Starts the observer thread and the notifier; later calls do nothing.
  void StartNetWorkStateChangeObserver();
  // True until the notifier exists; then whether it sees a connection.
  bool IsNetworkAlive() const;
  static const char* NotifierThreadName() { return "NetworkChangeObserver"; }

  // Blocking, in the system resolver. 0 or the resolver's error code.
  static int GetIPByName(const std::string& host, std::string& ip, int flags, AddressFamily family);
  static int GetIPByName(const std::string& host, std::list<std::string>& ips, int flags,
                         AddressFamily family);
  static int SystemHostResolverCall(const std::string& host, AddressFamily family, int flags,
                                    AddressList* addresses, int* os_error);
  // False unless `text` is a numeric IPv4 or IPv6 address.
  static bool GetAddressFamily(const std::string& text, AddressFamily& family);

  static AddressFamily GetActiveAddressFamily();
  static void SetActiveAddressFamily(AddressFamily family);
  static TestAddressFamilyConfig GetTestAddressFamilyConfig();
  // -1 time values and empty URLs keep what is stored; the DNS test host is
  // always replaced.
  static void SetTestAddressFamilyConfig(const TestAddressFamilyConfig& config);

  static bool IsConnectionTypeChanged();
  // Ids count up from 1 and are never reused.
  static int AttachConnectionTypeChanged(const std::function<void()>& callback);
  // Once it returns, the callback is not running on another thread and will
  // not be run (a call on the caller's own thread is the caller itself).
  static void DetachConnectionTypeChanged(int id);
  // Runs the callbacks attached when it starts, in id order, outside the lock:
  // a callback may attach or detach (itself included).
  static void NotifyConnectionTypeChanged();

  static AddressFamily GetAddressFamilyFromTestRet(int bits);
  // The DNS test; `host` empty means the configured one.
  static AddressFamily TestActiveAddressFamily(const std::string& host);
  // Decides the active family by racing an IPv4 and an IPv6 probe, stores it
  // and calls `callback` once with it. The decision window is a delayed task
  // on the calling thread, which should run a message loop (without one the
  // decision waits for both probes).
  static void TestActiveAddressFamilyEx(const std::function<void(AddressFamily)>& callback);
  // Whether a probe's decision window is open.
  static bool IsAddressFamilyTestDeciding();

 private:
  friend class nbase::Singleton<YubNetUtil, true>;
  friend class YubConnectionTypeObserver;

  YubNetUtil();
  static void OnConnectionTypeChanged();

  std::once_flag observer_start_once_;
  // Made, watched and destroyed on the observer thread; the flag tells other
  // threads whether it exists.
  std::unique_ptr<NetworkChangeNotifier> notifier_;
  std::atomic<bool> notifier_exists_{false};
  std::unique_ptr<YubConnectionTypeObserver> connection_type_observer_;
  std::unique_ptr<YubNetworkChangeObserver> network_change_observer_;
  std::unique_ptr<nbase::FrameworkThread> observer_thread_;
};

}  // namespace net

#endif  // NET_YUB_NET_UTIL_H_
