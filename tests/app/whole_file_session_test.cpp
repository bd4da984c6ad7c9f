// The files the program writes whole ("Write Std datafile", "Create Cif",
// "Create Exp file"), from session scripts of the real program: the new file
// replaces the one of its name only once it is complete. An export onto a
// full file system, or a program killed in the middle of a large export,
// leaves the old file byte for byte and nothing beside it; a data set
// without a reflection writes no file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/session_run.h"
#include "support/reduction_set.h"

namespace kalvoro::testing {
namespace {

const char* const EXIT = "menu \"File/Exit\"\nanswer yes\n";

std::string start(const std::string& data, const std::string& par) {
  return "open \"Open Input Data File\" \"" + data + "\"\n" + "press \"Input Data file Format\" \"OK\"\n" +
         "browse \"" + par + "\"\n" + "expect box \"KALVORO\" \"Data File read in successfully\"\n";
}

std::string export_to(const std::string& name, bool exists) {
  return "menu \"File/Write Std datafile\"\n"
         "open \"Create Standard Data File\" \"" +
         name + "\"\n" + (exists ? "answer yes\n" : "");
}

// One reflection of a Standard data file as an independent reader takes it:
// the "R" record's ISEQ (cols 2-7), h k l (8-19), the four angles (F10.4 from
// col 26), NSTEPS (I4 at 66), and the counts (I8, ten to an "S" record).
struct Reflection {
  int iseq = 0, h = 0, k = 0, l = 0, nsteps = 0;
  double angles[4] = {};
  std::vector<long> counts;
};

std::vector<Reflection> read_standard(const std::string& bytes) {
  std::vector<Reflection> out;
  std::istringstream in(bytes);
  bool data = false;
  for (std::string l; std::getline(in, l);) {
    if (!data) {
      data = l.rfind("DATA", 0) == 0;
      continue;
    }
    if (l.empty()) continue;
    if (l[0] == 'R') {
      Reflection r;
      r.iseq = std::stoi(l.substr(1, 6));
      r.h = std::stoi(l.substr(7, 4));
      r.k = std::stoi(l.substr(11, 4));
      r.l = std::stoi(l.substr(15, 4));
      for (int a = 0; a < 4; ++a) r.angles[a] = std::stod(l.substr(25 + 10 * a, 10));
      r.nsteps = std::stoi(l.substr(65, 4));
      out.push_back(r);
    } else if (l[0] == 'S' && !out.empty()) {
      for (std::size_t at = 1; at + 8 <= l.size(); at += 8) out.back().counts.push_back(std::stol(l.substr(at, 8)));
    }
  }
  return out;
}

bool same_reflections(const std::vector<Reflection>& a, const std::vector<Reflection>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Reflection &x = a[i], &y = b[i];
    if (x.iseq != y.iseq || x.h != y.h || x.k != y.k || x.l != y.l || x.nsteps != y.nsteps || x.counts != y.counts)
      return false;
    for (int n = 0; n < 4; ++n)
      if (x.angles[n] != y.angles[n]) return false;
  }
  return true;
}

// A small tmpfs of the test's own, mounted on a folder of its session; empty
// error text when mounted, else why not (the test is then skipped).
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder) {
    ::mkdir(folder.c_str(), 0755);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0)
      mounted_ = true;
    else
      why_ = std::string("no file system can be mounted here: ") + std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  const std::string& why_not() const { return why_; }
  // Fills what is left of it with a file of that name (never more than
  // limit bytes: should the file land on another file system, it stops).
  void fill(const std::string& name, long limit) const {
    if (!mounted_) return;
    std::FILE* f = std::fopen((folder_ + "/" + name).c_str(), "wb");
    if (!f) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    long written = 0;
    while (written < limit && std::fwrite(block.data(), 1, block.size(), f) == block.size()) written += 4096;
    for (char c = 'x'; written < limit && std::fwrite(&c, 1, 1, f) == 1;) ++written;
    std::fclose(f);
  }

 private:
  std::string folder_, why_;
  bool mounted_ = false;
};

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// An export onto an existing file on a disk too small for the new one once
// cut the old file short in the middle of a record. Now the old file stays
// byte for byte, with nothing beside it; with room, the export replaces it
// (keeping its permissions and a link as a link) and a new file gets the
// permissions of a plain create.
TEST(WholeFileSession, WriteStdDatafileOntoAFullDiskLeavesTheOldFile) {
  SessionFolder f;
  SmallFileSystem small(f.path("small"), "256k");
  if (!small.why_not().empty()) GTEST_SKIP() << small.why_not();
  // The old file: an earlier export of a generated data set of 100 kB or so.
  kalvoro_test::ReductionSpec spec;
  spec.reflections = 140;
  kalvoro_test::write_reduction_set(f.path("small/old.rfl"), f.path("old.par"), spec);
  const std::string old = f.read("small/old.rfl");
  ASSERT_GT(old.size(), 90000u);
  ASSERT_LT(old.size(), 150000u);  // the example's 300 kB do not fit beside it
  ASSERT_EQ(::chmod(f.path("small/old.rfl").c_str(), 0640), 0);

  const SessionResult r = f.run(start("alanine.rfl", "alanine.par") + export_to("small/old.rfl", true) +
                                "expect box \"KALVORO\" \"Error writing standard data file\"\n" + EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("written successfully"), std::string::npos) << r.transcript;
  EXPECT_TRUE(f.read("small/old.rfl") == old) << "the old file was changed";
  EXPECT_EQ(mode_of(f.path("small/old.rfl")) & 07777, 0640u);
  EXPECT_EQ(files_in(f.path("small")), std::vector<std::string>{"old.rfl"});
  EXPECT_EQ(read_standard(f.read("small/old.rfl")).size(), 140u + 2u * 3u);  // two standards every 50

  // With room: the name through a link, a new name beside it.
  SmallFileSystem roomy(f.path("roomy"), "2m");
  ASSERT_TRUE(roomy.why_not().empty()) << roomy.why_not();
  f.write("roomy/old.rfl", old);
  ASSERT_EQ(::chmod(f.path("roomy/old.rfl").c_str(), 0640), 0);
  ASSERT_EQ(::symlink("old.rfl", f.path("roomy/link.rfl").c_str()), 0);
  const SessionResult ok = f.run(start("alanine.rfl", "alanine.par") + export_to("roomy/link.rfl", true) +
                                 "expect box \"KALVORO\" \"Standard data file written successfully\"\n" +
                                 export_to("roomy/new.rfl", false) +
                                 "expect box \"KALVORO\" \"Standard data file written successfully\"\n" + EXIT);
  ASSERT_EQ(ok.status, 0) << ok.output << ok.transcript;
  EXPECT_TRUE(S_ISLNK(mode_of(f.path("roomy/link.rfl"))));
  EXPECT_EQ(mode_of(f.path("roomy/old.rfl")) & 07777, 0640u);
  const std::vector<Reflection> example = read_standard(f.read("alanine.rfl"));
  ASSERT_EQ(example.size(), 385u);
  EXPECT_TRUE(same_reflections(read_standard(f.read("roomy/old.rfl")), example));
  EXPECT_TRUE(same_reflections(read_standard(f.read("roomy/new.rfl")), example));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode_of(f.path("roomy/new.rfl")) & 07777, 0666u & ~mask);
  EXPECT_EQ(files_in(f.path("roomy")), (std::vector<std::string>{"link.rfl", "new.rfl", "old.rfl"}));
}

// "Create Cif" and "Create Exp file" onto a full disk: an error box instead
// of the success, the old files byte for byte and nothing beside them. The
// data set lies on the small disk, so the CIF (named after it, in the folder
// chosen last) and the experiment file chosen there go to it too.
TEST(WholeFileSession, CifAndExperimentFileOntoAFullDiskLeaveTheOldFiles) {
  SessionFolder f;
  SmallFileSystem small(f.path("small"), "1m");
  if (!small.why_not().empty()) GTEST_SKIP() << small.why_not();
  f.copy_example("alanine.rfl", "small/alanine.rfl");
  f.copy_example("alanine.par", "small/alanine.par");
  const std::string old_cif = "data_earlier\n_cell_length_a 6.0320(5)\n";
  const std::string old_exp = "      THIS FILE CREATED BY KALVORO ON  an earlier day\n";
  f.write("small/alanine_kalvoro.cif", old_cif);
  f.write("small/run.exp", old_exp);
  const std::string session = start("small/alanine.rfl", "alanine.par") +
                              "menu \"File/Create Cif\"\n"
                              "menu \"File/Create Exp file\"\n"
                              "browse \"run.exp\" title \"Create Experiment File\"\n";
  small.fill("filler", 1 << 20);
  const SessionResult r = f.run(session +
                                "expect box \"Kalvoro\" \"Error writing the Cif file\"\n"
                                "expect box \"Kalvoro\" \"Error writing the experiment file\"\n" +
                                EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("Cif created successfully"), std::string::npos) << r.transcript;
  EXPECT_EQ(f.read("small/alanine_kalvoro.cif"), old_cif);
  EXPECT_EQ(f.read("small/run.exp"), old_exp);
  EXPECT_EQ(files_in(f.path("small")),
            (std::vector<std::string>{"alanine.par", "alanine.rfl", "alanine_kalvoro.cif", "filler", "run.exp"}));

  // With room again, both are replaced by whole new files.
  ASSERT_EQ(::unlink(f.path("small/filler").c_str()), 0);
  const SessionResult ok =
      f.run(session + "expect box \"KALVORO\" \"Cif created successfully\"\n" + "expect no box\n" + EXIT);
  ASSERT_EQ(ok.status, 0) << ok.output << ok.transcript;
  const std::string cif = f.read("small/alanine_kalvoro.cif");
  EXPECT_EQ(cif.rfind("#*****", 0), 0u) << cif;
  EXPECT_NE(cif.find("\n_diffrn_reflns_number"), std::string::npos) << cif;
  const std::string exp = f.read("small/run.exp");
  EXPECT_NE(exp.find("PARITY 1,1,1,1\nBLAXES 1,2,3\n\n\n"), std::string::npos) << exp;
  EXPECT_EQ(exp.find("an earlier day"), std::string::npos) << exp;
  EXPECT_EQ(files_in(f.path("small")),
            (std::vector<std::string>{"alanine.par", "alanine.rfl", "alanine_kalvoro.cif", "run.exp"}));
}

// Starts the program on a script in the folder, as SessionFolder::run does,
// without waiting for it.
pid_t start_program(const SessionFolder& f, const std::string& script) {
  f.write("session.script", script);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(f.dir().c_str()) != 0) ::_exit(127);
    ::setenv("HOME", f.dir().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    ::execl("./kalvoro", "kalvoro", "--script", "session.script", "--transcript", "transcript.txt",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The size of the file the export writes beside name ("." name ".kalvoro-..."),
// -1 while there is none.
long long beside_size(const std::string& dir, const std::string& name) {
  for (const std::string& n : files_in(dir)) {
    if (n.rfind("." + name + ".kalvoro-", 0) == 0) {
      struct stat st {};
      if (::stat((dir + n).c_str(), &st) == 0) return st.st_size;
    }
  }
  return -1;
}

// A kill during a large export once left a part of the new file under the
// name (1 to 16 MB of 30), which later read as a shorter data set. Killed at
// several moments, the name holds the old file or the whole new one.
TEST(WholeFileSession, AKilledExportLeavesTheOldFileOrTheWholeNewOne) {
  SessionFolder f;
  kalvoro_test::ReductionSpec spec;
  spec.reflections = 8000;
  spec.nsteps = 200;
  kalvoro_test::write_reduction_set(f.path("big.rfl"), f.path("big.par"), spec);
  const std::string old = f.read("alanine.rfl");
  const std::string script = start("big.rfl", "big.par") + export_to("out.rfl", true) +
                             "expect box \"KALVORO\" \"Standard data file written successfully\"\n" + EXIT;

  // The whole new file, from a run left alone.
  f.write("out.rfl", old);
  const SessionResult whole_run = f.run(script);
  ASSERT_EQ(whole_run.status, 0) << whole_run.output << whole_run.transcript;
  const std::string whole = f.read("out.rfl");
  ASSERT_GT(whole.size(), 10000000u);
  const std::vector<Reflection> generated = read_standard(f.read("big.rfl"));
  ASSERT_EQ(generated.size(), 8000u + 2u * 160u);
  ASSERT_TRUE(same_reflections(read_standard(whole), generated));

  int killed_mid_export = 0;
  for (double fraction : {0.0, 0.05, 0.3, 0.6, 0.9, 0.99}) {
    SCOPED_TRACE("killed at " + std::to_string(fraction) + " of the export");
    f.write("out.rfl", old);
    for (const std::string& n : files_in(f.dir()))
      if (n.rfind(".out.rfl.kalvoro-", 0) == 0) std::remove(f.path(n).c_str());
    const pid_t pid = start_program(f, script);
    ASSERT_GT(pid, 0);
    bool seen = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      const long long size = beside_size(f.dir(), "out.rfl");
      if (size >= 0 && static_cast<double>(size) >= fraction * static_cast<double>(whole.size())) {
        seen = size < static_cast<long long>(whole.size());
        break;
      }
      if (::waitpid(pid, nullptr, WNOHANG) == pid) break;  // ended before: the export is whole
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string now = f.read("out.rfl");
    EXPECT_TRUE(now == old || now == whole) << "the name holds " << now.size() << " bytes: neither the old file ("
                                            << old.size() << ") nor the new one (" << whole.size() << ")";
    if (seen && now == old) ++killed_mid_export;
  }
  // The kills must have met the export, or the test proved nothing.
  EXPECT_GE(killed_mid_export, 3);
}

// A data set that yields no reflection (every one weak, and "Skip weak
// reflns" on, as "Preprocess" leaves it) once exported its header alone as a
// data file "written successfully". It says so and writes nothing; an old
// file of the name stays as it was.
TEST(WholeFileSession, ADataSetWithoutReflectionWritesNoFile) {
  SessionFolder f;
  std::istringstream example(f.read("alanine.rfl"));
  std::string weak;
  for (std::string l; std::getline(example, l);) {
    if (l.size() >= 98 && l[0] == 'R') l[97] = 'W';  // the type, column 98 of the "R" record
    weak += l + "\n";
  }
  f.write("weak.rfl", weak);
  f.write("old.rfl", "earlier export\n");
  const std::string none = "expect box \"KALVORO\" \"The data set holds no reflection: no standard data file written\"\n";
  const SessionResult r = f.run(start("weak.rfl", "alanine.par") +
                                "menu \"Utilities/Preprocess\"\n"
                                "press \"Preprocessing Control\" \"Go\"\n"
                                "ticks until-stopped\n"
                                "expect box \"KALVORO\" \"    0 Reflections stored for fitting\"\n" +
                                export_to("new.rfl", false) + none + export_to("old.rfl", true) + none + EXIT);
  ASSERT_EQ(r.status, 0) << r.output << r.transcript;
  EXPECT_EQ(r.transcript.find("written successfully"), std::string::npos) << r.transcript;
  EXPECT_FALSE(f.exists("new.rfl"));
  EXPECT_EQ(f.read("old.rfl"), "earlier export\n");
}

}  // namespace
}  // namespace kalvoro::testing
