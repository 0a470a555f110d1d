/*
 * Runs runRender on the arguments after the program name; its result becomes the exit status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "host/Render.h"

int main(int argc, char** argv)
{
  std::vector<std::string> args(argv + 1, argv + argc);
  return varo::host::runRender(args, VARO_DEFAULT_BUNDLE, std::cout, std::cerr);
}
