#include "tests/harness/XvfbServer.h"

#include "tests/harness/ScopedEnv.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace varo::test
{

namespace
{
constexpr int kStartTimeoutMs = 20000;
}

std::string XvfbServer::FindBinary()
{
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size())
  {
    const size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty())
    {
      const std::string candidate = dir + "/Xvfb";
      struct stat st
      {
      };
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

XvfbServer::XvfbServer(int width, int height)
{
  const std::string binary = FindBinary();
  if (binary.empty()) throw std::runtime_error("no Xvfb on PATH");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t parent = ::getpid();
  mPid = ::fork();
  if (mPid < 0)
  {
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error("fork failed");
  }
  if (mPid == 0)
  {
    // The server goes with the test, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    ::setpgid(0, 0);
    // Xvfb writes the display number it chose to descriptor 3 once it accepts connections.
    ::dup2(fds[1], 3);
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0)
    {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    std::vector<const char*> argv{"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                                  screen.c_str(), "-nolisten",  "tcp", "-noreset"};
#if defined(VARO_SANITIZED_BUILD)
    // cairo 1.16 drops the records of shared-memory uploads still pending when a display closes, which the
    // leak checker rightly reports; without the extension cairo uploads through the connection instead.
    argv.insert(argv.end(), {"-extension", "MIT-SHM"});
#endif
    argv.push_back(nullptr);
    ::execv(binary.c_str(), const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  for (;;)
  {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char c = 0;
    const ssize_t n = ::read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty())
  {
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  mDisplay = ":" + number;
}

XvfbServer::~XvfbServer()
{
  if (mPid <= 0) return;
  ::kill(mPid, SIGTERM);
  int status = 0;
  ::waitpid(mPid, &status, 0);
}

XvfbServer& XvfbServer::Shared()
{
  static XvfbServer server;
  // DISPLAY names the server for as long as it runs; the value the program started with comes back before
  // the server stops.
  static const ScopedEnv display("DISPLAY", server.DisplayName());
  ::setenv("DISPLAY", server.DisplayName().c_str(), 1);
  return server;
}

} // namespace varo::test
