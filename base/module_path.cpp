/*
 * Splits a path at its last backslash, found by a forward walk over whole characters.
 */
#include "base/module_path.h"

namespace mbcs {

std::string FolderOf(const std::string& path, LeadByteTest isLead) {
  const std::size_t cut = FindLastChar(path, '\\', isLead);
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

std::string FileTitleOf(const std::string& path, LeadByteTest isLead) {
  const std::size_t cut = FindLastChar(path, '\\', isLead);
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  const std::size_t dot = FindLastChar(name, '.', isLead);
  // A leading dot is not an extension: ".config" stays whole, while "a.tar.gz" becomes "a.tar".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace mbcs
