#pragma once
// What a test changes of its process and of the file system, undone when it ends: an environment variable
// set for a while, and a folder of its own under the system's temporary folder.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace varo::test
{

// Sets an environment variable (or, with no value, removes it) and puts back what was there.
class ScopedEnv
{
public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : mName(name)
  {
    if (const char* old = std::getenv(name)) mOld = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv()
  {
    if (mOld)
      setenv(mName.c_str(), mOld->c_str(), 1);
    else
      unsetenv(mName.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string mName;
  std::optional<std::string> mOld;
};

// A new empty folder, removed with everything in it at the end.
class TempFolder
{
public:
  TempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "varo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    mPath = pattern;
  }
  ~TempFolder()
  {
    std::error_code ignored;
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(mPath, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return mPath; }
  // The folder's path with a "/" at the end, as file dialogs show folders.
  std::string Slash() const { return mPath.string() + "/"; }
  std::string operator/(const std::string& name) const { return (mPath / name).string(); }

private:
  std::filesystem::path mPath;
};

} // namespace varo::test
