// The model's windows and widgets as FLTK widgets: created as the program
// makes them, placed by the layout routine, brought up to date on the model's
// hints. Every user action goes back through the model's own actions, which
// hold the rules (a greyed widget does nothing, a dialogue's close box sends
// nothing, a radio toggle is switched off only by choosing another).
// Fl_X (whether a window shown has been exposed) is FLTK's internal class.
#define FL_INTERNALS
#include "platform/desktop/realiser.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/dialogue_keys.h"
#include "platform/frame_map.h"
#include "platform/layout.h"

namespace kalvoro::platform::desktop {

namespace {


void* as_data(int32 id) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(id)); }
int32 id_of(void* data) { return static_cast<int32>(reinterpret_cast<std::intptr_t>(data)); }

// FLTK reads '@' as the start of a symbol and '&' as a shortcut mark: a text
// of the program shows as it stands.
std::string plain(const std::string& text) { return plain_label(text); }

}  // namespace

std::string plain_label(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '@' || c == '&') out += c;
    out += c;
  }
  return out;
}

// The status the user meets: greyed or out of view when the widget or a
// container of it (radio box, pull-down, menu title) is.
int32 effective_status(int32 id) {
  int32 status = 1;
  for (const Widget* w = find(id); w && w->kind != Kind::MASTER_WINDOW && w->kind != Kind::DIALOGUE; w = find(w->parent)) {
    status = std::min(status, w->status);
    if (w->parent >= w->id) break;
  }
  return status;
}

namespace {
Bool is_exposure(Display*, XEvent* e, XPointer) {
  return e->type == Expose || e->type == GraphicsExpose || e->type == NoExpose;
}
}  // namespace

// Only the window system's exposures are handled here: what the user typed
// or clicked meanwhile waits in its queue for the program to wait for the
// user. Handled now, a key typed into a dialogue coming up reached it before
// the program had finished setting it up (Tab from "Refine" went nowhere
// while the toggles before it were still greyed).
void wait_exposed(Fl_Window* win) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const Fl_X* x = Fl_X::i(win);
    if (!x || !x->wait_for_expose) return;
    XEventsQueued(fl_display, QueuedAfterReading);
    XEvent e;
    bool handled = false;
    while (XCheckIfEvent(fl_display, &e, is_exposure, nullptr)) {
      fl_handle(e);
      handled = true;
    }
    if (handled) continue;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) return;
    pollfd fd{ConnectionNumber(fl_display), POLLIN, 0};
    poll(&fd, 1, 20);
  }
}

namespace {

bool is_window(Kind k) { return k == Kind::MASTER_WINDOW || k == Kind::DIALOGUE; }


Realiser* g_realiser = nullptr;  // the one in use, for the toggles' handler and the frame's text

// The graphics frame: paints the display list through the shared frame map;
// a click on it is a press.
class FrameView : public Fl_Widget {
 public:
  FrameView(int32 id, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), id_(id) {}
  void draw() override {
    fl_push_clip(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    const Widget* frame = find(id_);
    const FrameMap map(frame, w(), h());
    auto X = [&](float v) { return x() + static_cast<int>(std::lround(map.px(v))); };
    auto Y = [&](float v) { return y() + static_cast<int>(std::lround(map.py(v))); };
    for (const DrawOp& op : display_list(id_)) {
      const Rgb c = colour_rgb(op.colour);
      fl_color(c.r, c.g, c.b);
      switch (op.type) {
        case DrawOp::LINE:
          fl_line(X(op.x1), Y(op.y1), X(op.x2), Y(op.y2));
          break;
        case DrawOp::FILL: {
          int x0 = std::min(X(op.x1), X(op.x2)), x1 = std::max(X(op.x1), X(op.x2));
          int y0 = std::min(Y(op.y1), Y(op.y2)), y1 = std::max(Y(op.y1), Y(op.y2));
          fl_rectf(x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0));
          break;
        }
        case DrawOp::TEXT: {
          int size = static_cast<int>(std::lround(op.char_height * map.sy));
          // Not below the text of the window's labels.
          fl_font(FL_COURIER, std::clamp(size, g_realiser ? g_realiser->text_size : 10, 48));
          fl_draw(op.text.c_str(), X(op.x1), Y(op.y1));
          break;
        }
      }
    }
    fl_color(FL_DARK3);
    fl_rect(x(), y(), w(), h());
    fl_pop_clip();
  }
  int handle(int event) override {
    if (event == FL_PUSH) return 1;
    if (event == FL_RELEASE && Fl::event_inside(this)) {
      platform::press(id_);
      return 1;
    }
    return Fl_Widget::handle(event);
  }

 private:
  int32 id_;
};


void pressed(Fl_Widget*, void* data) { platform::press(id_of(data)); }

void window_closed(Fl_Widget*, void* data) {
  // FLTK's own rule would hide the window; the model's rule decides instead.
  // Escape closes nothing: the master window's close asks to leave the program.
  if (Fl::event() != FL_CLOSE && Fl::event_key() == FL_Escape) return;
  platform::close_window(id_of(data));
}

}  // namespace

Realiser::Realiser() {
  g_realiser = this;
  forget_edits();  // edits of the fields of a model since reset
}

Realiser* Realiser::in_use() { return g_realiser; }
Realiser::~Realiser() {
  if (g_realiser == this) g_realiser = nullptr;
  for (auto& [id, w] : windows_) delete w;  // a window deletes its children
}

Fl_Window* Realiser::window(int32 id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second;
}

Fl_Widget* Realiser::widget(int32 id) const {
  if (Fl_Window* w = window(id)) return w;
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second;
}

const Fl_Menu_Item* Realiser::menu_item(int32 entry) const {
  auto it = menu_index_.find(entry);
  if (!menu_bar_ || it == menu_index_.end()) return nullptr;
  return menu_bar_->menu() + it->second;
}

int Realiser::shown_serial(int32 window) const {
  auto it = shown_serial_.find(window);
  return it == shown_serial_.end() ? 0 : it->second;
}

std::vector<int32> Realiser::take_newly_shown() {
  std::vector<int32> out;
  out.swap(newly_shown_);
  return out;
}

void Realiser::create(const Widget& w) {
  if (is_window(w.kind)) {
    Fl_Group::current(nullptr);
    Fl_Double_Window* win = w.kind == Kind::DIALOGUE ? new_dialogue_window(w.id, w.label.c_str())
                                                    : new Fl_Double_Window(10, 10, w.label.c_str());
    win->end();
    win->copy_label(w.label.c_str());
    win->callback(window_closed, as_data(w.id));
    win->xclass("Kalvoro");
    // A dialogue stays in front of the master window (its transient window).
    if (w.kind == Kind::DIALOGUE) win->set_non_modal();
    if (w.kind == Kind::MASTER_WINDOW) {
      if (const char* const* xpm = icon_image(w.resource)) {
        Fl_Pixmap pixmap(xpm);
        Fl_RGB_Image icon(&pixmap);
        win->icon(&icon);  // copied by FLTK
      }
    }
    windows_[w.id] = win;
    return;
  }
  const int32 owner = window_of(w.id);
  Fl_Window* win = window(owner);
  if (!win) return;
  Fl_Group::current(nullptr);
  Fl_Widget* made = nullptr;
  switch (w.kind) {
    case Kind::PUSH_BUTTON: {
      auto* b = new Fl_Button(0, 0, 10, 10);
      b->callback(pressed, as_data(w.id));
      made = b;
      break;
    }
    case Kind::TEXT_ENTRY:
    case Kind::VALUE_ENTRY:
      if (w.editable) {
        auto* in = new Fl_Input(0, 0, 10, 10);
        in->when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY_ALWAYS | FL_WHEN_RELEASE_ALWAYS);
        in->callback(field_typed, as_data(w.id));
        made = in;
      } else {
        auto* box = new Fl_Box(0, 0, 10, 10);
        box->box(w.kind == Kind::VALUE_ENTRY ? FL_THIN_DOWN_BOX : FL_NO_BOX);
        if (w.kind == Kind::VALUE_ENTRY) box->color(FL_BACKGROUND2_COLOR);
        box->align((w.alignment == 1 ? FL_ALIGN_CENTER : FL_ALIGN_LEFT) | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        // The master window's title, cut at its room on a small screen,
        // goes on in a second line there.
        if (w.kind == Kind::TEXT_ENTRY && owner == master_window()) box->align(box->align() | FL_ALIGN_WRAP);
        made = box;
      }
      break;
    case Kind::TOGGLE: {
      const Widget* box = find(w.parent);
      Fl_Button* t = box && box->kind == Kind::RADIO_BOX ? new_radio_toggle()
                                                         : new Fl_Check_Button(0, 0, 10, 10);
      // Always a plain toggle: the model keeps a radio box's exclusivity.
      t->type(FL_TOGGLE_BUTTON);
      t->callback(
          [](Fl_Widget* b, void* data) {
            const int32 id = id_of(data);
            platform::switch_toggle(id, static_cast<Fl_Button*>(b)->value());
            // The model may have refused (the chosen radio toggle) or switched others off.
            const Widget* model = find(id);
            const Widget* box = model ? find(model->parent) : nullptr;
            if (g_realiser) g_realiser->refresh(box && box->kind == Kind::RADIO_BOX ? box->id : id);
          },
          as_data(w.id));
      made = t;
      break;
    }
    case Kind::RADIO_BOX: {
      auto* box = new Fl_Box(0, 0, 10, 10);
      box->box(FL_ENGRAVED_FRAME);
      made = box;
      break;
    }
    case Kind::LIST_BOX: {
      Fl_Hold_Browser* list = new_list_box();
      list->callback([](Fl_Widget* b, void* data) {
        int n = static_cast<Fl_Hold_Browser*>(b)->value();
        if (n > 0) platform::choose_entry(id_of(data), n);
      }, as_data(w.id));
      made = list;
      break;
    }
    case Kind::ICON: {
      auto* box = new Fl_Box(0, 0, 10, 10);
      if (const char* const* xpm = icon_image(w.resource)) box->image(new Fl_Pixmap(xpm));
      made = box;
      break;
    }
    case Kind::GRAPHICS_FRAME:
      made = new FrameView(w.id, 0, 0, 10, 10);
      break;
    case Kind::STATUS_BAR: {
      auto* bar = new Fl_Box(0, 0, 10, 10);
      bar->box(FL_THIN_DOWN_BOX);
      bar->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
      status_bar_ = bar;
      status_id_ = w.id;
      made = bar;
      break;
    }
    case Kind::MENU_BAR:
      if (!menu_bar_) {
        menu_bar_ = new Fl_Menu_Bar(0, 0, 10, MENU_BAR_HEIGHT);
        made = menu_bar_;
      }
      break;
    default:
      break;  // menu titles, entries and separators live in the menu bar
  }
  if (!made) return;
  made->labelsize(text_size);
  if (auto* in = dynamic_cast<Fl_Input*>(made)) in->textsize(text_size);
  if (auto* list = dynamic_cast<Fl_Hold_Browser*>(made)) list->textsize(text_size);
  if (made == menu_bar_) menu_bar_->textsize(text_size);
  win->add(made);
  widgets_[w.id] = made;
  refresh(w.id);
}

void Realiser::sync() {
  const auto& all = widgets();
  if (all.size() < realised_) realised_ = 0;  // the model was reset
  for (; realised_ < all.size(); ++realised_) {
    create(all[realised_]);
    layout_dirty_ = true;
  }
  int ux = 0, uy = 0;
  grid_unit(Fl::w(), Fl::h(), ux, uy, MENU_BAR_HEIGHT + STATUS_BAR_HEIGHT);
  if (ux != grid_x_ || uy != unit_y || layout_dirty_) {
    grid_x_ = ux;
    unit_y = uy;
    // The text goes with the unit: about half a unit high, no more than a
    // digit in every second of a narrow unit can take.
    text_size = std::clamp(static_cast<int>(std::lround(std::min(ux * 0.45, uy * 0.5))), 10, 18);
    // The master window and the dialogue beside it, with the columns widened
    // for their text, still side by side: a narrower unit where they are not.
    const int32 master = master_window();
    const int32 beside = beside_master();
    for (;;) {
      unit_x = ux;
      if (!master || !beside || ux <= SMALLEST_UNIT) break;
      if (window_width(master) + window_width(beside) + 4 * FRAME_SIDE <= Fl::w()) break;
      --ux;
    }
    layout_dirty_ = true;
  }
  rebuild_menu();
  for (auto& [id, win] : windows_) {
    const Widget* w = find(id);
    const bool show = w && w->shown && kit_open();
    if (show && (layout_dirty_ || !win->shown())) place_window(id);
    if (show && !win->shown()) {
      // The keyboard starts on the default button: Enter and Space press it,
      // also when they come before the window is painted.
      if (Fl_Widget* b = widget(default_button(id))) b->take_focus();
      win->show();
      keep_in_front(win);
      wait_exposed(win);
      newly_shown_.push_back(id);
      shown_serial_[id] = ++shows_;
    } else if (!show && win->shown()) {
      win->hide();
    }
  }
  layout_dirty_ = false;
  Fl::flush();
}

void Realiser::keep_in_front(Fl_Window* win) const {
  Fl_Window* master = window(master_window());
  if (!win || !master || win == master || !win->shown() || !master->shown()) return;
  XSetTransientForHint(fl_display, fl_xid(win), fl_xid(master));
}

void Realiser::place_window(int32 id) {
  Fl_Window* win = window(id);
  const Widget* model = find(id);
  const GridRect extent = window_extent(id);
  const bool master = model->kind == Kind::MASTER_WINDOW;
  const int top = master && menu_bar_ ? MENU_BAR_HEIGHT : 0;
  const int bottom = master && status_bar_ ? STATUS_BAR_HEIGHT : 0;
  const int W = window_width(id);
  const int H = std::max(1, extent.h) * unit_y + top + bottom;
  if (!win->shown()) {
    const PixelRect p =
        screen_place(id, {Fl::w(), Fl::h(), unit_x, unit_y, menu_bar_ ? MENU_BAR_HEIGHT + STATUS_BAR_HEIGHT : 0,
                          [this](int32 window) { return window_width(window); }});
    win->resize(Fl::x() + p.x, Fl::y() + p.y, W, H);
  } else if (win->w() != W || win->h() != H) {
    win->size(W, H);
  }
  for (const Widget& w : widgets()) {
    Fl_Widget* fw = w.id == id ? nullptr : widget(w.id);
    if (!fw || window_of(w.id) != id) continue;
    fw->labelsize(text_size);
    if (auto* in = dynamic_cast<Fl_Input*>(fw)) in->textsize(text_size);
    if (auto* list = dynamic_cast<Fl_Hold_Browser*>(fw)) list->textsize(text_size);
    if (placed(w.id)) {
      const PixelRect p = pixels_of(id, place_in_window(w.id));
      fw->resize(p.x, p.y + top, p.w, p.h);
    } else if (fw == menu_bar_) {
      menu_bar_->textsize(text_size);
      fw->resize(0, 0, W, MENU_BAR_HEIGHT);
    } else if (fw == status_bar_) {
      fw->resize(0, H - STATUS_BAR_HEIGHT, W, STATUS_BAR_HEIGHT);
    }
  }
  for (const Widget& w : widgets())
    if (w.id != id && window_of(w.id) == id && w.kind == Kind::LIST_BOX) grow_list(w.id);
  for (const Widget& w : widgets())
    if (w.id != id && window_of(w.id) == id) follow_prompt(w.id);
  for (const Widget& w : widgets())
    if (w.id != id && window_of(w.id) == id && is_display(w)) place_display(w.id);
  for (const Widget& w : widgets())
    if (w.id != id && window_of(w.id) == id) fit_text(w.id);
}

void Realiser::refresh(int32 id) {
  const Widget* w = find(id);
  if (!w) return;
  if (is_window(w->kind)) {
    refresh_window(id);
    return;
  }
  if (w->kind == Kind::RADIO_BOX || w->kind == Kind::MENU_TITLE || w->kind == Kind::MENU_ENTRY ||
      w->kind == Kind::PULLDOWN) {
    for (const Widget& child : widgets())
      if (child.parent == id) refresh(child.id);
    rebuild_menu();
  }
  Fl_Widget* fw = widget(id);
  if (!fw) return;
  switch (w->kind) {
    case Kind::PUSH_BUTTON:
      fw->copy_label(plain(w->label).c_str());
      break;
    case Kind::TEXT_ENTRY:
    case Kind::VALUE_ENTRY: {
      const std::string text = w->kind == Kind::TEXT_ENTRY ? w->text : shown_value(*w);
      if (auto* in = dynamic_cast<Fl_Input*>(fw)) {
        if (text != in->value()) in->value(text.c_str());
      } else {
        fw->copy_label(plain(text).c_str());
      }
      break;
    }
    case Kind::TOGGLE: {
      auto* b = static_cast<Fl_Button*>(fw);
      b->copy_label(plain(w->label).c_str());
      b->value(w->state);
      break;
    }
    case Kind::LIST_BOX: {
      auto* list = static_cast<Fl_Hold_Browser*>(fw);
      list->clear();
      for (const std::string& e : w->entries) list->add(plain(e).c_str());
      if (w->chosen > 0) {
        list->value(w->chosen);
        if (!list->displayed(w->chosen)) list->middleline(w->chosen);
      }
      break;
    }
    case Kind::STATUS_BAR:
      fw->copy_label(plain(w->text).c_str());
      break;
    default:
      break;
  }
  if (w->font != 0) fw->labelfont(FL_HELVETICA_BOLD);
  const int32 status = effective_status(id);
  const bool was_visible = fw->visible() != 0;
  if (status < 0) {
    fw->hide();
  } else {
    fw->show();
    if (status == 0)
      fw->deactivate();
    else
      fw->activate();
  }
  // A widget coming into view or going out of it changes the room of the
  // displays beside it; a display's new text may need room or a smaller size.
  const int32 owner = window_of(id);
  const int old_x = fw->x(), old_w = fw->w();
  if (was_visible != (status >= 0) && placed(id)) {
    for (const Widget& d : widgets())
      if (window_of(d.id) == owner && is_display(d) && d.id != id) {
        place_display(d.id);
        fit_text(d.id);
      }
  }
  if (is_display(*w)) place_display(id);
  fit_text(id);
  fw->redraw();
  if (Fl_Window* win = window(owner); win && (was_visible != (status >= 0) || fw->x() != old_x || fw->w() != old_w))
    win->redraw();
}

void Realiser::refresh_window(int32 window) {
  for (const Widget& w : widgets())
    if (w.id != window && window_of(w.id) == window && widgets_.count(w.id)) refresh(w.id);
  if (Fl_Window* win = this->window(window)) win->redraw();
}

void Realiser::hide_all() {
  for (auto& [id, win] : windows_) win->hide();
  Fl::flush();
}

std::string Realiser::menu_signature() const {
  std::string s;
  for (const Widget& w : widgets())
    if (w.kind == Kind::MENU_TITLE || w.kind == Kind::MENU_ENTRY || w.kind == Kind::MENU_SEPARATOR)
      s += std::to_string(w.id) + ":" + std::to_string(w.status) + ":" + w.label + "\n";
  return s;
}

void Realiser::rebuild_menu() {
  if (!menu_bar_) return;
  const std::string signature = menu_signature();
  if (signature == menu_shown_) return;
  menu_shown_ = signature;
  std::deque<std::string> labels;
  std::vector<Fl_Menu_Item> items;
  std::map<int32, int> index;
  auto flags_of = [](int32 status) { return status < 0 ? FL_MENU_INVISIBLE : (status == 0 ? FL_MENU_INACTIVE : 0); };
  for (const Widget& title : widgets()) {
    if (title.kind != Kind::MENU_TITLE) continue;
    std::string label = plain(title.label);
    if (title.accelerator != '\0') {
      std::size_t at = label.find(title.accelerator);
      if (at != std::string::npos) label.insert(at, "&");
    }
    labels.push_back(label);
    Fl_Menu_Item t{};
    t.text = labels.back().c_str();
    t.flags = FL_SUBMENU | flags_of(title.status);
    items.push_back(t);
    for (const Widget& pull : widgets()) {
      if (pull.kind != Kind::PULLDOWN || pull.parent != title.id) continue;
      for (const Widget& e : widgets()) {
        if (e.parent != pull.id) continue;
        if (e.kind == Kind::MENU_SEPARATOR) {
          if (items.size() > 0 && !(items.back().flags & FL_SUBMENU)) items.back().flags |= FL_MENU_DIVIDER;
          continue;
        }
        if (e.kind != Kind::MENU_ENTRY) continue;
        labels.push_back(plain(e.label));
        Fl_Menu_Item m{};
        m.text = labels.back().c_str();
        m.callback_ = pressed;
        m.user_data_ = as_data(e.id);
        m.flags = flags_of(e.status);
        index[e.id] = static_cast<int>(items.size());
        items.push_back(m);
      }
    }
    items.push_back(Fl_Menu_Item{});
  }
  items.push_back(Fl_Menu_Item{});
  menu_bar_->copy(items.data());
  menu_labels_.swap(labels);  // the copied items point at these
  menu_index_.swap(index);
  menu_bar_->redraw();
}

}  // namespace kalvoro::platform::desktop
