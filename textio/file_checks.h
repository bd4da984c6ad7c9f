// What the channels need to know about files beyond reading and writing
// records: where a rewrite writes its copy, and a file's fingerprint and
// line count through a descriptor (read with pread, the position untouched).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "textio/channels.h"

namespace kalvoro::textio {

// The folder (with its last "/", empty for a bare name) and the name of a path.
std::pair<std::string, std::string> split_path(const std::string& path);

// The pattern of the copies a rewrite writes beside the file real_path names
// (".<name>.kalvoro-XXXXXX" in its folder): mkstemp fills the six X.
std::string copy_pattern(const std::string& real_path);

// The fingerprint of all the bytes of the file open on fd; false when a
// read failed.
bool hash_descriptor(int fd, Fingerprint& print);

// The lines of the file open on fd (a last line without its line end
// counts); -1 when a read failed.
std::int64_t count_lines(int fd);

}  // namespace kalvoro::textio
