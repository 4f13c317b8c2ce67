// enter_data_peer HEX: another process of the machine, holding its own
// enter-data key. Exits 0 when it reads HEX as enter data, 1 when it cannot,
// 2 when it cannot even read enter data it enciphered itself (the check would
// prove nothing).
// Prints nothing: whatever it might read stays inside.
#include <json/value.h>

#include <string>

#include "base/at_exit.h"
#include "core/core/chatroom_enter_data.h"
#include "extension/json/json_writer.h"

namespace core = base::core;

int main(int argc, char** argv) {
  if (argc != 2)
    return 3;
  base::AtExitManager at_exit;
  Json::Value own(Json::objectValue);
  for (const char* member : core::enter_data::kRequired)
    own[member] = "probe";
  Json::Value read;
  if (core::ReadEnterData(core::EncipherEnterData(base::extension::WriteCompactJson(own)), &read) !=
      core::EnterDataRead::kOk)
    return 2;
  // Deciphering alone may pass by chance (a made-up last block can end in
  // valid padding); only a complete object counts as read.
  return core::ReadEnterData(argv[1], &read) == core::EnterDataRead::kOk ? 0 : 1;
}
