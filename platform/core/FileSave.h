#pragma once
// A file saved for the user as a plain write would reach it, but whole or not at all: the content is put
// together first and takes the file's place only on Commit(), so a writer that fails part way (a full disk,
// an error of its own) leaves what was there as it was.
//
// Where the content goes is decided when the file is opened:
// - the file a chain of links leads to is the one written, also one that does not exist yet, and the links
//   stay;
// - a file the user may not write is refused, even where its folder would let it be replaced;
// - usually a new file beside it under a short name of its own, renamed over it on Commit();
// - the file itself, rewritten in place on Commit(), where that new file cannot be made (a shared folder that
//   takes no new file) or would cut the file off from its other names (hard links);
// - a device or a pipe directly, as it can only be written as it goes.
// A replaced file keeps its permissions, and its owner and group where the user may set them.

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace iplug
{

class FileSave
{
public:
  FileSave() = default;
  // Abandons what was not committed.
  ~FileSave();
  FileSave(const FileSave&) = delete;
  FileSave& operator=(const FileSave&) = delete;

  // Makes the place the content goes for the file at path: 0, or the system's error number (EISDIR for a
  // folder). tag begins the temporary file's name, so that one left by a power cut tells what made it.
  int Open(const std::string& path, const char* tag);

  // Open for writing while open; the content is what it holds from its start when Commit() is called.
  int Descriptor() const { return mFd; }
  // A name for the same place, for a writer that opens what it writes by name.
  const std::string& WritePath() const { return mWritePath; }

  // Writes all the bytes at the descriptor's position: 0, or the system's error number.
  int Write(const void* data, size_t size);

  // Puts the content in place of the file and makes sure it is on disk: 0, or the system's error number.
  // A failure leaves no temporary file; FailedToReplace() tells whether it was the rename that failed.
  int Commit();
  bool FailedToReplace() const { return mFailedToReplace; }

  // Closes everything and removes the temporary file: the file stays as it was.
  void Abandon();

private:
  enum class Mode
  {
    Closed,
    Temporary, // a new file beside the target, renamed over it
    Staged,    // the content held apart, then written over the target where it is
    Direct     // the target itself, a device or a pipe
  };

  int OpenInPlace(const std::string& path);
  int CommitTemporary();
  int CommitStaged();

  Mode mMode = Mode::Closed;
  int mFd = -1;       // where the content goes
  int mTargetFd = -1; // the target, open for a rewrite in place
  std::string mTarget, mWritePath;
  bool mExisted = false;
  struct stat mOld{}; // the target as it was, for what a replacement keeps of it
  bool mFailedToReplace = false;
};

} // namespace iplug
