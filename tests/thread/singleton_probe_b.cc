/*
 * Each call adds one to the probe's value, making the change visible elsewhere.
 */
#include "singleton_probe.h"

extern "C" __attribute__((visibility("default"))) void* ProbeInstanceB() {
  SingletonProbe::GetInstance()->value += 1;
  return SingletonProbe::GetInstance();
}
