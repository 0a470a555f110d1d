#pragma once
// A host that runs in a German locale, as one that called setlocale(LC_ALL, "de_DE.UTF-8") does: the C
// library then writes and reads numbers with ',' as the decimal point ("%.1f" of 3.5 is "3,5", strtod stops
// at the '.' of "3.5"). The machine needs no German locale installed: the test compiles one with localedef
// (glibc's locale sources come with Debian's locales package) into a temporary folder of its own, once per
// test program, and finds it there through LOCPATH. Only the numbers and the like are German; the
// character classes are the POSIX ones, which keeps the compilation to a second.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace varo::test
{

class GermanLocale
{
public:
  static constexpr const char* kName = "de_DE.UTF-8";

  // Puts the locale in force for the whole process; Problem() says why when it could not.
  GermanLocale()
  {
    const Compiled& compiled = Compile();
    if (!compiled.problem.empty())
    {
      mProblem = compiled.problem;
      return;
    }
    mPreviousLocale = std::setlocale(LC_ALL, nullptr);
    if (const char* path = std::getenv("LOCPATH")) mPreviousLocPath = path;
    setenv("LOCPATH", compiled.folder.c_str(), 1);
    if (!std::setlocale(LC_ALL, kName)) mProblem = std::string("setlocale refused ") + kName;
  }
  // The previous locale and LOCPATH come back.
  ~GermanLocale()
  {
    if (!mPreviousLocale.empty()) std::setlocale(LC_ALL, mPreviousLocale.c_str());
    if (mPreviousLocPath)
      setenv("LOCPATH", mPreviousLocPath->c_str(), 1);
    else
      unsetenv("LOCPATH");
  }
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;

  // Empty when the locale is in force and the C library writes "3,5".
  std::string Problem() const
  {
    if (!mProblem.empty()) return mProblem;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 3.5);
    return std::string(text) == "3,5" ? std::string() : std::string("the locale writes 3.5 as ") + text;
  }

private:
  struct Compiled
  {
    std::string folder;
    std::string problem;
    ~Compiled()
    {
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
  };

  static const Compiled& Compile()
  {
    static const Compiled compiled = []
    {
      Compiled c;
      std::string folder = (std::filesystem::temp_directory_path() / "varo-locale-XXXXXX").string();
      if (!mkdtemp(folder.data()))
      {
        c.problem = "no temporary folder for the locale";
        return c;
      }
      c.folder = folder;
      const std::string source = folder + "/de_DE-numbers";
      std::ofstream(source) << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                               "LC_COLLATE\ncopy \"POSIX\"\nEND LC_COLLATE\n"
                               "LC_MESSAGES\ncopy \"POSIX\"\nEND LC_MESSAGES\n"
                               "LC_TIME\ncopy \"POSIX\"\nEND LC_TIME\n";
      std::ofstream(source, std::ios::app) << GermanCategories();
      const std::string command = "localedef -i '" + source + "' -f UTF-8 '" + folder + "/" + kName + "' 2>&1";
      std::string output;
      if (FILE* run = popen(command.c_str(), "r"))
      {
        char line[256];
        while (std::fgets(line, sizeof line, run)) output += line;
        pclose(run);
      }
      if (!std::filesystem::is_directory(folder + "/" + kName))
        c.problem = "localedef made no German locale (are the locales package and localedef installed?) " + output;
      return c;
    }();
    return compiled;
  }

  static std::string GermanCategories()
  {
    std::string text;
    for (const char* category : {"LC_NUMERIC", "LC_MONETARY", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
                                 "LC_MEASUREMENT", "LC_IDENTIFICATION"})
      text += std::string(category) + "\ncopy \"de_DE\"\nEND " + category + "\n";
    return text;
  }

  std::string mPreviousLocale;
  std::optional<std::string> mPreviousLocPath;
  std::string mProblem;
};

} // namespace varo::test
