// The desktop back end: the loop, the timer, the repaint hints, the boxes and
// the file choosers.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Icon.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>

#include "platform/browse_name.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/keyboard.h"
#include "platform/desktop/picture.h"
#include "platform/desktop/realiser.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "platform/transcript.h"

namespace kalvoro::platform::desktop {

namespace {

// picture_once stops writing screenshots once this many have been numbered.
constexpr int MOST_PICTURES = 300;  // a long session shows the same boxes again and again

// Falls back to "." when getcwd fails, for example when the folder's path does not fit in
// PATH_MAX.
std::string current_folder() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

// A relative path is joined to the current folder. An empty path stays empty, so a cancelled
// chooser still reads as cancelled.
std::string absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return current_folder() + "/" + path;
}

// A kit pattern list ("*.rfl" or "*.a;*.b") as FLTK matches it; "*.*" is
// every file, as on the system the program comes from.
std::string fltk_pattern(std::string pattern) {
  // A list with several patterns becomes FLTK's alternation: "*.a;*.b" turns into "{*.a,*.b}".
  if (pattern == "*.*" || pattern.empty()) return "*";
  if (pattern.find(';') == std::string::npos) return pattern;
  std::replace(pattern.begin(), pattern.end(), ';', ',');
  return "{" + pattern + "}";
}

std::string filter_item(const std::string& label, const std::string& pattern) {
  return label + " (" + fltk_pattern(pattern) + ")";
}

// The browser's "*.log|(Log File)|*.*|(All)" as FLTK's filter list.
std::string browse_filters(const std::string& filters) {
  // Splits at each '|' into pattern and label pairs. Example: "*.log|(Log File)|*.*|(All)" gives
  // "Log File (*.log)", a tab, then "All (*)". A last pattern with no label is dropped, and a list
  // with no pair at all becomes "All (*)".
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = filters.find('|', start);
    parts.push_back(filters.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  std::string out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string label = parts[i + 1];
    if (label.size() >= 2 && label.front() == '(' && label.back() == ')') label = label.substr(1, label.size() - 2);
    out += (out.empty() ? "" : "\t") + filter_item(label, parts[i]);
  }
  return out.empty() ? std::string("All (*)") : out;
}

// The answer a box gives when it is closed without a button: the one that goes no further.
int32 dismissed_answer(int32 buttons) {
  if (buttons == GBUTTONS_YES_NO) return GANSWER_NO;
  if (buttons == GBUTTONS_YES_NO_CANCEL) return GANSWER_CANCEL;
  return GANSWER_OK;
}

// answer stays -1 until a button or the close box sets it; window is the box those callbacks hide.
struct BoxState {
  int32 answer = -1;
  int32 dismissed = 0;
  Fl_Window* window = nullptr;
};

// The data of one button's callback. It points into a vector that is sized before any pointer is
// taken and never resized while the box is open.
struct ButtonAnswer {
  BoxState* state;
  int32 answer;
};

// The chooser's name field as in any file chooser: what is typed stays as
// typed (FLTK's own field jumps to folders while a path is typed, and the
// "/" that starts an absolute path is lost); Enter or "OK" takes the name,
// relative to the folder shown or absolute ("~/" for the home folder), and a
// folder named so is entered.
struct TypedName {
  Fl_File_Chooser* chooser = nullptr;
  Fl_File_Input* field = nullptr;
  Fl_Button* ok = nullptr;
};

// Depth-first over the group's children: the first widget of type T, and of that label when one is
// given.
template <class T>
T* find_in(Fl_Group* group, const char* label = nullptr) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* c = group->child(i);
    if (auto* t = dynamic_cast<T*>(c); t && (!label || (c->label() && std::string(c->label()) == label))) return t;
    if (Fl_Group* g = c->as_group())
      if (T* t = find_in<T>(g, label)) return t;
  }
  return nullptr;
}

// Blanks around the typed name are trimmed, and all blanks give "". "~" and "~/" take HOME, or ""
// when it is unset. A relative name is taken from the folder the chooser shows, or else the
// current folder.
std::string typed_path(const TypedName& t) {
  std::string name = t.field->value();
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  const char* home = std::getenv("HOME");
  if (name == "~" || name.rfind("~/", 0) == 0) return std::string(home ? home : "") + name.substr(1);
  if (name[0] == '/') return name;
  const char* folder = t.chooser->directory();
  std::string dir = folder && *folder ? folder : current_folder();
  if (dir.back() != '/') dir += '/';
  return dir + name;
}

// A typed folder is entered and the chooser stays open. Any other path is put whole into the field
// and the chooser is hidden, so that chooser.value() hands it back.
void take_typed(TypedName* t) {
  const std::string path = typed_path(*t);
  if (path.empty()) return;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    t->chooser->directory(path.c_str());
    return;
  }
  t->field->value(path.c_str());
  t->chooser->hide();
}

// When the field or the OK button cannot be found, the chooser keeps FLTK's own behaviour.
void make_typable(TypedName& t, Fl_Window* window, const std::string& name) {
  t.field = find_in<Fl_File_Input>(window);
  t.ok = find_in<Fl_Return_Button>(window, fl_ok);
  if (!t.field || !t.ok) return;
  // The name proposed, all selected so that typing replaces it; no folder in
  // front of it (the folder is shown above the list).
  t.field->value(name.c_str());
  // Selects from the end back to the start, so the first key typed replaces the proposed name.
  t.field->position(t.field->size(), 0);
  // The callback runs on each change, and on Enter even when nothing changed.
  t.field->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY_ALWAYS);
  t.field->callback(
      [](Fl_Widget* w, void* data) {
        auto* typed = static_cast<TypedName*>(data);
        const bool enter = Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
        if (enter) {
          take_typed(typed);
          return;
        }
        const char* text = static_cast<Fl_Input*>(w)->value();
        // OK is active only while the field holds text.
        if (text && *text)
          typed->ok->activate();
        else
          typed->ok->deactivate();
      },
      &t);
  t.ok->callback([](Fl_Widget*, void* data) { take_typed(static_cast<TypedName*>(data)); }, &t);
  // Setting the value above fires no change callback, so a proposed name must enable OK here.
  if (!name.empty()) t.ok->activate();
}

}  // namespace

// Checks that DISPLAY is set and that an X connection really opens, then closes that test
// connection again.
bool display_available(std::string& why) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    why = "no display: DISPLAY is not set";
    return false;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    why = std::string("the display ") + name + " cannot be opened";
    return false;
  }
  XCloseDisplay(d);
  return true;
}

// The flag is cleared first, so that when the tick ends early, because no timer code is set,
// sync_timer arms a new timeout.
struct TimerAccess {
  static void tick(void* data) {
    auto* be = static_cast<DesktopBackend*>(data);
    be->timer_armed_ = false;
    if (timer_code() == 0) return;
    if (be->tick_wanted()) platform::timer_tick();
    // repeat_timeout counts from when this tick was due, not from now, so the ticks do not drift.
    Fl::repeat_timeout(be->timer_seconds_, tick, data);
    be->timer_armed_ = true;
    // Fl::wait() returns only after the next event unless something is
    // idle: the tick would reach gmAction one tick late.
    if (be->in_wait_) Fl::add_idle(wake, data);
  }
  // Removes itself after one idle pass, which is just enough to make Fl::wait return.
  static void wake(void* data) { Fl::remove_idle(wake, data); }
};

// The keyboard route is built from the realiser, so the realiser must be created first, as the
// member order of this list keeps it.
DesktopBackend::DesktopBackend(const std::string& screenshots)
    : realiser_(std::make_unique<Realiser>()), keyboard_(std::make_unique<KeyboardRoute>(*realiser_)), shots_(screenshots) {
  // FLTK's own chooser: the native one loads GTK, and timers stop while it is open.
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  Fl::scheme("gtk+");
  fl_open_display();
  Fl_File_Icon::load_system_icons();
  // A number typed into a value field that is no number: a message, and the
  // field keeps its value.
  realiser_->refuse = [this](const std::string& text) {
    // An error box, so OK is its only button.
    BoxRequest box{true, "Kalvoro", text, 0, 0};
    message_box(box);
  };
}

// Removes both callbacks, so that neither runs later with this back end gone.
DesktopBackend::~DesktopBackend() {
  Fl::remove_timeout(TimerAccess::tick, this);
  Fl::remove_idle(TimerAccess::wake, this);
}

// A zero timer code disarms the timer. Otherwise the timeout is re-armed only when it is not armed
// or the interval changed, so calling this after every wait keeps the tick's schedule. Example:
// 250 ms gives 0.25 s; 0 ms is raised to 1 ms.
void DesktopBackend::sync_timer() {
  if (timer_code() == 0) {
    if (timer_armed_) Fl::remove_timeout(TimerAccess::tick, this);
    timer_armed_ = false;
    return;
  }
  const double seconds = std::max(0.001, timer_interval() / 1000.0);  // the kit's unit: milliseconds
  if (!timer_armed_ || seconds != timer_seconds_) {
    Fl::remove_timeout(TimerAccess::tick, this);
    timer_seconds_ = seconds;
    Fl::add_timeout(seconds, TimerAccess::tick, this);
    timer_armed_ = true;
  }
}

// Newly realised windows are each pictured at their first showing, and the timer follows any
// change of its code or interval.
void DesktopBackend::show_changes() {
  realiser_->sync();
  for (int32 id : realiser_->take_newly_shown())
    if (const Widget* w = find(id)) picture_once(realiser_->window(id), w->label);
  sync_timer();
}

void DesktopBackend::pump() {
  show_changes();
  Fl::check();
}

void DesktopBackend::wait_for_event() {
  // The keyboard where the user goes on before anything typed meanwhile is
  // handled: a key typed into a dialogue shown again reaches the widget the
  // user left there.
  show_changes();
  keyboard_->route();
  Fl::check();
  in_wait_ = true;
  // Fl::wait blocks until an event, a timeout or an idle wake comes. With no window shown the user
  // cannot act at all, so the wait ends with a throw instead.
  while (!event_waiting()) {
    if (!Fl::first_window()) {
      in_wait_ = false;
      throw NoUserInterface("gmAction: no window is shown to wait in");
    }
    Fl::wait(1e20);
    sync_timer();
  }
  in_wait_ = false;
  // Called only after an action is waiting, so the keyboard route learns that the user acted.
  keyboard_->user_acted();
}

void DesktopBackend::window_changed(int32 window) {
  realiser_->sync();
  realiser_->refresh_window(window);
  for (int32 id : realiser_->take_newly_shown())
    if (const Widget* w = find(id)) picture_once(realiser_->window(id), w->label);
  Fl::flush();
}

void DesktopBackend::widget_changed(int32 widget) {
  realiser_->sync();
  realiser_->refresh(widget);
  Fl::flush();
}

void DesktopBackend::frame_flushed(int32 frame) {
  realiser_->sync();
  if (Fl_Widget* w = realiser_->widget(frame)) w->redraw();
  Fl::flush();
}

void DesktopBackend::kit_closed() {
  sync_timer();
  realiser_->hide_all();
}

bool DesktopBackend::screenshot(int32 window, const std::string& path) {
  realiser_->sync();
  Fl_Window* win = realiser_->window(window);
  if (!win) return false;
  return write_png(picture_of(win), path);
}

void DesktopBackend::picture_once(void* fl_window, const std::string& name) {
  if (shots_.empty() || !fl_window || shot_count_ >= MOST_PICTURES) return;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%03d-", ++shot_count_);
  const std::string path = shots_ + "/" + prefix + file_name_of(name) + ".png";
  if (!write_png(picture_of(static_cast<Fl_Window*>(fl_window)), path))
    transcript_line("screenshot " + quoted(path) + " cannot be written");
}

int32 DesktopBackend::message_box(const BoxRequest& req) {
  pump();
  // An error box always has OK alone, whatever buttons were asked for.
  const int32 buttons = req.error ? GBUTTONS_OK : req.buttons;
  struct Choice {
    const char* label;
    int32 answer;
  };
  std::vector<Choice> choices;
  if (buttons == GBUTTONS_YES_NO || buttons == GBUTTONS_YES_NO_CANCEL) {
    choices.push_back({"Yes", GANSWER_YES});
    choices.push_back({"No", GANSWER_NO});
    if (buttons == GBUTTONS_YES_NO_CANCEL) choices.push_back({"Cancel", GANSWER_CANCEL});
  } else {
    choices.push_back({"OK", GANSWER_OK});
  }
  const std::string text = plain_label(req.text);
  fl_font(FL_HELVETICA, 14);
  int tw = 460, th = 0;
  // Starting with a width of 460 makes fl_measure wrap the text at that width and return its
  // height; the width is then kept at least 200.
  fl_measure(text.c_str(), tw, th);
  tw = std::max(tw, 200);
  const int BW = 90, BH = 28, M = 14, ICON = 44;
  // The box is as wide as the icon with the text, or the row of buttons, whichever is wider.
  // Example: three buttons need 14 + 3 × 98 + 14 = 322 pixels.
  const int W = std::max(M + ICON + M + tw + M, M + static_cast<int>(choices.size()) * (BW + 8) + M);
  const int H = M + std::max(th, ICON) + M + BH + M;

  // Takes the window that had the keyboard, so that keyboard_->closed gives it back once the box
  // closes.
  Fl_Window* before = keyboard_->opening();
  BoxState state;
  state.dismissed = dismissed_answer(buttons);
  // Without this the box could be built into whatever group is still open.
  Fl_Group::current(nullptr);
  Fl_Double_Window box(W, H);
  box.copy_label(req.title.c_str());
  state.window = &box;
  const char* symbol = req.error ? "!" : (req.icon == GICON_QUESTION ? "?" : (req.icon == GICON_WARNING ? "!" : "i"));
  auto* icon = new Fl_Box(M, M, ICON, ICON, symbol);
  icon->box(FL_THIN_UP_BOX);
  icon->labelfont(FL_TIMES_BOLD);
  icon->labelsize(30);
  icon->labelcolor(req.error || req.icon == GICON_WARNING ? FL_RED : FL_BLUE);
  auto* message = new Fl_Box(M + ICON + M, M, tw, std::max(th, ICON));
  message->copy_label(text.c_str());
  message->labelsize(14);
  message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  // The keyboard starts on the first button, or on the answer that keeps
  // the user's files where the question names one ("No" of "This file
  // already exists: replace it?"); that button bears Return's mark.
  std::size_t first = 0;
  // When no choice carries req.keeping, first stays 0 and the first button gets the keyboard.
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].answer == req.keeping) first = i;
  Fl_Button* keyboard = nullptr;
  std::vector<ButtonAnswer> answers(choices.size());
  // Places the row so that it ends at the right margin. Each button takes 90 pixels and an 8-pixel
  // gap, and the +8 drops the gap after the last one.
  int x = W - M - static_cast<int>(choices.size()) * (BW + 8) + 8;
  for (std::size_t i = 0; i < choices.size(); ++i, x += BW + 8) {
    Fl_Button* b = i == first ? new Fl_Return_Button(x, H - M - BH, BW, BH) : new Fl_Button(x, H - M - BH, BW, BH);
    if (i == first) keyboard = b;
    b->label(choices[i].label);
    answers[i] = {&state, choices[i].answer};
    b->callback(
        [](Fl_Widget*, void* data) {
          auto* a = static_cast<ButtonAnswer*>(data);
          a->state->answer = a->answer;
          a->state->window->hide();
        },
        &answers[i]);
  }
  // The box lives on the stack, and its buttons are deleted with it when the function returns.
  box.end();
  // The close box and Escape answer as a dismissed box does.
  box.callback(
      [](Fl_Widget*, void* data) {
        auto* s = static_cast<BoxState*>(data);
        s->answer = s->dismissed;
        s->window->hide();
      },
      &state);
  box.set_modal();
  // Before the box is shown, so that no key the user types comes first.
  keyboard->take_focus();
  box.show();
  realiser_->keep_in_front(&box);
  wait_exposed(&box);
  Fl::flush();
  // Across the run, each distinct title and text is pictured only the first time it is shown.
  static std::set<std::string> pictured;
  if (pictured.insert(req.title + "\n" + req.text).second) picture_once(&box, "box " + req.title);
  box_on_screen(req);
  wait_closed(&box, "the box " + quoted(req.title) + " " + quoted(req.text));
  keyboard_->closed(before);
  Fl::flush();
  // With no answer recorded, the box counts as dismissed.
  return state.answer < 0 ? state.dismissed : state.answer;
}

// With answer_seconds_ positive, the wait wakes every 0.25 s and throws ScriptFailure once the
// window has outlived that limit. Otherwise it waits for as long as the window stays shown.
void DesktopBackend::wait_closed(const void* fl_window, const std::string& what) {
  auto* win = const_cast<Fl_Window*>(static_cast<const Fl_Window*>(fl_window));
  const auto start = std::chrono::steady_clock::now();
  while (win->shown()) {
    Fl::wait(answer_seconds_ > 0 ? 0.25 : 1e20);
    if (answer_seconds_ > 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > answer_seconds_)
      throw ScriptFailure(what + " is still open after its answer");
  }
}

bool DesktopBackend::choose_file(const std::string& title, const std::string& folder, const std::string& name,
                                 const std::string& filters, int filter_index, bool must_exist, OpenFileName* ofn,
                                 const BrowseRequest* request, std::string& path, int& chosen_filter) {
  pump();
  Fl_Window* before = keyboard_->opening();
  std::string start = folder;
  // A folder that is empty or cannot be searched gives way to the current folder.
  if (start.empty() || ::access(start.c_str(), X_OK) != 0) start = current_folder();
  Fl_Group::current(nullptr);
  Fl_File_Chooser chooser(start.c_str(), filters.c_str(),
                          must_exist ? Fl_File_Chooser::SINGLE : Fl_File_Chooser::CREATE, title.c_str());
  chooser.preview(0);
  if (filter_index >= 1) chooser.filter_value(filter_index - 1);
  chooser.show();
  while (!chooser.shown()) Fl::wait(0.05);
  TypedName typed{&chooser};
  if (Fl_Window* win = Fl::first_window()) {
    make_typable(typed, win, name);
    realiser_->keep_in_front(win);
    wait_exposed(win);
    Fl::flush();
    static std::set<std::string> pictured;
    if (pictured.insert(title).second) picture_once(win, "chooser " + title);
  }
  chooser_on_screen(ofn, request);
  const Fl_Window* on_screen = Fl::first_window();
  // Waits only when the chooser is still shown after chooser_on_screen.
  if (chooser.shown()) wait_closed(on_screen, "the file chooser " + quoted(title));
  keyboard_->closed(before);
  Fl::flush();
  const char* value = chooser.value();
  // An empty or missing value means the user cancelled.
  if (!value || !*value) return false;
  path = absolute(value);
  chosen_filter = chooser.filter_value() + 1;
  return true;
}

bool DesktopBackend::open_file(OpenFileName& ofn) {
  std::string filters;
  // The filters are joined by tabs, which separate FLTK's filter entries.
  for (const FileFilter& f : ofn.filters) filters += (filters.empty() ? "" : "\t") + filter_item(f.label, f.pattern);
  for (;;) {
    std::string path;
    int chosen_filter = 0;
    // A filter index below 1 is taken as the first filter.
    if (!choose_file(ofn.title, ofn.initial_dir, ofn.file, filters, ofn.filter_index < 1 ? 1 : ofn.filter_index,
                     (ofn.flags & OFN_FILEMUSTEXIST) != 0, &ofn, nullptr, path, chosen_filter))
      return false;
    // The caller's buffer holds max_file - 1 characters: a longer path is
    // refused here with a message rather than failing as though cancelled.
    if (ofn.max_file > 0 && path.size() > static_cast<std::size_t>(ofn.max_file - 1) && answer_seconds_ <= 0) {
      BoxRequest box{true, ofn.title,
                     "The path " + path + " is longer than the " + std::to_string(ofn.max_file - 1) +
                         " characters the program can take. Choose a file in a shorter path or cancel.",
                     0, 0};
      message_box(box);
      continue;
    }
    ofn.file = path;
    ofn.filter_index = chosen_filter;
    return true;
  }
}

void DesktopBackend::file_refused(const OpenFileName& ofn, const std::string& why) {
  BoxRequest box;
  box.error = true;
  box.title = ofn.title;
  // why completes the sentence begun by "The file"; the chooser is opened again after this box.
  box.text = "The file " + why + ". Choose another file or cancel.";
  message_box(box);
}

// Cancelling returns "". A refused name, or a folder that cannot be entered, is reported in a box
// and the chooser is opened again. Otherwise the folder is made current first, so the name
// returned opens as it stands.
std::string DesktopBackend::browse(const BrowseRequest& request) {
  for (;;) {
    std::string path;
    int filter = 0;
    if (!choose_file(request.title, request.start_folder, request.name, browse_filters(request.filters), 1, false,
                     nullptr, &request, path, filter))
      return {};
    const BrowsedName chosen = browsed_name(path, current_folder());
    if (chosen.refusal.empty()) {
      if (!chosen.enter.empty() && ::chdir(chosen.enter.c_str()) != 0) {
        BoxRequest box{true, request.title, "The folder " + chosen.enter + " cannot be entered.", 0, 0};
        message_box(box);
        continue;
      }
      return chosen.name;
    }
    BoxRequest box{true, request.title, "Cannot take this file: " + chosen.refusal + ".", 0, 0};
    message_box(box);
  }
}

}  // namespace kalvoro::platform::desktop
