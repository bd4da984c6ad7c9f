// A session of the real executable held at a pause: it waits at "Open
// parameter file" reading a FIFO (pause.par) while the test changes files
// under it, then it is handed the example's parameter file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "session_run.h"

namespace kalvoro::testing {

inline const std::string PAUSE =
    "menu \"File/Open parameter file\"\n"
    "browse \"pause.par\"\n";

// Plays the script in the background; when the program opens pause.par for
// reading it waits there while between() runs, then it reads the example's
// parameter file from it. The program may open the file more than once (a
// probe on a spare channel while a parameter file is open, then the real
// opening): every opening for reading gets the whole file.
inline SessionResult run_paused(const SessionFolder& f, const std::string& script, const std::function<void()>& between) {
  const std::string fifo = f.path("pause.par");
  ::unlink(fifo.c_str());
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A probe that closes before the write would end the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string par = f.read("alanine.par");
  std::atomic<bool> done{false};
  SessionResult r;
  std::thread session([&] {
    r = f.run(script);
    done = true;
  });
  bool paused = false;
  // A loaded machine (ctest -j beside other builds) can take minutes to reach
  // the pause.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds while the program reads it
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (!paused) between();
    paused = true;
    ::fcntl(fd, F_SETFL, 0);
    (void)::write(fd, par.data(), par.size());
    ::close(fd);
    // Time for the reader to drain the file and close it before the next look.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (!paused) ADD_FAILURE() << "the session never opened pause.par";
  if (!done) {
    ADD_FAILURE() << "the session did not end";
    // A program still waiting to open the FIFO would wait for ever: a
    // read-write opening counts as its writer, and closing it gives the
    // program an empty file.
    const int unblock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
  }
  session.join();
  return r;
}

}  // namespace kalvoro::testing
