#include "extension/memory/singleton.h"

#include <map>
#include <string>

namespace nbase {

SingletonSlot* GetSingletonSlot(const std::type_info& type) {
  static std::mutex* const lock = new std::mutex;
  // Slots are never freed: a library may still hold a pointer to one at exit.
  static auto* const slots = new std::map<std::string, SingletonSlot*>;
  std::string key = type.name();
  // Types of internal linkage are marked '*' by the compiler: two libraries may
  // each have their own type of that name, so they are told apart by identity.
  if (!key.empty() && key[0] == '*') key += "@" + std::to_string(reinterpret_cast<uintptr_t>(&type));
  std::lock_guard<std::mutex> hold(*lock);
  SingletonSlot*& slot = (*slots)[key];
  if (!slot) slot = new SingletonSlot;
  return slot;
}

}  // namespace nbase
