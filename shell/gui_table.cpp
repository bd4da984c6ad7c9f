// Creating the widgets of a window from its table.
#include "shell/gui_table.h"

#include <string_view>

#include "records/records.h"

namespace kalvoro::gui {

namespace {

// Maps one row to one kit call and returns the new widget's identifier. It returns 0 for a list
// entry and for a make it does not handle. A null text counts as empty. The length is chars when
// positive, else the text's length: label("Go", …) with chars 0 passes 2, while text_field(…, 12)
// passes 12 with an empty text.
int32 create_one(const Row& r, int32 group, int32 window, int32 last_list) {
  const Place& p = r.at;
  const std::string_view text(r.text ? r.text : "");
  const int32 length = r.chars > 0 ? r.chars : static_cast<int32>(text.size());
  switch (r.make) {
    case Make::LABEL:
    case Make::TEXT_DISPLAY:
      return gmCreateTextEntry(window, p.x, p.y, p.w, p.h, text, length, GENTRY_DISPLAY_ONLY, 0, r.colour_,
                               r.align_);
    case Make::TEXT_FIELD:
      return gmCreateTextEntry(window, p.x, p.y, p.w, p.h, text, length, GENTRY_EDITABLE, r.code_, r.colour_,
                               r.align_);
    case Make::VALUE_FIELD:
    case Make::VALUE_DISPLAY:
      // Value entries pass chars as given, with no fallback to the text's length, and choose
      // editable or display-only from the make alone.
      return gmCreateValueEntry(window, p.x, p.y, p.w, p.h, r.value, r.chars, r.decimals,
                                r.make == Make::VALUE_FIELD ? GENTRY_EDITABLE : GENTRY_DISPLAY_ONLY, r.code_,
                                r.colour_);
    case Make::TOGGLE:
      return gmCreateToggleButton(window, p.x, p.y, p.w, p.h, text, r.value != 0.0f ? 1 : 0, GTOGGLE_FREE, r.code_);
    case Make::RADIO_BOX:
      return gmCreateRadioBox(window, p.x, p.y, p.w, p.h);
    case Make::RADIO:
      // The parent is the box's identifier already stored at WIDGET_ID(group, in), so the
      // radio_box row with j = in must come earlier in the table.
      return gmCreateToggleButton(WIDGETS.WIDGET_ID(group, r.in), p.x, p.y, p.w, p.h, text,
                                  r.value != 0.0f ? 1 : 0, 0, r.code_);
    case Make::LIST_BOX:
      return gmCreateListBox(window, p.x, p.y, p.w, p.h, 0, 0);
    case Make::LIST_ENTRY:
      // Adds the text to the list box created last and creates no widget of its own.
      gmSetListEntry(last_list, GLIST_ADD, text);
      return 0;
    case Make::BUTTON:
      return gmCreatePushButton(window, p.x, p.y, p.w, p.h, text, r.code_);
  }
  return 0;
}

}  // namespace

void create_rows(int32 group, int32 window, const Row* rows, std::size_t count) {
  int32 last_list = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Row& r = rows[i];
    const int32 id = create_one(r, group, window, last_list);
    // Only list box rows change last_list, so each list_entry row goes into the nearest list box
    // above it; entries before any list box get identifier 0.
    if (r.make == Make::LIST_BOX) last_list = id;
    // Rows with j = 0 keep no identifier; this is how plain labels are created without being
    // stored.
    if (r.j > 0) WIDGETS.WIDGET_ID(group, r.j) = id;
    if (r.font_ != 0) gmSetFontAttribs(id, r.font_);
    if (r.out_of_view) gmSetWidgetStatus(id, GSTATUS_OUT_OF_VIEW);
  }
}

// The dialogue is a child of the master window; its identifier is stored before it is returned, so
// later rows can use it as their window.
int32 create_dialogue(const Dialogue& d) {
  const int32 id = gmCreateComplexDialogueBox(WIDGETS.MASTER_WINDOW, d.at.x, d.at.y, d.at.w, d.at.h,
                                              GWINDOW_DIALOGUE, d.title);
  WIDGETS.WIDGET_ID(d.group, d.j) = id;
  return id;
}

}  // namespace kalvoro::gui
