#ifndef SUPPORT_LOOPBACK_SERVER_DEV_SERVICE_REGISTRY_H_
#define SUPPORT_LOOPBACK_SERVER_DEV_SERVICE_REGISTRY_H_

#include <memory>
#include <vector>

#include "support/loopback_server/dev_service.h"

namespace testing_support {

// Every service the development server runs, one instance each.
std::vector<std::unique_ptr<DevService>> MakeDevServices();

}  // namespace testing_support

#endif  // SUPPORT_LOOPBACK_SERVER_DEV_SERVICE_REGISTRY_H_
