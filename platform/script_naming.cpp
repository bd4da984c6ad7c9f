// Resolving the widget names of session scripts.
#include "platform/script_naming.h"

#include <algorithm>

#include "platform/layout.h"
#include "platform/transcript.h"

namespace kalvoro::platform::naming {

namespace {

bool is_window(Kind k) { return k == Kind::MASTER_WINDOW || k == Kind::DIALOGUE; }

bool fits(const Widget& w, Need need) {
  switch (need) {
    case Need::ANY: return !is_window(w.kind);
    case Need::PRESSABLE:
      return w.kind == Kind::PUSH_BUTTON || w.kind == Kind::MENU_ENTRY || w.kind == Kind::GRAPHICS_FRAME;
    case Need::FIELD: return (w.kind == Kind::TEXT_ENTRY || w.kind == Kind::VALUE_ENTRY) && w.editable;
    case Need::TEXT: return w.kind == Kind::TEXT_ENTRY || w.kind == Kind::STATUS_BAR;
    case Need::VALUE: return w.kind == Kind::VALUE_ENTRY;
    case Need::TOGGLE: return w.kind == Kind::TOGGLE;
    case Need::LIST: return w.kind == Kind::LIST_BOX;
  }
  return false;
}

bool wants_field(Need need) { return need == Need::FIELD || need == Need::TEXT || need == Need::VALUE; }

// A label as the user reads it: a display-only text entry shows its text.
bool is_label(const Widget& w) { return w.kind == Kind::TEXT_ENTRY && !w.editable; }

std::string rtrim(std::string_view t) { return std::string(t.substr(0, t.find_last_not_of(' ') + 1)); }

std::string where(int32 id) {
  GridRect r = place_in_window(id);
  return name_of(*find(id)) + " at (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ")";
}

std::string listed(const std::vector<int32>& ids) {
  std::string s;
  for (int32 id : ids) s += (s.empty() ? "" : ", ") + where(id);
  return s;
}

// Of several candidates, the one the user can reach; empty when none or several can.
std::vector<int32> reachable(const std::vector<int32>& ids) {
  std::vector<int32> r;
  for (int32 id : ids)
    if (usable(id)) r.push_back(id);
  return r;
}

// The widgets that may stand between a label and its field: placed, in view,
// not a radio box (which frames its toggles rather than standing beside them).
bool neighbour(const Widget& w, int32 window, int32 label) {
  if (!placed(w.id) || window_of(w.id) != window || w.kind == Kind::RADIO_BOX) return false;
  return w.id == label || w.status >= 0;
}

bool rows_overlap(const GridRect& a, const GridRect& b) { return a.y < b.y + b.h && b.y < a.y + a.h; }
bool columns_overlap(const GridRect& a, const GridRect& b) { return a.x < b.x + b.w && b.x < a.x + a.w; }

// Whether label is field's nearest neighbour wholly on its left in its row
// (left_side), or the nearest wholly above it in its columns (not left_side).
bool labels(int32 label, int32 field, bool left_side) {
  const int32 window = window_of(field);
  const GridRect f = place_in_window(field);
  int32 best = -1;  // right edge of the nearest on the left; bottom of the nearest above
  std::vector<int32> nearest;
  for (const Widget& w : widgets()) {
    if (w.id == field || !neighbour(w, window, label)) continue;
    const GridRect r = place_in_window(w.id);
    if (left_side && rows_overlap(r, f) && r.x + r.w <= f.x) {
      const int32 edge = r.x + r.w;
      if (edge > best) nearest.clear(), best = edge;
      if (edge == best) nearest.push_back(w.id);
    }
    if (!left_side && columns_overlap(r, f) && r.y >= f.y + f.h) {
      if (best < 0 || r.y < best) nearest.clear(), best = r.y;
      if (r.y == best) nearest.push_back(w.id);
    }
  }
  return std::find(nearest.begin(), nearest.end(), label) != nearest.end();
}

}  // namespace

std::string name_of(const Widget& w) {
  std::string n = kind_name(w.kind);
  if (!w.label.empty()) return n + " " + quoted(w.label);
  if (w.kind == Kind::TEXT_ENTRY && !w.editable && !rtrim(w.text).empty()) return n + " " + quoted(rtrim(w.text));
  return n + " " + std::to_string(w.id);
}

std::vector<int32> fields_named_by(int32 label, Need need) {
  std::vector<int32> found;
  const int32 window = window_of(label);
  if (!window || !placed(label)) return found;
  // A label on a field's left names it; one above names it only when the
  // label has no field on its right.
  for (bool left_side : {true, false}) {
    for (const Widget& f : widgets())
      if (f.id != label && window_of(f.id) == window && placed(f.id) && fits(f, need) &&
          labels(label, f.id, left_side))
        found.push_back(f.id);
    if (!found.empty()) break;
  }
  return found;
}

int32 by_code(int32 code, Need need, std::string& why) {
  std::vector<int32> all, fitting;
  for (const Widget& w : widgets()) {
    if (code == 0 || w.code != code || is_window(w.kind)) continue;
    all.push_back(w.id);
    if (fits(w, need)) fitting.push_back(w.id);
  }
  if (all.empty()) {
    why = "no widget has the callback code " + std::to_string(code);
    return 0;
  }
  // A code of another kind of widget only: the item's own check says why it does not fit.
  const std::vector<int32>& candidates = fitting.empty() ? all : fitting;
  const std::vector<int32> can = reachable(candidates);
  if (can.size() > 1) {
    why = "the callback code " + std::to_string(code) + " names " + std::to_string(can.size()) +
          " widgets the user can reach (" + listed(can) + "): name one by widget G J";
    return 0;
  }
  return can.empty() ? candidates.front() : can.front();
}

int32 by_label(const std::string& title, const std::string& label, Need need, std::string& why) {
  const std::vector<int32> windows = windows_titled(title);
  if (windows.empty()) {
    why = "there is no window titled " + quoted(title);
    return 0;
  }
  // The first window of that title (shown ones first) that has the label.
  std::vector<int32> named;
  for (int32 window : windows) {
    for (const Widget& w : widgets()) {
      if (w.id == window || window_of(w.id) != window || w.kind == Kind::PULLDOWN) continue;
      if (rtrim(is_label(w) ? w.text : w.label) == rtrim(label)) named.push_back(w.id);
    }
    if (!named.empty()) break;
  }
  // Menu items are named by the menu item's own form; a widget of the window
  // with the same label ("Exit") is the one meant.
  auto in_menu = [](int32 id) {
    Kind k = find(id)->kind;
    return k == Kind::MENU_TITLE || k == Kind::MENU_ENTRY || k == Kind::MENU_SEPARATOR || k == Kind::MENU_BAR;
  };
  if (!std::all_of(named.begin(), named.end(), in_menu))
    named.erase(std::remove_if(named.begin(), named.end(), in_menu), named.end());
  if (named.empty()) {
    why = "the window " + quoted(title) + " has nothing labelled " + quoted(label);
    return 0;
  }
  std::vector<int32> candidates;
  if (wants_field(need)) {
    for (int32 id : named) {
      const Widget& w = *find(id);
      if (!is_label(w)) {
        if (fits(w, need)) candidates.push_back(id);
        continue;
      }
      for (int32 f : fields_named_by(id, need))
        if (std::find(candidates.begin(), candidates.end(), f) == candidates.end()) candidates.push_back(f);
    }
    if (candidates.empty()) {
      why = "the label " + quoted(label) + " in " + quoted(title) + " has no " +
            (need == Need::VALUE ? "value field" : need == Need::TEXT ? "text field" : "field") +
            " on its right or below it";
      return 0;
    }
  } else {
    candidates = named;
  }
  if (candidates.size() == 1) return candidates.front();
  const std::vector<int32> can = reachable(candidates);
  if (can.size() == 1) return can.front();
  const std::vector<int32>& listed_ones = can.empty() ? candidates : can;
  if (can.empty() && !wants_field(need)) return candidates.front();  // the item says why none can be used
  why = quoted(label) + " in " + quoted(title) + " names " + std::to_string(listed_ones.size()) + " " +
        (wants_field(need) ? "fields" : "widgets") + " (" + listed(listed_ones) +
        "): name one by code or by widget G J";
  return 0;
}

}  // namespace kalvoro::platform::naming
