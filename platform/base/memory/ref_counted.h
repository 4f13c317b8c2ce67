// Intrusive reference counting (thread-safe) and its smart pointer.
#ifndef BASE_MEMORY_REF_COUNTED_H_
#define BASE_MEMORY_REF_COUNTED_H_

#include <atomic>
#include <cstddef>
#include <utility>

#include "zorvane_export.h"

namespace base {

// T derives from RefCountedThreadSafe<T>; the last Release deletes it, on
// whichever thread that happens.
template <typename T>
class ZORVANE_EXPORT RefCountedThreadSafe {
 public:
  RefCountedThreadSafe(const RefCountedThreadSafe&) = delete;
  RefCountedThreadSafe& operator=(const RefCountedThreadSafe&) = delete;

  // Relaxed order is enough: the caller already keeps the object alive, and the increment
  // publishes nothing.
  void AddRef() const { ref_count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. acq_rel
    // makes what other threads wrote before their Release visible to the destructor. The cast to T
    // is needed because this base's destructor is not virtual.
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete static_cast<const T*>(this);
  }
  bool HasOneRef() const { return ref_count_.load(std::memory_order_acquire) == 1; }

 protected:
  RefCountedThreadSafe() = default;
  ~RefCountedThreadSafe() = default;

 private:
  // Starts at 0, so the first scoped_refptr brings it to 1; mutable lets const objects be counted.
  mutable std::atomic<int> ref_count_{0};
};

template <typename T>
class ZORVANE_EXPORT scoped_refptr {
 public:
  using element_type = T;

  scoped_refptr() = default;
  scoped_refptr(std::nullptr_t) {}  // NOLINT: implicit like a raw null pointer
  scoped_refptr(T* p) : ptr_(p) {   // NOLINT: adopting a raw pointer adds a reference
    if (ptr_) ptr_->AddRef();
  }
  scoped_refptr(const scoped_refptr& r) : scoped_refptr(r.ptr_) {}
  template <typename U>
  scoped_refptr(const scoped_refptr<U>& r) : scoped_refptr(r.get()) {}  // NOLINT
  // The reference changes hands with the count untouched; r must become null, or its destructor
  // would release it too.
  scoped_refptr(scoped_refptr&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
  template <typename U>
  scoped_refptr(scoped_refptr<U>&& r) noexcept : ptr_(r.release_for_move()) {}  // NOLINT
  ~scoped_refptr() {
    if (ptr_) ptr_->Release();
  }

  // r is already a copy or a moved-in pointer. After the swap it holds the old object and releases
  // it when destroyed, so self-assignment is harmless.
  scoped_refptr& operator=(scoped_refptr r) noexcept {
    std::swap(ptr_, r.ptr_);
    return *this;
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // ptr_ is null before the temporary releases the object, so a destructor that reaches back here
  // finds null.
  void reset() { scoped_refptr().swap(*this); }
  void swap(scoped_refptr& r) noexcept { std::swap(ptr_, r.ptr_); }

  // For the converting move constructor only.
  T* release_for_move() {
    // No Release here: the caller takes over the reference.
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

 private:
  T* ptr_ = nullptr;
};

template <typename T, typename U>
bool operator==(const scoped_refptr<T>& a, const scoped_refptr<U>& b) { return a.get() == b.get(); }
template <typename T, typename U>
bool operator!=(const scoped_refptr<T>& a, const scoped_refptr<U>& b) { return a.get() != b.get(); }
template <typename T>
bool operator==(const scoped_refptr<T>& a, std::nullptr_t) { return a.get() == nullptr; }
template <typename T>
bool operator!=(const scoped_refptr<T>& a, std::nullptr_t) { return a.get() != nullptr; }

template <typename T>
scoped_refptr<T> make_scoped_refptr(T* t) { return scoped_refptr<T>(t); }

template <typename T, typename... Args>
scoped_refptr<T> MakeRefCounted(Args&&... args) {
  return scoped_refptr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace base

using base::scoped_refptr;

#endif  // BASE_MEMORY_REF_COUNTED_H_
