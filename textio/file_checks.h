// What the channels need of files beyond reading and writing records: where
// a rewrite or a file written whole writes its copy and how the copy takes
// the file's place, the writes that go on after a short write, and a file's
// fingerprint and line count through a descriptor (read with pread, the
// position untouched).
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

// The pattern of the copies a rewrite writes beside the file real_path names
// (".<name>.kalvoro-XXXXXX" in its folder): mkstemp fills the six X.
std::string copy_pattern(const std::string& real_path);

// The fingerprint of all the bytes of the file open on fd; false when a
// read failed.
bool hash_descriptor(int fd, Fingerprint& print);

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
// The file beside real_path (copy_pattern made unique), created empty and
// open on the descriptor returned; -1 when it cannot be created.
int create_beside(const std::string& real_path, std::string& temp);
// A stream on a new file beside path (beside: its name; target: the file it
// is to replace, links resolved, absolute), or on path itself when that is no
// plain file (a device: beside and target left empty); nullptr where a plain
// create of path would fail.
std::FILE* open_beside(const std::string& path, std::string& beside, std::string& target);
// The permissions a plain create gives a new file: 0666 less the umask.
mode_t created_mode();

// Writes all of n bytes at the descriptor's position, going on after a short
// write; false on a failure.
bool write_fully(int fd, const char* data, std::size_t n);
// Writes all of bytes at offset at, going on after a short write.
bool write_at(int fd, std::string_view bytes, std::int64_t at);
// Copies bytes [from, to) of the file open on in to out through buf.
bool copy_range(int in, int out, std::int64_t from, std::int64_t to, std::vector<char>& buf);
// Deletes the copies a program ended during a rewrite left beside the file
// real_path names (copy_pattern with its six characters); how many.
int remove_copies_beside(const std::string& real_path);

}  // namespace kalvoro::textio
