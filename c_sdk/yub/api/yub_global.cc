#include "yub_sdk/yub_global.h"

#include <cstdlib>

extern "C" {

void yub_global_free_str_buf(void *str) { std::free(str); }

void yub_global_free_buf(void *data) { std::free(data); }

}  // extern "C"
