// The desktop program in a real X server (Xvfb): a session on the example
// data played through the FLTK windows by injected events, its master window
// pictured and checked by pixel statistics; and every window of the program
// shown once and pictured. The pictures are kept under
// <build>/desktop-screenshots/ for a reader to look at.
#include <FL/Fl_PNG_Image.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/xvfb.h"
#include "platform/frame_map.h"

namespace {

using kalvoro::platform::colour_rgb;
using kalvoro::platform::Rgb;

const std::string BUILD = KALVORO_BINARY_DIR;
const std::string SOURCE = KALVORO_SOURCE_DIR;
const std::string SHOTS = BUILD + "/desktop-screenshots";

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void copy_file(const std::string& from, const std::string& to) {
  std::ofstream(to, std::ios::binary) << std::ifstream(from, std::ios::binary).rdbuf();
}

struct Image {
  int w = 0, h = 0;
  std::vector<Rgb> px;
  const Rgb& at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// Decoded with FLTK's PNG reader: an independent check of the writer too.
Image load_png(const std::string& path) {
  Image img;
  Fl_PNG_Image png(path.c_str());
  if (png.w() <= 0 || png.h() <= 0 || png.d() < 3) return img;
  img.w = png.w();
  img.h = png.h();
  const auto* data = reinterpret_cast<const unsigned char*>(png.data()[0]);
  const int line = png.ld() ? png.ld() : img.w * png.d();
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const unsigned char* p = data + static_cast<std::size_t>(y) * line + x * png.d();
      img.px.push_back({p[0], p[1], p[2]});
    }
  return img;
}

long count(const Image& img, int y0, int y1, Rgb colour) {
  long n = 0;
  for (int y = std::max(0, y0); y < std::min(img.h, y1); ++y)
    for (int x = 0; x < img.w; ++x) n += img.at(x, y) == colour;
  return n;
}

// Pixels much darker than the window's grey: text and lines.
long dark(const Image& img, int y0, int y1) {
  long n = 0;
  for (int y = std::max(0, y0); y < std::min(img.h, y1); ++y)
    for (int x = 0; x < img.w; ++x) {
      const Rgb& c = img.at(x, y);
      n += c.r + c.g + c.b < 3 * 90;
    }
  return n;
}

int run(const std::string& command) {
  int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class DesktopSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kalvoro::test::Xvfb::display().empty()) GTEST_SKIP() << kalvoro::test::Xvfb::why();
    char tmpl[] = "/tmp/kalvoro-desktop-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* f : {"alanine.rfl", "alanine.par"}) copy_file(SOURCE + "/examples/" + f, dir_ + "/" + f);
    // Pictures in the test's own folder: the tests of this suite run side by
    // side, and one must not clear another's.
    shots_ = dir_ + "/shots";
    run("mkdir -p '" + shots_ + "' '" + SHOTS + "'");
  }
  void TearDown() override {
    if (!dir_.empty()) run("rm -rf '" + dir_ + "'");
  }
  // kalvoro with the display of the private X server and HOME in the
  // temporary folder (FLTK's chooser keeps its preferences there, the
  // program its defaults file).
  int kalvoro(const std::string& args, const std::string& display = kalvoro::test::Xvfb::display()) {
    return run("cd '" + dir_ + "' && env -u XDG_CONFIG_HOME HOME='" + dir_ + "' DISPLAY=" + display +
               " ASAN_OPTIONS=detect_leaks=0 '" + BUILD + "/kalvoro' " + args + " > out.txt 2>&1");
  }
  std::string dir_, shots_;
};

TEST_F(DesktopSession, TheExampleIsFittedThroughTheRealWindowsAndTheMasterWindowShowsThePlot) {
  std::ofstream(dir_ + "/session.script") << R"(open "Open Input Data File" "alanine.rfl"
press "Input Data file Format" "OK"
browse "alanine.par" title "Open Instrument Parameter File"
expect box "KALVORO" "Data File read in successfully"
menu "File/Open output file"
open "Open Output Data File" "alanine.hkl" filter 2
menu "Integrate/Auto profile fit"
press "Peak parameter default values" "Save + Exit"
set "KALVORO V3.5" "ISEQ =" 3 confirm      # typed into the field and Enter
expect value "KALVORO V3.5" "ISEQ =" 3
close "Fitting Controls & Results"          # a dialogue's close box sends nothing
expect shown "Fitting Controls & Results"
press "KALVORO V3.5" "Start"
ticks 4                                   # ticks of the real timer
press "KALVORO V3.5" "Stop"
expect timer stopped
screenshot "master.png"
press "KALVORO V3.5" "Exit"
close                                     # the master window's close box asks first
answer dismiss                            # Escape: No
expect shown "KALVORO V3.5"
menu "File/Exit"
answer yes
)";
  const std::string beside = BUILD + "/Kalvoro_defaults.dat";
  const bool was_beside = access(beside.c_str(), F_OK) == 0;
  const int status = kalvoro("--script session.script --desktop --screenshots '" + shots_ +
                             "' --transcript transcript.txt");
  ASSERT_EQ(status, 0) << read_file(dir_ + "/out.txt") << read_file(dir_ + "/transcript.txt");
  // The defaults file is the user's, in HOME's configuration folder; none
  // beside the program.
  const std::string defaults = read_file(dir_ + "/.config/kalvoro/Kalvoro_defaults.dat");
  EXPECT_NE(defaults.find("IN_DIR: " + dir_ + "/\r\n"), std::string::npos) << defaults;
  EXPECT_EQ(access(beside.c_str(), F_OK) == 0, was_beside) << "a defaults file was written beside the program";
  copy_file(dir_ + "/master.png", SHOTS + "/master.png");
  // Every window, box and chooser of the session, kept for a reader.
  run("rm -rf '" + SHOTS + "/session' && cp -r '" + shots_ + "' '" + SHOTS + "/session'");

  // Reflections 3 to 8: the one chosen, fitted at Start, then one a tick.
  std::ifstream hkl(dir_ + "/alanine.hkl");
  int written = 0;
  for (std::string line; std::getline(hkl, line);) ++written;
  EXPECT_EQ(written, 5);
  const std::string transcript = read_file(dir_ + "/transcript.txt");
  EXPECT_NE(transcript.find("Are you sure you want to exit the program?\" icon 1 buttons 3 -> no"), std::string::npos);

  const Image master = load_png(SHOTS + "/master.png");
  ASSERT_GT(master.w, 300) << "the master window picture cannot be read";
  ASSERT_GT(master.h, 300);
  const int bar = 25;  // menu bar and status bar, each about a text line high
  // The frame is not blank: counts in black, the profile in magenta, the
  // "Max Counts" text in red, on white.
  EXPECT_GT(count(master, bar, master.h - bar, colour_rgb(0)), master.w * master.h / 5);
  EXPECT_GT(count(master, bar, master.h - bar, colour_rgb(5)), 400) << "no profile drawn";
  EXPECT_GT(count(master, bar, master.h - bar, colour_rgb(1)), 600) << "no counts drawn";
  EXPECT_GT(count(master, bar, master.h - bar, colour_rgb(2)), 40) << "no counts text drawn";
  EXPECT_GT(count(master, bar, master.h - bar, colour_rgb(7)), 50) << "no peak markers drawn";
  // The menu bar's titles and the status bar's text.
  EXPECT_GT(dark(master, 0, bar) + count(master, 0, bar, {0x80, 0x80, 0x80}), 0);
  long menu_text = 0;
  for (int y = 0; y < bar; ++y)
    for (int x = 0; x < master.w; ++x) {
      const Rgb& c = master.at(x, y);
      menu_text += c.r < 160 && c.r == c.g && c.g == c.b;
    }
  EXPECT_GT(menu_text, 60) << "no menu titles";
  EXPECT_GT(dark(master, master.h - 20, master.h), 150) << "no status bar text";

  // Every window, box and chooser of the session was pictured once.
  for (const char* name : {"001-KALVORO-V3-5.png", "002-chooser-Open-Input-Data-File.png",
                           "003-Input-Data-file-Format.png", "004-chooser-Open-Instrument-Parameter-File.png"}) {
    const Image img = load_png(shots_ + "/" + name);
    EXPECT_GT(img.w, 50) << name;
  }
}

// Closing the master window while "Auto profile fit" runs asks the exit
// question of an idle close (on a 1024x768 screen with a window manager): No
// and the run goes on; Yes and the run ends with its summary in the log, then
// the program.
TEST_F(DesktopSession, ClosingTheMasterWindowDuringARunAsksFirstAndSumsUpTheRun) {
  kalvoro::test::XServer server("1024x768", true);
  if (server.display().empty()) GTEST_SKIP() << server.why();
  std::ofstream(dir_ + "/session.script") << R"(open "Open Input Data File" "alanine.rfl"
press "Input Data file Format" "OK"
browse "alanine.par" title "Open Instrument Parameter File"
expect box "KALVORO" "Data File read in successfully"
menu "File/Open log file"
browse "alanine" title "Open Log File"
menu "File/Open output file"
open "Open Output Data File" "alanine.hkl" filter 2
menu "Integrate/Auto profile fit"
press "Peak parameter default values" "Save + Exit"
press "KALVORO V3.5" "Start"
ticks 3
close
answer no
expect timer running
ticks 3
close
answer yes
)";
  const int status = kalvoro("--script session.script --desktop --transcript transcript.txt", server.display());
  ASSERT_EQ(status, 0) << read_file(dir_ + "/out.txt") << read_file(dir_ + "/transcript.txt");
  const std::string transcript = read_file(dir_ + "/transcript.txt");
  const std::string question = "Are you sure you want to exit the program?\" icon 1 buttons 3 -> ";
  const auto no = transcript.find(question + "no");
  ASSERT_NE(no, std::string::npos) << transcript;
  EXPECT_NE(transcript.find(question + "yes", no), std::string::npos) << transcript;

  // Start and six ticks: seven records, and the log's counts add up to them.
  std::ifstream hkl(dir_ + "/alanine.hkl");
  int written = 0;
  for (std::string line; std::getline(hkl, line);) written += !line.empty();
  EXPECT_EQ(written, 7);
  std::istringstream log(read_file(dir_ + "/alanine.log"));
  std::string line;
  bool summary = false;
  while (std::getline(log, line) && !summary) summary = line.find("SUMMARY OF REFLECTIONS FIT WITH AUTOFIT UTILITY") != std::string::npos;
  ASSERT_TRUE(summary) << read_file(dir_ + "/alanine.log");
  while (std::getline(log, line) && line.find("REFLECTIONS AS CLASSIFIED BY INTEGRATION") == std::string::npos) {
  }
  std::getline(log, line);  // the data file
  int counted = 0;
  for (int i = 0; i < 11 && std::getline(log, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    ++i;
    ASSERT_GE(line.size(), 5u) << line;
    counted += std::stoi(line.substr(line.size() - 5));
  }
  EXPECT_EQ(counted, 7);
}

// The program as a user at the keyboard drives it (keys typed with xdotool
// into the window the window manager has focused, on a 1024x768 screen with
// openbox): Enter on the "OK" of "Input Data file Format" takes the preset
// layout, Enter on the "OK" of "Diffractometer constants" closes it, the
// arrows and Space in "Output Format" leave its choice alone, Escape is
// "Quit", and the window manager's close (Alt+F4) asks the exit question.
class KeyboardSession : public DesktopSession {
 protected:
  void SetUp() override {
    DesktopSession::SetUp();
    if (IsSkipped()) return;
    if (!kalvoro::test::installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    server_ = std::make_unique<kalvoro::test::XServer>("1024x768", true);
    if (server_->display().empty()) GTEST_SKIP() << server_->why();
    if (!server_->window_manager()) GTEST_SKIP() << "openbox is not installed";
  }
  std::string on_display(const std::string& command) { return "DISPLAY=" + server_->display() + " " + command; }
  // The windows shown and the one with the keyboard, for a failure message.
  std::string windows() {
    const std::string list = dir_ + "/windows.txt";
    run(on_display("(xdotool search --onlyvisible --name '.' getwindowname %@; echo focus:; xdotool getwindowfocus "
                   "getwindowname) > '" + list + "' 2>&1"));
    return read_file(list);
  }
  // Waits until a window of that title is shown and has the keyboard, for at
  // most ten seconds.
  bool shown(const std::string& title, int seconds = 10) {
    if (run(on_display("timeout " + std::to_string(seconds) + " xdotool search --sync --onlyvisible --name '^" + title +
                       "$' > /dev/null 2>&1")) != 0)
      return false;
    for (int i = 0; i < 50; ++i) {
      if (run(on_display("xdotool getwindowfocus getwindowname 2>/dev/null | grep -qx '" + title + "'")) == 0) return true;
      usleep(100000);
    }
    return false;
  }
  // Waits until no window of that title is shown, for at most five seconds.
  bool gone(const std::string& title) {
    for (int i = 0; i < 50; ++i) {
      if (run(on_display("xdotool search --onlyvisible --name '^" + title + "$' > /dev/null 2>&1")) != 0) return true;
      usleep(100000);
    }
    return false;
  }
  void keys(const std::string& keys) { run(on_display("xdotool key --delay 40 " + keys)); }
  // A menu entry picked from the keyboard once the master window has the
  // keyboard again: a loaded machine can be slow to hand it back after a
  // dialogue closes, and keys typed before would reach no window.
  bool from_menu(const std::string& keys_to_entry) {
    if (!shown("KALVORO V3.5")) return false;
    keys(keys_to_entry);
    return true;
  }
  void type(const std::string& text) { run(on_display("xdotool type --delay 20 '" + text + "'")); }
  // The program started plainly, as from a desktop; its exit status in status.txt.
  void start() {
    run("cd '" + dir_ + "' && (env -u XDG_CONFIG_HOME HOME='" + dir_ + "' DISPLAY=" + server_->display() +
        " ASAN_OPTIONS=detect_leaks=0 '" + BUILD + "/kalvoro' > out.txt 2>&1; echo $? > status.txt) &");
  }
  // The exit status once the program has ended, "" when it has not in ten seconds.
  std::string status() {
    for (int i = 0; i < 100 && access((dir_ + "/status.txt").c_str(), F_OK) != 0; ++i) usleep(100000);
    return read_file(dir_ + "/status.txt");
  }
  // From the start-up chooser to the master window with the example read,
  // by the keys alone.
  void read_the_example() {
    ASSERT_TRUE(shown("Open Input Data File"));
    type("alanine.rfl");
    keys("Return");
    ASSERT_TRUE(shown("Input Data file Format"));
    keys("Return");
    ASSERT_TRUE(shown("Open Instrument Parameter File"));
    type("alanine.par");
    keys("Return");
    ASSERT_TRUE(shown("KALVORO"));  // "Data File read in successfully"
    keys("Return");
    ASSERT_TRUE(shown("KALVORO V3.5")) << "the keyboard is not in the master window after the box\n" << windows();
  }
  // The "File" menu's entries, from the top: "Open output file" is the
  // third, "Exit" the eighth.
  static std::string file_entry(int n) {
    std::string k = "alt+f";
    for (int i = 0; i < n; ++i) k += " Down";
    return k + " Return";
  }
  std::unique_ptr<kalvoro::test::XServer> server_;
};

TEST_F(KeyboardSession, EnterSpaceEscapeAndTheWindowManagersCloseDoWhatTheySay) {
  run("cd '" + dir_ + "' && (env -u XDG_CONFIG_HOME HOME='" + dir_ + "' DISPLAY=" + server_->display() +
      " ASAN_OPTIONS=detect_leaks=0 '" + BUILD + "/kalvoro' > out.txt 2>&1; echo $? > status.txt) &");
  ASSERT_TRUE(shown("Open Input Data File"));
  type("alanine.rfl");
  keys("Return");
  ASSERT_TRUE(shown("Input Data file Format"));
  keys("Return");
  ASSERT_TRUE(shown("Open Instrument Parameter File")) << "Enter on \"OK\" does not take the layout";
  type("alanine.par");
  keys("Return");
  ASSERT_TRUE(shown("KALVORO"));  // "Data File read in successfully"
  keys("Return");
  ASSERT_TRUE(gone("KALVORO"));

  // "Parameters" is the fourth menu title: Pkvals, Diffractometer, Backgrounds, Output format.
  const std::string parameters = "alt+f Right Right Right";
  ASSERT_TRUE(from_menu(parameters + " Down Down Return"));
  ASSERT_TRUE(shown("Diffractometer constants"));
  keys("Return");
  EXPECT_TRUE(gone("Diffractometer constants")) << "Enter on \"OK\" does not close it";
  ASSERT_TRUE(from_menu(parameters + " Down Down Down Down Return"));
  ASSERT_TRUE(shown("Output Format")) << windows();
  keys("Up Left space");  // the focus moves off "Save + Exit" to a button, never onto a format
  EXPECT_TRUE(gone("Output Format"));
  ASSERT_TRUE(from_menu(parameters + " Down Return"));
  ASSERT_TRUE(shown("Peak parameter default values"));
  keys("Escape");
  EXPECT_TRUE(gone("Peak parameter default values")) << "Escape is not \"Quit\"";

  ASSERT_TRUE(from_menu("alt+F4"));  // openbox's close of the master window
  ASSERT_TRUE(shown("KALVORO")) << "no exit question";
  keys("Return");
  for (int i = 0; i < 100 && access((dir_ + "/status.txt").c_str(), F_OK) != 0; ++i) usleep(100000);
  EXPECT_EQ(read_file(dir_ + "/status.txt"), "0\n") << read_file(dir_ + "/out.txt");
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

// "Auto profile fit" on the example played headless in the folder, writing
// alanine.int; run stands between "Start" and the program's end.
bool headless_run(const std::string& folder, const std::string& run_items) {
  run("mkdir -p '" + folder + "' && cp '" + SOURCE + "/examples/alanine.rfl' '" + SOURCE + "/examples/alanine.par' '" +
      folder + "/'");
  std::ofstream(folder + "/session.script") << R"(open "Open Input Data File" "alanine.rfl"
press "Input Data file Format" "OK"
browse "alanine.par" title "Open Instrument Parameter File"
expect box "KALVORO" "Data File read in successfully"
menu "Integrate/Auto profile fit"
answer yes
open "Open Output Data File" "alanine.int"
press "Peak parameter default values" "Save + Exit"
press "KALVORO V3.5" "Start"
)" << run_items << R"(menu "File/Exit"
answer yes
)";
  const bool ok = run("cd '" + folder + "' && env -u XDG_CONFIG_HOME HOME='" + folder + "' '" + BUILD +
                      "/kalvoro' --script session.script > out.txt 2>&1") == 0;
  if (!ok) ADD_FAILURE() << read_file(folder + "/out.txt");
  return ok;
}

// The example from the start-up chooser to the end of "Auto profile fit",
// by the keys alone (no key of the window manager): after "Save + Exit" the
// keyboard is back in the master window, on "Exit"; Shift+Tab takes it to
// "Start" and Enter there starts the run. The integrated data file holds
// what the same session writes headless.
TEST_F(KeyboardSession, TheExampleRunsFromTheKeyboardAloneToTheEndOfAuto) {
  start();
  read_the_example();
  // "Integrate" is the second menu title, "Auto profile fit" its second entry.
  keys("alt+f Right Down Down Return");
  ASSERT_TRUE(shown("KALVORO")) << "no question for an output file\n" << windows();  // "No output datafile is open..."
  keys("Return");
  ASSERT_TRUE(shown("Open Output Data File"));
  type("alanine.int");
  keys("Return");
  ASSERT_TRUE(shown("Peak parameter default values"));
  keys("Return");
  ASSERT_TRUE(shown("KALVORO V3.5")) << "the keyboard is not back in the master window after \"Save + Exit\"\n"
                                     << windows();
  keys("shift+Tab Return");  // "Start"
  // One reflection a tick to the end of the data.
  ASSERT_TRUE(shown("KALVORO", 120)) << "no \"End of File\"\n" << windows();
  keys("Return");
  ASSERT_TRUE(from_menu(file_entry(8)));
  ASSERT_TRUE(shown("KALVORO"));  // the exit question
  keys("Return");
  EXPECT_EQ(status(), "0\n") << read_file(dir_ + "/out.txt");

  std::string fault;
  const std::vector<RfineRecord> records = rfine_records(dir_ + "/alanine.int", fault);
  ASSERT_TRUE(fault.empty()) << fault;
  EXPECT_GT(records.size(), 300u) << "the run did not go through the example's reflections";
  // The same session headless.
  const std::string headless = dir_ + "/headless";
  ASSERT_TRUE(headless_run(headless, "ticks until-stopped\nexpect box \"KALVORO\" \"End of File\"\n"));
  EXPECT_EQ(read_file(dir_ + "/alanine.int"), read_file(headless + "/alanine.int"));
}

// An existing integrated data file, "File/Open output file", Tab to "No"
// and Enter in "Output file already exists: Overwrite (YES) or Append (No)":
// the file is appended to, its records kept. Tab to "No" and Enter in the
// exit question: the program goes on.
TEST_F(KeyboardSession, TabToNoAndEnterAnswerNoInTheQuestions) {
  // Three records of the example's first reflections.
  ASSERT_TRUE(headless_run(dir_ + "/before", "ticks 2\npress \"KALVORO V3.5\" \"Stop\"\npress \"KALVORO V3.5\" \"Exit\"\n"));
  const std::string kept = read_file(dir_ + "/before/alanine.int");
  std::string fault;
  const std::vector<RfineRecord> before = rfine_records(dir_ + "/before/alanine.int", fault);
  ASSERT_TRUE(fault.empty()) << fault;
  ASSERT_EQ(before.size(), 3u) << kept;
  copy_file(dir_ + "/before/alanine.int", dir_ + "/alanine.int");
  start();
  read_the_example();
  keys(file_entry(3));
  ASSERT_TRUE(shown("Open Output Data File")) << windows();
  type("alanine.int");
  keys("Return");
  ASSERT_TRUE(shown("Open output file")) << "no overwrite question\n" << windows();
  keys("Tab Return");
  ASSERT_TRUE(gone("Open output file"));
  ASSERT_TRUE(from_menu(file_entry(8)));
  ASSERT_TRUE(shown("KALVORO"));
  keys("Tab Return");
  ASSERT_TRUE(gone("KALVORO"));
  EXPECT_EQ(access((dir_ + "/status.txt").c_str(), F_OK), -1) << "\"No\" ended the program";
  ASSERT_TRUE(from_menu(file_entry(8))) << "the keyboard is not back in the master window\n" << windows();
  ASSERT_TRUE(shown("KALVORO"));
  keys("Return");
  EXPECT_EQ(status(), "0\n") << read_file(dir_ + "/out.txt");
  const std::vector<RfineRecord> records = rfine_records(dir_ + "/alanine.int", fault);
  ASSERT_TRUE(fault.empty()) << fault;
  ASSERT_EQ(records.size(), before.size()) << "the file lost its records: \"Yes\" emptied it\n"
                                           << read_file(dir_ + "/alanine.int");
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].h, before[i].h);
    EXPECT_EQ(records[i].k, before[i].k);
    EXPECT_EQ(records[i].l, before[i].l);
    EXPECT_EQ(records[i].intensity, before[i].intensity);
  }
  EXPECT_EQ(read_file(dir_ + "/alanine.int"), kept);
}

// "Calc UB" with "Symmetry constrained" on and no crystal system chosen:
// after the box "Choose a crystal system ..." the keyboard is back in "Unit
// Cell Refinement", on the toggle the user left; Tab reaches the list of
// crystal systems, the arrows choose one there, and Enter refines.
TEST_F(KeyboardSession, AfterTheCrystalSystemBoxTheKeysGoOnInUnitCellRefinement) {
  start();
  read_the_example();
  // "Utilities": "Preprocess" first, "Calc UB" third.
  keys("alt+f Right Right Down Return");
  ASSERT_TRUE(shown("Preprocessing Control")) << windows();
  keys("Return");  // "Go"
  ASSERT_TRUE(shown("KALVORO", 120)) << windows();  // the end of the data
  keys("Return");
  ASSERT_TRUE(shown("KALVORO")) << windows();  // "  143 Reflections stored for fitting"
  keys("Return");
  ASSERT_TRUE(from_menu("alt+f Right Right Down Down Down Return"));
  ASSERT_TRUE(shown("Unit Cell Refinement")) << windows();
  keys("Tab space Return");  // "Symmetry constrained" on, then "Refine"
  ASSERT_TRUE(shown("Kalvoro")) << "no box asks for a crystal system\n" << windows();
  keys("Return");
  ASSERT_TRUE(shown("Unit Cell Refinement")) << "the keyboard is not back in \"Unit Cell Refinement\"\n" << windows();
  // "Refine crystal offsets", "Refine omega zero", the list.
  keys("Tab Tab Tab Down Return");
  ASSERT_TRUE(shown("Cell Refinement Results")) << "no crystal system was chosen from the keys\n" << windows();
  keys("Return");
  ASSERT_TRUE(from_menu(file_entry(8)));
  ASSERT_TRUE(shown("KALVORO"));
  keys("Return");
  EXPECT_EQ(status(), "0\n") << read_file(dir_ + "/out.txt");
}

}  // namespace
