// What the channels need of files beyond reading and writing records: how
// a copy takes a file's place, the writes that go on after a short write,
// and a file's line count through a descriptor (read with
// pread, the position untouched).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/channels.h"

namespace kalvoro::textio {

// The folder (with its last "/", empty for a bare name) and the name of a path.
std::pair<std::string, std::string> split_path(const std::string& path);

// The lines of the file open on fd (a last line without its line end
// counts); -1 when a read failed.
std::int64_t count_lines(int fd);

// Files written beside the file they replace (a rewrite's copy, a file
// written whole) and put in its place by a rename.

// Gives the file open on fd the permissions, owner and group of the file of
// (the group alone where the owner cannot be given).
bool give_attributes(int fd, const struct stat& of);
// Makes a rename in the folder durable (no failure where a folder cannot be synced).
void sync_folder(const std::string& folder);
// The folder of a path ("." for a bare name).
std::string folder_of(const std::string& real_path);
// The permissions a plain create gives a new file: 0666 less the umask.
mode_t created_mode();

// Writes all of n bytes at the descriptor's position, going on after a short
// write; false on a failure.
bool write_fully(int fd, const char* data, std::size_t n);
// Writes all of bytes at offset at, going on after a short write.
bool write_at(int fd, std::string_view bytes, std::int64_t at);
// Copies bytes [from, to) of the file open on in to out through buf.
bool copy_range(int in, int out, std::int64_t from, std::int64_t to, std::vector<char>& buf);

}  // namespace kalvoro::textio
