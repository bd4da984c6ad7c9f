// The GUI kit the program is written against: windows, widgets, menus, the
// event wait, timer, message boxes and the file browser, under the kit's names.
//
// All state lives in the widget model (platform/model.h); a back end (the
// scripted headless one, platform/script.h, or a desktop one) answers the calls
// that wait for the user. Identifiers are positive integers; 0 is "no widget".
//
// Calls on identifier 0 (a GUI not built yet) or on an unknown identifier do
// nothing and enquiries on them return 0, 0.0 or an empty text, so routines
// that touch widgets can run in tests before any window exists.
//
// Boxes never block without a back end: with none installed, every box is
// recorded (platform::boxes(), and the transcript) and answered as though the
// user had dismissed it: OK for a message, No (3) for a Yes/No question,
// Cancel (1) for a Yes/No/Cancel question. The file browser answers "cancelled".
// gmAction without a back end and without a waiting event throws
// platform::NoUserInterface: there is nobody to wait for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvoro {

using int32 = std::int32_t;

// Window types.
constexpr int32 GWINDOW_DIALOGUE = 1;
constexpr int32 GWINDOW_MASTER = 11;

// Text and value entry types.
constexpr int32 GENTRY_EDITABLE = 0;
constexpr int32 GENTRY_DISPLAY_ONLY = 19;

// Toggle type of a free-standing on/off toggle (radio toggles pass 0).
constexpr int32 GTOGGLE_FREE = 7;

// Widget status, as gmSetWidgetStatus takes it.
constexpr int32 GSTATUS_SELECTABLE = 1;
constexpr int32 GSTATUS_GREYED = 0;
constexpr int32 GSTATUS_OUT_OF_VIEW = -1;

// Message boxes: icon kinds, button sets and the answers returned.
constexpr int32 GICON_QUESTION = 1;
constexpr int32 GICON_WARNING = 2;
constexpr int32 GICON_INFORMATION = 3;
constexpr int32 GBUTTONS_OK = 0;
constexpr int32 GBUTTONS_YES_NO = 3;
constexpr int32 GBUTTONS_YES_NO_CANCEL = 4;
constexpr int32 GANSWER_OK = 0;  // the only answer of a box with button set 0
constexpr int32 GANSWER_CANCEL = 1;
constexpr int32 GANSWER_NO = 3;
constexpr int32 GANSWER_YES = 6;

// gmAction's code when the user closes the master window.
constexpr int32 GCODE_MASTER_CLOSED = -1;

// gmSetListEntry actions.
constexpr int32 GLIST_ADD = 0;  // the text becomes the next entry

// An argument that a call may take but the caller did not pass.
constexpr int32 GNOT_GIVEN = -99999;

// --- Lifecycle ---------------------------------------------------------------
void gmInitializeMenu();
void gmDefineGuiGrid(int32 across, int32 down);
// The master window is displayed and the kit is ready for gmAction.
void gmManage();
// Closes the kit: every window is taken away, the timer stops.
void gmCloseMenu();

// --- Windows -----------------------------------------------------------------
// The window icon is a resource number of the program and its format (4).
int32 gmCreateMasterWindow(int32 x, int32 y, int32 width, int32 height, int32 type, std::string_view title,
                           int32 icon = 0, int32 icon_format = 0);
// Created hidden: shown only by gmDrawWindow.
int32 gmCreateComplexDialogueBox(int32 parent, int32 x, int32 y, int32 width, int32 height, int32 type,
                                 std::string_view title);
// Shows the window (or redraws it when shown).
void gmDrawWindow(int32 window);
// Hides the window; it keeps its widgets and their values.
void gmRemoveWindow(int32 window);
void WINREM(int32 window);
void gmSetActiveWindow(int32 window);
void ACTWIN(int32 window);
int32 gmCreateStatusBar(int32 parent, std::string_view text);
int32 gmCreateIcon(int32 parent, int32 x, int32 y, int32 width, int32 height, int32 resource, int32 format,
                   int32 index, int32 type);
// Title of the next kit window or file browser.
void WIDSTR(std::string_view title);

// --- Widgets -----------------------------------------------------------------
// code 0 = the widget reports nothing.
int32 gmCreatePushButton(int32 parent, int32 x, int32 y, int32 width, int32 height, std::string_view label,
                         int32 code = 0);
void gmSetFontAttribs(int32 widget, int32 font_setting);

// A label (display only, fixed text), text display (display only, filled at run
// time) or text field (editable). colour is the kit's third text colour
// setting (7 or 2), alignment 0 or 1; GNOT_GIVEN leaves the kit's own. An
// editable field with a code reports it when the user confirms the entry.
int32 gmCreateTextEntry(int32 parent, int32 x, int32 y, int32 width, int32 height, std::string_view text,
                        int32 max_chars, int32 type, int32 code = 0, int32 colour = GNOT_GIVEN,
                        int32 alignment = GNOT_GIVEN);
void gmSetTextSetting(int32 widget, std::string_view text);
// The text a text entry shows (what the user typed into a field).
std::string gmEnqTextSetting(int32 widget);

// A real value display or field of chars characters with decimals decimals.
int32 gmCreateValueEntry(int32 parent, int32 x, int32 y, int32 width, int32 height, float value,
                         int32 chars, int32 decimals, int32 type, int32 code = 0, int32 colour = GNOT_GIVEN);
void gmSetValueSetting(int32 widget, float value);
// Exactly the value last set by the program, unless the user typed one since:
// the field's decimals round what is shown, never what is kept.
float gmEnqValueSetting(int32 widget);

// A toggle; state 1 on, 0 off. Free-standing toggles pass type GTOGGLE_FREE;
// the toggles of a radio box have the box as parent and type 0.
int32 gmCreateToggleButton(int32 parent, int32 x, int32 y, int32 width, int32 height, std::string_view label,
                           int32 state, int32 type = 0, int32 code = 0);
int32 gmCreateRadioBox(int32 parent, int32 x, int32 y, int32 width, int32 height);
// Switching a radio toggle on switches the others of its box off. Program-side
// sets never report a code.
void gmSetToggleSwitch(int32 toggle, int32 state);
int32 gmEnqToggleSwitch(int32 toggle);
void TOGENQ(int32 toggle, int32& state);

int32 gmCreateListBox(int32 parent, int32 x, int32 y, int32 width, int32 height, int32 setting1 = 0,
                      int32 setting2 = 0);
void gmSetListEntry(int32 list, int32 action, std::string_view text);
// entries: the number of entries; chosen_count: 1 when an entry is chosen,
// else 0; chosen: the chosen entry (1-based), 0 when none is.
void gmEnqListStatus(int32 list, int32& entries, int32& chosen_count, int32& chosen);

// 1 selectable, 0 shown but greyed, -1 out of view; for windows, widgets,
// menu titles and menu entries alike.
void gmSetWidgetStatus(int32 widget, int32 status);
// The status gmSetWidgetStatus gave the widget last (1, 0 or -1); 1 for an
// unknown widget, as every widget starts selectable.
int32 gmEnqWidgetStatus(int32 widget);

// --- Menus -------------------------------------------------------------------
int32 gmCreateMenuBar(int32 master);
// A title (parent: the menu bar; no code) or an entry (parent: a pull-down
// menu; its code). accelerator '\0' = none. There is deliberately no form
// with three arguments, so that a code is never taken for an accelerator key.
int32 gmCreateMenuEntry(int32 parent, std::string_view label, char accelerator, int32 code);
int32 gmCreateMenuEntry(int32 parent, std::string_view label);
int32 GMCREATEPULLDOWNMENU(int32 title);
int32 gmCreateMenuSeparator(int32 pulldown);

// --- Events ------------------------------------------------------------------
// Waits for the user (or the timer) and returns the callback code; -1 only
// when the master window is closed.
int32 gmAction();
// A repeating timer whose ticks gmAction returns as code, every interval
// milliseconds on the desktop; code 0 stops it and
// drops a tick not yet taken. At most one tick waits at any time.
void gmDefineTimerCallback(int32 interval, int32 code);

// --- Boxes -------------------------------------------------------------------
// Returns GANSWER_YES, GANSWER_NO or GANSWER_CANCEL for questions (a dismissed
// Yes/No question answers No, a dismissed Yes/No/Cancel question Cancel) and
// GANSWER_OK for button set 0. A question one of whose answers empties or
// replaces a file of the user's names the answer that keeps it (keeping):
// the keyboard starts there, so that a reflexive Return keeps the file;
// otherwise it starts on the first button.
int32 gmDisplayMessageBox(std::string_view title, std::string_view text, int32 icon, int32 buttons,
                          int32 keeping = GNOT_GIVEN);
void gmDisplayErrorBox(std::string_view title, std::string_view text);
void GUIERR(std::string_view title, std::string_view text);

// The kit's file browser, titled by the last WIDSTR. The first four arguments
// are the kit's (the program passes 0). name: in, the name proposed; out, the
// name chosen, at most 30 characters, blank-padded to 30; all blanks when the
// user cancelled. filters: patterns each followed by its label in
// parentheses, all separated by "|", as "*.log|(Log File)|*.*|(All)".
constexpr int BROWSE_NAME_LENGTH = 30;
void BROWSE(int32 a, int32 b, int32 c, int32 d, std::string& name, std::string_view start_folder,
            std::string_view filters);

// --- Graphics frame ------------------------------------------------------------
// A frame drawn in user coordinates from (xmin, ymin) at the lower left to
// (xmax, ymax) at the upper right. The GINO-F calls (platform/gino.h) draw in
// the frame last activated.
int32 gmCreateGraphicsFrame(int32 parent, int32 x, int32 y, int32 width, int32 height, float xmin, float ymin,
                            float xmax, float ymax, int32 code = 0);
void gmActivateGraphicsFrame(int32 frame);
void gmClearGraphicsFrame(int32 frame);
void gmEnqGraphicsFrameBounds(int32 frame, float& xmin, float& ymin, float& xmax, float& ymax);

}  // namespace kalvoro
