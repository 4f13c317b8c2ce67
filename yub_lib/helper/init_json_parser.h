#ifndef YUB_LIB_HELPER_INIT_JSON_PARSER_H_
#define YUB_LIB_HELPER_INIT_JSON_PARSER_H_

#include <string>

namespace Json {
class Value;
}

namespace yub {

// Readers of the host's initialisation JSON. They fill the process-wide
// GlobalConfig and PrivateServerSetting of the core engine. Host thread,
// inside yub_client_init.

// False when the text is not a JSON object or the settings fail their
// examination; values read before the examination stay stored.
bool ParseJsonForYubComponent(const char* text);
// The "global_config" object; always true.
bool ParseGlobalConfig(const Json::Value& global_config);
// The private-server setting, from the file named by "server_conf_file_path",
// else a "yub_server.conf" beside the library, else the inline
// "private_server_setting". True when a source was read.
bool ParsePrivateServerSetting(const Json::Value& root);

// Where a "yub_server.conf" is looked for when the JSON names no file; the
// library's own folder unless a test points elsewhere ("" restores that).
void SetServerConfFolderForTesting(const std::string& folder);

}  // namespace yub

#endif  // YUB_LIB_HELPER_INIT_JSON_PARSER_H_
