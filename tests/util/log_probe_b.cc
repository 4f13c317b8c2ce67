/*
 * Second library's probe, whose returned pointer must equal the first one's.
 */
#include "extension/log/log.h"

extern "C" __attribute__((visibility("default"))) void* LogProbeB(const char* marker) {
  YLOG_ERR("probe b {0}") << marker;
  return nbase::TQLogImpl<nbase::LogFlag<nbase::Log>>::GetInstance();
}
