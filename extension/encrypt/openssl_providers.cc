#include "extension/encrypt/openssl_providers.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <mutex>

namespace nbase {

namespace {

struct Providers {
  OSSL_PROVIDER* default_provider = nullptr;
  OSSL_PROVIDER* legacy_provider = nullptr;
};

// The providers stay loaded for the life of the process: ciphers fetched
// from them are cached by the method objects, which may outlive any
// at-exit clean-up.
const Providers& LoadOnce() {
  static const Providers providers = [] {
    Providers loaded;
    loaded.default_provider = OSSL_PROVIDER_load(nullptr, "default");
    loaded.legacy_provider = OSSL_PROVIDER_load(nullptr, "legacy");
    // A missing legacy module leaves an error on this thread's queue; the
    // caller falls back, so it must not surface in an unrelated later check.
    ERR_clear_error();
    return loaded;
  }();
  return providers;
}

// OpenSSL frees its own state (providers, fetched ciphers, error queues) from
// an exit handler it registers when it first starts. A host that ends without
// cleaning the libraries up leaves their link threads enciphering through the
// process's exit handlers, so OpenSSL is started here, as this library loads
// and before anything uses it, without that handler: its state lasts as long
// as the process, as this library's own does.
[[maybe_unused]] const bool g_started_without_exit_handler =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

bool LoadOpenSslProviders() {
  return LoadOnce().legacy_provider != nullptr;
}

}  // namespace nbase
