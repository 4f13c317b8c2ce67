// A lazily created, process-wide instance of a class, destroyed by the
// at-exit manager and creatable again afterwards.
#ifndef EXTENSION_MEMORY_SINGLETON_H_
#define EXTENSION_MEMORY_SINGLETON_H_

#include <atomic>
#include <mutex>
#include <typeinfo>

#include "base/at_exit.h"
#include "zorvane_export.h"

namespace nbase {

// The storage of one singleton class. It lives in zorvane, keyed by the
// class's type, so every library of the process that instantiates
// Singleton<T> (whatever its symbol visibility) reaches the same instance;
// the inline code of every library calls it, so it is exported.
struct ZORVANE_EXPORT SingletonSlot {
  std::mutex mutex;
  std::atomic<void*> instance{nullptr};
};

ZORVANE_EXPORT SingletonSlot* GetSingletonSlot(const std::type_info& type);

// class Foo : public nbase::Singleton<Foo, true> { ... };  Foo::GetInstance()->...
// GetInstance may be called from any thread; concurrent first callers get one
// instance. The instance is destroyed, newest singleton first, when the
// at-exit manager alive at its creation is destroyed. One created while no
// manager lives stays alive and is handed to the next manager.
template <typename T, bool kProcessWide = true>
class ZORVANE_EXPORT Singleton {
 public:
  static T* GetInstance() {
    SingletonSlot* slot = Slot();
    if (void* existing = slot->instance.load(std::memory_order_acquire))
      return static_cast<T*>(existing);
    return Create(slot);
  }

  virtual ~Singleton() = default;

 protected:
  Singleton() = default;

 private:
  // The cached slot is shared by every library of the process that
  // instantiates this class, but a guarded local's guard is not (each
  // library keeps its own): a constant-initialised atomic needs no guard.
  // Every first caller stores the same slot.
  static SingletonSlot* Slot() {
    static std::atomic<SingletonSlot*> slot{nullptr};
    SingletonSlot* known = slot.load(std::memory_order_acquire);
    if (!known) {
      known = GetSingletonSlot(typeid(T));
      slot.store(known, std::memory_order_release);
    }
    return known;
  }

  static T* Create(SingletonSlot* slot) {
    std::lock_guard<std::mutex> hold(slot->mutex);
    if (void* existing = slot->instance.load(std::memory_order_relaxed))
      return static_cast<T*>(existing);
    T* instance = new T;
    slot->instance.store(instance, std::memory_order_release);
    base::AtExitManager::RegisterTask([slot] { Destroy(slot); });
    return instance;
  }

  static void Destroy(SingletonSlot* slot) {
    delete static_cast<T*>(slot->instance.exchange(nullptr, std::memory_order_acq_rel));
  }
};

}  // namespace nbase

#endif  // EXTENSION_MEMORY_SINGLETON_H_
