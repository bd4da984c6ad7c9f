// The FLTK widgets that show the model's windows and widgets (for the files
// of the desktop back end only).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/layout.h"
#include "platform/model.h"

class Fl_Widget;
class Fl_Window;
class Fl_Double_Window;
class Fl_Menu_Bar;
class Fl_Box;
class Fl_Button;
class Fl_Hold_Browser;
struct Fl_Menu_Item;

namespace kalvoro::platform::desktop {

// The text as FLTK shows it unchanged ('@' and '&' doubled).
std::string plain_label(const std::string& text);

// The status the user meets: greyed or out of view when the widget or a
// container of it (radio box, pull-down, menu title) is.
int32 effective_status(int32 id);
// A display-only text or value entry.
bool is_display(const Widget& w);

// What is typed into an editable field: the callback of its FLTK input,
// data the model id (fields.cpp). forget_edits: the edits under way are
// forgotten (a new model).
void field_typed(Fl_Widget* input, void* data);
void forget_edits();
// The FLTK window of a dialogue, which answers Enter and Escape (keys.cpp).
Fl_Double_Window* new_dialogue_window(int32 id, const char* title);
// A radio toggle and a list box, which take the keyboard from Tab and the
// mouse but not from the arrows: no arrow carries the keyboard onto a choice
// where the next key would change it (keys.cpp).
Fl_Button* new_radio_toggle();
Fl_Hold_Browser* new_list_box();

// Waits until the window just shown is exposed, for at most two seconds: a
// window manager that is slow to map it (or never does) does not hang the
// program; it is painted when it comes. The user's input meanwhile is left
// for the program's next wait for the user.
void wait_exposed(Fl_Window* window);

class Realiser {
 public:
  Realiser();
  ~Realiser();
  // The one the back end in use made, nullptr for none.
  static Realiser* in_use();
  // Creates the FLTK widgets of model widgets made since, sizes the windows
  // and shows or hides them as the model has them.
  void sync();
  // Brings one widget (or a whole window) up to date with the model.
  void refresh(int32 id);
  void refresh_window(int32 window);
  void hide_all();

  Fl_Window* window(int32 id) const;    // 0 when not realised
  Fl_Widget* widget(int32 id) const;
  Fl_Menu_Bar* menu_bar() const { return menu_bar_; }
  // The menu item of a model menu entry, for picking it.
  const Fl_Menu_Item* menu_item(int32 entry) const;
  // Windows newly put on the screen since the last call (for pictures).
  std::vector<int32> take_newly_shown();
  // The later a window was last put on the screen, the greater.
  int shown_serial(int32 window) const;

  // Pixel size of a grid unit, the text size that goes with it, and heights
  // of the master window's bars.
  int unit_x = 40, unit_y = 40;
  int text_size = 14;
  static constexpr int MENU_BAR_HEIGHT = 25;
  static constexpr int STATUS_BAR_HEIGHT = 22;
  // Tells the user that what was typed into a value field was refused.
  std::function<void(const std::string&)> refuse;
  // The window is kept in front of the master window by the window manager
  // (WM_TRANSIENT_FOR); nothing while either is not on the screen.
  void keep_in_front(Fl_Window* window) const;

 private:
  void create(const Widget& w);
  void place_window(int32 id);
  // A display's room: its place, cut where a widget in view starts inside
  // it, grown into free cells at its right when its text needs them.
  void place_display(int32 id);
  // A field given the place of another one (shown one at a time) that a
  // radio toggle above it asks for ("... ="): beside that toggle's label,
  // where its row leaves room.
  void follow_prompt(int32 id);
  // A list box of a single row shown over free rows below it, up to three.
  void grow_list(int32 id);
  // The text size of a field or display that lets its text fit, never below
  // the smallest label text.
  void fit_text(int32 id);
  int smallest_text() const;
  // The grid columns of a window, a unit each, widened where a field or
  // display needs more room for its text at the text size; and the pixels of
  // a place or a column boundary under them.
  void widen_columns(int32 window);
  // The window's width: its columns, and for a dialogue room for its title.
  int window_width(int32 window);
  int grid_x_ = 0;  // the unit across the grid gives, before narrowing
  int column_x(int32 window, int column) const;
  PixelRect pixels_of(int32 window, const GridRect& place) const;
  std::map<int32, std::vector<int>> columns_;  // window -> pixel x of each column boundary
  bool layout_dirty_ = true;  // widgets were made since the windows were last placed
  void rebuild_menu();
  std::string menu_signature() const;

  std::size_t realised_ = 0;  // model widgets looked at so far
  std::map<int32, Fl_Widget*> widgets_;
  std::map<int32, Fl_Window*> windows_;
  Fl_Menu_Bar* menu_bar_ = nullptr;
  Fl_Box* status_bar_ = nullptr;
  int32 status_id_ = 0;
  std::string menu_shown_;               // signature of the menu as built
  std::deque<std::string> menu_labels_;  // label storage of the menu items
  std::map<int32, int> menu_index_;      // entry id -> index in the menu
  std::vector<int32> newly_shown_;
  std::map<int32, int> shown_serial_;
  int shows_ = 0;
};

}  // namespace kalvoro::platform::desktop
