#ifndef DEVSERVER_DEV_SERVICE_REGISTRY_H_
#define DEVSERVER_DEV_SERVICE_REGISTRY_H_

#include <memory>
#include <vector>

#include "devserver/dev_service.h"

namespace testing_support {

// Every service the development server runs, one instance each.
std::vector<std::unique_ptr<DevService>> MakeDevServices();

}  // namespace testing_support

#endif  // DEVSERVER_DEV_SERVICE_REGISTRY_H_
