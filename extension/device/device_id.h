#ifndef EXTENSION_DEVICE_DEVICE_ID_H_
#define EXTENSION_DEVICE_DEVICE_ID_H_

#include <string>

#include "zorvane_export.h"

namespace base {
namespace extension {

// The device identifier: the platform's own when it has one (this platform
// has none), else the one kept in the device store "fenv/fdev.db" of the
// user's data folder, made on first use. Empty for the whole process when
// the store's folder cannot be made. Safe from any thread.
ZORVANE_EXPORT std::string GetDeviceUUID();

namespace internal {

// The platform's own device identifier: always empty here.
std::string GetDeviceUUID();
// Loads (or makes and stores) the identifier once per process; later calls
// return the cached value even when the file changes.
std::string LoadDeviceUUID();
// The store's folder: the user's data folder + "fenv/"; empty when the
// user's data folder is unknown.
std::string GetDevDBFilePath();

}  // namespace internal

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_DEVICE_DEVICE_ID_H_
