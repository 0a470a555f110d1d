#include "resources/EmbeddedResources.h"

#include <cctype>

namespace varo::resources
{

const EmbeddedFile* Find(std::string_view fileName)
{
  // Callers may pass a path; only the last component names a resource.
  if (auto slash = fileName.find_last_of('/'); slash != std::string_view::npos)
    fileName.remove_prefix(slash + 1);
  for (const EmbeddedFile& f : All())
  {
    std::string_view name(f.name);
    if (name.size() != fileName.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) ==
             std::tolower(static_cast<unsigned char>(fileName[i]));
    if (same) return &f;
  }
  return nullptr;
}

} // namespace varo::resources
