// A session script played against the real windows by injected events.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/desktop/realiser.h"
#include "platform/kit.h"
#include "platform/model.h"
#include "platform/transcript.h"

namespace kalvoro::platform::desktop {

namespace {

constexpr double MOST_SECONDS_FOR_A_TICK = 30;

// A click of the left mouse button in the middle of the widget, through
// FLTK's own event dispatch.
void click(Fl_Widget* w) {
  Fl_Window* win = w->as_window() ? w->as_window() : w->window();
  if (!win) return;
  // A window is clicked at its own middle, since its x() and y() are its place on the screen; a
  // child's x() and y() are already relative to its window, so its middle is added to them. For
  // example, a button at 10,20 sized 80x30 is clicked at 50,35 in the window.
  const int x = w->as_window() ? w->w() / 2 : w->x() + w->w() / 2;
  const int y = w->as_window() ? w->h() / 2 : w->y() + w->h() / 2;
  Fl::e_x = x;
  Fl::e_y = y;
  // The root coordinates are the window's place on the screen plus that point.
  Fl::e_x_root = win->x_root() + x;
  Fl::e_y_root = win->y_root() + y;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  Fl::e_clicks = 0;
  Fl::e_is_click = 1;
  // The button is held for the push and let go before the release, as a real press and release
  // would leave the state; the flush paints what the click changed.
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_PUSH, win);
  Fl::e_state = 0;
  Fl::handle(FL_RELEASE, win);
  Fl::flush();
}

void key(Fl_Window* win, int keysym, const char* text) {
  // Fl::e_text is a pointer that FLTK reads after this call returns, so the text is kept in a
  // static buffer. snprintf cuts anything longer than 7 characters.
  static char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  Fl::e_keysym = keysym;
  Fl::e_text = buffer;
  Fl::e_length = static_cast<int>(std::strlen(buffer));
  Fl::e_state = 0;
  Fl::handle(FL_KEYBOARD, win);
}

// The button labelled label in a window shown by FLTK, or nullptr.
Fl_Button* button_labelled(Fl_Group* group, const char* label) {
  // The search is depth first in child order. A visible button whose label matches exactly is
  // returned before any nested group is searched.
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* c = group->child(i);
    if (auto* b = dynamic_cast<Fl_Button*>(c); b && b->label() && std::strcmp(b->label(), label) == 0 && b->visible())
      return b;
    if (Fl_Group* g = c->as_group())
      if (Fl_Button* b = button_labelled(g, label)) return b;
  }
  return nullptr;
}

}  // namespace

ScriptedDesktop::ScriptedDesktop(Script script, const std::string& screenshots)
    : DesktopBackend(screenshots), script_(std::move(script)) {
  // The script acts through this back end, and the destructor takes that pointer back so that the
  // script keeps none to a destroyed object.
  script_.set_hands(this);
  answer_seconds_ = 10;
}

ScriptedDesktop::~ScriptedDesktop() { script_.set_hands(nullptr); }

void ScriptedDesktop::wait_for_event() {
  // Events already pending are handled before the script takes its step, and those its actions
  // cause are handled after it.
  pump();
  script_.wait_for_event();
  pump();
}

void ScriptedDesktop::box_on_screen(const BoxRequest& box) {
  // The script chooses the answer, which is then given by clicking the box's button of that name.
  // Any answer that is not yes, no or cancel clicks "OK".
  const int32 answer = script_.message_box(box);
  Fl_Window* win = Fl::modal() ? Fl::modal() : Fl::first_window();
  if (!win) return;
  const char* label = answer == GANSWER_YES ? "Yes" : answer == GANSWER_NO ? "No" : answer == GANSWER_CANCEL ? "Cancel" : "OK";
  const bool question = !box.error && (box.buttons == GBUTTONS_YES_NO || box.buttons == GBUTTONS_YES_NO_CANCEL);
  // A question answered 0 has no button to click, so it is dismissed with Escape.
  if (question && answer == 0) {
    key(win, FL_Escape, "\033");  // dismissed
    return;
  }
  if (Fl_Button* b = button_labelled(win, label))
    click(b);
  else
    throw ScriptFailure("the box " + quoted(box.title) + " shows no button " + quoted(label));
}

void ScriptedDesktop::file_refused(const OpenFileName& ofn, const std::string& why) { script_.file_refused(ofn, why); }

void ScriptedDesktop::chooser_on_screen(OpenFileName* ofn, const BrowseRequest* request) {
  // Either an open-file request or a browse request is answered. An empty browse path counts as
  // cancelled.
  bool chosen = false;
  std::string path;
  int filter = 0;
  if (ofn) {
    // The script answers on a copy, so the caller's request is left as it was.
    OpenFileName answer = *ofn;
    chosen = script_.open_file(answer);
    path = answer.file;
    filter = answer.filter_index;
  } else if (request) {
    path = script_.browse(*request);
    chosen = !path.empty();
  }
  Fl_Window* win = Fl::first_window();
  if (!win) return;
  if (!chosen) {
    if (Fl_Button* b = button_labelled(win, fl_cancel)) click(b);
    return;
  }
  // A relative path is made absolute against the current directory. If getcwd fails, the path
  // stays relative.
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  // The filter chosen, then the name typed into the chooser's file field
  // (choosing a filter rescans the folder).
  std::vector<Fl_Group*> groups{win};
  Fl_Input* field = nullptr;
  while (!groups.empty()) {
    Fl_Group* g = groups.back();
    groups.pop_back();
    for (int i = 0; i < g->children(); ++i) {
      Fl_Widget* c = g->child(i);
      // Every visible choice gets the filter. filter_index counts from 1 and the choice counts
      // from 0, so filter 2 selects item 1. A filter of 0 leaves the choices alone.
      if (auto* choice = dynamic_cast<Fl_Choice*>(c); choice && filter > 0 && choice->visible()) {
        choice->value(filter - 1);
        choice->do_callback();
      }
      // The walk uses an explicit stack. When there are several file inputs, the last one found
      // becomes the field.
      if (auto* in = dynamic_cast<Fl_File_Input*>(c)) field = in;
      if (Fl_Group* sub = c->as_group()) groups.push_back(sub);
    }
  }
  if (!field) throw ScriptFailure("the file chooser shows no file name field");
  field->value(path.c_str());
  Fl::e_keysym = 'a';  // the field's handler sees a change, not Enter: it makes "OK" usable
  field->do_callback();
  if (Fl_Button* ok = button_labelled(win, fl_ok)) {
    click(ok);
  } else {
    throw ScriptFailure("the file chooser shows no " + quoted(fl_ok) + " button");
  }
}

bool ScriptedDesktop::press(int32 id) {
  const Widget* w = find(id);
  if (!w || !usable(id)) return false;
  // A widget with a nonzero code must leave an event waiting where none was before. If it does
  // not, the click counts as not having reached the program.
  const bool had = event_waiting();
  if (w->kind == Kind::MENU_ENTRY) {
    const Fl_Menu_Item* item = realiser().menu_item(id);
    if (!item || !realiser().menu_bar()) return false;
    // A menu entry is picked through the menu bar's own picked(), not by a click on the bar.
    realiser().menu_bar()->picked(item);
  } else if (w->kind == Kind::PUSH_BUTTON || w->kind == Kind::GRAPHICS_FRAME) {
    Fl_Widget* fw = realiser().widget(id);
    if (!fw) return false;
    click(fw);
  } else {
    return false;
  }
  if (w->code != 0 && !had && !event_waiting())
    throw ScriptFailure("the click on the " + w->label + " did not reach the program through its window");
  return true;
}

bool ScriptedDesktop::type_into(int32 id, const std::string& text, bool confirm) {
  auto* in = dynamic_cast<Fl_Input*>(realiser().widget(id));
  if (!in || !usable(id)) return false;
  Fl_Window* win = in->window();
  in->take_focus();
  // Selecting from 0 to the end means the backspace erases the whole old text. Each character is
  // then sent as a key event whose keysym is its unsigned byte.
  in->position(0, in->size());  // what is there is typed over
  key(win, FL_BackSpace, "");
  for (char c : text) {
    const char s[2] = {c, '\0'};
    key(win, static_cast<unsigned char>(c), s);
  }
  if (confirm) key(win, FL_Enter, "\r");
  Fl::flush();
  return true;
}

bool ScriptedDesktop::type_text(int32 id, std::string_view text, bool confirm) {
  const Widget* w = find(id);
  if (!w || w->kind != Kind::TEXT_ENTRY || !w->editable) return false;
  if (!type_into(id, std::string(text), confirm)) return false;
  std::string want(text);
  // The model is expected to keep at most chars characters, so the text to compare is cut the same
  // way: with chars 5, typing "abcdefg" expects "abcde".
  if (w->chars > 0 && want.size() > static_cast<std::size_t>(w->chars)) want.resize(w->chars);
  if (find(id)->text != want)
    throw ScriptFailure("typing into the " + quoted(w->label) + " field did not reach the program");
  return true;
}

bool ScriptedDesktop::type_value(int32 id, float value, bool confirm) {
  const Widget* w = find(id);
  if (!w || w->kind != Kind::VALUE_ENTRY || !w->editable || !std::isfinite(value)) return false;
  char text[32];
  // Nine significant digits give back the same float when parsed, so the model's value can be
  // compared with ==. For example, 0.1f is typed as 0.100000001.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  if (!type_into(id, text, confirm)) return false;
  if (find(id)->value != value) throw ScriptFailure(std::string("typing ") + text + " into a value field did not reach the program");
  return true;
}

bool ScriptedDesktop::switch_toggle(int32 id, int32 state) {
  const Widget* w = find(id);
  if (!w || w->kind != Kind::TOGGLE || !usable(id)) return false;
  // Any nonzero state counts as on. A toggle already in the wanted state is not clicked, and the
  // result tells whether the click brought it there.
  state = state != 0 ? 1 : 0;
  if (w->state == state) return true;
  Fl_Widget* fw = realiser().widget(id);
  if (!fw) return false;
  click(fw);
  return find(id)->state == state;
}

bool ScriptedDesktop::choose_entry(int32 id, int32 entry) {
  const Widget* w = find(id);
  if (!w || w->kind != Kind::LIST_BOX || !usable(id)) return false;
  // Entries count from 1, as Fl_Hold_Browser numbers its lines, so entry 1 is the first line.
  if (entry < 1 || entry > static_cast<int32>(w->entries.size())) return false;
  auto* list = dynamic_cast<Fl_Hold_Browser*>(realiser().widget(id));
  if (!list) return false;
  list->value(entry);
  list->do_callback();
  return find(id)->chosen == entry;
}

bool ScriptedDesktop::close_window(int32 id) {
  const Widget* w = find(id);
  if (!w || !w->shown || !kit_open()) return false;
  Fl_Window* win = realiser().window(id);
  if (!win) return false;
  // The close is handled as if it came from the window manager, so the window's own close handling
  // runs.
  Fl::handle(FL_CLOSE, win);  // as the window manager's close
  return true;
}

bool ScriptedDesktop::timer_tick() {
  sync_timer();
  // There is nothing to wait for when no timer runs or when a tick is already waiting.
  if (timer_code() == 0 || tick_waiting()) return false;
  // ticks_wanted_ stays set only while waiting and is cleared on every way out, the throw
  // included.
  ticks_wanted_ = true;
  const auto start = std::chrono::steady_clock::now();
  while (!tick_waiting()) {
    Fl::wait(0.5);
    // A timer stopped during the wait ends it, and the return value then says whether a tick came
    // anyway.
    if (timer_code() == 0) break;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > MOST_SECONDS_FOR_A_TICK) {
      ticks_wanted_ = false;
      throw ScriptFailure("the timer has not ticked for " + std::to_string(static_cast<int>(MOST_SECONDS_FOR_A_TICK)) +
                          " seconds");
    }
  }
  ticks_wanted_ = false;
  return tick_waiting();
}

bool ScriptedDesktop::screenshot(int32 window, const std::string& path) {
  return DesktopBackend::screenshot(window, path);
}

}  // namespace kalvoro::platform::desktop
