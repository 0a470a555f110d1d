/*
 * Wraps iplug::FileSave so that every failure becomes a HostError naming the file and giving the
 * system's reason. The constructor opens the write target, write adds bytes and commit puts the
 * result in place. A folder given as the path gets a message of its own.
 */
#include "host/OutputFile.h"

#include <cerrno>
#include <cstring>

#include "host/Vst3Plugin.h"

namespace varo::host
{

OutputFile::OutputFile(std::string path, std::string what) : mPath(std::move(path)), mWhat(std::move(what))
{
  const int error = mSave.Open(mPath, "varo-render");
  if (error == EISDIR) throw HostError(mWhat + " " + mPath + " is a folder");
  if (error) fail("cannot write", error);
}

void OutputFile::write(const std::vector<std::uint8_t>& bytes)
{
  if (const int error = mSave.Write(bytes.data(), bytes.size())) fail("cannot write", error);
}

void OutputFile::commit()
{
  // FailedToReplace tells a failed final replacement apart from a failed write.
  if (const int error = mSave.Commit())
    fail(mSave.FailedToReplace() ? "cannot replace" : "cannot write", error);
}

void OutputFile::fail(const std::string& doing, int errorNumber) const
{
  throw HostError(doing + " " + mWhat + " " + mPath + ": " + std::strerror(errorNumber));
}

} // namespace varo::host
