#ifndef TESTS_YUB_LOGIN_LOGIN_PEER_H_
#define TESTS_YUB_LOGIN_LOGIN_PEER_H_

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace login_test {

// yub_login_peer in a child process with its own data and device folders:
// a second client of the library. Its output lines are collected.
class LoginPeer {
 public:
  // `env` ("NAME=value" texts) replaces those variables of this process's
  // environment for the child.
  LoginPeer(const std::string& folder, const std::string& settings, const std::string& account,
            const std::string& token, const std::vector<std::string>& env = {});
  // Any other program (argv[0] is its path) in a child process, its output
  // lines collected the same way: the development server as a program, say;
  // `env` as above.
  explicit LoginPeer(const std::vector<std::string>& command, const std::vector<std::string>& env = {});
  ~LoginPeer();
  bool started() const { return pid_ > 0; }
  void Send(const std::string& command);
  // Waits (the helper-process bound) for a line starting with `prefix`; the
  // line without it.
  bool WaitForLine(const std::string& prefix, std::string* rest);
  // The same, and the line is taken: the next call finds a later one.
  bool TakeLine(const std::string& prefix, std::string* rest);
  // Lines starting with `prefix` so far, without waiting.
  size_t CountLines(const std::string& prefix);
  // Sends `command` again until the peer's answer to it (its line after
  // "`command` ") is `expected`: for what the peer stores on a thread of its
  // own after a notice. False when the answer never became `expected` or the
  // peer stopped answering; `last` then holds the last answer.
  bool AnswerBecomes(const std::string& command, const std::string& expected, std::string* last = nullptr);
  // Waits (the helper-process bound) for the child to end; its wait status,
  // or -1 when it did not end (it is then stopped).
  int WaitForExit();
  // Ends the child at once with SIGKILL, as a crash would, from this thread.
  void Kill();

 private:
  void Spawn(std::vector<std::string> args, std::vector<std::string> env_text);
  void ReadLoop();
  const bool stop_by_signal_ = false;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace login_test

#endif  // TESTS_YUB_LOGIN_LOGIN_PEER_H_
