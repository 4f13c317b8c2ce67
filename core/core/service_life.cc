/*
 * One atomic code doubles as the flag: the destructor calls Release only after End stored a
 * non-zero value.
 */
#include "core/core/service_life.h"

#include <cassert>

#include "core/core/service.h"

namespace base {
namespace core {

ServiceLife::~ServiceLife() {
  if (ended())
    service_->Release();
}

void ServiceLife::End(int32_t code) {
  assert(code != 0);
  ended_.store(code, std::memory_order_release);
}

}  // namespace core
}  // namespace base
