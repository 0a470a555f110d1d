#pragma once
// An X server of the test's own: Xvfb on a display number it picks itself, ended with the object.

#include <string>
#include <sys/types.h>

namespace varo::test
{

class XvfbServer
{
public:
  // The Xvfb program on PATH, or empty when none is installed.
  static std::string FindBinary();

  // Starts the server and returns once it accepts connections; throws std::runtime_error when it
  // cannot be started.
  explicit XvfbServer(int width = 1920, int height = 1200);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", for DISPLAY and XOpenDisplay.
  const std::string& DisplayName() const { return mDisplay; }
  pid_t Pid() const { return mPid; }

  // One server for the whole test program, started on first use, whose name DISPLAY then holds until the
  // program ends (the plug-in's editor connects to what DISPLAY names, as in a real host).
  static XvfbServer& Shared();

private:
  pid_t mPid = -1;
  std::string mDisplay;
};

} // namespace varo::test
