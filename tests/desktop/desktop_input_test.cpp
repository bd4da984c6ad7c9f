// What the user types into the desktop windows, as key events in the private
// X server: a path typed into the file chooser (relative to the folder shown,
// absolute, a folder and then a name) opens that file; a value field refuses
// what is no number with a message and keeps its value.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool are macros

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/xvfb.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/realiser.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "platform/winapi.h"

namespace {

using namespace kalvoro;

void key(int keysym, const std::string& text) {
  static char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
  Fl::e_keysym = keysym;
  Fl::e_text = buffer;
  Fl::e_length = static_cast<int>(std::strlen(buffer));
  Fl::e_state = 0;
  Fl::handle(FL_KEYBOARD, Fl::first_window());
}

// Typed key by key into the widget that has the keyboard focus, then Enter.
void type_line(const std::string& text) {
  for (char c : text) key(static_cast<unsigned char>(c), std::string(1, c));
  key(FL_Enter, "\r");
  Fl::flush();
}

// The desktop back end with a user at the keyboard: each chooser shown gets
// the next lines typed into its name field, each confirmed with Enter; each
// box is answered "OK" and its text kept.
class TypingDesktop : public platform::desktop::DesktopBackend {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> boxes;

 protected:
  void chooser_on_screen(OpenFileName*, const platform::BrowseRequest*) override {
    // Each line is taken at its Enter (a folder entered, a name chosen).
    for (const std::string& line : lines) {
      type_line(line);
      Fl::check();
    }
  }
  void box_on_screen(const platform::BoxRequest& box) override {
    boxes.push_back(box.text);
    if (Fl_Window* win = Fl::modal())
      for (int i = 0; i < win->children(); ++i)
        if (auto* b = dynamic_cast<Fl_Button*>(win->child(i)); b && b->label() && std::string(b->label()) == "OK")
          b->do_callback();
  }
};

class DesktopInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::Xvfb::display().empty()) GTEST_SKIP() << test::Xvfb::why();
    home_ = test::Xvfb::use_in_process();
    ASSERT_FALSE(home_.empty());
    platform::set_backend(nullptr);
    platform::reset();
    desktop_ = std::make_unique<TypingDesktop>();
    platform::set_backend(desktop_.get());
    gmInitializeMenu();
    gmDefineGuiGrid(32, 24);
    master_ = gmCreateMasterWindow(1, 1, 10, 6, GWINDOW_MASTER, "Input");
  }
  void TearDown() override {
    if (home_.empty()) return;
    gmCloseMenu();
    platform::set_backend(nullptr);
    desktop_.reset();
    platform::reset();
    std::system(("rm -rf '" + home_ + "'").c_str());
  }
  std::string home_;
  std::unique_ptr<TypingDesktop> desktop_;
  int32 master_ = 0;
};

TEST_F(DesktopInput, APathTypedIntoTheChooserOpensTheFile) {
  gmManage();
  const std::string a = home_ + "/data/run1/", b = home_ + "/data/run2/";
  ASSERT_EQ(std::system(("mkdir -p '" + a + "' '" + b + "'").c_str()), 0);
  std::ofstream(a + "alanine.rfl") << "first\n";
  std::ofstream(b + "other.rfl") << "second\n";
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(home_.c_str()), 0);  // the process's folder is none of the two
  struct Case {
    const char* name;
    std::string start;
    std::vector<std::string> typed;
    std::string content;  // of the file that opens
  };
  const Case cases[] = {
      {"a name in the folder shown", a, {"alanine.rfl"}, "first"},
      {"an absolute path", a, {b + "other.rfl"}, "second"},
      {"a path relative to the folder shown", b, {"../run1/alanine.rfl"}, "first"},
      {"a folder, then a name in it", a, {"/" + b.substr(1), "other.rfl"}, "second"},
      {"a name from the home folder", b, {"~/data/run1/alanine.rfl"}, "first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFileName ofn;
    ofn.title = "Open Input Data File";
    ofn.filters = {{"Standard", "*.rfl"}, {"All Formats", "*.*"}};
    ofn.initial_dir = c.start;
    ofn.flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    desktop_->lines = c.typed;
    ASSERT_EQ(GetOpenFileNameA(ofn), 1) << "the chooser was left without a file";
    std::ifstream in(ofn.file);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, c.content) << ofn.file;
  }
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(DesktopInput, AValueFieldRefusesWhatIsNoNumberAndKeepsItsValue) {
  const int32 dialogue = gmCreateComplexDialogueBox(master_, 2, 2, 8, 4, GWINDOW_DIALOGUE, "Peak parameter default values");
  const int32 eta = gmCreateValueEntry(dialogue, 3, 2, 2, 1, 0.3f, 6, 3, GENTRY_EDITABLE, 0);
  const int32 other = gmCreateValueEntry(dialogue, 3, 1, 2, 1, 1.0f, 6, 3, GENTRY_EDITABLE, 0);
  gmManage();
  gmDrawWindow(dialogue);
  auto* field = dynamic_cast<Fl_Input*>(desktop_->realiser().widget(eta));
  auto* next = dynamic_cast<Fl_Input*>(desktop_->realiser().widget(other));
  ASSERT_NE(field, nullptr);
  struct Case {
    const char* typed;
    bool leave;  // by clicking into another field instead of Enter
    float kept;
    bool refused;
  };
  const Case cases[] = {
      {"0.45x", false, 0.3f, true}, {"1,5", false, 0.3f, true},   {"nan", false, 0.3f, true},
      {"", false, 0.3f, true},      {"2x", true, 0.3f, true},     {"0.45", false, 0.45f, false},
      {" 1e-2 ", false, 0.01f, false}, {"-0.5", true, -0.5f, false},
  };
  float before = 0.3f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gmSetValueSetting(eta, before);
    desktop_->boxes.clear();
    field->take_focus();
    field->position(0, field->size());
    key(FL_BackSpace, "");
    for (const char* p = c.typed; *p; ++p) key(static_cast<unsigned char>(*p), std::string(1, *p));
    if (c.leave)
      next->take_focus();
    else
      key(FL_Enter, "\r");
    EXPECT_EQ(gmEnqValueSetting(eta), c.kept);
    EXPECT_EQ(desktop_->boxes.size(), c.refused ? 1u : 0u);
    if (c.refused && !desktop_->boxes.empty()) {
      EXPECT_NE(desktop_->boxes[0].find(std::string("\"") + c.typed + "\" is not a number"), std::string::npos)
          << desktop_->boxes[0];
      EXPECT_STREQ(field->value(), platform::shown_value(*platform::find(eta)).c_str());
    }
    before = gmEnqValueSetting(eta);
  }
}

}  // namespace
