// The file dialogues: each asks for a file, opens it on its channel, asks
// again after a failed open, and records what was chosen. The data file, the
// integrated data file and the standard data file are chosen in the open-file
// dialogue (full paths); the log, the parameter, experiment and profile files
// in the kit's file browser (a name of at most 30 characters, taken from the
// folder chosen last).
//
// No file is opened for writing onto a file in use (the data file, the work
// file, the parameter file, the open integrated data file, the open log):
// that would truncate or garble the data in use. Every file written is
// opened through OPEN_FOR_WRITING (written_files.h): one that another
// running program holds is refused, and the dialogue asks again.
#pragma once

#include <cstdint>
#include <string>

namespace kalvoro {

// Asks for the input data file and its layout; DATA_OPEN 1 when one was chosen
// and opened on channel 1 (DATA_DIR, DATA_FILE, INPUT_FORMAT and the data-file
// line set), 0 when the dialogue was cancelled. The data file open before is
// closed first.
void OPEN_INPUT_FILE();

// Asks for a log to append to; LOG_OPEN 1 when one is open on channel 20.
void OPEN_LOG_FILE();

// Asks for the instrument parameter file and reads it; status 0 when one was
// opened and read, 1 when the browser was cancelled. The parameter file read
// before stays open (and "Reset to Defaults" can read it again) until a new
// one has been opened.
void OPEN_PARAMETER_FILE(std::int32_t& status);

// Shows "No parameter file has been opened." and waits for one of its own
// answers: answer 0 when a parameter file was opened and read from it
// ("Open File"), 1 for "Exit". Every other code is consumed.
void ASK_PARAMETER_FILE(std::int32_t& answer);

// Asks for the experiment file, proposing the data file's name with EXP;
// status 0 when it is open on channel 26, 1 when the browser was cancelled.
void OPEN_EXP_FILE(std::int32_t& status);

// Asks for the profile export file (appended); status 0 when it is open on
// its own channel (UNIT::PROFILE_EXPORT), 1 when the browser was cancelled.
void OPEN_PROFILE_FILE(std::int32_t& status);

// Asks for the standard data file and opens it for writing on channel (as a
// file written whole); status 0 when open, 1 when the dialogue was cancelled
// or the file cannot be written, STD_FILE_DECLINED when it is a file in use
// (refused with MSG_FILE_IN_USE) or it exists and the user did not confirm
// replacing it (MSG_STD_FILE_EXISTS): the box shown there is all the user
// needs to hear. A file another running program holds, or one in a folder
// that takes no file, is refused in a box and the dialogue asks again.
void OPEN_STD_FILE(std::int32_t& status, int channel);
constexpr std::int32_t STD_FILE_DECLINED = 2;

// True when path names a file in use: the input data file (also after its
// channel was closed), the work file, the parameter file, the open
// integrated data file, the open log or the defaults file, compared as files
// (device and inode), not as names. Nothing may be written onto it.
bool FILE_IN_USE(const std::string& path);

// The refusal shown for such a choice.
extern const char* const MSG_FILE_IN_USE;
// The question before an existing standard data file is replaced.
extern const char* const MSG_STD_FILE_EXISTS;

}  // namespace kalvoro
