#include "extension/encrypt/openssl_providers.h"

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

}  // namespace

bool LoadOpenSslProviders() {
  return LoadOnce().legacy_provider != nullptr;
}

}  // namespace nbase
