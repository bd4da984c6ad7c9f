// The program as a user at the keyboard drives it: started plainly, keys
// typed with xdotool into the window the window manager has focused, on a
// 1024x768 screen with openbox. Each key waits for the window it is meant
// for to be on the screen with the keyboard, and a key that closes a window
// waits for that very window to be gone, so that the next window of the same
// title ("KALVORO" boxes follow each other) is not taken for it; the waits
// last as long as the program works towards them, however loaded the
// machine, and a failure lists the windows on the screen and what the
// program printed.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool are macros

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/session_fixture.h"
#include "desktop/x_windows.h"
#include "desktop/xvfb.h"

namespace {

using kalvoro::test::BUILD;
using kalvoro::test::copy_file;
using kalvoro::test::read_file;
using kalvoro::test::run;
using kalvoro::test::SOURCE;

class KeyboardSession : public kalvoro::test::DesktopSession {
 protected:
  void SetUp() override {
    DesktopSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!kalvoro::test::installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    if (!kalvoro::test::installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    server_ = std::make_unique<kalvoro::test::XServer>("1024x768", true);
    if (server_->display().empty()) GTEST_SKIP() << server_->why();
    ASSERT_TRUE(server_->window_manager()) << "openbox did not take over the screen";
    x_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(x_, nullptr);
    kalvoro::test::tolerate_vanished_windows();
    // The pointer out of the way, in the screen's far corner: a menu that
    // opens under it would take the item under it for the one chosen, in
    // place of the one the arrows reached, whenever the menu comes late.
    XWarpPointer(x_, 0, DefaultRootWindow(x_), 0, 0, 0, 0, 1023, 767);
    XSync(x_, False);
  }
  void TearDown() override {
    if (pid_ > 0 && !ended()) kill(pid_, SIGKILL);  // a test that failed half-way
    if (x_) XCloseDisplay(x_);
    DesktopSession::TearDown();
  }

  // The program started plainly, as from a desktop; its process id in
  // pid.txt, its exit status in status.txt.
  void start() {
    std::ofstream(dir_ + "/start.sh") << "echo $$ > pid.txt\nexec " << kalvoro_command(server_->display()) << "\n";
    run("cd '" + dir_ + "' && (sh start.sh > out.txt 2>&1; echo $? > status.txt) &");
    ASSERT_TRUE(kalvoro::test::until([&] { return !read_file(dir_ + "/pid.txt").empty(); }));
    pid_ = std::stoi(read_file(dir_ + "/pid.txt"));
  }
  bool ended() const { return access((dir_ + "/status.txt").c_str(), F_OK) == 0; }
  // The processor time the program has used, in clock ticks; -1 once it has ended.
  long worked() const {
    std::istringstream stat(read_file("/proc/" + std::to_string(pid_) + "/stat"));
    std::string field;
    long utime = -1, stime = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    return utime < 0 ? -1 : utime + stime;
  }
  // Whether the state comes while the program works towards it: false once
  // the program has ended without it, or has used no processor time for
  // half a minute (it waits for a key that went astray); ten minutes at most.
  bool comes(const std::function<bool()>& state) const {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto last_work = start;
    long work = worked();
    for (;;) {
      if (state()) return true;
      if (ended()) return state();
      const auto now = clock::now();
      if (const long w = worked(); w != work) {
        work = w;
        last_work = now;
      }
      if (now - last_work > std::chrono::seconds(30) || now - start > std::chrono::minutes(10)) return false;
      usleep(20000);
    }
  }
  // The windows on the screen and what the program printed, for a failure message.
  std::string windows() const {
    return kalvoro::test::describe_windows(x_) + (ended() ? "the program ended with status " + read_file(dir_ + "/status.txt") : "the program runs\n") +
           "its output:\n" + read_file(dir_ + "/out.txt");
  }
  // Waits until a window of that title is on the screen with the keyboard.
  bool shown(const std::string& title) const {
    return comes([&] {
      const Window w = kalvoro::test::keyboard_window(x_);
      return w && kalvoro::test::viewable(x_, w) && kalvoro::test::window_name(x_, w) == title;
    });
  }
  void keys(const std::string& keys) const {
    run("DISPLAY=" + server_->display() + " xdotool key --delay 40 " + keys);
  }
  void type(const std::string& text) const {
    run("DISPLAY=" + server_->display() + " xdotool type --delay 20 '" + text + "'");
  }
  // Keys typed into the window that has the keyboard, which they close: true
  // once that window is gone (or the program has ended).
  bool closes(const std::string& keys_typed) const {
    const Window w = kalvoro::test::keyboard_window(x_);
    keys(keys_typed);
    return w && comes([&] { return !kalvoro::test::viewable(x_, w) || ended(); });
  }
  // The entry of the menu bar's title picked from the keyboard once the
  // master window has it: Alt+F opens the first title ("File"), Right the
  // next, Down goes to the next entry, Return picks it. A loaded program
  // takes keys typed ahead all at once, and FLTK's menu bar follows no title
  // changed before the menu of the last one is built: each Right waits for
  // the menu it opens.
  bool menu(int title, int entry) const {
    if (!shown("KALVORO V3.5")) return false;
    std::vector<Window> open = kalvoro::test::popups(x_);
    keys("alt+f");
    for (int t = 1;; ++t) {
      if (!comes([&] {
            const std::vector<Window> now = kalvoro::test::popups(x_);
            return !now.empty() && now != open;
          }))
        return false;
      if (t >= title) break;
      open = kalvoro::test::popups(x_);
      keys("Right");
    }
    std::string to_entry;
    for (int i = 0; i < entry; ++i) to_entry += "Down ";
    keys(to_entry + "Return");
    return true;
  }
  // The exit status once the program has ended, "" when it does not end.
  std::string status() const { return comes([&] { return ended(); }) ? read_file(dir_ + "/status.txt") : ""; }
  // From the start-up chooser to the master window with the example read,
  // by the keys alone.
  void read_the_example() {
    ASSERT_TRUE(shown("Open Input Data File")) << windows();
    type("alanine.rfl");
    ASSERT_TRUE(closes("Return")) << windows();
    ASSERT_TRUE(shown("Input Data file Format")) << windows();
    ASSERT_TRUE(closes("Return")) << "Enter on \"OK\" does not take the layout\n" << windows();
    ASSERT_TRUE(shown("Open Instrument Parameter File")) << windows();
    type("alanine.par");
    ASSERT_TRUE(closes("Return")) << windows();
    ASSERT_TRUE(shown("KALVORO")) << windows();  // "Data File read in successfully"
    ASSERT_TRUE(closes("Return")) << windows();
    ASSERT_TRUE(shown("KALVORO V3.5")) << "the keyboard is not in the master window after the box\n" << windows();
  }
  // Leaves by the "File" menu's "Exit" and the exit question's Yes; the exit status.
  std::string leave() {
    if (!menu(FILE_MENU, EXIT) || !shown("KALVORO") || !closes("Return")) return "no exit\n" + windows();
    return status();
  }
  // The menu bar's titles and the entries used, from the left and from the top.
  enum Title { FILE_MENU = 1, INTEGRATE_MENU, UTILITIES_MENU, PARAMETERS_MENU };
  enum Entry { OPEN_OUTPUT_FILE = 3, WRITE_STD_DATAFILE = 7, EXIT = 8, AUTO_PROFILE_FIT = 2, PREPROCESS = 1,
               CALC_UB = 3, PKVALS = 1, DIFFRACTOMETER = 2, OUTPUT_FORMAT = 4 };

  std::unique_ptr<kalvoro::test::XServer> server_;
  Display* x_ = nullptr;
  pid_t pid_ = 0;
};

// Enter on the "OK" of "Input Data file Format" takes the preset layout,
// Enter on the "OK" of "Diffractometer constants" closes it, the arrows and
// Space in "Output Format" leave its choice alone, Escape is "Quit", and the
// window manager's close (Alt+F4) asks the exit question.
TEST_F(KeyboardSession, EnterSpaceEscapeAndTheWindowManagersCloseDoWhatTheySay) {
  start();
  read_the_example();
  ASSERT_TRUE(menu(PARAMETERS_MENU, DIFFRACTOMETER)) << windows();
  ASSERT_TRUE(shown("Diffractometer constants")) << windows();
  EXPECT_TRUE(closes("Return")) << "Enter on \"OK\" does not close it\n" << windows();
  ASSERT_TRUE(menu(PARAMETERS_MENU, OUTPUT_FORMAT)) << windows();
  ASSERT_TRUE(shown("Output Format")) << windows();
  // The focus moves off "Save + Exit" to a button, never onto a format.
  EXPECT_TRUE(closes("Up Left space")) << windows();
  ASSERT_TRUE(menu(PARAMETERS_MENU, PKVALS)) << windows();
  ASSERT_TRUE(shown("Peak parameter default values")) << windows();
  EXPECT_TRUE(closes("Escape")) << "Escape is not \"Quit\"\n" << windows();

  ASSERT_TRUE(shown("KALVORO V3.5")) << windows();
  keys("alt+F4");  // openbox's close of the master window
  ASSERT_TRUE(shown("KALVORO")) << "no exit question\n" << windows();
  keys("Return");
  EXPECT_EQ(status(), "0\n") << windows();
  // The layout chosen (Standard, 1) and the output format left as it was (Rfine, 1).
  const std::string defaults = read_file(dir_ + "/.config/kalvoro/Kalvoro_defaults.dat");
  EXPECT_NE(defaults.find("FORMATS:     1    1\r\n"), std::string::npos) << defaults;
}

// The integrated data file's records as a reader of the Rfine layout sees
// them: h, k, l in the first twelve columns (3I4), then the intensity.
struct RfineRecord {
  int h = 0, k = 0, l = 0;
  double intensity = 0;
};
std::vector<RfineRecord> rfine_records(const std::string& path, std::string& fault) {
  std::vector<RfineRecord> out;
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    RfineRecord r;
    std::istringstream hkl(line.substr(0, 12));
    std::istringstream rest(line.size() > 12 ? line.substr(12) : std::string());
    if (line.size() < 20 || !(hkl >> r.h >> r.k >> r.l) || !(rest >> r.intensity)) {
      fault = "line " + std::to_string(n) + " is no record: " + line;
      return out;
    }
    out.push_back(r);
  }
  return out;
}

const char* const SAVE_AND_EXIT = "press \"Peak parameter default values\" \"Save + Exit\"\n";

// "Auto profile fit" on the example played headless in the folder, writing
// alanine.int: peak_items answer "Peak parameter default values", run_items
// stand between "Start" and the program's end.
bool headless_run(const std::string& folder, const std::string& peak_items, const std::string& run_items) {
  run("mkdir -p '" + folder + "' && cp '" + SOURCE + "/examples/alanine.rfl' '" + SOURCE + "/examples/alanine.par' '" +
      folder + "/'");
  std::ofstream(folder + "/session.script") << R"(open "Open Input Data File" "alanine.rfl"
press "Input Data file Format" "OK"
browse "alanine.par" title "Open Instrument Parameter File"
expect box "KALVORO" "Data File read in successfully"
menu "Integrate/Auto profile fit"
answer yes
open "Open Output Data File" "alanine.int"
)" << peak_items << "press \"KALVORO V3.5\" \"Start\"\n"
                                            << run_items << R"(menu "File/Exit"
answer yes
)";
  const bool ok = run("cd '" + folder + "' && env -u XDG_CONFIG_HOME HOME='" + folder + "' '" + BUILD +
                      "/kalvoro' --script session.script > out.txt 2>&1") == 0;
  if (!ok) ADD_FAILURE() << read_file(folder + "/out.txt");
  return ok;
}

// The example from the start-up chooser to the end of "Auto profile fit",
// by the keys alone (no key of the window manager): in "Peak parameter
// default values" Tab to the alpha1 wavelength, 0.71073 (Mo K-alpha1 of
// another table than the parameter file's 0.70930) and Return press "Save +
// Exit" with it taken; the keyboard is then back in the master window, on
// "Exit"; Shift+Tab takes it to "Start" and Enter there starts the run. The
// integrated data file holds what the same session writes headless, where
// Enter after the value typed is Enter too, and not what it writes with the
// parameter file's wavelength.
TEST_F(KeyboardSession, TheExampleRunsFromTheKeyboardAloneToTheEndOfAuto) {
  start();
  read_the_example();
  ASSERT_TRUE(menu(INTEGRATE_MENU, AUTO_PROFILE_FIT)) << windows();
  ASSERT_TRUE(shown("KALVORO")) << "no question for an output file\n" << windows();  // "No output datafile is open..."
  ASSERT_TRUE(closes("Return")) << windows();
  ASSERT_TRUE(shown("Open Output Data File")) << windows();
  type("alanine.int");
  ASSERT_TRUE(closes("Return")) << windows();
  ASSERT_TRUE(shown("Peak parameter default values")) << windows();
  keys("Tab Tab Tab Tab Tab");  // a, b, Eta, Iratio, alpha1
  type("0.71073");
  ASSERT_TRUE(closes("Return")) << "Return in the wavelength field does not press \"Save + Exit\"\n" << windows();
  ASSERT_TRUE(shown("KALVORO V3.5")) << "the keyboard is not back in the master window after \"Save + Exit\"\n"
                                     << windows();
  keys("shift+Tab Return");  // "Start"
  // One reflection a tick to the end of the data.
  ASSERT_TRUE(shown("KALVORO")) << "no \"End of File\"\n" << windows();
  ASSERT_TRUE(closes("Return")) << windows();
  EXPECT_EQ(leave(), "0\n") << windows();

  std::string fault;
  const std::vector<RfineRecord> records = rfine_records(dir_ + "/alanine.int", fault);
  ASSERT_TRUE(fault.empty()) << fault;
  EXPECT_GT(records.size(), 300u) << "the run did not go through the example's reflections";
  // The same session headless, with the wavelength typed and with the parameter file's.
  const std::string to_the_end = "ticks until-stopped\nexpect box \"KALVORO\" \"End of File\"\n";
  const std::string headless = dir_ + "/headless", own = dir_ + "/parameter-file";
  ASSERT_TRUE(headless_run(headless, "set \"Peak parameter default values\" \"Wavelengths\" 0.71073 confirm\n",
                           to_the_end));
  ASSERT_TRUE(headless_run(own, SAVE_AND_EXIT, to_the_end));
  const std::string written = read_file(dir_ + "/alanine.int");
  EXPECT_TRUE(written == read_file(headless + "/alanine.int")) << "not what the session writes headless";
  EXPECT_FALSE(written == read_file(own + "/alanine.int")) << "the wavelength typed was not taken";
}

// Return alone in the questions that would empty or replace a file of the
// user's keeps it: "Output file already exists: Overwrite (YES) or Append
// (No)" appends (an existing integrated data file), "This file already
// exists: replace it?" of "Write Std datafile" declines; both files read
// back unchanged. Tab to "No" and Enter in the exit question: the program
// goes on.
TEST_F(KeyboardSession, AReflexiveReturnKeepsTheFileTheQuestionWouldEmpty) {
  // Three records of the example's first reflections.
  ASSERT_TRUE(headless_run(dir_ + "/before", SAVE_AND_EXIT,
                           "ticks 2\npress \"KALVORO V3.5\" \"Stop\"\npress \"KALVORO V3.5\" \"Exit\"\n"));
  const std::string kept = read_file(dir_ + "/before/alanine.int");
  std::string fault;
  ASSERT_EQ(rfine_records(dir_ + "/before/alanine.int", fault).size(), 3u) << kept << fault;
  copy_file(dir_ + "/before/alanine.int", dir_ + "/alanine.int");
  const std::string standard = "a standard data file of the user's\n";
  std::ofstream(dir_ + "/kept.rfl") << standard;

  start();
  read_the_example();
  ASSERT_TRUE(menu(FILE_MENU, OPEN_OUTPUT_FILE)) << windows();
  ASSERT_TRUE(shown("Open Output Data File")) << windows();
  type("alanine.int");
  ASSERT_TRUE(closes("Return")) << windows();
  ASSERT_TRUE(shown("Open output file")) << "no overwrite question\n" << windows();
  ASSERT_TRUE(closes("Return")) << windows();
  EXPECT_EQ(read_file(dir_ + "/alanine.int"), kept) << "Return in the overwrite question emptied the file";
  ASSERT_TRUE(menu(FILE_MENU, WRITE_STD_DATAFILE)) << windows();
  ASSERT_TRUE(shown("Create Standard Data File")) << windows();
  type("kept.rfl");
  ASSERT_TRUE(closes("Return")) << windows();
  ASSERT_TRUE(shown("Create Standard Data File")) << "no question whether to replace the file\n" << windows();
  ASSERT_TRUE(closes("Return")) << windows();
  EXPECT_EQ(read_file(dir_ + "/kept.rfl"), standard) << "Return replaced the standard data file";
  ASSERT_TRUE(menu(FILE_MENU, EXIT)) << windows();
  ASSERT_TRUE(shown("KALVORO")) << windows();
  ASSERT_TRUE(closes("Tab Return")) << windows();
  EXPECT_FALSE(ended()) << "\"No\" ended the program";
  EXPECT_EQ(leave(), "0\n") << windows();
  // And at the program's end, which writes what is held.
  EXPECT_EQ(read_file(dir_ + "/alanine.int"), kept);
  EXPECT_EQ(read_file(dir_ + "/kept.rfl"), standard);
}

// "Calc UB" with "Symmetry constrained" on and no crystal system chosen:
// after the box "Choose a crystal system ..." the keyboard is back in "Unit
// Cell Refinement", on the toggle the user left; Tab reaches the list of
// crystal systems, the arrows choose one there, and Enter refines.
TEST_F(KeyboardSession, AfterTheCrystalSystemBoxTheKeysGoOnInUnitCellRefinement) {
  start();
  read_the_example();
  ASSERT_TRUE(menu(UTILITIES_MENU, PREPROCESS)) << windows();
  ASSERT_TRUE(shown("Preprocessing Control")) << windows();
  ASSERT_TRUE(closes("Return")) << windows();       // "Go"
  ASSERT_TRUE(shown("KALVORO")) << windows();       // the end of the data
  ASSERT_TRUE(closes("Return")) << windows();
  ASSERT_TRUE(shown("KALVORO")) << windows();       // "  143 Reflections stored for fitting"
  ASSERT_TRUE(closes("Return")) << windows();
  ASSERT_TRUE(menu(UTILITIES_MENU, CALC_UB)) << windows();
  ASSERT_TRUE(shown("Unit Cell Refinement")) << windows();
  keys("Tab space Return");  // "Symmetry constrained" on, then "Refine"
  ASSERT_TRUE(shown("Kalvoro")) << "no box asks for a crystal system\n" << windows();
  ASSERT_TRUE(closes("Return")) << windows();
  ASSERT_TRUE(shown("Unit Cell Refinement")) << "the keyboard is not back in \"Unit Cell Refinement\"\n" << windows();
  // "Refine crystal offsets", "Refine omega zero", the list.
  keys("Tab Tab Tab Down Return");
  ASSERT_TRUE(shown("Cell Refinement Results")) << "no crystal system was chosen from the keys\n" << windows();
  ASSERT_TRUE(closes("Return")) << windows();
  EXPECT_EQ(leave(), "0\n") << windows();
}

}  // namespace
