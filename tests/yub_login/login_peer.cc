/*
 * Runs another program as a child process and talks to it in lines of text over two pipes, one to
 * its standard input and one from its standard output. Both constructors go through Spawn, which
 * also starts a thread that gathers output lines into a list guarded by a mutex. The waiting
 * methods search that list and are woken through the condition variable. Teardown ends and reaps
 * the child before joining the reader, whose loop needs the pipe's end of file.
 */
#include "login_peer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/helper_process.h"
#include "support/poll_until.h"
#include "support/run_program.h"

namespace login_test {
LoginPeer::LoginPeer(const std::string& folder, const std::string& settings, const std::string& account,
                     const std::string& token, const std::vector<std::string>& overrides) {
  // Its own device folder gives it its own device id.
  std::vector<std::string> replaced = overrides;
  replaced.push_back("XDG_DATA_HOME=" + folder + "/xdg");
  Spawn({YUB_LOGIN_PEER, folder + "/data", settings, account, token}, testing_support::EnvironmentWith(replaced));
}

LoginPeer::LoginPeer(const std::vector<std::string>& command, const std::vector<std::string>& env)
    : stop_by_signal_(true) {
  Spawn(command, testing_support::EnvironmentWith(env));
}

void LoginPeer::Spawn(std::vector<std::string> args_text, std::vector<std::string> env_text) {
  int in[2];
  int out[2];
  if (args_text.empty() || pipe(in) != 0 || pipe(out) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child must not keep the parent's ends: holding in[1] itself, it would never see end of
  // file on its standard input.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> env = testing_support::CStringList(env_text);
  std::vector<char*> args = testing_support::CStringList(args_text);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends, since read() reports end of file only when no copy of
  // out[1] is left open.
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
  reader_ = std::thread(&LoginPeer::ReadLoop, this);
}

LoginPeer::~LoginPeer() {
  Send("quit");
  if (to_child_ >= 0)
    close(to_child_);
  // Another program does not read "quit"; it is asked to stop as a user would.
  if (pid_ > 0 && stop_by_signal_)
    kill(pid_, SIGTERM);
  (void)WaitForExit();
  if (reader_.joinable())
    reader_.join();
  // Closed only after the join, so the reader never reads a descriptor number that is closed or
  // reused.
  if (from_child_ >= 0)
    close(from_child_);
}

int LoginPeer::WaitForExit() {
  if (pid_ <= 0)
    return -1;
  int status = 0;
  // Bounded: a peer that does not leave is stopped.
  pid_t ended = 0;
  (void)testing_support::PollUntil(
      [&] {
        // With WNOHANG, 0 means the child still runs, so any other result ends the polling.
        ended = waitpid(pid_, &status, WNOHANG);
        return ended != 0;
      },
      testing_support::kHelperProcessLimit);
  if (ended == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // Once reaped, the process id may be given to another process; -1 keeps Kill and Send from using
  // it and makes a second wait return -1.
  pid_ = -1;
  return ended == 0 ? -1 : status;
}

void LoginPeer::Kill() {
  if (pid_ > 0)
    kill(pid_, SIGKILL);
}

void LoginPeer::Send(const std::string& command) {
  // A child that already ended reads nothing, and the write would raise SIGPIPE.
  if (to_child_ < 0 || pid_ <= 0)
    return;
  const std::string line = command + "\n";
  (void)!write(to_child_, line.data(), line.size());
}

bool LoginPeer::AnswerBecomes(const std::string& command, const std::string& expected, std::string* last) {
  std::string rest;
  bool answered = true;
  const bool became = testing_support::PollUntil(
      [&] {
        // Each round takes its own answer. For "count" expecting "2", the line "count 1" leaves
        // "1" and polls again, and "count 2" ends it. A missing answer ends the polling too, but
        // the result is then false.
        Send(command);
        answered = TakeLine(command + " ", &rest);
        return !answered || rest == expected;
      },
      testing_support::kHelperProcessLimit);
  if (last)
    *last = rest;
  return became && answered;
}

void LoginPeer::ReadLoop() {
  std::string pending;
  char buffer[4096];
  for (ssize_t n; (n = read(from_child_, buffer, sizeof(buffer))) > 0;) {
    // A read may stop inside a line: "dev" followed by "ice 7\nsy" stores "device 7" and keeps
    // "sy" for the next read.
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(pending.substr(0, end));
      }
      pending.erase(0, end + 1);
      changed_.notify_all();
    }
  }
}

bool LoginPeer::WaitForLine(const std::string& prefix, std::string* rest) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, testing_support::kHelperProcessLimit, [&] {
    for (const std::string& line : lines_) {
      if (line.rfind(prefix, 0) == 0) {
        if (rest)
          *rest = line.substr(prefix.size());
        return true;
      }
    }
    return false;
  });
}

bool LoginPeer::TakeLine(const std::string& prefix, std::string* rest) {
  std::unique_lock<std::mutex> hold(lock_);
  auto match = lines_.end();
  const bool found = changed_.wait_for(hold, testing_support::kHelperProcessLimit, [&] {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
      if (it->rfind(prefix, 0) == 0) {
        match = it;
        return true;
      }
    }
    return false;
  });
  if (!found)
    return false;
  if (rest)
    *rest = match->substr(prefix.size());
  // The lock is held from the match to here, because a push_back by the reader could invalidate
  // the iterator.
  lines_.erase(match);
  return true;
}

size_t LoginPeer::CountLines(const std::string& prefix) {
  std::lock_guard<std::mutex> hold(lock_);
  size_t count = 0;
  for (const std::string& line : lines_)
    count += line.rfind(prefix, 0) == 0;
  return count;
}

}  // namespace login_test
