/*
 * Keeps the process's current notifier, the installed factory and two observer lists in one record
 * guarded by a single mutex. An observer is stored with the task runner of the thread that adds
 * it; a notification copies the list, then posts a call to each runner, or calls directly when
 * there is none. Each delivery looks the observer up again just before the call, so removal also
 * cancels deliveries still queued.
 */
#include "base/net/network_change_notifier.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/location.h"
#include "base/threading/thread_task_runner_handle.h"

namespace net {

namespace {

template <typename Observer>
struct Registration {
  Observer* observer;
  scoped_refptr<base::SingleThreadTaskRunner> runner;  // null: call directly
};

struct NotifierState {
  std::mutex mutex;
  NetworkChangeNotifier* instance = nullptr;
  NetworkChangeNotifierFactory* factory = nullptr;
  std::vector<Registration<NetworkChangeNotifier::ConnectionTypeObserver>> type_observers;
  std::vector<Registration<NetworkChangeNotifier::NetworkChangeObserver>> change_observers;
};

NotifierState& State() {
  static auto* state = new NotifierState;  // outlives every thread that may notify
  return *state;
}

template <typename Observer>
void Add(std::vector<Registration<Observer>>& list, Observer* observer) {
  if (!observer) return;
  std::lock_guard<std::mutex> lock(State().mutex);
  // The same observer added twice gets two entries and is called twice per change; one Remove
  // erases both.
  list.push_back({observer, base::ThreadTaskRunnerHandle::Get()});
}

template <typename Observer>
void Remove(std::vector<Registration<Observer>>& list, Observer* observer) {
  std::lock_guard<std::mutex> lock(State().mutex);
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Registration<Observer>& r) { return r.observer == observer; }),
             list.end());
}

template <typename Observer>
bool StillRegistered(const std::vector<Registration<Observer>>& list, Observer* observer) {
  std::lock_guard<std::mutex> lock(State().mutex);
  return std::any_of(list.begin(), list.end(),
                     [&](const Registration<Observer>& r) { return r.observer == observer; });
}

// Calls `call(observer)` for each observer on its own thread, outside the lock.
// An observer removed before its turn is skipped; observers are removed on the
// thread that added them, so a running call never races its removal.
template <typename Observer, typename Call>
void Notify(std::vector<Registration<Observer>> NotifierState::*member, Call call) {
  std::vector<Registration<Observer>> copy;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    // Observers called directly can add or remove entries without disturbing the loop below; one
    // added meanwhile waits for the next change.
    copy = State().*member;
  }
  for (const auto& r : copy) {
    Observer* observer = r.observer;
    // Captures by value, since the task may run after this function has returned. The observer
    // pointer is only compared until the lookup finds it registered.
    auto deliver = [member, observer, call] {
      if (StillRegistered(State().*member, observer)) call(observer);
    };
    if (r.runner) {
      r.runner->PostTask(FROM_HERE, deliver);  // refused once that thread is gone
    } else {
      deliver();
    }
  }
}

}  // namespace

NetworkChangeNotifier::NetworkChangeNotifier() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().instance = this;
}

NetworkChangeNotifier::~NetworkChangeNotifier() {
  std::lock_guard<std::mutex> lock(State().mutex);
  // The newest notifier is the one queried: with A created and then B, destroying A leaves B in
  // place.
  if (State().instance == this) State().instance = nullptr;
}

std::unique_ptr<NetworkChangeNotifier> NetworkChangeNotifier::Create() {
  // GetFactory has released the mutex by the time the factory runs; the notifier's constructor
  // takes it again and would deadlock otherwise.
  NetworkChangeNotifierFactory* factory = GetFactory();
  return std::unique_ptr<NetworkChangeNotifier>(factory ? factory->CreateInstance()
                                                        : CreatePlatformNetworkChangeNotifier());
}

void NetworkChangeNotifier::SetFactory(NetworkChangeNotifierFactory* factory) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().factory = factory;
}

NetworkChangeNotifierFactory* NetworkChangeNotifier::GetFactory() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().factory;
}

NetworkChangeNotifier::ConnectionType NetworkChangeNotifier::GetConnectionType() {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Runs under the mutex, which is not recursive, so an implementation of GetCurrentConnectionType
  // must not call a static method here that locks it.
  return State().instance ? State().instance->GetCurrentConnectionType() : CONNECTION_UNKNOWN;
}

const char* NetworkChangeNotifier::ConnectionTypeToString(ConnectionType type) {
  // Indexed by enum value, so the order must match ConnectionType: 7 gives CONNECTION_BLUETOOTH,
  // while 8 or -1 gives CONNECTION_INVALID.
  static const char* const kNames[] = {
      "CONNECTION_UNKNOWN", "CONNECTION_ETHERNET", "CONNECTION_WIFI", "CONNECTION_2G",
      "CONNECTION_3G",      "CONNECTION_4G",       "CONNECTION_NONE", "CONNECTION_BLUETOOTH"};
  const int index = static_cast<int>(type);
  return index >= 0 && index < 8 ? kNames[index] : "CONNECTION_INVALID";
}

void NetworkChangeNotifier::AddConnectionTypeObserver(ConnectionTypeObserver* observer) {
  Add(State().type_observers, observer);
}

void NetworkChangeNotifier::RemoveConnectionTypeObserver(ConnectionTypeObserver* observer) {
  Remove(State().type_observers, observer);
}

void NetworkChangeNotifier::AddNetworkChangeObserver(NetworkChangeObserver* observer) {
  Add(State().change_observers, observer);
}

void NetworkChangeNotifier::RemoveNetworkChangeObserver(NetworkChangeObserver* observer) {
  Remove(State().change_observers, observer);
}

void NetworkChangeNotifier::NotifyObserversOfConnectionTypeChange() {
  // Read once, before Notify takes the mutex: every observer of this round gets this value, even
  // if the type has changed by the time its task runs.
  const ConnectionType type = GetConnectionType();
  Notify(&NotifierState::type_observers,
         [type](ConnectionTypeObserver* o) { o->OnConnectionTypeChanged(type); });
}

void NetworkChangeNotifier::NotifyObserversOfNetworkChange() {
  const ConnectionType type = GetConnectionType();
  Notify(&NotifierState::change_observers,
         [type](NetworkChangeObserver* o) { o->OnNetworkChanged(type); });
}

}  // namespace net
