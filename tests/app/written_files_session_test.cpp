// Every file the real program writes, as a table: the integrated data file,
// the log, the profile export, the standard data file, the CIF, the
// experiment file and the defaults file, each
// - held by another program (the test holds its lock): refused with the
//   reason, the file as it was; the defaults file, held, does not keep the
//   program from starting;
// - replaced at its name while the program holds it or writes it (as an
//   editor's save or `sed -i` replaces it): the program says so and writes
//   nothing where the user cannot find it; the file there stays as it is;
// - in a folder where no file can be created (the file itself writable):
//   written in place, the folder as it was (the integrated data file, which
//   the program rewrites beside itself, is refused with the folder named);
// - hit by SIGTERM, SIGHUP or SIGINT in the middle of its write: the program
//   ends as the signal ends a program, the file is as it was and no copy is
//   left beside it.
// Each file is read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guarded_runs.h"
#include "paused_session.h"
#include "store_sessions.h"

namespace kalvoro::testing {
namespace {

const std::string REPLACEMENT = "another program's file\n";

std::string replaced_while_written(const std::string& name) {
  return name + " was replaced by another file while it was being written: that file is kept, and this one was not "
                "written";
}

// One file the program writes, and how a session writes it. Names are
// relative to the session folder; {dir} in a text stands for that folder.
struct WrittenFile {
  const char* what;
  std::string file;       // where it stands
  std::string write;      // the items that write it, the file existing (after READ)
  std::string held;       // the items when another program holds it: the refusal and the way out
  std::string stop_at;    // where its write stands halfway (the call and the name it is made on)
  std::string replaced;   // the box when it was replaced at its name halfway (empty: an appended file, ...
  std::string after_pause;  // ... replaced between the items that wrote it and these)
  std::string in_folder;  // the items that write it in the folder ro/ (after READ)
  int signal;             // the termination signal sent halfway
};

void PrintTo(const WrittenFile& w, std::ostream* out) { *out << w.what; }

const std::string MANUAL = "menu \"Integrate/Manual profile fit\"\npress \"KALVORO V3.5\" \"Export\"\n";
const std::string MANUAL_EXIT = "press \"KALVORO V3.5\" \"Exit\"\n";
const std::string STD_WRITTEN = box("KALVORO", "Standard data file written successfully");
const std::string DEFAULTS_NOT_REWRITTEN = "The defaults file {dir}" + DEFAULTS_FILE + " was not rewritten (";
const std::string NEXT_RUN = "): the next run starts without this run's folder and formats";

std::vector<WrittenFile> written_files() {
  return {
      {"IntegratedDataFile", "run.int",
       // A second run replaces every record: written at its end into a copy beside the file.
       output_file("run.int") + "answer yes\n" + WHOLE_RUN + AUTO + FROM_THE_FIRST + START + TO_THE_END,
       output_file("run.int") + box("Kalvoro", IN_USE_ELSEWHERE) + "open \"Open Output Data File\" cancel\n",
       "fsync:.run.int.kalvoro-",
       "The integrated data file {dir}run.int no longer stands under its name (it was replaced, renamed or deleted "
       "since it was opened): 385 results were not written. Open an output file again to go on",
       "", output_file("ro/run.int") +
           box("Kalvoro", "run.int cannot be the integrated data file: no file can be created in its folder {dir}ro/ "
                          "(Permission denied), where the program writes the changed file before it takes the file's "
                          "place. Choose another file") +
           "open \"Open Output Data File\" cancel\n",
       SIGTERM},
      {"Log", "run.log", "menu \"File/Open log file\"\nbrowse \"run.log\"\n",
       "menu \"File/Open log file\"\nbrowse \"run.log\"\n" + box("ERROR", IN_USE_ELSEWHERE) + "browse cancel\n",
       "fflush:run.log", "",
       box("Kalvoro", "The log run.log no longer stands under its name (it was replaced, renamed or deleted since it "
                      "was opened): nothing more was written to it. Open a log again to go on"),
       "menu \"File/Open log file\"\nbrowse \"ro/run.log\"\n", SIGHUP},
      {"ProfileExport", "prof.dat", MANUAL + "browse \"prof.dat\"\n" + MANUAL_EXIT,
       MANUAL + "browse \"prof.dat\"\n" + box("ERROR", IN_USE_ELSEWHERE) + "browse cancel\n" +
           box("KALVORO", "Data file not opened") + MANUAL_EXIT,
       "fflush:prof.dat", "", MANUAL + "browse \"prof.dat\"\n" + MANUAL_EXIT,
       MANUAL + "browse \"ro/prof.dat\"\n" + MANUAL_EXIT, SIGINT},
      {"StandardDataFile", "out.rfl",
       "menu \"File/Write Std datafile\"\nopen \"Create Standard Data File\" \"out.rfl\"\nanswer yes\n",
       "menu \"File/Write Std datafile\"\nopen \"Create Standard Data File\" \"out.rfl\"\nanswer yes\n" +
           box("Kalvoro", IN_USE_ELSEWHERE) + "open \"Create Standard Data File\" cancel\n" +
           box("Kalvoro", "Error opening file: Try again"),
       "fsync:.out.rfl.kalvoro-", replaced_while_written("out.rfl"), "",
       "menu \"File/Write Std datafile\"\nopen \"Create Standard Data File\" \"ro/out.rfl\"\nanswer yes\n" +
           STD_WRITTEN,
       SIGHUP},
      {"Cif", "alanine_kalvoro.cif", "menu \"File/Create Cif\"\n",
       "menu \"File/Create Cif\"\n" +
           box("Kalvoro", "alanine_kalvoro.cif is in use by another running program: it was not written"),
       "fsync:.alanine_kalvoro.cif.kalvoro-", replaced_while_written("alanine_kalvoro.cif"), "",
       // The CIF goes beside the data file.
       "menu \"File/Open data file\"\nopen \"Open Input Data File\" \"ro/alanine.rfl\"\n"
       "press \"Input Data file Format\" \"OK\"\nbrowse \"../alanine.par\"\nmenu \"File/Create Cif\"\n" +
           box("KALVORO", "Cif created successfully"),
       SIGINT},
      {"ExperimentFile", "run.exp", "menu \"File/Create Exp file\"\nbrowse \"run.exp\"\n",
       "menu \"File/Create Exp file\"\nbrowse \"run.exp\"\n" + box("ERROR", IN_USE_ELSEWHERE) + "browse cancel\n",
       "fsync:.run.exp.kalvoro-", replaced_while_written("run.exp"), "",
       "menu \"File/Create Exp file\"\nbrowse \"ro/run.exp\"\nexpect no box\n", SIGTERM},
      // Written at every program end.
      {"DefaultsFile", DEFAULTS_FILE, "",
       LEAVE + box("Kalvoro", DEFAULTS_NOT_REWRITTEN + "another running program holds it" + NEXT_RUN),
       "fsync:.Kalvoro_defaults.dat.kalvoro-",
       DEFAULTS_NOT_REWRITTEN + "another file took its name while it was written" + NEXT_RUN, "", "", SIGHUP},
  };
}

// {dir} in text made the session folder.
std::string in_folder(std::string text, const SessionFolder& f) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, f.dir());
  return text;
}

// A defaults file as the program writes it, naming folder as the data folder.
std::string defaults_naming(const std::string& folder) {
  return "      This is the configuration file for Kalvoro\r\n      Created on: an earlier run\r\nIN_DIR: " + folder +
         "\r\nFORMATS:     1    1\r\n";
}

// The session's script: the data set read, then the file written (the
// defaults file at the exit, which every script has).
std::string ending(const std::string& items) {
  return items.find(LEAVE) == std::string::npos ? items + LEAVE : items;
}

class WrittenFiles : public ::testing::TestWithParam<WrittenFile> {};

// Held by another program: the program refuses it, with the reason, and the
// file stays byte for byte; a held defaults file lets the program start and
// run, and is left as it is at its end.
TEST_P(WrittenFiles, HeldByAnotherProgramIsRefused) {
  const WrittenFile& w = GetParam();
  SessionFolder f;
  const std::string before = w.file == DEFAULTS_FILE ? defaults_naming(f.dir()) : "held by another program\n";
  f.write(w.file, before);
  Played p;
  {
    HeldFile held(f.path(w.file));
    p = play_session(f, "held", in_folder(READ + ending(w.held), f));
  }
  EXPECT_EQ(p.status, 0) << p.output << p.transcript;
  EXPECT_EQ(f.read(w.file), before);
  EXPECT_EQ(p.transcript.find("Overwrite (YES)"), std::string::npos) << "refused before any question";
}

// Replaced at its name while the program holds it or writes it: files
// written whole, and the integrated data file rewritten beside itself, stand
// in the middle of their copy; the log is replaced while the program holds
// it, the profile export between two exports. The program says so where it
// has lost a file, and the file at the name is the other program's (the
// profile export: with the export made after it), with no copy beside it.
TEST_P(WrittenFiles, ReplacedAtItsNameKeepsTheOtherFile) {
  const WrittenFile& w = GetParam();
  SessionFolder f;
  const std::string before = w.file == DEFAULTS_FILE ? defaults_naming(f.dir()) : "earlier contents\r\n";
  f.write(w.file, before);
  std::string expected = REPLACEMENT;
  if (w.replaced.empty()) {
    std::string at_the_pause;
    const SessionResult r = run_paused(f, in_folder(READ + w.write + PAUSE + w.after_pause + LEAVE, f), [&] {
      at_the_pause = f.read(w.file);
      replace_at_name(f.path(w.file), REPLACEMENT);
    });
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    ASSERT_GT(at_the_pause.size(), before.size());
    // The profile export opens its file anew for each export.
    if (w.file == "prof.dat") expected += at_the_pause.substr(before.size());
  } else {
    PlayOptions o;
    o.stop_at = w.stop_at;
    o.while_stopped = [&](pid_t) { replace_at_name(f.path(w.file), REPLACEMENT); };
    const Played p = play_session(f, "replaced", in_folder(READ + ending(w.write) + box("Kalvoro", w.replaced), f), o);
    EXPECT_TRUE(p.stopped) << "the write never stood halfway: nothing was tested";
    EXPECT_EQ(p.status, 0) << p.output << p.transcript;
  }
  EXPECT_EQ(f.read(w.file), expected);
  const std::string folder = f.path(w.file).substr(0, f.path(w.file).rfind('/') + 1);
  const std::string name = f.path(w.file).substr(folder.size());
  EXPECT_EQ(copies_beside(folder, name), std::vector<std::string>{});
}

// In a folder where no file can be created, the file itself writable: it is
// written in place, whole, and nothing is left beside it. Played by another
// user when the test runs as root, whom permissions do not bind.
TEST_P(WrittenFiles, InAFolderThatTakesNoFileIsWrittenInPlace) {
  const WrittenFile& w = GetParam();
  SessionFolder f(OPEN_TO_ALL);
  ASSERT_EQ(::chmod(f.dir().c_str(), 0777), 0);
  const std::string as = another_user();
  if (!can_run_as(as)) GTEST_SKIP() << "setpriv cannot run a program as nobody here";
  const bool defaults = w.file == DEFAULTS_FILE;
  const std::string name = defaults ? DEFAULTS_FILE : "ro/" + w.file;
  const std::string folder = name.substr(0, name.rfind('/'));
  const std::string old = defaults ? defaults_naming("/elsewhere/") : "earlier contents\r\n";
  f.write(name, old);
  if (w.file == "alanine_kalvoro.cif") {
    f.copy_example("alanine.rfl", "ro/alanine.rfl");
  }
  ASSERT_EQ(::chmod(f.path(name).c_str(), 0666), 0);
  ASSERT_EQ(::chmod(f.path(folder).c_str(), 0555), 0);
  const std::vector<std::string> listing = files_in(f.path(folder));
  PlayOptions o;
  o.as = as;
  const Played p = play_session(f, "ro", in_folder(READ + ending(w.in_folder), f), o);
  ::chmod(f.path(folder).c_str(), 0755);
  ASSERT_EQ(p.status, 0) << p.output << p.transcript;
  EXPECT_EQ(files_in(f.path(folder)), listing) << "a copy beside it, or another file";
  const std::string now = f.read(name);
  if (w.file == "run.int") {
    EXPECT_EQ(now, old) << "refused";
  } else if (w.file == "run.log") {
    EXPECT_EQ(now.rfind(old + "     THIS FILE CREATED BY KALVORO ON", 0), 0u) << now;
    EXPECT_NE(now.find("TOTAL NUMBER OF REFLECTIONS:   385\r\n"), std::string::npos) << now;
  } else if (w.file == "prof.dat") {
    EXPECT_EQ(now.rfind(old + " PROFILE FOR REFLECTION HKL =     2    0    0\r\n", 0), 0u) << now;
    // The old line, the two heading lines, a line per step of the first
    // reflection (NSTEPS, I4 in columns 70 to 73 of its "R" record).
    std::size_t steps = 0;
    for (const std::string& l : lines_of(f.read("alanine.rfl")))
      if (l.rfind('R', 0) == 0 && steps == 0) steps = std::stoul(l.substr(69, 4));
    EXPECT_EQ(lines_of(now).size(), 1u + 2u + steps);
  } else if (defaults) {
    EXPECT_NE(now.find("\r\nIN_DIR: " + f.dir() + "\r\nFORMATS:     1    1\r\n"), std::string::npos) << now;
  } else {
    // The same file as the program writes where it can create files.
    SessionFolder reference;
    if (w.file == "alanine_kalvoro.cif") reference.copy_example("alanine.rfl", "ro/alanine.rfl");
    reference.write("ro/" + w.file, old);
    const Played r = play_session(reference, "rw", in_folder(READ + ending(w.in_folder), reference));
    ASSERT_EQ(r.status, 0) << r.output << r.transcript;
    const std::string expected = reference.read("ro/" + w.file);
    ASSERT_GT(expected.size(), 500u);
    // The experiment file's first line holds the time of writing.
    const auto body = [](const std::string& s) { return s.substr(s.find('\n')); };
    EXPECT_EQ(body(now), body(expected));
  }
}

// SIGTERM, SIGHUP or SIGINT while the file is being written (its copy whole
// but not yet in place, or a block of records on its way to the file): the
// program ends as the signal ends a program, the file is as it was before,
// and no copy is left beside it.
TEST_P(WrittenFiles, ASignalDuringTheWriteLeavesTheFileAsItWas) {
  const WrittenFile& w = GetParam();
  const int sig = w.signal;
  SCOPED_TRACE(strsignal(sig));
  SessionFolder f;
  // A log as a program ended before its close leaves it: its last line has
  // no line feed yet.
  f.write(w.file, w.file == DEFAULTS_FILE ? defaults_naming(f.dir()) : "earlier contents\r");
  std::string at_the_signal;
  PlayOptions o;
  o.stop_at = w.stop_at;
  o.while_stopped = [&](pid_t pid) {
    at_the_signal = f.read(w.file);
    ::kill(pid, sig);
  };
  const Played p = play_session(f, "signal", in_folder(READ + ending(w.write), f), o);
  EXPECT_TRUE(p.stopped) << "the write never stood halfway: nothing was tested";
  EXPECT_EQ(p.signal, sig) << p.output << p.transcript;
  EXPECT_EQ(f.read(w.file), at_the_signal);
  EXPECT_GT(at_the_signal.size(), 0u);
  const std::string folder = f.path(w.file).substr(0, f.path(w.file).rfind('/') + 1);
  const std::string name = f.path(w.file).substr(folder.size());
  EXPECT_EQ(copies_beside(folder, name), std::vector<std::string>{});
  if (w.file != "run.log") return;
  // The next run appends its lines after the last one, on lines of their own.
  const Played next = play_session(f, "next", READ + w.write + LEAVE);
  ASSERT_EQ(next.status, 0) << next.output << next.transcript;
  EXPECT_EQ(f.read(w.file).rfind("earlier contents\r\n     THIS FILE CREATED BY KALVORO ON", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, WrittenFiles, ::testing::ValuesIn(written_files()),
                         [](const ::testing::TestParamInfo<WrittenFile>& i) { return std::string(i.param.what); });

}  // namespace
}  // namespace kalvoro::testing
