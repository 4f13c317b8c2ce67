/* A host written in C that drives every yub_signaling_ function. */
#ifndef TESTS_YUB_SIGNAL_SIGNAL_C_HOST_H_
#define TESTS_YUB_SIGNAL_SIGNAL_C_HOST_H_

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  int code;
  int has_result;
  int member_count; /* -1 without a channel with members */
  char channel_id[64];
} SignalCAnswer;

/* The five registrations. */
void signal_c_register(void);
/* The steps, in order; each answers once. */
enum { kSignalCSteps = 11 };
void signal_c_step(int step);
int signal_c_answer_count(void);
SignalCAnswer signal_c_answer(int index);
/* Online notices heard so far. */
int signal_c_notice_count(void);

#ifdef __cplusplus
}
#endif

#endif /* TESTS_YUB_SIGNAL_SIGNAL_C_HOST_H_ */
