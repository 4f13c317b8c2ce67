/*
 * Keeps a process-wide pointer to the latest fake, through which a static call sets the connection
 * type; the factory installs itself for its lifetime, then puts the previous one back.
 */
#include "support/fake_network_change_notifier.h"

#include <mutex>

namespace testing_support {

namespace {
std::mutex g_mutex;
FakeNetworkChangeNotifier* g_current = nullptr;
}  // namespace

FakeNetworkChangeNotifier::FakeNetworkChangeNotifier() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_current = this;
}

FakeNetworkChangeNotifier::~FakeNetworkChangeNotifier() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A later fake may hold the slot by now, and it must stay reachable.
  if (g_current == this) g_current = nullptr;
}

bool FakeNetworkChangeNotifier::SimulateChange(ConnectionType type) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_current) return false;
    g_current->type_.store(type);
  }
  // Observers run without the lock, so one that makes or destroys a fake does not deadlock.
  NotifyObserversOfConnectionTypeChange();
  NotifyObserversOfNetworkChange();
  return true;
}

ScopedFakeNetworkChangeNotifierFactory::ScopedFakeNetworkChangeNotifierFactory()
    : previous_(net::NetworkChangeNotifier::GetFactory()) {
  net::NetworkChangeNotifier::SetFactory(this);
}

ScopedFakeNetworkChangeNotifierFactory::~ScopedFakeNetworkChangeNotifierFactory() {
  net::NetworkChangeNotifier::SetFactory(previous_);
}

}  // namespace testing_support
