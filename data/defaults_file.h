// The defaults file "Kalvoro_defaults.dat": data directory and the two format
// codes, kept between runs. Each user has their own, in the user's
// configuration folder: $XDG_CONFIG_HOME/kalvoro/, else $HOME/.config/kalvoro/
// (an installed program's folder is shared by every user and not writable).
//
// On disk (written with carriage control, so the leading blank of every record
// is not written; lines end in CR LF):
//         This is the configuration file for Kalvoro
//         Created on: Thu Dec 17 03:25:48 2026
//   IN_DIR: /home/xtal/run5/
//   FORMATS:     1    3
#pragma once

#include <string>
#include <string_view>

namespace kalvoro {

// Sets both format codes to 1, finds the program's folder, opens the defaults
// file in the user's configuration folder on channel 30 (creating it, and the
// folder, when missing) and reads DATA_DIR and the format codes from it. The
// file stays open until WRITE_DEFAULTS.
void READ_DEFAULTS();

// Rewrites the defaults file from DATA_DIR and the format codes and closes it.
// With no defaults file open it creates one at DEFAULTS_PATH when that is
// known and no file is there; otherwise it does nothing. The file is written
// whole under a lock held only around the rewrite (another running program
// is never refused its start for it); when the rewrite cannot be made (the
// lock held past a second, no room, no permission) a box says so.
void WRITE_DEFAULTS();

// The user's configuration folder for the program, ending in "/":
// $XDG_CONFIG_HOME/kalvoro/ when XDG_CONFIG_HOME is an absolute path, else
// $HOME/.config/kalvoro/; empty when neither is known.
std::string USER_DEFAULTS_FOLDER();

// READ_DEFAULTS for a program whose full path is program_path (empty: the
// path could not be found) with its defaults file in folder (empty: no
// defaults file). READ_DEFAULTS passes the running program's path and
// USER_DEFAULTS_FOLDER(); tests pass folders of their own.
void READ_DEFAULTS_FOR(std::string_view program_path, const std::string& folder);

}  // namespace kalvoro
