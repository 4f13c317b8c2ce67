// The writer of the chatroom enter data (see core/core/chatroom_enter_data.h):
// the object made of a link-address answer and the process's link settings,
// and its enciphered text. The plain object carries the login token and the
// application key: it is never logged.
#ifndef YUB_LIB_PLUGIN_CHATROOM_ENTER_DATA_WRITER_H_
#define YUB_LIB_PLUGIN_CHATROOM_ENTER_DATA_WRITER_H_

#include <json/value.h>

#include <string>

#include "yub_service/service/chatroom/chatroom_protocol.h"

namespace yub {

// Every member but "111" is written whatever the answer's code ("111" only
// for a private server); the settings are read as they are now.
Json::Value MakeChatRoomEnterData(const service::ChatRoomTokenParam& param);

// The compact JSON text of `data` enciphered under the process's key, as hex;
// empty when enciphering failed.
std::string SealChatRoomEnterData(const Json::Value& data);

// The addresses as the compact text of a JSON array; "null" for none.
std::string ChatRoomAddressText(const service::TextList& addresses);

}  // namespace yub

#endif  // YUB_LIB_PLUGIN_CHATROOM_ENTER_DATA_WRITER_H_
