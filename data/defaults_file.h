// The defaults file "Kalvoro_defaults.dat" beside the program: data directory
// and the two format codes, kept between runs.
//
// On disk (written with carriage control, so the leading blank of every record
// is not written; lines end in CR LF):
//         This is the configuration file for Kalvoro
//         Created on: Thu Dec 17 03:25:48 2026
//   IN_DIR: /home/xtal/run5/
//   FORMATS:     1    3
#pragma once

#include <string_view>

namespace kalvoro {

// Sets both format codes to 1, finds the program's folder, opens the defaults
// file there on channel 30 (creating it when missing) and reads DATA_DIR and
// the format codes from it. The file stays open until WRITE_DEFAULTS.
void READ_DEFAULTS();

// Rewrites the defaults file from DATA_DIR and the format codes and closes it.
// With no defaults file open it creates one at DEFAULTS_PATH when that is
// known and no file is there; otherwise it does nothing.
void WRITE_DEFAULTS();

// READ_DEFAULTS for a program whose full path is program_path (empty: the
// path could not be found). READ_DEFAULTS passes the running program's path;
// tests pass a folder of their own.
void READ_DEFAULTS_FOR(std::string_view program_path);

// Tests that run the whole program give it a path of their own, so that the
// defaults file it reads and rewrites is theirs and not one beside the test
// executable that every test run in parallel would share. Empty: the
// running program's own path again.
void SET_PROGRAM_PATH_FOR_TESTS(std::string_view program_path);

}  // namespace kalvoro
