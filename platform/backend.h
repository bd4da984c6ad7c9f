// What a back end does for the kit: the calls that wait for the user.
//
// The widget model holds all state; a back end shows it and turns what the
// user does into model actions (platform/model.h). The model calls the back
// end only where the program waits: gmAction with no code waiting, message and
// error boxes, the open-file dialogue and the file browser; and tells it what
// changed, so a desktop back end can repaint.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winapi.h"

namespace kalvoro::platform {

using int32 = std::int32_t;

struct BoxRequest {
  bool error = false;  // an error box (gmDisplayErrorBox, GUIERR): OK only
  std::string title;
  std::string text;
  int32 icon = 0;
  int32 buttons = 0;  // 0 OK, 3 Yes/No, 4 Yes/No/Cancel
  // The answer the keyboard starts on, one the box offers: the one that
  // keeps the user's files where another answer would empty or replace one.
  // -1: the first button.
  int32 keeping = -1;
};

struct BrowseRequest {
  std::string title;          // set by the last WIDSTR
  std::string name;           // proposed name, blanks trimmed
  std::string start_folder;   // blanks trimmed
  std::string filters;        // "*.log|(Log File)|*.*|(All)"
};

class Backend {
 public:
  virtual ~Backend() = default;
  // gmAction found no code waiting: wait until the user acts (or the timer
  // ticks) and make the model actions. Must leave at least one code waiting,
  // or throw.
  virtual void wait_for_event() = 0;
  // The pressed button: GANSWER_YES / NO / CANCEL, GANSWER_OK for button set 0.
  virtual int32 message_box(const BoxRequest& box) = 0;
  // Fills ofn.file (a full path) and ofn.filter_index and returns true, or
  // returns false when the user cancels. The model applies the default
  // extension, the checks of the flags and the offsets.
  virtual bool open_file(OpenFileName& ofn) = 0;
  // The dialogue refused the file chosen (it must exist, or must be writable):
  // tell the user why; open_file is then called again, so the user must be
  // able to choose anew or cancel (or this throws).
  virtual void file_refused(const OpenFileName& /*ofn*/, const std::string& /*why*/) {}
  // The chosen name, or "" when the user cancels.
  virtual std::string browse(const BrowseRequest& request) = 0;
  // Hints for repainting; the headless back end ignores them. A window was
  // shown, hidden or redrawn; the program set a widget's value, text, toggle,
  // list or status.
  virtual void window_changed(int32 /*window*/) {}
  virtual void widget_changed(int32 /*widget*/) {}
  virtual void frame_flushed(int32 /*frame*/) {}
  virtual void kit_closed() {}
};

// The back end in use; nullptr = none (boxes answered as dismissed, gmAction
// throws NoUserInterface). The caller keeps ownership.
void set_backend(Backend* backend);
Backend* backend();

}  // namespace kalvoro::platform
