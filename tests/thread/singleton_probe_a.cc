/*
 * Exposes this library's view of the probe under an unmangled name for dlsym.
 */
#include "singleton_probe.h"

extern "C" __attribute__((visibility("default"))) void* ProbeInstanceA() {
  return SingletonProbe::GetInstance();
}
