#pragma once
// A file that varo-render writes for the user, made whole or not at all, as a saved preset is (see
// iplug::FileSave): the place its content goes is made at once, and it takes the named file's place only
// once everything was written.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/FileSave.h"

namespace varo::host
{

class OutputFile
{
public:
  // what names the file in messages ("the output", "the state file"). Makes the place the content goes at
  // once, so that a folder that is missing or not writable is reported before anything is rendered. Throws
  // HostError.
  OutputFile(std::string path, std::string what);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the content goes, open for writing, and a name for it for a writer that opens it itself.
  int descriptor() const { return mSave.Descriptor(); }
  const std::string& writePath() const { return mSave.WritePath(); }
  const std::string& path() const { return mPath; }

  void write(const std::vector<std::uint8_t>& bytes);
  // Puts the written content in place of the named file. Throws HostError, leaving the named file as it was.
  void commit();
  // Throws HostError naming the file, with the system's reason for errorNumber.
  [[noreturn]] void fail(const std::string& doing, int errorNumber) const;

private:
  std::string mPath, mWhat;
  iplug::FileSave mSave; // abandoned, leaving the named file as it was, unless commit() put it in place
};

} // namespace varo::host
