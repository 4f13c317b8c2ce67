/* A host written in C that drives the pass-through proxy and plug-in
   functions. */
#ifndef TESTS_YUB_PASSTHROUGH_PROXY_C_HOST_H_
#define TESTS_YUB_PASSTHROUGH_PROXY_C_HOST_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int code;
  char header[1024];
  char body[1024];
  char ext[64];
} ProxyCAnswer;

typedef struct {
  char sender[64];
  char body[1024];
  uint64_t number;
} ProxyCMessage;

typedef struct {
  int code;
  char enter_data[8192];
  char ext[64];
} PluginCAnswer;

/* Registers the host's message callback (or NULL). */
void proxy_c_listen(int on);
void proxy_c_send(const char *host, const char *path, int method, const char *header, const char *body);
int proxy_c_answer_count(void);
ProxyCAnswer proxy_c_answer(int index);
int proxy_c_message_count(void);
ProxyCMessage proxy_c_message(int index);
void plugin_c_request_enter(int64_t room_id);
int plugin_c_answer_count(void);
PluginCAnswer plugin_c_answer(int index);

#ifdef __cplusplus
}
#endif

#endif /* TESTS_YUB_PASSTHROUGH_PROXY_C_HOST_H_ */
