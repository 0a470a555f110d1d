#include "dsp/ZeroPagesBuffer.h"

#include <cstdlib>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#define VARO_ZERO_PAGES_MMAP 1
#endif

ZeroPagesBuffer::ZeroPagesBuffer(std::size_t count) : Count(count)
{
  const std::size_t bytes = count * sizeof(double);
  if (bytes == 0) return;
#if defined(VARO_ZERO_PAGES_MMAP)
  // A private anonymous mapping: zero-filled by the system, page by page on first write.
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#else
  // Large zeroed allocations come from fresh pages on the other systems as well.
  void* p = std::calloc(count, sizeof(double));
  if (p == nullptr) throw std::bad_alloc();
#endif
  Data = static_cast<double*>(p);
}

ZeroPagesBuffer::~ZeroPagesBuffer()
{
  if (Data == nullptr) return;
#if defined(VARO_ZERO_PAGES_MMAP)
  munmap(Data, Count * sizeof(double));
#else
  std::free(Data);
#endif
}
