#ifndef EXTENSION_ENCRYPT_OPENSSL_PROVIDERS_H_
#define EXTENSION_ENCRYPT_OPENSSL_PROVIDERS_H_

#include "zorvane_export.h"

// OpenSSL 3 keeps RC4, RC2, CAST5, DES and MD4 in its "legacy" provider, and
// loading any provider in code stops the "default" one from loading by
// itself, so both are loaded here, once per process, before any cipher,
// digest or random use. The configuration file (OPENSSL_CONF) is not needed.
// OpenSSL itself is started as this library loads, without the exit handler
// that would free its state while the libraries' threads still run.

namespace nbase {

// Loads the providers on the first call; later calls only answer. True when
// the "legacy" provider is available. Safe from any thread.
ZORVANE_EXPORT bool LoadOpenSslProviders();

}  // namespace nbase

#endif  // EXTENSION_ENCRYPT_OPENSSL_PROVIDERS_H_
