// The scripted headless back end: a session read from a line-oriented script
// (docs/script-format.md) plays the user. Each call that waits for the user
// takes the next item of its kind; edits and checks standing before that item
// are carried out first, in order.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend.h"

namespace kalvoro::platform {

// The script does not fit what the program does, names something that is not
// there, or cannot be read. The message names the script line.
class ScriptFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program waits for an event after the script's end item: the session is
// over and the program should end as the user's exit does.
class ScriptEnd {};

// How an item names a widget.
struct WidgetRef {
  enum Kind { NONE, CODE, PLACE, LABEL } kind = NONE;
  int32 code = 0;                // CODE
  int32 group = 0, index = 0;    // PLACE: the program's (window group, index)
  std::string window, label;     // LABEL: window title and widget label
};

struct ScriptItem {
  enum Kind {
    // events, taken by gmAction
    PRESS, MENU, CLOSE, TICKS, END,
    // edits
    SET, TOGGLE, CHOOSE,
    // answers, taken by boxes, the open-file dialogue and the browser
    ANSWER, OPEN, BROWSE,
    // checks and pictures
    EXPECT_BOX, EXPECT_VALUE, EXPECT_TEXT, EXPECT_TOGGLE, EXPECT_STATUS, EXPECT_SHOWN, EXPECT_HIDDEN,
    EXPECT_TIMER, SVG, EXPECT_NO_BOX, EXPECT_ENTRIES, EXPECT_ACTIVE, EXPECT_DIALOGUE, EXPECT_BROWSER,
    SCREENSHOT,
  };
  Kind kind = END;
  int line = 0;
  std::string source;   // the line as written, for messages
  WidgetRef ref;
  std::string text1;    // MENU title; CLOSE window; SET value; EXPECT_* window/title/text; OPEN title; BROWSE name; SVG path
  std::string text2;    // MENU entry; EXPECT_BOX text; OPEN path; BROWSE title (empty = not checked);
                        // EXPECT_SHOWN / HIDDEN / ACTIVE: a label in the window (empty = not checked);
                        // SVG: the window whose layout is pictured (empty: the graphics frame);
                        // SCREENSHOT: the window pictured (empty: the master window)
  std::vector<std::string> texts;  // EXPECT_ENTRIES: the list's entries
  // EXPECT_DIALOGUE / EXPECT_BROWSER: what is checked ("folder", "name", "filters", "filter") and its value
  std::vector<std::pair<std::string, std::string>> clauses;
  int32 number = 0;     // TICKS count (-1 until the timer stops); ANSWER code (0 = dismiss); OPEN filter (0 = as
                        // preselected); TOGGLE / EXPECT_TOGGLE / EXPECT_STATUS value; CHOOSE entry (0 = by text)
  bool flag = false;    // SET confirm; OPEN / BROWSE cancel; EXPECT_TIMER running
};

struct Script {
  std::string name;      // for messages: the file name
  std::string base_dir;  // relative paths in the script are taken from here ("" = current folder)
  std::vector<ScriptItem> items;
};

// Reads a script; throws ScriptFailure naming the line of the first fault.
Script parse_script(std::string_view text, const std::string& name, const std::string& base_dir = "");
Script load_script(const std::string& path);

// How the script's user acts. The headless session acts on the widget model
// directly; a desktop session replaces these with events injected into the
// real windows, whose handlers then make the same model actions. Each returns
// what the model action returns (false: the action was refused).
class UserHands {
 public:
  virtual ~UserHands() = default;
  virtual bool press(int32 widget);
  virtual bool type_text(int32 widget, std::string_view text, bool confirm);
  virtual bool type_value(int32 widget, float value, bool confirm);
  virtual bool switch_toggle(int32 toggle, int32 state);
  virtual bool choose_entry(int32 list, int32 entry);
  virtual bool close_window(int32 window);
  // One timer tick, queued (false when the timer is stopped or a tick waits).
  virtual bool timer_tick();
  // The screenshot item: a picture of the window as the user sees it. There
  // is no picture without a desktop: the item is passed over (a transcript line).
  virtual bool screenshot(int32 window, const std::string& path);
};

class ScriptBackend : public Backend {
 public:
  explicit ScriptBackend(Script script);
  // The hands the script acts with; nullptr puts back the model's own. The
  // caller keeps ownership.
  void set_hands(UserHands* hands) { hands_ = hands ? hands : &model_hands_; }

  void wait_for_event() override;
  int32 message_box(const BoxRequest& box) override;
  bool open_file(OpenFileName& ofn) override;
  void file_refused(const OpenFileName& ofn, const std::string& why) override;
  std::string browse(const BrowseRequest& request) override;

  // The program has ended: carries out the checks left and fails when events
  // or answers are left unused.
  void finish();
  // Items not yet used (for tests).
  std::size_t items_left() const { return script_.items.size() - next_; }

 private:
  [[noreturn]] void fail(const std::string& message) const;
  [[noreturn]] void mismatch(const std::string& what_the_program_does) const;
  // Carries out edits and checks up to the next item of another kind.
  // Returns false when an edit left a code waiting for gmAction.
  bool run_edits_and_checks();
  void run_edit(const ScriptItem& item);
  void run_check(const ScriptItem& item);
  // The widget the item names, of the kind the item acts on or checks.
  int32 resolve(const ScriptItem& item) const;
  void check_offered(const ScriptItem& item) const;
  std::string path_of(const std::string& path) const;
  const ScriptItem* current() const;

  Script script_;
  std::size_t next_ = 0;
  std::size_t boxes_checked_ = 0;  // expect box looks at the boxes shown from here on
  // What the last open-file dialogue and file browser offered, for expect dialogue / browser.
  OpenFileName offered_open_;
  bool open_offered_ = false;
  BrowseRequest offered_browse_;
  bool browse_offered_ = false;
  long ticks_given_ = 0;           // ticks given for the current TICKS item
  UserHands model_hands_;
  UserHands* hands_ = &model_hands_;
};

// Plays a script for the length of a scope, as tests of dialogue routines do:
//   platform::ScriptedSession session("set widget 6 71 0.0005\npress code 672\n");
//   ASK_STEP_SIZE(step);
//   session.finish();   // fails (throws ScriptFailure) when items are left
// The back end in use before is put back at the end of the scope.
class ScriptedSession {
 public:
  explicit ScriptedSession(std::string_view script_text, const std::string& base_dir = "");
  ~ScriptedSession();
  ScriptedSession(const ScriptedSession&) = delete;
  ScriptedSession& operator=(const ScriptedSession&) = delete;
  ScriptBackend& backend() { return backend_; }
  void finish() { backend_.finish(); }

 private:
  ScriptBackend backend_;
  Backend* previous_;
};

}  // namespace kalvoro::platform
