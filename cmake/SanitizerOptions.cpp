// Linked into every program of a sanitized build. A sanitizer report ends the program with an exit code of
// its own, so a test that runs a program (varo-render) and expects its ordinary failure exit (1) sees the
// report as a failure instead. ASAN_OPTIONS, UBSAN_OPTIONS and TSAN_OPTIONS in the environment still win.

extern "C" const char* __asan_default_options()
{
  return "exitcode=86:check_initialization_order=1:strict_init_order=1";
}

extern "C" const char* __ubsan_default_options()
{
  return "exitcode=86:halt_on_error=1:print_stacktrace=1";
}

extern "C" const char* __tsan_default_options()
{
  return "exitcode=86";
}
