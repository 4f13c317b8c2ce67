#ifndef TESTS_SUPPORT_FAKE_NETWORK_CHANGE_NOTIFIER_H_
#define TESTS_SUPPORT_FAKE_NETWORK_CHANGE_NOTIFIER_H_

#include <atomic>

#include "base/net/network_change_notifier.h"

namespace testing_support {

// A notifier whose connection type the test sets. While a
// ScopedFakeNetworkChangeNotifierFactory exists, every notifier the process
// makes is one of these.
class FakeNetworkChangeNotifier : public net::NetworkChangeNotifier {
 public:
  FakeNetworkChangeNotifier();
  ~FakeNetworkChangeNotifier() override;

  // Changes the type of the current fake and tells the observers as a real
  // change would; false when no fake exists yet.
  static bool SimulateChange(ConnectionType type);

 protected:
  ConnectionType GetCurrentConnectionType() const override { return type_.load(); }

 private:
  std::atomic<ConnectionType> type_{CONNECTION_ETHERNET};
};

class ScopedFakeNetworkChangeNotifierFactory : public net::NetworkChangeNotifierFactory {
 public:
  ScopedFakeNetworkChangeNotifierFactory();
  ~ScopedFakeNetworkChangeNotifierFactory() override;
  ScopedFakeNetworkChangeNotifierFactory(const ScopedFakeNetworkChangeNotifierFactory&) = delete;
  ScopedFakeNetworkChangeNotifierFactory& operator=(const ScopedFakeNetworkChangeNotifierFactory&) =
      delete;

  net::NetworkChangeNotifier* CreateInstance() override { return new FakeNetworkChangeNotifier; }

 private:
  net::NetworkChangeNotifierFactory* previous_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_FAKE_NETWORK_CHANGE_NOTIFIER_H_
