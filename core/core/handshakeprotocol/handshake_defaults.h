#ifndef CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_DEFAULTS_H_
#define CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_DEFAULTS_H_

#include <cstdint>

// Built-in public keys of the key exchange and the fixed key of the older RSA
// store. Each is only a default: the private-server setting names another key,
// and a key the server pushes replaces it in the key store.

namespace base {
namespace core {

// RSA, 1024-bit moduli as lower-case hex, exponent 65537.
inline constexpr const char kDefaultTestRSAModule[] =
    "bb0eabd89159162342fc64214157f2b0c7af5c455490f6f1ec8db70f176c8b3d"
    "721e9e131d1e24132683144878e4c85d278643854c4400008d00749454298d69"
    "0d347064e1b5accd265fac598bd6c04f6222622d375852120d2bc3fa7fbe4651"
    "8fec438c37a600d3fc730f4a49eea6bd5ad79560ca136ec7119359e31cddba55";
inline constexpr const char kDefaultOnlineRSAModule[] =
    "ee5b4665cdc1457fdf6ddaa8e8703cee69267fb6de4321c1be3d964bcba825c3"
    "dd9054de0f215c6a70ffb2faacf82b16555e9997d94cb7ce5180e104a725bcea"
    "e5221545e357e8876c0267dad05738552df8a633fb3911df19ab0d0da0417ed4"
    "8191cdab07306a01d2268b977446c5163d28f60634f4d343aab9e1581d6c31cd";
inline constexpr const char kDefaultTestRSAExp[] = "10001";
inline constexpr const char kDefaultRSAExp[] = "10001";
inline constexpr int32_t kDefaultTestRSAVersion = 0;
inline constexpr int32_t kDefaultOnlineRSAVersion = 0;

// SM2 public points, coordinates as 64 lower-case hex characters.
inline constexpr const char kDefaultTestSM2X[] =
    "79e5cd870b3b8054c1bcfe5d382ad1f2a542b8567b68d0ef92c30a098ec31a01";
inline constexpr const char kDefaultTestSM2Y[] =
    "a2e75f9b0bb664aeb6e6e9a7e152eb6e7546f0dff94bb916ebd26eb5325e2aab";
inline constexpr const char kDefaultOnlineSM2X[] =
    "afb5185774f905b3cffcd4f3a5cdc6df314c8cb91ca08ffb98925a9dd39c7d5f";
inline constexpr const char kDefaultOnlineSM2Y[] =
    "9295ec01ea1dc436762554fd14c9f0640bcc3056876bd8dba7728eabb0519238";
inline constexpr int32_t kDefaultTestSM2Version = 0;
inline constexpr int32_t kDefaultOnlineSM2Version = 0;

// Open key of the older RSA store "config.db" (the SQLite wrapper ignores open
// keys; kept so a build that honours them opens the same files).
inline constexpr const char kDefaultRSAConfDBKey[] = "3f2a9c1d7e6b5a4f8c0d2e1b9a7f6c5d";

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HANDSHAKEPROTOCOL_HANDSHAKE_DEFAULTS_H_
