/*
 * Records what the SDK reports through its C callbacks, so that C++ tests can read it later from
 * another thread. A test notes a count, makes a request, polls until the count grows and then
 * fetches the entry by index. Callbacks and readers share fixed arrays under one lock.
 */
#include "proxy_c_host.h"

#include <pthread.h>
#include <string.h>

#include "yub_sdk/yub_sdk.h"

/* Each array keeps its first 16 entries and drops later ones. Nothing resets the counts, so they
   carry over between tests in one process. */
enum { kMaxKept = 16 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static ProxyCAnswer answers[kMaxKept];
static int answer_count;
static ProxyCMessage messages[kMaxKept];
static int message_count;
static PluginCAnswer enter_answers[kMaxKept];
static int enter_answer_count;

/* strncpy writes no terminator when the source fills the space, so the last byte is set by hand: a
   64-byte field keeps 63 characters. A null pointer becomes "(null)", distinct from empty text. */
static void Copy(char *to, size_t size, const char *from) {
  if (!from) from = "(null)";
  strncpy(to, from, size - 1);
  to[size - 1] = '\0';
}

static void OnAnswer(int code, const char *header, const char *body, const char *ext, const void *user_data) {
  (void)user_data;
  pthread_mutex_lock(&lock);
  if (answer_count < kMaxKept) {
    /* The slot is claimed and filled under one hold of the lock, so a reader that sees the new
       count finds a complete entry. */
    ProxyCAnswer *answer = &answers[answer_count++];
    answer->code = code;
    Copy(answer->header, sizeof(answer->header), header);
    Copy(answer->body, sizeof(answer->body), body);
    Copy(answer->ext, sizeof(answer->ext), ext);
  }
  pthread_mutex_unlock(&lock);
}

static void OnMessage(const char *sender, const char *body, uint64_t number, const void *user_data) {
  (void)user_data;
  pthread_mutex_lock(&lock);
  if (message_count < kMaxKept) {
    ProxyCMessage *message = &messages[message_count++];
    Copy(message->sender, sizeof(message->sender), sender);
    Copy(message->body, sizeof(message->body), body);
    message->number = number;
  }
  pthread_mutex_unlock(&lock);
}

static void OnEnterData(int code, const char *enter_data, const char *ext, const void *user_data) {
  (void)user_data;
  pthread_mutex_lock(&lock);
  if (enter_answer_count < kMaxKept) {
    PluginCAnswer *answer = &enter_answers[enter_answer_count++];
    answer->code = code;
    Copy(answer->enter_data, sizeof(answer->enter_data), enter_data);
    Copy(answer->ext, sizeof(answer->ext), ext);
  }
  pthread_mutex_unlock(&lock);
}

void proxy_c_listen(int on) { yub_reg_received_http_msg_cb(on ? OnMessage : NULL, NULL, NULL); }

void proxy_c_send(const char *host, const char *path, int method, const char *header, const char *body) {
  yub_pass_through_proxy_send_http_request(host, path, method, header, body, NULL, OnAnswer, NULL);
}

int proxy_c_answer_count(void) {
  pthread_mutex_lock(&lock);
  int count = answer_count;
  pthread_mutex_unlock(&lock);
  return count;
}

/* The index must be below the count. The entry is returned by value, so its text stays valid
   without the lock. */
ProxyCAnswer proxy_c_answer(int index) {
  pthread_mutex_lock(&lock);
  ProxyCAnswer answer = answers[index];
  pthread_mutex_unlock(&lock);
  return answer;
}

int proxy_c_message_count(void) {
  pthread_mutex_lock(&lock);
  int count = message_count;
  pthread_mutex_unlock(&lock);
  return count;
}

ProxyCMessage proxy_c_message(int index) {
  pthread_mutex_lock(&lock);
  ProxyCMessage message = messages[index];
  pthread_mutex_unlock(&lock);
  return message;
}

/* The answer may arrive before this call returns, so callers read the count first. The lock is not
   held here, since OnEnterData takes it. */
void plugin_c_request_enter(int64_t room_id) {
  yub_plugin_chatroom_request_enter_async(room_id, NULL, OnEnterData, NULL);
}

int plugin_c_answer_count(void) {
  pthread_mutex_lock(&lock);
  int count = enter_answer_count;
  pthread_mutex_unlock(&lock);
  return count;
}

PluginCAnswer plugin_c_answer(int index) {
  pthread_mutex_lock(&lock);
  PluginCAnswer answer = enter_answers[index];
  pthread_mutex_unlock(&lock);
  return answer;
}
