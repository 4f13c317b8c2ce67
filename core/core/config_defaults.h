#ifndef CORE_CORE_CONFIG_DEFAULTS_H_
#define CORE_CORE_CONFIG_DEFAULTS_H_

// Built-in values of the public deployment. Every built-in host, address and key
// of the core lives here, so a private build changes one file. Each value is only
// a default: the private-server setting replaces it.

namespace base {
namespace core {

// Object-storage download template and accelerated download; "{object}" stands
// for the object name.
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

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_CONFIG_DEFAULTS_H_
