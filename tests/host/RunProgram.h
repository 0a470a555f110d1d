#pragma once
// Runs a program with arguments and collects its exit code and both output streams.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace varo::test
{

struct ProgramResult
{
  int exitCode = -1; // -1: killed by a signal
  std::string out, err;
};

inline std::string slurp(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline ProgramResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                                const std::string& workDir = VARO_TEST_OUTPUT_DIR)
{
  static int counter = 0;
  std::string base = workDir + "/run-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::string outFile = base + ".out", errFile = base + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  ProgramResult r;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0)
  {
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  std::remove(outFile.c_str());
  std::remove(errFile.c_str());
  return r;
}

} // namespace varo::test
