// What the session tests of the integrated data file's keeping share: the
// example without its matrix (Shelx records of 32 columns until "Calc UB",
// of 80 after it), a session on a small file system that fills up, and a
// program started in a process of its own, to be killed or measured.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "fit_orders.h"

namespace kalvoro::testing {

inline const std::string PREPROCESS_AND_CALC_UB =
    "menu \"Utilities/Preprocess\"\n"
    "press \"Preprocessing Control\" \"Go\"\n"
    "ticks until-stopped\n"
    "menu \"Utilities/Calc UB\"\n"
    "press \"Unit Cell Refinement\" \"Refine\"\n"
    "press \"Cell Refinement Results\" \"Ok\"\n";
// Preprocess leaves the last reflection current: back to the first.
inline const std::string FROM_THE_FIRST = "set code 108 1\npress code 108\n";
inline const std::string WHOLE_RUN = AUTO + START + TO_THE_END;

// The example without the matrix of its header, in the folder as noub.rfl.
inline void example_without_ub(const SessionFolder& f) {
  std::string without_ub;
  for (const std::string& l : lines_of(f.read("alanine.rfl")))
    if (l.rfind("U ", 0) != 0) without_ub += l + "\n";
  f.write("noub.rfl", without_ub);
}

// The opening on noub.rfl with the "Shelx hkl" output file named.
inline std::string open_noub_into(const std::string& output) {
  return "open \"Open Input Data File\" \"noub.rfl\"\npress \"Input Data file Format\" \"OK\"\n"
         "browse \"alanine.par\"\nmenu \"File/Open output file\"\n"
         "open \"Open Output Data File\" \"" + output + "\" filter 2\n";
}

// Runs the session in a mount namespace of its own with a small file system
// mounted on disk/ (tmpfs, size and filler in KiB; the shell command setup
// runs first, once it is mounted); afterwards disk/ is copied to after/.
// Returns the exit status, or -1 when no file system can be mounted here.
inline int run_on_small_disk(const SessionFolder& f, const std::string& script, int size_k, int filler_k,
                             const std::string& setup = "true") {
  f.write("session.script", script);
  f.write("after/.keep", "");
  f.write("disk/.keep", "");
  const std::string inner = "mount -t tmpfs -o size=" + std::to_string(size_k) + "k tmpfs disk || exit 111; " +
                            setup + "; dd if=/dev/zero of=disk/filler bs=1k count=" + std::to_string(filler_k) +
                            " 2>/dev/null; env -u XDG_CONFIG_HOME HOME=\"$PWD\" ./kalvoro --script session.script "
                            "--transcript transcript.txt >output.txt 2>&1; st=$?; cp -a disk/. after/; exit $st";
  for (const char* unshare : {"unshare -rm", "unshare -m"}) {
    const std::string cmd = "cd '" + f.dir() + "' && " + unshare + " sh -c '" + inner + "' 2>/dev/null";
    const int st = std::system(cmd.c_str());
    const int status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (status != 111 && !(status == 1 && !f.exists("transcript.txt"))) return status;
  }
  return -1;
}

// Starts the program on the folder's session.script in a process of its own,
// its standard output going to the file out (a name in the folder, or
// /dev/null), with the transcript in transcript.txt when asked for.
inline pid_t start_program(const SessionFolder& f, const char* out, bool transcript = false) {
  std::fflush(nullptr);  // nothing buffered is written twice by the child
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(f.dir().c_str()) != 0) _exit(120);
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", f.dir().c_str(), 1);
  if (!freopen(out, "w", stdout)) _exit(121);
  if (transcript)
    execl("./kalvoro", "kalvoro", "--script", "session.script", "--transcript", "transcript.txt",
          static_cast<char*>(nullptr));
  else
    execl("./kalvoro", "kalvoro", "--script", "session.script", static_cast<char*>(nullptr));
  _exit(122);
}

// Plays the folder's session.script, killed (SIGKILL) after kill_after_ms
// unless that is negative: the wait status and the milliseconds it ran.
inline std::pair<int, long> play_killed(const SessionFolder& f, int kill_after_ms) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = start_program(f, "/dev/null");
  if (kill_after_ms >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kill_after_ms));
    kill(pid, SIGKILL);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return {st, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started).count())};
}

}  // namespace kalvoro::testing
