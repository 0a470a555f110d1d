#include "host/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/Vst3Plugin.h"

namespace varo::host
{

namespace
{

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;     // as the kernel's own limit on a path's links
constexpr int kMaxAttempts = 100; // temporary names tried before giving up
// Temporary names keep the start of the file's own name, so a user who finds one (after a power cut) knows
// what it was; the start only, so that a long name still leaves room for the suffix.
constexpr std::size_t kNameKept = 200;

// Where a plain write to path, which leads to no file, creates it: the end of its chain of links, if any.
// error gets the system's error number of a path that cannot be followed, 0 otherwise.
std::string followLinks(const std::string& path, int& error)
{
  error = 0;
  fs::path p(path);
  for (int hop = 0; hop < kMaxLinks; ++hop)
  {
    struct stat st
    {
    };
    if (lstat(p.c_str(), &st) != 0)
    {
      if (errno != ENOENT) error = errno;
      return p.string();
    }
    if (!S_ISLNK(st.st_mode)) return p.string();
    std::error_code ec;
    fs::path to = fs::read_symlink(p, ec);
    if (ec)
    {
      error = ec.value();
      return p.string();
    }
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  error = ELOOP;
  return p.string();
}

std::string randomSuffix()
{
  static std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                 (static_cast<long long>(getpid()) << 32)));
  char text[16];
  std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
  return text;
}

} // namespace

OutputFile::OutputFile(std::string path, std::string what) : mPath(std::move(path)), mWhat(std::move(what))
{
  struct stat st
  {
  };
  const bool exists = stat(mPath.c_str(), &st) == 0;
  if (exists)
  {
    if (S_ISDIR(st.st_mode)) throw HostError(mWhat + " " + mPath + " is a folder");
    if (!S_ISREG(st.st_mode))
    {
      // A device or a pipe (/dev/null, /dev/stdout) cannot be replaced, only written, as a plain write would.
      mInPlace = true;
      mWritePath = mPath;
      mFd = open(mPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (mFd < 0) fail("cannot write", errno);
      return;
    }
    // A file its owner made read-only stays as it is, as a plain write would leave it; the rename alone
    // would need only the folder's permission.
    if (faccessat(AT_FDCWD, mPath.c_str(), W_OK, AT_EACCESS) != 0) fail("cannot write", errno);
    // The file itself is replaced, never a link that leads to it.
    char* real = realpath(mPath.c_str(), nullptr);
    if (!real) fail("cannot write", errno);
    mTarget = real;
    std::free(real);
  }
  else
  {
    if (errno != ENOENT) fail("cannot write", errno);
    int error = 0;
    mTarget = followLinks(mPath, error);
    if (error) fail("cannot write", error);
  }
  const fs::path target(mTarget);
  const std::string name = "." + target.filename().string().substr(0, kNameKept) + ".";
  for (int attempt = 0; attempt < kMaxAttempts && mFd < 0; ++attempt)
  {
    mWritePath = (target.parent_path() / (name + randomSuffix() + ".part")).string();
    // Made with the permissions a plain write gives a new file (the process's umask applies).
    mFd = open(mWritePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (mFd < 0 && errno != EEXIST) break;
  }
  if (mFd < 0) fail("cannot write", errno);
  if (exists)
  {
    // The replaced file's owner where the system allows it (a plain write keeps it), and its permissions.
    if (st.st_uid != geteuid() || st.st_gid != getegid())
    {
      [[maybe_unused]] const int ignored = fchown(mFd, st.st_uid, st.st_gid);
    }
    if (fchmod(mFd, st.st_mode & 07777) != 0)
    {
      const int error = errno;
      close(mFd); // no destructor runs for an object whose constructor throws
      unlink(mWritePath.c_str());
      fail("cannot write", error);
    }
  }
}

OutputFile::~OutputFile()
{
  if (mFd >= 0) close(mFd);
  if (!mInPlace && !mDone && !mWritePath.empty()) unlink(mWritePath.c_str());
}

void OutputFile::write(const std::vector<std::uint8_t>& bytes)
{
  std::size_t done = 0;
  while (done < bytes.size())
  {
    const ssize_t n = ::write(mFd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write", errno);
    done += static_cast<std::size_t>(n);
  }
}

void OutputFile::commit()
{
  // On disk before it takes the old file's place, so that a crash leaves the old file or the new one whole.
  if (!mInPlace && fsync(mFd) != 0) fail("cannot write", errno);
  const int fd = mFd;
  mFd = -1;
  if (close(fd) != 0) fail("cannot write", errno);
  if (!mInPlace && rename(mWritePath.c_str(), mTarget.c_str()) != 0) fail("cannot replace", errno);
  mDone = true;
}

void OutputFile::fail(const std::string& doing, int errorNumber) const
{
  throw HostError(doing + " " + mWhat + " " + mPath + ": " + std::strerror(errorNumber));
}

} // namespace varo::host
