#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace varo::resources
{

// One file embedded at build time. The bytes are followed by a NUL byte that is not counted in size,
// so text formats can be handed to parsers that want a terminated buffer.
struct EmbeddedFile
{
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// Every embedded file, in no particular order.
std::span<const EmbeddedFile> All();

// The file whose name (without folder) equals fileName, ignoring case as resource lookups on other
// platforms do; nullptr when there is none.
const EmbeddedFile* Find(std::string_view fileName);

} // namespace varo::resources
