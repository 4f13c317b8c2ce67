/* A host of the IM library that ends as many real hosts do: it returns from
 * main while logged in, without a logout or a clean-up.
 *
 *   yub_exit_host INIT_JSON DATA_DIR ACCOUNT TOKEN PEER MODE
 *
 * Every mode logs ACCOUNT in first. Then:
 *   idle     sends PEER one text, waits for its acknowledgement and until
 *            the local history holds it, returns 0;
 *   queued   the same, then asks for 5,000 more texts and returns 0 at once,
 *            with them queued in the library (and their rows being written);
 *   history  reads the text an earlier idle or queued run had stored, and
 *            the local history with PEER, and prints
 *            "history <found> <result code> <count>"; then logs out and
 *            cleans up, and exits 0 when the text was found and the history
 *            read.
 * A step that fails says so on stderr and the host exits 1. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "yub_sdk/yub_sdk.h"

enum { kStepSeconds = 60, kQueuedTexts = 5000 };

/* What the callbacks have seen; guarded by `lock`. POSIX threads rather than
 * C11's, whose locks the thread sanitizer does not see. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static int login_code;   /* err_code of the login's last step, 0 before it */
static int first_ack;    /* rescode of the first text's acknowledgement */
static int history_code; /* res_code of the history query, 0 before it */
static int history_count;
static int stored_code; /* res_code of the last query of the first text */
static bool stored;     /* the first text is in the local history */
static bool logged_out;
static char first_id[128]; /* client_msg_id of the first text */

static int JsonInt(const char *json, const char *key, int missing) {
  char quoted[64];
  snprintf(quoted, sizeof(quoted), "\"%s\"", key);
  const char *at = json ? strstr(json, quoted) : NULL;
  if (!at) return missing;
  at += strlen(quoted);
  while (*at == ' ' || *at == '\t' || *at == ':') ++at;
  return (int)strtol(at, NULL, 10);
}

static void Publish(void) {
  pthread_cond_broadcast(&changed);
  pthread_mutex_unlock(&lock);
}

static void OnLogin(const char *json, const void *user_data) {
  (void)user_data;
  if (JsonInt(json, "login_step", -1) != 3) return;
  pthread_mutex_lock(&lock);
  login_code = JsonInt(json, "err_code", -1);
  Publish();
}

/* Only the first text's answer matters; the queued ones may be answered
 * while the process ends, or never. */
static void OnAck(const char *json, const void *user_data) {
  (void)user_data;
  pthread_mutex_lock(&lock);
  if (first_ack == 0 && json && strstr(json, first_id)) {
    first_ack = JsonInt(json, "rescode", -1);
    Publish();
    return;
  }
  pthread_mutex_unlock(&lock);
}

static void OnHistory(int res_code, const char *id, int to_type, const char *result, const char *json_ext,
                      const void *user_data) {
  (void)id;
  (void)to_type;
  (void)json_ext;
  (void)user_data;
  pthread_mutex_lock(&lock);
  history_code = res_code == 0 ? -1 : res_code;
  history_count = JsonInt(result, "count", -1);
  Publish();
}

static void OnStored(int res_code, const char *msg_id, const char *result, const char *json_ext,
                     const void *user_data) {
  (void)msg_id;
  (void)json_ext;
  (void)user_data;
  pthread_mutex_lock(&lock);
  stored_code = res_code == 0 ? -1 : res_code;
  stored = res_code == 200 && result && strstr(result, first_id) != NULL;
  Publish();
}

static void OnLogout(const char *json, const void *user_data) {
  (void)json;
  (void)user_data;
  pthread_mutex_lock(&lock);
  logged_out = true;
  Publish();
}

static bool IsLoggedIn(void) { return login_code != 0; }
static bool IsAcked(void) { return first_ack != 0; }
static bool HasHistory(void) { return history_code != 0; }
static bool IsLoggedOut(void) { return logged_out; }
static bool HasStoredAnswer(void) { return stored_code != 0; }

static bool WaitFor(bool (*done)(void), const char *step) {
  struct timespec until;
  timespec_get(&until, TIME_UTC);
  until.tv_sec += kStepSeconds;
  pthread_mutex_lock(&lock);
  while (!done() && pthread_cond_timedwait(&changed, &lock, &until) == 0) {
  }
  const bool ok = done();
  pthread_mutex_unlock(&lock);
  if (!ok) fprintf(stderr, "exit_host: no %s within %d s\n", step, kStepSeconds);
  return ok;
}

static int Read(const int *value) {
  pthread_mutex_lock(&lock);
  const int read = *value;
  pthread_mutex_unlock(&lock);
  return read;
}

static void SendText(const char *peer, const char *client_msg_id) {
  char json[512];
  snprintf(json, sizeof(json),
           "{\"msg_type\":0,\"to_type\":0,\"to_accid\":\"%s\",\"client_msg_id\":\"%s\",\"msg_body\":\"%s\"}", peer,
           client_msg_id, client_msg_id);
  yub_talk_send_msg(json, NULL, NULL, NULL);
}

/* Asks whether the first text is in the local history; true once the
 * answer came. */
static bool QueryStored(void) {
  pthread_mutex_lock(&lock);
  stored_code = 0;
  pthread_mutex_unlock(&lock);
  yub_msglog_query_msg_by_id_async(first_id, NULL, OnStored, NULL);
  return WaitFor(HasStoredAnswer, "answer of the query by id");
}

/* Asks again until the first text's row is committed (its write runs on the
 * library's history thread after the send), at most the step's time. Each
 * round waits for the query's own answer, which the history thread gives in
 * turn with the writes queued before it, so no pause is needed between. */
static bool WaitStored(void) {
  struct timespec until, now;
  timespec_get(&until, TIME_UTC);
  until.tv_sec += kStepSeconds;
  for (;;) {
    if (!QueryStored()) return false;
    pthread_mutex_lock(&lock);
    const bool found = stored;
    pthread_mutex_unlock(&lock);
    if (found) return true;
    timespec_get(&now, TIME_UTC);
    if (now.tv_sec > until.tv_sec) break;
  }
  fprintf(stderr, "exit_host: the first text was not stored within %d s\n", kStepSeconds);
  return false;
}

/* The first text, answered 200 and stored before the host goes on. */
static bool SendFirst(const char *peer) {
  SendText(peer, first_id);
  if (!WaitFor(IsAcked, "acknowledgement")) return false;
  if (Read(&first_ack) != 200) {
    fprintf(stderr, "exit_host: the first text was answered %d\n", Read(&first_ack));
    return false;
  }
  if (!WaitStored()) return false;
  printf("acked and stored\n");
  fflush(stdout);
  return true;
}

static void QueueTexts(const char *account, const char *peer) {
  char id[128];
  for (int i = 1; i <= kQueuedTexts; ++i) {
    snprintf(id, sizeof(id), "exit-host-%s-%d", account, i);
    SendText(peer, id);
  }
  printf("queued %d\n", kQueuedTexts);
  fflush(stdout);
}

/* Reads the history, then ends as a careful host does. */
static bool ReadHistory(const char *peer) {
  bool ok = QueryStored();
  yub_msglog_query_msg_async(peer, 0, 100, 0, NULL, OnHistory, NULL);
  ok = WaitFor(HasHistory, "history") && ok;
  pthread_mutex_lock(&lock);
  printf("history %d %d %d\n", stored ? 1 : 0, history_code, history_count);
  ok = ok && stored && history_code == 200 && history_count > 0;
  pthread_mutex_unlock(&lock);
  fflush(stdout);
  yub_client_logout(kYUBLogoutAppExit, NULL, OnLogout, NULL);
  ok = WaitFor(IsLoggedOut, "logout answer") && ok;
  yub_client_cleanup(NULL);
  return ok;
}

int main(int argc, char **argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: yub_exit_host INIT_JSON DATA_DIR ACCOUNT TOKEN PEER idle|queued|history\n");
    return 2;
  }
  const char *init_json = argv[1], *data_dir = argv[2], *account = argv[3];
  const char *token = argv[4], *peer = argv[5], *mode = argv[6];
  if (strcmp(mode, "idle") != 0 && strcmp(mode, "queued") != 0 && strcmp(mode, "history") != 0) {
    fprintf(stderr, "exit_host: unknown mode %s\n", mode);
    return 2;
  }
  snprintf(first_id, sizeof(first_id), "exit-host-%s-0", account);

  if (!yub_client_init(data_dir, NULL, init_json)) {
    fprintf(stderr, "exit_host: yub_client_init refused the init JSON\n");
    return 1;
  }
  yub_talk_reg_ack_cb(NULL, OnAck, NULL);
  yub_client_login("", account, token, NULL, OnLogin, NULL);
  if (!WaitFor(IsLoggedIn, "login result")) return 1;
  if (Read(&login_code) != 200) {
    fprintf(stderr, "exit_host: login refused with %d\n", Read(&login_code));
    return 1;
  }
  printf("logged in\n");
  fflush(stdout);

  if (strcmp(mode, "history") == 0) return ReadHistory(peer) ? 0 : 1;
  if (!SendFirst(peer)) return 1;
  if (strcmp(mode, "queued") == 0) QueueTexts(account, peer);
  /* No logout, no clean-up: the library's threads still run while the
   * process's exit handlers run; the lock and condition, never destroyed,
   * stay for their callbacks. */
  return 0;
}
