#include "platform/core/FileSave.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

namespace iplug
{

namespace
{
// Writes all the bytes to fd; false with errno set when a write fails.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
  while (size > 0)
  {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path)
{
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a plain write through path would reach: links are followed, also one whose target does not
// exist yet (that target is the file to make). Fails with errno ELOOP for a cycle.
bool FollowLinks(std::string& path)
{
  for (int hops = 0; hops < 40; ++hops)
  {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n;
    while ((n = readlink(path.c_str(), to.data(), to.size())) >= static_cast<ssize_t>(to.size()))
      to.resize(to.size() * 2);
    if (n < 0) return false;
    to.resize(static_cast<size_t>(n));
    path = to.empty() || to[0] == '/' ? to : FolderOf(path) + "/" + to;
  }
  errno = ELOOP;
  return false;
}

// A new, empty file in folder under a short name of its own (its length does not depend on the target's,
// so a target with the longest name the file system takes still has room beside it).
int MakeTemporaryFile(const std::string& folder, const char* tag, mode_t mode, std::string& temp)
{
  static std::atomic<unsigned> counter{0};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bits)))
      bits = (static_cast<uint64_t>(getpid()) << 32) ^ counter.fetch_add(1) ^
             static_cast<uint64_t>(time(nullptr));
    std::string name = std::string(".") + tag + "-";
    for (int i = 0; i < 8; ++i, bits /= 62) name += kLetters[bits % 62];
    temp = folder + "/" + name;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Closes fd, keeping the first error: 0 or the error number.
int CloseKeeping(int fd, int error)
{
  return close(fd) != 0 && !error ? errno : error;
}
} // namespace

FileSave::~FileSave()
{
  Abandon();
}

void FileSave::Abandon()
{
  if (mFd >= 0) close(mFd);
  if (mTargetFd >= 0) close(mTargetFd);
  if (mMode == Mode::Temporary) unlink(mWritePath.c_str());
  mFd = mTargetFd = -1;
  mMode = Mode::Closed;
  mWritePath.clear();
}

int FileSave::Open(const std::string& path, const char* tag)
{
  Abandon();
  mFailedToReplace = false;
  if (path.empty()) return ENOENT;
  mExisted = stat(path.c_str(), &mOld) == 0;
  if (!mExisted && errno != ENOENT) return errno;
  if (mExisted)
  {
    if (S_ISDIR(mOld.st_mode)) return EISDIR;
    // A file the user may not write is not theirs to replace, even where its folder would allow it.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    // What is not a plain file (a device, a pipe), and a file with other names (hard links) that should all
    // see the new content, are written where they are.
    if (!S_ISREG(mOld.st_mode) || mOld.st_nlink > 1) return OpenInPlace(path);
  }

  // Through a link the file it names is written, and the link stays.
  mTarget = path;
  if (!FollowLinks(mTarget)) return errno;
  struct stat reached{};
  // A link the system resolves otherwise than by its text (one of /proc/self/fd) is written through.
  if (mExisted && (stat(mTarget.c_str(), &reached) != 0 || reached.st_dev != mOld.st_dev ||
                   reached.st_ino != mOld.st_ino))
    return OpenInPlace(path);

  const int fd =
      MakeTemporaryFile(FolderOf(mTarget), tag, mExisted ? (mOld.st_mode & 0777) : 0666, mWritePath);
  if (fd < 0)
  {
    const int error = errno;
    mWritePath.clear();
    // A folder that takes no new file (a shared preset folder) still lets the user change a file in it
    // that they may write.
    if (mExisted && (error == EACCES || error == EPERM)) return OpenInPlace(path);
    return error;
  }
  mFd = fd;
  mMode = Mode::Temporary;
  return 0;
}

int FileSave::OpenInPlace(const std::string& path)
{
  // Opened without waiting, so that a pipe nobody reads is refused at once instead of hanging the writer...
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // ...and then written as a plain write would, waiting for a reader slower than the writer.
  const int flags = fcntl(fd, F_GETFL);
  struct stat st{};
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || fstat(fd, &st) != 0)
    return CloseKeeping(fd, errno);
  mWritePath = path;
  if (!S_ISREG(st.st_mode))
  {
    mFd = fd;
    mMode = Mode::Direct;
    return 0;
  }
  // The content is held apart (in memory: no file of ours goes beside the target here) until it is complete,
  // so that a writer that fails part way leaves the file as it was.
  const int staged = memfd_create("file-save", MFD_CLOEXEC);
  if (staged < 0) return CloseKeeping(fd, errno);
  mFd = staged;
  mTargetFd = fd;
  mWritePath = "/proc/self/fd/" + std::to_string(staged);
  mMode = Mode::Staged;
  return 0;
}

int FileSave::Write(const void* data, size_t size)
{
  if (mFd < 0) return EBADF;
  return WriteAll(mFd, static_cast<const uint8_t*>(data), size) ? 0 : errno;
}

int FileSave::Commit()
{
  mFailedToReplace = false;
  switch (mMode)
  {
  case Mode::Temporary:
    return CommitTemporary();
  case Mode::Staged:
    return CommitStaged();
  case Mode::Direct:
  {
    // A pipe, or a device that keeps nothing, has nothing to sync.
    const int error = fsync(mFd) != 0 && errno != EINVAL && errno != EROFS ? errno : 0;
    const int fd = mFd;
    mFd = -1;
    Abandon();
    return CloseKeeping(fd, error);
  }
  case Mode::Closed:
    break;
  }
  return EBADF;
}

int FileSave::CommitTemporary()
{
  int error = 0;
  if (mExisted)
  {
    // The file keeps its owner and group where the user may set them, then its permissions (a change of
    // owner clears the set-id bits, and so does a write; the new file's were cut by the umask). What the
    // user may not set stays as the new file got it.
    if (fchown(mFd, mOld.st_uid, mOld.st_gid) != 0)
    {
      [[maybe_unused]] const int groupOnly = fchown(mFd, static_cast<uid_t>(-1), mOld.st_gid);
    }
    [[maybe_unused]] const int modeKept = fchmod(mFd, mOld.st_mode & 07777);
  }
  // On disk before it takes the old file's place, so that a crash leaves the old file or the new one whole.
  if (fsync(mFd) != 0) error = errno;
  error = CloseKeeping(mFd, error);
  mFd = -1;
  if (!error && rename(mWritePath.c_str(), mTarget.c_str()) != 0)
  {
    error = errno;
    mFailedToReplace = true;
  }
  if (error)
  {
    Abandon();
    return error;
  }
  mMode = Mode::Closed;
  mWritePath.clear();
  // The new name is only sure to survive a power loss once the folder that holds it is written out.
  const int folder = open(FolderOf(mTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0)
  {
    if (fsync(folder) != 0 && errno != EINVAL) error = errno;
    error = CloseKeeping(folder, error);
  }
  return error;
}

// The new bytes go in before the rest is cut off, so that a rewrite that fails leaves the file no shorter
// than it was.
int FileSave::CommitStaged()
{
  std::vector<uint8_t> buffer(64 * 1024);
  off_t at = 0;
  int error = 0;
  while (!error)
  {
    const ssize_t n = pread(mFd, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    if (!WriteAll(mTargetFd, buffer.data(), static_cast<size_t>(n))) error = errno;
    at += n;
  }
  if (!error && ftruncate(mTargetFd, at) != 0) error = errno;
  if (!error && fsync(mTargetFd) != 0 && errno != EINVAL) error = errno;
  error = CloseKeeping(mTargetFd, error);
  mTargetFd = -1;
  Abandon();
  return error;
}

} // namespace iplug
