// The two Windows calls the program makes: the open-file dialogue and the
// path of the running program. The record is our own, with the fields the
// program fills and takes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvoro {

using int32 = std::int32_t;

// Dialogue flags.
constexpr std::uint32_t OFN_READONLY = 0x1;           // the read-only check box starts selected
constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2;    // save dialogues only; no effect here
constexpr std::uint32_t OFN_HIDEREADONLY = 0x4;       // no read-only check box
constexpr std::uint32_t OFN_NOCHANGEDIR = 0x8;        // keep the process's current folder
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;   // only an existing file may be chosen
constexpr std::uint32_t OFN_NOREADONLYRETURN = 0x8000;  // refuse a read-only file or write-protected folder

struct FileFilter {
  std::string label;    // "Standard"
  std::string pattern;  // "*.rfl"
};

struct OpenFileName {
  std::string title;                // dialogue title
  std::vector<FileFilter> filters;
  int32 filter_index = 0;           // in: preselected filter, 1-based (0 = the first); out: the one chosen
  std::string file;                 // in: the name shown at the start; out: the full path chosen
  int32 max_file = 512;             // size of the caller's name buffer, its terminating NUL included
  std::string initial_dir;          // start folder; empty = none
  std::uint32_t flags = 0;
  std::string default_ext;          // a name chosen without an extension takes the chosen filter's
                                    // ("*.hkl": "hkl"), or this one under "*.*"; none when this is empty
  int32 file_offset = 0;            // out: 0-based offset of the file name in file
  int32 file_extension = 0;         // out: 0-based offset of the extension (after the "."); the length of
                                    // file when the name has none
};

// Shows the dialogue. Returns 1 when a file was chosen (file, filter_index and
// the offsets filled), 0 when the user cancelled or the path would not fit in
// max_file - 1 characters. Unless OFN_NOCHANGEDIR is given, the process's
// current folder becomes the folder of the chosen file.
int32 GetOpenFileNameA(OpenFileName& ofn);

// The full path of the running program (from /proc/self/exe) into buffer,
// NUL-terminated. module must be null (the running program). Returns its
// length, or 0 when it cannot be found or does not fit in size - 1 characters
// (the buffer then holds an empty text): a cut path is never returned.
int32 GetModuleFileNameA(const void* module, char* buffer, int32 size);

}  // namespace kalvoro
