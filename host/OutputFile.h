#pragma once
// A file that varo-render writes for the user, made whole or not at all: the content goes into a temporary
// file in the same folder, which takes the named file's place only once everything was written.

#include <cstdint>
#include <string>
#include <vector>

namespace varo::host
{

class OutputFile
{
public:
  // what names the file in messages ("the output", "the state file"). Makes the temporary file at once, so
  // that a folder that is missing or not writable is reported before anything is rendered. Throws HostError.
  OutputFile(std::string path, std::string what);
  // Removes the temporary file unless commit() put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the content goes, open for writing: the temporary file, or the named file itself when that is no
  // regular file (a device such as /dev/null, or a pipe), which can only be written in place.
  int descriptor() const { return mFd; }
  const std::string& writePath() const { return mWritePath; }
  const std::string& path() const { return mPath; }

  void write(const std::vector<std::uint8_t>& bytes);
  // Puts the written content in place of the named file. Throws HostError, leaving the named file as it was.
  void commit();
  // Throws HostError naming the file, with the system's reason for errorNumber.
  [[noreturn]] void fail(const std::string& doing, int errorNumber) const;

private:
  std::string mPath, mWhat;
  std::string mTarget;    // the named file, with links followed: what a plain write would have written
  std::string mWritePath; // the temporary file, or mTarget when it is written in place
  int mFd = -1;
  bool mInPlace = false;
  bool mDone = false;
};

} // namespace varo::host
