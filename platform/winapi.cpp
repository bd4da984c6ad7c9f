// The open-file dialogue and the program's own path.
#include "platform/winapi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/backend.h"
#include "platform/transcript.h"

namespace kalvoro {

namespace {

std::size_t name_start(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string folder_of(const std::string& path) {
  std::size_t start = name_start(path);
  return start == 0 ? std::string() : path.substr(0, start);
}

// The program keeps file names blank-padded, so a name ending in a blank
// would come back as the name of another file.
constexpr const char* ENDS_IN_BLANK = "ends with a blank, which the program cannot keep";

bool is_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Why the chosen path may not be returned under these flags; empty when it may.
std::string refusal(const std::string& path, std::uint32_t flags) {
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return "is a folder";
  if ((flags & OFN_FILEMUSTEXIST) && !exists) return "does not exist";
  if (flags & OFN_NOREADONLYRETURN) {
    if (exists && ::access(path.c_str(), W_OK) != 0) return "is read-only";
    std::string folder = folder_of(path);
    if (folder.empty()) folder = ".";
    if (!exists && ::access(folder.c_str(), W_OK) != 0) return "is in a write-protected folder";
  }
  return {};
}

// The extension of filter INDEX (1-based) when its pattern names one plainly
// ("*.hkl"), else the default extension ("*.*", "*.int;*.hkl", none).
std::string extension_added(const OpenFileName& ofn, int32 index) {
  if (index < 1 || index > static_cast<int32>(ofn.filters.size())) return ofn.default_ext;
  const std::string& pattern = ofn.filters[static_cast<std::size_t>(index - 1)].pattern;
  if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return ofn.default_ext;
  const std::string ext = pattern.substr(2);
  return ext.find_first_of("*?;. ") == std::string::npos ? ext : ofn.default_ext;
}

}  // namespace

int32 GetOpenFileNameA(OpenFileName& ofn) {
  const std::string head = "open " + platform::quoted(ofn.title) + " -> ";
  platform::Backend* be = platform::backend();
  if (!be) {
    platform::transcript_line(head + "cancel");
    return 0;
  }
  for (;;) {
    OpenFileName shown = ofn;
    bool chosen = false;
    try {
      chosen = be->open_file(shown);
    } catch (...) {
      platform::transcript_line(head + "failed");
      throw;
    }
    if (!chosen) {
      platform::transcript_line(head + "cancel");
      return 0;
    }
    std::string path = shown.file;
    std::size_t start = name_start(path);
    int32 nfilters = static_cast<int32>(ofn.filters.size());
    int32 index = shown.filter_index;
    if (index < 1 || index > nfilters) index = nfilters > 0 ? 1 : 0;
    // A name that exists as typed is that file ("RFLDATA"); only a name
    // without "." that names no file takes an extension: the chosen filter's,
    // as the Windows dialogue adds it, or the default one.
    if (start < path.size() && path.find('.', start) == std::string::npos && !ofn.default_ext.empty() &&
        !is_file(path))
      path += "." + extension_added(ofn, index);
    std::string why = start < path.size() && path.back() == ' ' ? std::string(ENDS_IN_BLANK) : refusal(path, ofn.flags);
    if (!why.empty()) {
      platform::transcript_line(head + "refused " + platform::quoted(path) + " " + why);
      be->file_refused(ofn, platform::quoted(path) + " " + why);
      continue;
    }
    if (ofn.max_file < 1 || path.size() > static_cast<std::size_t>(ofn.max_file - 1)) {
      // The caller's buffer cannot hold it: the dialogue fails as though cancelled.
      platform::transcript_line(head + "cancel (path too long)");
      return 0;
    }
    ofn.file = path;
    ofn.filter_index = index;
    ofn.file_offset = static_cast<int32>(start);
    std::size_t dot = path.find_last_of('.');
    ofn.file_extension = static_cast<int32>(dot != std::string::npos && dot >= start ? dot + 1 : path.size());
    platform::transcript_line(head + platform::quoted(path) + " filter " + std::to_string(index));
    if (!(ofn.flags & OFN_NOCHANGEDIR)) {
      std::string folder = folder_of(path);
      if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        // The folder was readable a moment ago; a failure leaves the current folder.
      }
    }
    return 1;
  }
}

int32 GetModuleFileNameA(const void* module, char* buffer, int32 size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (module != nullptr) return 0;
  char path[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
  if (n <= 0 || n >= size) return 0;  // never a cut path
  std::memcpy(buffer, path, static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return static_cast<int32>(n);
}

}  // namespace kalvoro
