#pragma once
// Runs a program with arguments and collects its exit code and both output streams.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace varo::test
{

struct ProgramResult
{
  int exitCode = -1; // -1: killed by a signal, -2: killed because it ran past its time

  std::string out, err;
};

inline std::string slurp(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The environment of this process with each "NAME=value" of changes in place of the variable of that name
// (or added), as the strings a child is started with; this process's own environment stays as it is.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& changes)
{
  std::vector<std::string> result;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry; ++entry)
  {
    const std::string kept(*entry);
    bool replaced = false;
    for (const std::string& change : changes) replaced = replaced || nameOf(change) == nameOf(kept);
    if (!replaced) result.push_back(kept);
  }
  result.insert(result.end(), changes.begin(), changes.end());
  return result;
}

// A program that runs past timeoutSeconds is killed with everything it started, so a hung host fails
// its test at once with what it printed, instead of holding the suite until CTest's own timeout. The
// program gets this process's environment with envChanges ("NAME=value") applied.
inline ProgramResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                                const std::string& workDir = VARO_TEST_OUTPUT_DIR, int timeoutSeconds = 120,
                                const std::vector<std::string>& envChanges = {})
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
  std::vector<std::string> environment = environmentWith(envChanges);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0); // its own process group, so a kill reaches its children
  pid_t pid = 0;
  ProgramResult r;
  if (posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    bool timedOut = false;
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
      if (std::chrono::steady_clock::now() > deadline)
      {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        timedOut = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    r.exitCode = timedOut ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  r.out = slurp(outFile);
  r.err = slurp(errFile);
  if (r.exitCode == -2) r.err += "\n[killed after " + std::to_string(timeoutSeconds) + " s]";
  std::remove(outFile.c_str());
  std::remove(errFile.c_str());
  return r;
}

} // namespace varo::test
