// The name a desktop chooser hands back to BROWSE.
#include "platform/browse_name.h"

#include "platform/kit.h"

namespace kalvoro::platform {

namespace {
// Strips trailing slashes but keeps a lone "/", so the root stays a folder: "/data//" becomes
// "/data".
std::string without_trailing_slash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}
}  // namespace

// The path is split at its last slash into the bare name and its folder. Example, current "/data":
// "/data/run1/a.hkl" gives "run1/a.hkl" (10 characters); "/other/a.hkl" gives "a.hkl", with
// "/other" to enter.
BrowsedName browsed_name(const std::string& path, const std::string& current) {
  BrowsedName out;
  const std::size_t slash = path.find_last_of('/');
  const std::string bare = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string folder = slash == std::string::npos ? std::string() : without_trailing_slash(path.substr(0, slash + 1));
  const std::string here = without_trailing_slash(current);
  // A path that ends in a slash names a folder, not a file.
  if (bare.empty()) {
    out.refusal = "\"" + path + "\" names no file";
    return out;
  }
  if (bare.front() == ' ' || bare.back() == ' ') {
    out.refusal = "the name \"" + bare + "\" begins or ends with a blank, which the program cannot keep";
    return out;
  }
  std::string name = bare;
  // With no slash in the path there is no folder, and the name is taken as it stands.
  if (!folder.empty() && folder != here) {
    // At the root the prefix is "/" alone, not "//".
    const std::string prefix = here == "/" ? "/" : here + "/";
    const bool below = path.compare(0, prefix.size(), prefix) == 0;
    const std::string relative = below ? path.substr(prefix.size()) : std::string();
    if (below && relative.size() <= static_cast<std::size_t>(BROWSE_NAME_LENGTH))
      name = relative;
    else
      out.enter = folder;
  }
  // Only a bare name can fail here, since a relative name is kept only when it fits. The folder is
  // cleared so that a refused name makes no folder current.
  if (name.size() > static_cast<std::size_t>(BROWSE_NAME_LENGTH)) {
    out.enter.clear();
    out.refusal = "the name \"" + bare + "\" is longer than " + std::to_string(BROWSE_NAME_LENGTH) +
                  " characters, which the program cannot take";
    return out;
  }
  out.name = name;
  return out;
}

}  // namespace kalvoro::platform
