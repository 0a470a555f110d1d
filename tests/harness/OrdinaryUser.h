#pragma once
// A part of a test run as an ordinary user meets the file system. Root may write any file and any folder,
// so when the suite runs as root (as it does in CI) that part runs in a child process that first gives up
// root for the unprivileged user and group 65534 ("nobody"); otherwise the child keeps the user it has.
// The child cannot report to the test framework: it notes what did not hold, and the test reads that.

#include <cerrno>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varo::test
{

constexpr uid_t kOrdinaryUid = 65534;
constexpr gid_t kOrdinaryGid = 65534;

// What did not hold in the child, one line each.
struct ChildChecks
{
  std::string failures;
  bool Check(bool ok, const std::string& what)
  {
    if (!ok) failures += what + "\n";
    return ok;
  }
};

// The user the child will be: a folder the test made as root must belong to it before the child can
// write there.
inline bool GiveToOrdinaryUser(const std::string& path)
{
  return geteuid() != 0 || chown(path.c_str(), kOrdinaryUid, kOrdinaryGid) == 0;
}

// Runs privileged (with the rights this process has, e.g. to mount a file system in a namespace of the
// child's own), then body as an ordinary user, in a child process. Returns what did not hold, empty when
// everything did.
inline std::string RunAsOrdinaryUser(const std::function<void(ChildChecks&)>& privileged,
                                     const std::function<void(ChildChecks&)>& body)
{
  int fds[2];
  if (pipe(fds) != 0) return "no pipe to the child\n";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return "no child process\n";
  if (pid == 0)
  {
    close(fds[0]);
    ChildChecks checks;
    if (privileged) privileged(checks);
    if (geteuid() == 0)
      checks.Check(setgroups(0, nullptr) == 0 && setgid(kOrdinaryGid) == 0 && setuid(kOrdinaryUid) == 0 &&
                       geteuid() == kOrdinaryUid,
                   "could not become an ordinary user");
    if (geteuid() != 0) body(checks);
    const std::string& out = checks.failures;
    for (size_t done = 0; done < out.size();)
    {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Straight out: the child must not run the parent's exit handlers (nor its leak check twice).
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;)
  {
    if (n < 0)
    {
      if (errno == EINTR) continue;
      break;
    }
    report.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    report += "the child ended abnormally (status " + std::to_string(status) + ")\n";
  return report;
}

} // namespace varo::test
