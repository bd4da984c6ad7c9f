// The copies the program writes beside a file before they take its name (a
// rewrite of the integrated data file, a file written whole): their names,
// their creation under a lock, their removal when a program ended in the
// middle, and at a termination signal.
#pragma once

#include <signal.h>

#include <string>

namespace kalvoro::textio {

// The pattern of the copies written beside the file real_path names, in its
// folder: ".<name>.kalvoro-XXXXXX" (the six X made unique). A name too long
// for that to stay within a folder entry's 255 bytes keeps its first 183
// bytes, followed by "~" and sixteen hexadecimal digits of a hash of the
// whole name, so that two long names that begin alike never share copies.
std::string copy_pattern(const std::string& real_path);

// Creates an empty copy beside real_path (copy_pattern made unique), locked
// (flock) from the moment it has a name, and returns its descriptor (temp:
// its name); -1, with errno, when none can be created. Until remove_copy or
// forget_copy, a SIGTERM, SIGHUP or SIGINT removes it before the program
// ends as the signal would.
int create_beside(const std::string& real_path, std::string& temp);
// The copy took the file's name: nothing to remove at a signal.
void forget_copy(const std::string& temp);
// Deletes the copy and forgets it.
void remove_copy(const std::string& temp);

// Deletes the copies left beside the file real_path names by a program that
// ended in the middle: names of its very pattern that no program holds a
// lock on. How many were deleted.
int remove_copies_beside(const std::string& real_path);

// Holds back SIGTERM, SIGHUP and SIGINT for its lifetime (they are delivered
// when it ends): around steps that must not be cut in the middle.
class TerminationsHeld {
 public:
  TerminationsHeld();
  ~TerminationsHeld();
  TerminationsHeld(const TerminationsHeld&) = delete;
  TerminationsHeld& operator=(const TerminationsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace kalvoro::textio
