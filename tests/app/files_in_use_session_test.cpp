// The files the real program chooses and writes, from session scripts: no
// output onto a file in use however it is named, one box for one refusal,
// and the open-file dialogue opening the very file the user chose.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/session_run.h"

namespace kalvoro::testing {
namespace {

const char* const IN_USE = "This file is in use by the program: choose another";

const char* const START =
    "open \"Open Input Data File\" \"alanine.rfl\"\n"
    "press \"Input Data file Format\" \"OK\"\n"
    "browse \"alanine.par\"\n"
    "expect box \"KALVORO\" \"Data File read in successfully\"\n";

const char* const EXIT = "menu \"File/Exit\"\nanswer yes\n";

// The log without its first line, which holds the time of the run.
std::string log_without_date(const std::string& log) { return log.substr(log.find('\n') + 1); }

// The parameter file was opened by its bare name; an open-file dialogue then
// made another folder current. The log browser given "../alanine.par" once
// appended a log header to the parameter file, whose stored name no longer
// named it from there.
TEST(FilesInUseSession, TheParameterFileIsRecognisedUnderAnotherNameAfterTheFolderChanged) {
  SessionFolder f;
  ASSERT_EQ(::mkdir(f.path("sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(f.path(DEFAULTS_FILE).c_str(), f.path("sub/defaults.dat").c_str()), 0);
  const std::string par = f.read("alanine.par");
  const SessionResult r = f.run(std::string(START) +
                                "menu \"File/Open output file\"\n"
                                "open \"Open Output Data File\" \"sub/out.int\"\n"
                                "menu \"File/Open log file\"\n"
                                "browse \"../alanine.par\"\n"
                                "expect box \"ERROR\" \"" + IN_USE + "\"\n"
                                // The defaults file, kept open in the user's configuration folder,
                                // is in use too, under any name.
                                "browse \"defaults.dat\"\n"
                                "expect box \"ERROR\" \"" + IN_USE + "\"\n"
                                "browse \"../alanine.log\"\n"
                                "expect no box\n" +
                                EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(f.read("alanine.par"), par);
  EXPECT_NE(f.read("alanine.log").find("THIS FILE CREATED BY KALVORO"), std::string::npos);
}

// "Write Std datafile" onto the open integrated data file or the open log:
// refused in one box (no "Error opening file: Try again" after it, no
// question whether to replace), both files byte for byte as a run without
// the attempts leaves them.
TEST(FilesInUseSession, WriteStdDatafileOntoTheOpenIntegratedFileOrLogIsRefusedInOneBox) {
  const std::string reduce = std::string(START) +
                             "menu \"File/Open log file\"\n"
                             "browse \"run.log\"\n"
                             "menu \"File/Open output file\"\n"
                             "open \"Open Output Data File\" \"run.hkl\" filter 2\n"
                             "menu \"Integrate/Auto profile fit\"\n"
                             "press \"Peak parameter default values\" \"Save + Exit\"\n"
                             "press \"KALVORO V3.5\" \"Start\"\n"
                             "ticks until-stopped\n"
                             "expect box \"KALVORO\" \"End of File\"\n";
  SessionFolder reference;
  const SessionResult plain = reference.run(reduce + EXIT);
  ASSERT_EQ(plain.status, 0) << plain.output << plain.transcript;

  SessionFolder f;
  std::string attempts;
  for (const char* target : {"run.hkl", "run.log"}) {
    attempts += std::string("menu \"File/Write Std datafile\"\n") + "open \"Create Standard Data File\" \"" + target +
                "\"\n" + "expect box \"Kalvoro\" \"" + IN_USE + "\"\n" + "expect no box\n";
  }
  const SessionResult r = f.run(reduce + attempts + EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("Error opening file: Try again"), std::string::npos) << r.transcript;
  EXPECT_EQ(r.transcript.find("This file already exists: replace it?"), std::string::npos) << r.transcript;
  ASSERT_GT(f.read("run.hkl").size(), 1000u);
  EXPECT_EQ(f.read("run.hkl"), reference.read("run.hkl"));
  EXPECT_EQ(log_without_date(f.read("run.log")), log_without_date(reference.read("run.log")));
}

// The user's No to replacing an existing file is the end of it: one box.
TEST(FilesInUseSession, NoToReplacingAFileLeavesItWithoutAnotherBox) {
  SessionFolder f;
  f.write("old.rfl", "earlier export\n");
  const SessionResult r = f.run(std::string(START) +
                                "menu \"File/Write Std datafile\"\n"
                                "open \"Create Standard Data File\" \"old.rfl\"\n"
                                "answer no\n"
                                "expect box \"Create Standard Data File\" \"This file already exists: replace it?\"\n"
                                "expect no box\n" +
                                EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(f.read("old.rfl"), "earlier export\n");
}

// An existing data file whose name has no "." is opened as it is named (and
// preset to the Standard layout); the dialogue's "rfl" is added only to a
// name that names no file.
TEST(FilesInUseSession, RfldataIsOpenedAtStartUpAsTyped) {
  SessionFolder f;
  f.copy_example("alanine.rfl", "RFLDATA");
  const SessionResult r = f.run(
      "open \"Open Input Data File\" \"RFLDATA\"\n"
      "expect toggle \"Input Data file Format\" \"Standard\" on\n"
      "press \"Input Data file Format\" \"OK\"\n"
      "browse \"alanine.par\"\n"
      "expect box \"KALVORO\" \"Data File read in successfully\"\n"
      "expect text widget 1 40 \"RFLDATA\"\n"
      "menu \"File/Write Std datafile\"\n"
      "open \"Create Standard Data File\" \"copy\"\n"
      "expect box \"KALVORO\" \"Standard data file written successfully\"\n" +
      std::string(EXIT));
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_TRUE(f.exists("copy.rfl")) << "a new name still takes the extension";
  EXPECT_EQ(f.read("RFLDATA"), f.read("alanine.rfl"));
}

// A name ending in a blank is refused by the dialogue, never trimmed to the
// name of another file: here the output name "alanine.hkl " would once have
// replaced alanine.hkl.
TEST(FilesInUseSession, ANameWithATrailingBlankIsRefusedNotTrimmedToAnotherFile) {
  struct Case {
    const char* script;
    const char* kept;  // the file the trimmed name would have opened
  };
  const Case cases[] = {
      {"open \"Open Input Data File\" \"alanine.rfl \"\n", "alanine.rfl"},
      {"open \"Open Input Data File\" \"alanine.rfl\"\n"
       "press \"Input Data file Format\" \"OK\"\n"
       "browse \"alanine.par\"\n"
       "menu \"File/Open output file\"\n"
       "open \"Open Output Data File\" \"alanine.hkl \" filter 2\n",
       "alanine.hkl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    SessionFolder f;
    f.write("alanine.hkl", "   1   2   3  100.00    1.00   1\n");
    const std::string before = f.read(c.kept);
    const SessionResult r = f.run(std::string(c.script) + "end\n");
    EXPECT_EQ(r.status, 3) << r.output << r.transcript;  // the script's user cannot have that name
    EXPECT_NE(r.output.find("ends with a blank"), std::string::npos) << r.output;
    EXPECT_EQ(f.read(c.kept), before);
  }
}

}  // namespace
}  // namespace kalvoro::testing
