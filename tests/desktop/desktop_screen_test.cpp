// How the program's windows stand on real screens (a private Xvfb of
// 1024x768, 1366x768, 1280x1024 and 1920x1080, with the openbox window manager
// where it is installed): every window inside the screen, the fitting dialogue
// beside the master window and clear of its graphics frame, "Preprocessing
// Control" clear of the fitting dialogue, every dialogue transient for the
// master window (read back with xprop) and kept in front of it when the user
// clicks the master window, the value fields wide enough for their whole
// values (text widths from the font metrics), no text of any window smaller
// than the smallest label text, every label whole, every dialogue wide
// enough for its title, the nstep_bg field beside its label and inside its
// frame, the data-set title inside its own room and, the example's, whole.
//
// Each screen size runs in a child process of its own, which opens the
// display of its server; what fails there is reported back here.
#include <gtest/gtest.h>  // before Xlib, whose None and Bool are macros

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/fl_ask.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/xvfb.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/realiser.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "platform/winapi.h"
#include "support/gui_fixture.h"

namespace {

using namespace kalvoro;
using platform::Kind;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool meets(const Rect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

// The window's outermost ancestor below the root: the window manager's
// frame, or the window itself when no window manager runs.
Window top_of(Window w) {
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(fl_display, w, &root, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
}

Rect geometry_of(Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(fl_display, w, &a);
  return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

// The FLTK widget's rectangle on the screen.
Rect on_screen(Fl_Widget* w) {
  Fl_Window* win = w->as_window() ? w->as_window() : w->window();
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(fl_display, fl_xid(win), DefaultRootWindow(fl_display), 0, 0, &x, &y, &child);
  if (w == win) return {x, y, w->w(), w->h()};
  return {x + w->x(), y + w->y(), w->w(), w->h()};
}

void pump() { Fl::wait(0.01); }

// Waits until the window is on the screen and, with a window manager,
// framed by it: the window manager places a window before it maps its frame.
bool placed(Fl_Window* win, bool wm) {
  return test::until(
      [&] {
        if (!win->shown() || !test::viewable(fl_display, fl_xid(win))) return false;
        const Window frame = top_of(fl_xid(win));
        return !wm || (frame != fl_xid(win) && test::viewable(fl_display, frame));
      },
      60, pump);
}

// Windows from bottom to top.
std::vector<Window> stacking() {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  XQueryTree(fl_display, DefaultRootWindow(fl_display), &root, &parent, &children, &n);
  std::vector<Window> out(children, children + n);
  if (children) XFree(children);
  return out;
}

std::string run_out(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The window the dialogue is transient for, as xprop reads it ("" when it
// has none), or from Xlib where xprop is not installed.
std::string transient_for(Window w) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w));
  if (test::installed("xprop")) {
    const std::string out = run_out(std::string("xprop -id ") + id + " WM_TRANSIENT_FOR");
    const auto hash = out.find("# 0x");
    return hash == std::string::npos ? std::string() : out.substr(hash + 2, out.find_first_of("\n ,", hash + 2) - hash - 2);
  }
  Window owner = 0;
  if (!XGetTransientForHint(fl_display, w, &owner)) return {};
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(owner));
  return id;
}

std::string hex(Window w) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(w));
  return id;
}

// A number that fills a field of chars characters and decimals decimals in
// its fixed form: "88.888" for 6 and 3.
std::string full_width_text(int chars, int decimals) {
  if (decimals <= 0) return std::string(static_cast<std::size_t>(std::max(1, chars)), '8');
  const int whole = std::max(1, chars - decimals - 1);
  return std::string(static_cast<std::size_t>(whole), '8') + "." + std::string(static_cast<std::size_t>(decimals), '8');
}

// Whether the text of the widget fits inside it at its font.
bool text_fits(Fl_Widget* fw, const std::string& text) {
  if (auto* in = dynamic_cast<Fl_Input*>(fw)) {
    fl_font(in->textfont(), in->textsize());
  } else {
    fl_font(fw->labelfont(), fw->labelsize());
  }
  return fl_width(text.c_str()) + Fl::box_dw(fw->box()) + 6 <= fw->w();
}

// Whether the label drawn in the box (FLTK keeps 3 pixels free on each side
// of a text aligned left or right) is seen whole: in one line, or in the
// lines a wrapping box breaks it into, all within the box.
bool label_whole(Fl_Widget* fw, std::string& why) {
  std::string text = fw->label() ? fw->label() : "";
  text = text.substr(0, text.find_last_not_of(' ') + 1);  // blanks at the end are not seen
  fl_font(fw->labelfont(), fw->labelsize());
  const bool beside_edge = (fw->align() & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT)) && fw->w() > 11;
  const int room = fw->w() - Fl::box_dw(fw->box()) - (beside_edge ? 6 : 0);
  int w = 0, h = 0;
  if (fw->align() & FL_ALIGN_WRAP) w = room;
  fl_measure(text.c_str(), w, h, 0);
  why = "\"" + text + "\" needs " + std::to_string(w) + "x" + std::to_string(h) + " pixels at size " +
        std::to_string(fw->labelsize()) + ", its box gives " + std::to_string(room) + "x" + std::to_string(fw->h());
  return w <= room && h <= fw->h() - Fl::box_dh(fw->box());
}

std::string shown_text(Fl_Widget* fw) {
  if (auto* in = dynamic_cast<Fl_Input*>(fw)) return in->value();
  return fw->label() ? fw->label() : "";
}

// Every widget in view with a text, and the size it is drawn at.
void for_each_text(Fl_Group* group, const std::function<void(Fl_Widget*, int)>& visit) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    if (!w->visible()) continue;
    if (auto* in = dynamic_cast<Fl_Input*>(w)) {
      if (in->size() > 0) visit(w, in->textsize());
    } else if (auto* b = dynamic_cast<Fl_Browser*>(w)) {
      if (b->size() > 0) visit(w, b->textsize());
    } else if (w->label() && *w->label() && !w->image()) {
      visit(w, w->labelsize());
    }
    if (Fl_Group* g = w->as_group()) for_each_text(g, visit);
  }
}

class Checks {
 public:
  Checks(platform::desktop::DesktopBackend& desktop, int width, int height, bool wm)
      : desktop_(desktop), width_(width), height_(height), wm_(wm) {}
  std::vector<std::string> failures;

  void fail(const std::string& what) { failures.push_back(what); }

  Fl_Window* shown(int32 window) {
    gmDrawWindow(window);
    Fl_Window* win = desktop_.realiser().window(window);
    if (!win || !placed(win, wm_)) {
      fail(platform::find(window)->label + ": not on the screen");
      return nullptr;
    }
    return win;
  }

  void inside_screen(Fl_Window* win, const std::string& name) {
    const Rect r = geometry_of(top_of(fl_xid(win)));
    std::ostringstream s;
    s << name << " (" << r << " with its frame) lies outside the " << width_ << "x" << height_ << " screen";
    if (r.x < 0 || r.y < 0 || r.x + r.w > width_ || r.y + r.h > height_) fail(s.str());
  }

  void transient(Fl_Window* win, Fl_Window* master, const std::string& name) {
    const std::string owner = transient_for(fl_xid(win));
    if (owner != hex(fl_xid(master))) fail(name + ": WM_TRANSIENT_FOR is \"" + owner + "\", not the master window");
  }

  // Every value entry in view shows a number of its full width whole.
  void fields_show_whole_values(int32 window, const std::string& name) {
    for (const platform::Widget& w : platform::widgets()) {
      if (w.kind != Kind::VALUE_ENTRY || platform::window_of(w.id) != window) continue;
      Fl_Widget* fw = desktop_.realiser().widget(w.id);
      if (!fw || !fw->visible()) continue;
      const std::string text = full_width_text(w.chars, w.decimals);
      gmSetValueSetting(w.id, std::strtof(text.c_str(), nullptr));
      Fl::flush();
      const std::string shown = shown_text(fw);
      const std::string want = platform::shown_value(*platform::find(w.id));
      if (shown != want || static_cast<int>(want.size()) != w.chars)
        fail(name + ": a field of " + std::to_string(w.chars) + " characters shows \"" + shown + "\", not " + want);
      if (!text_fits(fw, shown))
        fail(name + ": \"" + shown + "\" is wider than its field of " + std::to_string(fw->w()) + " pixels at size " +
             std::to_string(dynamic_cast<Fl_Input*>(fw) ? static_cast<Fl_Input*>(fw)->textsize() : fw->labelsize()));
    }
  }

  // Every label and text display in view shows its text whole.
  void labels_whole(int32 window, const std::string& name) {
    for (const platform::Widget& w : platform::widgets()) {
      if (w.kind != Kind::TEXT_ENTRY || w.editable || platform::window_of(w.id) != window) continue;
      Fl_Widget* fw = desktop_.realiser().widget(w.id);
      std::string why;
      if (fw && fw->visible() && !label_whole(fw, why)) fail(name + ": " + why);
    }
  }

  // The crystal-system list shows its first three entries, "Orthorhombic"
  // among them, whole.
  void crystal_systems_shown(int32 list_id) {
    auto* list = dynamic_cast<Fl_Browser*>(desktop_.realiser().widget(list_id));
    if (!list) return fail("no crystal-system list");
    list->topline(1);
    if (!list->displayed(3)) fail("the crystal-system list does not show \"Orthorhombic\" beside the first entries");
    fl_font(list->textfont(), list->textsize());
    if (fl_width("Orthorhombic") + Fl::scrollbar_size() + Fl::box_dw(list->box()) + 4 > list->w())
      fail("the crystal-system list is too narrow for \"Orthorhombic\"");
  }

  // No text of the window smaller than the smallest label text (12 pixels,
  // the labels' size on a 1024x768 screen), nor, on that screen, than the
  // labels of its buttons.
  void texts_readable(Fl_Window* win, const std::string& name) {
    int buttons = 0;
    for_each_text(win, [&](Fl_Widget* w, int size) {
      if (dynamic_cast<Fl_Button*>(w) && !dynamic_cast<Fl_Round_Button*>(w) && !dynamic_cast<Fl_Check_Button*>(w))
        buttons = std::max(buttons, size);
    });
    const int smallest = width_ == 1024 && buttons > 0 ? std::max(buttons, 12) : 12;
    for_each_text(win, [&](Fl_Widget* w, int size) {
      if (size >= smallest) return;
      std::string text = shown_text(w);
      if (auto* b = dynamic_cast<Fl_Browser*>(w)) text = b->size() > 0 ? b->text(1) : "";
      fail(name + ": \"" + text + "\" is drawn at size " + std::to_string(size) + ", below " + std::to_string(smallest));
    });
  }

  // The window is wide enough for its title in the window manager's title
  // bar (openbox: bold 8 point, about FLTK's bold 11, with an icon and three
  // buttons of about 20 pixels each).
  void title_whole(Fl_Window* win, const std::string& name) {
    fl_font(FL_HELVETICA_BOLD, 11);
    const int need = static_cast<int>(fl_width(name.c_str())) + 4 * 20 + 16;
    if (win->w() < need)
      fail(name + ": the window is " + std::to_string(win->w()) + " pixels wide, too narrow for its title (" +
           std::to_string(need) + ")");
  }

  // The nstep_bg field stands on the row of its label, after its text.
  void beside_its_label(int32 field_id, int32 label_id) {
    Fl_Widget* field = desktop_.realiser().widget(field_id);
    Fl_Widget* label = desktop_.realiser().widget(label_id);
    if (!field || !label) return fail("no nstep_bg field or label");
    fl_font(label->labelfont(), label->labelsize());
    const int text_end = label->x() + static_cast<int>(fl_width(label->label()));
    if (field->y() != label->y() || field->x() < text_end || field->x() + field->w() > field->window()->w())
      fail("the nstep_bg field does not stand beside \"From scan using nstep_bg =\"");
    // Inside the frame of its radio box, clear of the frame's line.
    Fl_Widget* frame = desktop_.realiser().widget(WIDGETS.WIDGET_ID(5, 61));
    if (!frame || field->x() + field->w() > frame->x() + frame->w() - Fl::box_dw(frame->box()) / 2)
      fail("the nstep_bg field sticks out of its frame");
  }

 private:
  platform::desktop::DesktopBackend& desktop_;
  int width_, height_;
  bool wm_;
};

int32 widget_id(int group, int j) { return WIDGETS.WIDGET_ID(group, j); }

// The desktop back end whose boxes and file choosers, once on the screen, are
// checked like the dialogues (inside the screen, transient for the master
// window) and closed.
class CheckedDesktop : public platform::desktop::DesktopBackend {
 public:
  Checks* checks = nullptr;
  bool wm = false;

 protected:
  void box_on_screen(const platform::BoxRequest& box) override { check_and_close("the box " + box.text, "OK"); }
  void chooser_on_screen(OpenFileName*, const platform::BrowseRequest* browse) override {
    check_and_close(browse ? "the browser " + browse->title : "the open-file dialogue", fl_cancel);
  }

 private:
  void check_and_close(const std::string& name, const char* button) {
    Fl_Window* win = Fl::modal() ? Fl::modal() : Fl::first_window();
    if (!win || !checks) return;
    if (!placed(win, wm)) checks->fail(name + ": not on the screen");
    checks->inside_screen(win, name);
    checks->transient(win, realiser().window(platform::master_window()), name);
    if (auto* b = find_button(win, button)) b->do_callback();
  }
  static Fl_Button* find_button(Fl_Group* g, const char* label) {
    for (int i = 0; i < g->children(); ++i) {
      Fl_Widget* c = g->child(i);
      if (auto* b = dynamic_cast<Fl_Button*>(c); b && b->label() && std::string(b->label()) == label) return b;
      if (Fl_Group* sub = c->as_group())
        if (Fl_Button* b = find_button(sub, label)) return b;
    }
    return nullptr;
  }
};

// The checks of one screen, in the child process.
std::vector<std::string> check_screen(int width, int height, bool wm) {
  test::build_fresh_gui();
  CheckedDesktop desktop;
  platform::set_backend(&desktop);
  gmManage();
  Checks c(desktop, width, height, wm);
  desktop.checks = &c;
  desktop.wm = wm;
  const int32 master_id = platform::master_window();
  Fl_Window* master = desktop.realiser().window(master_id);
  if (!master || !placed(master, wm)) return {"the master window is not on the screen"};
  c.inside_screen(master, "the master window");

  // The fitting dialogue beside the master window, clear of its plot.
  const int32 fitting_id = widget_id(4, 20);
  Fl_Window* fitting = c.shown(fitting_id);
  if (!fitting) return c.failures;
  Fl_Widget* frame = desktop.realiser().widget(WIDGETS.GRAPHICS_FRAME);
  if (!frame) return {"the graphics frame is not realised"};
  const Rect plot = on_screen(frame);
  const Rect fit_frame = geometry_of(top_of(fl_xid(fitting)));
  if (fit_frame.meets(plot)) {
    std::ostringstream s;
    s << "the fitting dialogue (" << fit_frame << ") covers the master window's graphics frame (" << plot << ")";
    c.fail(s.str());
  }
  // The example's intensity upper limit shows in exponent form.
  gmSetValueSetting(widget_id(4, 93), 1.0e9f);
  Fl::flush();
  if (auto* limit = dynamic_cast<Fl_Input*>(desktop.realiser().widget(widget_id(4, 93))); !limit || std::string(limit->value()) != "1.0E9")
    c.fail(std::string("the intensity upper limit 1e9 shows as \"") + (limit ? limit->value() : "") + "\"");

  // Every dialogue: inside the screen, transient for the master window, its
  // fields wide enough; "Preprocessing Control" clear of the fitting dialogue.
  const int32 preprocess_id = widget_id(5, 1);
  for (const platform::Widget& w : platform::widgets()) {
    if (w.kind != Kind::DIALOGUE || w.id == fitting_id) continue;
    Fl_Window* win = c.shown(w.id);
    if (!win) continue;
    c.inside_screen(win, w.label);
    c.transient(win, master, w.label);
    c.fields_show_whole_values(w.id, w.label);
    if (w.id == preprocess_id && geometry_of(top_of(fl_xid(win))).meets(fit_frame))
      c.fail("\"Preprocessing Control\" covers the fitting dialogue");
    if (w.id == widget_id(6, 20)) c.crystal_systems_shown(widget_id(6, 24));
    if (w.id == widget_id(5, 60)) c.beside_its_label(widget_id(5, 73), widget_id(5, 65));
    c.texts_readable(win, w.label);
    c.labels_whole(w.id, w.label);
    c.title_whole(win, w.label);
    gmRemoveWindow(w.id);
  }
  c.inside_screen(fitting, "the fitting dialogue");
  c.transient(fitting, master, "the fitting dialogue");
  c.fields_show_whole_values(fitting_id, "the fitting dialogue");
  c.texts_readable(fitting, "the fitting dialogue");
  c.title_whole(fitting, "Fitting Controls & Results");
  gmRemoveWindow(fitting_id);

  // A click on the master window leaves the open dialogue in front of it.
  Fl_Window* pkvals = c.shown(widget_id(5, 30));
  if (pkvals) {
    const Rect d = geometry_of(top_of(fl_xid(pkvals)));
    const Rect m = on_screen(master);
    int cx = m.x + 8, cy = m.y + m.h - 8;  // the status bar's left end
    if (d.meets({cx - 1, cy - 1, 2, 2})) cx = m.x + m.w - 8;
    if (test::installed("xdotool")) {
      std::system(("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 1").c_str());
    } else {
      // As a pager asks the window manager to bring the master window forward.
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = fl_xid(master);
      e.xclient.message_type = XInternAtom(fl_display, "_NET_ACTIVE_WINDOW", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;
      XSendEvent(fl_display, DefaultRootWindow(fl_display), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    // The window manager has taken the click once it names the master window
    // the active one, which it does after it has raised it.
    if (wm && !test::until([&] { return test::root_window_property(fl_display, "_NET_ACTIVE_WINDOW") == fl_xid(master); }, 60, pump))
      c.fail("a click on the master window does not make it the active window");
    XSync(fl_display, False);
    const std::vector<Window> order = stacking();
    std::size_t at_master = 0, at_dialogue = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i] == top_of(fl_xid(master))) at_master = i;
      if (order[i] == top_of(fl_xid(pkvals))) at_dialogue = i;
    }
    if (at_dialogue <= at_master) c.fail("a click on the master window hides \"Peak parameter default values\" behind it");
    gmRemoveWindow(widget_id(5, 30));
  }

  // The boxes and file choosers of the example session.
  gmDisplayMessageBox("KALVORO", "Data File read in successfully", GICON_INFORMATION, GBUTTONS_OK);
  OpenFileName ofn;
  ofn.title = "Open Input Data File";
  ofn.filters = {{"Standard", "*.rfl"}};
  ofn.flags = OFN_NOCHANGEDIR;
  GetOpenFileNameA(ofn);

  // The data-set title (up to 60 characters) stays inside its room when the
  // output lines come into view.
  gmSetTextSetting(widget_id(1, 41), std::string(60, 'T'));
  gmSetWidgetStatus(widget_id(1, 42), GSTATUS_SELECTABLE);
  gmSetWidgetStatus(widget_id(1, 44), GSTATUS_SELECTABLE);
  gmSetTextSetting(widget_id(1, 45), "Shelx");
  Fl::flush();
  Fl_Widget* title = desktop.realiser().widget(widget_id(1, 41));
  Fl_Widget* format = desktop.realiser().widget(widget_id(1, 44));
  if (title && format) {
    if (title->x() + title->w() > format->x()) c.fail("the data-set title runs under \"Format:\"");
    // Whole from 1920 pixels across; on a smaller screen it is cut at its
    // room rather than drawn smaller than the labels.
    if (width >= 1920 && !text_fits(title, std::string(60, 'T')))
      c.fail("the data-set title is cut: " + std::to_string(title->w()) + " pixels at size " + std::to_string(title->labelsize()));
  }
  // The example's title whole beside "Format:", in two lines where one is too short.
  gmSetTextSetting(widget_id(1, 41), " L-ALANINE P212121 MO KA EXAMPLE, SEED 1966                  ");
  Fl::flush();
  if (title && format) {
    std::string why;
    if (!label_whole(title, why)) c.fail("the example's title is cut: " + why);
    if (title->x() + title->w() > format->x()) c.fail("the example's title runs under \"Format:\"");
  }
  c.texts_readable(master, "the master window");
  gmCloseMenu();
  platform::set_backend(nullptr);
  return c.failures;
}

struct ScreenCase {
  const char* size;
  int width, height;
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.size; }

class DesktopScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(DesktopScreen, WindowsStandInsideTheScreenBesideAndInFrontOfTheMasterWindow) {
  const ScreenCase& screen = GetParam();
  test::XServer server(screen.size, true);
  if (server.display().empty()) GTEST_SKIP() << server.why();
  if (test::installed("openbox"))
    ASSERT_TRUE(server.window_manager()) << "openbox did not take over the screen";
  else
    std::printf("openbox is not installed: checked without a window manager\n");
  bool normal = false;
  const std::string report = test::checks_in_child(
      server.display(), 300,
      [&] { return check_screen(screen.width, screen.height, server.window_manager()); }, normal);
  ASSERT_TRUE(normal) << "the checks ended abnormally\n" << report;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) ADD_FAILURE() << screen.size << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(Screens, DesktopScreen,
                         ::testing::Values(ScreenCase{"1024x768", 1024, 768}, ScreenCase{"1366x768", 1366, 768},
                                           ScreenCase{"1280x1024", 1280, 1024},
                                           ScreenCase{"1920x1080", 1920, 1080}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::string("at_") + info.param.size;
                         });

}  // namespace
