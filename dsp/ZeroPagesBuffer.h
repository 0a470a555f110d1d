#pragma once

#include <cstddef>

// A zero-filled array of doubles whose pages cost no memory until they are written: the operating system
// maps each page on first touch (until then reads see the shared zero page). For the DSP classes'
// working buffers, which hold the largest block at the largest internal oversampling while the plug-in
// touches a small part of them or none.
class ZeroPagesBuffer
{
public:
  // Throws std::bad_alloc when the memory cannot be reserved.
  explicit ZeroPagesBuffer(std::size_t count);
  ~ZeroPagesBuffer();
  ZeroPagesBuffer(const ZeroPagesBuffer&) = delete;
  ZeroPagesBuffer& operator=(const ZeroPagesBuffer&) = delete;

  double* get() const noexcept { return Data; }
  double& operator[](std::size_t i) const noexcept { return Data[i]; }
  std::size_t size() const noexcept { return Count; }

private:
  double* Data = nullptr;
  std::size_t Count = 0;
};
