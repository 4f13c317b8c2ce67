// A copyable holder of one value of any copyable type, with a checked cast.
#ifndef EXTENSION_ANY_ANY_H_
#define EXTENSION_ANY_ANY_H_

#include <type_traits>
#include <typeinfo>
#include <utility>

#include "zorvane_export.h"

namespace nbase {

class ZORVANE_EXPORT bad_any_cast : public std::bad_cast {
 public:
  const char* what() const noexcept override {
    return "boost::bad_any_cast: failed conversion using boost::any_cast";
  }
};

class ZORVANE_EXPORT any {
 public:
  any() = default;
  template <typename ValueType, typename = std::enable_if_t<!std::is_same_v<std::decay_t<ValueType>, any>>>
  any(ValueType&& value)  // NOLINT: implicit, like the value it holds
      : content_(new holder<std::decay_t<ValueType>>(std::forward<ValueType>(value))) {}
  any(const any& other) : content_(other.content_ ? other.content_->clone() : nullptr) {}
  any(any&& other) noexcept : content_(other.content_) { other.content_ = nullptr; }
  ~any() { delete content_; }

  any& operator=(any other) noexcept {
    std::swap(content_, other.content_);
    return *this;
  }

  bool empty() const { return content_ == nullptr; }
  // The type of the held value; typeid(void) when empty.
  const std::type_info& type() const { return content_ ? content_->type() : typeid(void); }

  class placeholder {
   public:
    virtual ~placeholder() = default;
    virtual const std::type_info& type() const = 0;
    virtual placeholder* clone() const = 0;
  };

  template <typename ValueType>
  class holder : public placeholder {
   public:
    template <typename V>
    explicit holder(V&& value) : held(std::forward<V>(value)) {}
    const std::type_info& type() const override { return typeid(ValueType); }
    placeholder* clone() const override { return new holder(held); }
    ValueType held;
  };

 private:
  template <typename ValueType>
  friend const ValueType* any_cast_ptr(const any* operand);

  placeholder* content_ = nullptr;
};

// The held value when the any holds exactly ValueType, else null.
template <typename ValueType>
const ValueType* any_cast_ptr(const any* operand) {
  if (!operand || operand->type() != typeid(ValueType)) return nullptr;
  return &static_cast<any::holder<ValueType>*>(operand->content_)->held;
}

// any_cast<T>(const any&) copies the value out; any_cast<const T&>(any&)
// refers to it. Both throw bad_any_cast when the any is empty or holds another type.
template <typename ValueType>
ValueType any_cast(const any& operand) {
  using Held = std::remove_cv_t<std::remove_reference_t<ValueType>>;
  const Held* held = any_cast_ptr<Held>(&operand);
  if (!held) throw bad_any_cast();
  return *held;
}

template <typename ValueType>
ValueType any_cast(any& operand) {
  using Held = std::remove_cv_t<std::remove_reference_t<ValueType>>;
  static_assert(!std::is_reference_v<ValueType> || std::is_const_v<std::remove_reference_t<ValueType>>,
                "cast a non-const any to a value or to a const reference");
  const Held* held = any_cast_ptr<Held>(&operand);
  if (!held) throw bad_any_cast();
  return *held;
}

}  // namespace nbase

#endif  // EXTENSION_ANY_ANY_H_
