#ifndef CORE_CORE_CONFIG_DEFAULTS_H_
#define CORE_CORE_CONFIG_DEFAULTS_H_

// Built-in values of the public deployment. Every built-in host, address and key
// of the core lives here, so a private build changes one file. Each value is only
// a default: the private-server setting replaces it.

#include <cstdint>

namespace base {
namespace core {

// Object-storage download template and accelerated download; "{object}" stands
// for the object name.
// The public object store's upload host before any discovery answered, and
// the name an HTTPS upload gives in its "Host" header (both libraries).
inline constexpr char kBuiltinUlkUploadHost[] = "ulk-up.yub.invalid";
inline constexpr const char kULK_DEF_DOWNLOAD_ADDRESS[] = "https://ulk-dl.yub.example/{object}";
inline constexpr const char kULK_DEF_ACCELERATE_HOST[] = "ulk-dl.yub.example";
inline constexpr const char kULK_DEF_ACCELERATE_ADDRESS[] = "https://ulk-dl.yub.example/{object}";

// Reachability probes of the two address families.
inline constexpr const char kPROBE_IPV4_URL[] = "http://203.0.113.10/lbs/conf";
inline constexpr const char kPROBE_IPV6_URL[] = "http://[2001:db8::10]/lbs/conf";

// Second part of the key-exchange public key when the setting gives none: the
// usual RSA public exponent.
inline constexpr const char kDefaultNegoKeyPartB[] = "10001";

// ARC4 key of the user document "core_user.dat"; another key makes files the
// default build cannot read.
inline constexpr const char kDefaultDocumentCodeKey[] = "qrcatjupd27f0e4a18c93b65d0e82f1a47c6e5b9a30";

// Built-in public keys of the key exchange and the fixed key of the older RSA
// store; a key the server pushes replaces them in the key store.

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

#endif  // CORE_CORE_CONFIG_DEFAULTS_H_
