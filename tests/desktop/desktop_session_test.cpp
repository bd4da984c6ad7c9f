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

#include "desktop/session_fixture.h"
#include "desktop/xvfb.h"
#include "platform/frame_map.h"

namespace {

using kalvoro::platform::colour_rgb;
using kalvoro::platform::Rgb;

using kalvoro::test::BUILD;
using kalvoro::test::copy_file;
using kalvoro::test::read_file;
using kalvoro::test::run;

const std::string SHOTS = BUILD + "/desktop-screenshots";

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

// Pictures in the test's own folder: the tests of this suite run side by
// side, and one must not clear another's.
class DesktopSession : public kalvoro::test::DesktopSession {
 protected:
  void SetUp() override {
    kalvoro::test::DesktopSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    shots_ = dir_ + "/shots";
    run("mkdir -p '" + shots_ + "' '" + SHOTS + "'");
  }
  std::string shots_;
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

}  // namespace
