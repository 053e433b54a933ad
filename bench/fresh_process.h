#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

// Runs this benchmark program again in a fresh process with `args` (argv[0]
// included), so its figures are a first run, not a warm one. With `capture`
// the child's standard output is kept; otherwise it goes straight to ours.
struct FreshRun {
  std::string out;
  bool ok = false;  // ended normally with exit code 0
};

inline FreshRun run_fresh_process(std::initializer_list<const char*> args, bool capture) {
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (capture && pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (capture) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
    }
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  std::string out;
  if (capture) {
    close(fds[1]);
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {out, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}
