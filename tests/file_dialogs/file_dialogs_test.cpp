// The kit-browser dialogues (log, parameter, experiment and profile files) and
// the data-file dialogue: start folders, proposals, extensions, failed opens
// and what a cancel leaves open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "file_dialogs/file_dialogs.h"
#include "data/read_datafile.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "records/records.h"
#include "support/files.h"
#include "support/gui_fixture.h"
#include "support/scratch_folder.h"
#include "textio/channels.h"

namespace kalvoro {
namespace {

using testing::slurp;

// A user who answers the browser with the names queued and records what the
// program asked: title, proposal, start folder and filters.
class BrowserUser : public platform::Backend {
 public:
  // Each browse takes the next queued answer, and an empty queue also answers "", so a test that
  // queues nothing sees every dialogue cancelled.
  std::deque<std::string> names;  // "" = cancel
  // Every request is kept in call order, cancelled ones too, so a test reads its n-th dialogue at
  // index n - 1.
  std::vector<platform::BrowseRequest> asked;
  // Code that would wait for the user throws NoUserInterface here instead of blocking the test.
  void wait_for_event() override { throw platform::NoUserInterface("no events in this test"); }
  int32 message_box(const platform::BoxRequest&) override { return GANSWER_OK; }
  bool open_file(OpenFileName&) override { return false; }
  // The request is recorded before the answer is chosen, so a request that ends in a cancel is
  // counted as well.
  std::string browse(const platform::BrowseRequest& r) override {
    asked.push_back(r);
    if (names.empty()) return "";
    std::string n = names.front();
    names.pop_front();
    return n;
  }
};

class BrowserDialogues : public test::GuiTest {
 protected:
  // The scratch folder becomes the working directory because a bare name from the browser is
  // opened relative to it; NamesWithoutADotTakeTheExtension checks the created file at dir_
  // followed by the name.
  void SetUp() override {
    test::GuiTest::SetUp();
    folder_ = std::make_unique<testing::ScratchFolder>();
    dir_ = folder_->dir();
    ASSERT_EQ(::chdir(dir_.c_str()), 0);  // where a browser's bare name is opened
    PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
    // The dialogues reach BrowserUser only through this registration; TearDown clears it before
    // user_ goes away.
    platform::set_backend(&user_);
  }
  void TearDown() override {
    platform::set_backend(nullptr);
    // All channels are closed before the scratch folder is reset, so no file of the folder is
    // still held open when it is removed.
    textio::close_all();
    folder_.reset();
    test::GuiTest::TearDown();
  }
  std::unique_ptr<testing::ScratchFolder> folder_;
  std::string dir_;
  BrowserUser user_;
};

// With no names queued, each of the three dialogues is cancelled at once, so exactly three
// requests are recorded. An empty data folder gives HOME, or "" when HOME is unset; a set one is
// used whole.
TEST_F(BrowserDialogues, StartFoldersAreTheDataFolderOrTheHomeFolderNeverADrive) {
  const char* home = std::getenv("HOME");
  const std::string home_dir = home ? home : "";
  struct Case {
    const char* data_dir;
    std::string start;
  };
  // The data folder of the second case is longer than thirty characters, so a start folder cut
  // short would fail the comparison.
  const Case cases[] = {{"", home_dir}, {"/xtal/run5/with a rather long folder name beyond thirty/",
                                         "/xtal/run5/with a rather long folder name beyond thirty/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_dir);
    PROGRAM_STATE.DATA_DIR = c.data_dir;
    user_.asked.clear();
    int32 status = 0;
    OPEN_LOG_FILE();
    OPEN_PARAMETER_FILE(status);
    OPEN_PROFILE_FILE(status);
    ASSERT_EQ(user_.asked.size(), 3u);
    for (const auto& r : user_.asked) EXPECT_EQ(r.start_folder, c.start) << r.title;
    EXPECT_EQ(user_.asked[0].title, "Open Log File");
    EXPECT_EQ(user_.asked[0].filters, "*.log|(Log File)|*.*|(All)");
    EXPECT_EQ(user_.asked[1].title, "Open Instrument Parameter File");
    EXPECT_EQ(user_.asked[1].filters, "*.par|(Parameter File)|*.*|(All Files)");
    EXPECT_EQ(user_.asked[2].title, "Open Data File");
    EXPECT_EQ(user_.asked[2].filters, "*.dat|(Data File)|*.*|(All)");
  }
}

// ".log" is appended only when the result fits in 30 characters: 26 + 4 = 30 is taken, while 29 +
// 4 = 33 is not, so that name is opened as typed.
TEST_F(BrowserDialogues, NamesWithoutADotTakeTheExtension) {
  struct Case {
    const char* typed;
    const char* file;  // the file that was opened
  };
  const Case cases[] = {
      {"run", "run.log"},
      {"run.txt", "run.txt"},
      {"my run", "my run.log"},
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz.log"},  // 26 characters: just fits
      {"abcdefghijklmnopqrstuvwxyz123", "abcdefghijklmnopqrstuvwxyz123"},  // no room within 30: as typed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    user_.names = {c.typed};
    OPEN_LOG_FILE();
    EXPECT_EQ(PROGRAM_STATE.LOG_OPEN, 1);
    // path_of gives the name as opened, without the folder; the access check below finds the file
    // in dir_.
    EXPECT_EQ(textio::path_of(UNIT::LOG), c.file);
    textio::close(UNIT::LOG);
    EXPECT_EQ(::access((dir_ + c.file).c_str(), F_OK), 0);
  }
}

// The proposal is the data file name up to its first dot followed by ".EXP": "a.b.c" gives "a.EXP"
// and "RFLDATA" gives "EXP". With DATA_OPEN 0 nothing is proposed. No name is queued, so each call
// is cancelled with status 1.
TEST_F(BrowserDialogues, ExperimentFileProposesTheDataFileNameWithExp) {
  struct Case {
    const char* data_file;
    int32 open;
    const char* proposed;
  };
  const Case cases[] = {{"run1.dat", 1, "run1.EXP"}, {"RFLDATA", 1, "EXP"}, {"a.b.c", 1, "a.EXP"}, {"run1.dat", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_file);
    PROGRAM_STATE.DATA_FILE = c.data_file;
    PROGRAM_STATE.DATA_OPEN = c.open;
    user_.asked.clear();
    int32 status = 0;
    OPEN_EXP_FILE(status);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(user_.asked.size(), 1u);
    EXPECT_EQ(user_.asked[0].name, c.proposed);
    EXPECT_EQ(user_.asked[0].title, "Create Experiment File");
  }
}

// Three answers are given: a file that does not exist, a folder named like a parameter file, and a
// cancel. Each failed open shows the error box and asks again with an empty proposal.
TEST_F(BrowserDialogues, AFailedOpenAsksAgainAndACancelKeepsTheParameterFileReadBefore) {
  std::ofstream(dir_ + "good.par") << "ATTEN  1.0\n";
  ASSERT_TRUE(textio::open(UNIT::PARAMETERS, "good.par", textio::OpenMode::READ_ONLY));
  ::mkdir((dir_ + "folder.par").c_str(), 0700);
  user_.names = {"missing.par", "folder.par", ""};
  int32 status = 0;
  OPEN_PARAMETER_FILE(status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(user_.asked.size(), 3u);
  ASSERT_GE(platform::boxes().size(), 2u);
  EXPECT_EQ(platform::boxes()[0].title, "ERROR");
  EXPECT_EQ(platform::boxes()[0].text, "Error opening file: Try again");
  EXPECT_EQ(user_.asked[1].name, "");  // the failed name is blanked
  // The file read before is still open, where it was.
  EXPECT_TRUE(textio::is_open(UNIT::PARAMETERS));
  EXPECT_EQ(textio::path_of(UNIT::PARAMETERS), "good.par");
}

// The open-file dialogue returns paths of up to 511 characters: the data
// folder is kept whole, so the data file is read again from where it was chosen.
class DataFileDialogue : public test::GuiTest {};

// The folder is built past 400 characters from 60-character parts; leftovers of an earlier run are
// removed first. The script opens the file, checks that the Standard format is toggled on and
// accepts it, and READ_DATAFILE must then reopen it from the full path.
TEST_F(DataFileDialogue, FolderLongerThan255CharactersIsKeptWhole) {
  std::string dir = testing::own_path("_dir/");
  std::system(("rm -rf '" + dir + "'").c_str());
  const std::string top = dir;
  while (dir.size() < 400) dir += std::string(60, 'd') + "/";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream(dir + "long.rfl") << "H\nT LONG WAY\nDATA\nR     1   1   0   0    0.0000   10.0000    0.0000"
                                     "    0.0000    0.0000   1   0.02000   1.00000   0N\nS      10\n";
  PROGRAM_STATE.WORK_UNIT = UNIT::WORK;
  EXPECT_EQ(test::run_scripted("open \"Open Input Data File\" \"" + dir + "long.rfl\"\n"
                               "expect toggle \"Input Data file Format\" \"Standard\" on\n"
                               "press \"Input Data file Format\" \"OK\"\n"
                               "expect text widget 1 40 \"long.rfl\"\n",
                               [] { OPEN_INPUT_FILE(); }),
            "");
  EXPECT_EQ(PROGRAM_STATE.DATA_OPEN, 1);
  EXPECT_EQ(PROGRAM_STATE.DATA_DIR.trimmed(), dir);
  EXPECT_EQ(PROGRAM_STATE.DATA_FILE.trimmed(), "long.rfl");
  int32 status = 1;
  READ_DATAFILE(status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(textio::path_of(UNIT::WORK), dir + "long.rfl");
  EXPECT_EQ(TYPE_COUNTS.TYPE_COUNT(7), 1);
  textio::close_all();
  std::system(("rm -rf '" + top + "'").c_str());
}

}  // namespace
}  // namespace kalvoro
