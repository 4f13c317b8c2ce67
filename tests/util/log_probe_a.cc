/*
 * Lets a test compare this library's main log object with its own.
 */
#include "extension/log/log.h"

extern "C" __attribute__((visibility("default"))) void* LogProbeA(const char* marker) {
  YLOG_ERR("probe a {0}") << marker;
  return nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance();
}
