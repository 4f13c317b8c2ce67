// The chatroom enter data: the JSON object in which the IM library hands a
// room's link addresses, the identity of its login and the process's link
// settings to the chatroom library, through the host, as lower-case hex of
// its ciphertext. The writer (IM library) and the reader (chatroom library)
// share the member names, the required members and the cipher from here.
//
// The cipher key is made at random once per process and never leaves it: the
// data carries a login token and the application key, so a copy of the text
// that leaks out of the process (a host's log, say) tells nothing, and a host
// must hand the text to a chatroom library loaded in the same process. Any
// thread.
#ifndef CORE_CORE_CHATROOM_ENTER_DATA_H_
#define CORE_CORE_CHATROOM_ENTER_DATA_H_

#include <json/value.h>

#include <string>

#include "zorvane_export.h"

namespace base {
namespace core {

namespace enter_data {

// Members of the object.
constexpr char kAppKey[] = "1";
constexpr char kAccount[] = "2";
constexpr char kDeviceId[] = "3";
constexpr char kConnectionId[] = "4";
constexpr char kRoomId[] = "5";            // unsigned 64-bit number
constexpr char kEnterUuid[] = "26";
constexpr char kLinkAddresses[] = "100";   // compact JSON text of a string array, or "null"
constexpr char kDataFolder[] = "102";      // ends with a separator
constexpr char kLogLevel[] = "103";
constexpr char kFormat[] = "106";          // kFormatVersion
constexpr char kTimeout[] = "107";         // waitable-request time-out, seconds
constexpr char kPrivateServer[] = "109";   // bool
constexpr char kLinkSettings[] = "110";    // object, members below
constexpr char kPrivateKeys[] = "111";     // object, only when "109" is true
constexpr char kLoginToken[] = "1000";

// Members of "110".
constexpr char kDedicatedCluster[] = "2";  // bool
constexpr char kNegoKeyNeca[] = "3";       // int
constexpr char kCommEnca[] = "4";          // int
constexpr char kHandShakeType[] = "5";     // int, read as zero or not

// Members of "111".
constexpr char kKeyPartA[] = "2";
constexpr char kKeyPartB[] = "3";
constexpr char kKeyVersion[] = "4";        // int
constexpr char kUseTest[] = "5";           // bool

constexpr int kFormatVersion = 1;

// What a reader requires, in the order it looks for them.
constexpr const char* kRequired[] = {kAppKey,    kAccount,  kDeviceId, kConnectionId, kRoomId,      kDataFolder,
                                     kLinkAddresses, kLogLevel, kFormat, kEnterUuid,    kLoginToken, kTimeout};

}  // namespace enter_data

// Lower-case hex of `plain` enciphered under the process's key (AES-192 in
// ECB mode with PKCS#7 padding: 32 hex digits per started 16 bytes, a full
// block more when the length is a multiple of 16). Empty when the key cannot
// be made or the cipher fails.
ZORVANE_EXPORT std::string EncipherEnterData(const std::string& plain);

// The reverse. False for text that is not hex of whole cipher blocks or was
// not enciphered under this process's key; `plain` is then empty.
[[nodiscard]] ZORVANE_EXPORT bool DecipherEnterData(const std::string& hex, std::string* plain);

enum class EnterDataRead {
  kOk,
  kUndecipherable,  // see DecipherEnterData
  kNotObject,       // deciphered, but no JSON object
  kMissingMember,   // an object without one of enter_data::kRequired
};

// Deciphers and parses the text; kOk only for an object that has every
// required member. `data` holds the object whenever it could be parsed, and
// `missing` (when given) the first required member it lacks.
ZORVANE_EXPORT EnterDataRead ReadEnterData(const std::string& hex, Json::Value* data, std::string* missing = nullptr);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_CHATROOM_ENTER_DATA_H_
