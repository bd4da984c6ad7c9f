// The desktop back end: the widget model realised in FLTK 1.3 windows, placed
// by the layout routine (platform/layout.h), and the same back end played from
// a session script by events injected into those windows.
//
// The program owns the loop: gmAction waits in Fl::wait() until a code is
// queued; what the program changes is painted at once. The timer interval is
// in milliseconds and runs on Fl::add_timeout.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "platform/script.h"

namespace kalvoro::platform::desktop {

// Whether the X display named by $DISPLAY can be opened; why not, when not.
bool display_available(std::string& why);

class Realiser;
class KeyboardRoute;

class DesktopBackend : public Backend {
 public:
  // Opens the display (check display_available first: FLTK ends the process
  // when it cannot). screenshots: a folder where every window is pictured
  // (PNG) the first time it is shown; "" for none.
  explicit DesktopBackend(const std::string& screenshots = "");
  ~DesktopBackend() override;

  void wait_for_event() override;
  int32 message_box(const BoxRequest& box) override;
  bool open_file(OpenFileName& ofn) override;
  void file_refused(const OpenFileName& ofn, const std::string& why) override;
  std::string browse(const BrowseRequest& request) override;
  void window_changed(int32 window) override;
  void widget_changed(int32 widget) override;
  void frame_flushed(int32 frame) override;
  void kit_closed() override;

  // The model window as it stands on the screen, written as a PNG picture.
  bool screenshot(int32 window, const std::string& path);
  Realiser& realiser() { return *realiser_; }

 protected:
  // A box or file chooser is on the screen and painted; the scripted back end
  // answers it here by injecting events. The interactive one leaves it to the user.
  virtual void box_on_screen(const BoxRequest& /*box*/) {}
  virtual void chooser_on_screen(OpenFileName* /*ofn*/, const BrowseRequest* /*browse*/) {}
  // Whether a tick of the real timer is given to the program now.
  virtual bool tick_wanted() const { return true; }
  void sync_timer();
  // Waits until the box or chooser window is closed; with answer_seconds_
  // set, a window still open after that long fails the session.
  void wait_closed(const void* fl_window, const std::string& what);
  double answer_seconds_ = 0;
  // Pumps the window system once without waiting.
  void pump();
  // The model's changes on the screen; nothing the user did is handled.
  void show_changes();

 private:
  friend struct TimerAccess;
  bool choose_file(const std::string& title, const std::string& folder, const std::string& name,
                   const std::string& filters, int filter_index, bool must_exist, OpenFileName* ofn,
                   const BrowseRequest* request, std::string& path, int& chosen_filter);
  void picture_once(void* fl_window, const std::string& name);

  std::unique_ptr<Realiser> realiser_;
  std::unique_ptr<KeyboardRoute> keyboard_;
  std::string shots_;
  int shot_count_ = 0;
  bool timer_armed_ = false;
  double timer_seconds_ = 0;
  bool in_wait_ = false;
};

// A session script played against the real windows: every press, edit,
// toggle, choice and close of the script is an event injected into the FLTK
// widget that shows the model widget; boxes and file choosers are answered by
// clicking their buttons; `ticks` waits for ticks of the real timer.
class ScriptedDesktop : public DesktopBackend, private UserHands {
 public:
  ScriptedDesktop(Script script, const std::string& screenshots);
  ~ScriptedDesktop() override;
  void wait_for_event() override;
  void file_refused(const OpenFileName& ofn, const std::string& why) override;
  // The program has ended: the script's checks left are carried out.
  void finish() { script_.finish(); }

 protected:
  void box_on_screen(const BoxRequest& box) override;
  void chooser_on_screen(OpenFileName* ofn, const BrowseRequest* browse) override;
  bool tick_wanted() const override { return ticks_wanted_; }

 private:
  bool press(int32 widget) override;
  bool type_text(int32 widget, std::string_view text, bool confirm) override;
  bool type_value(int32 widget, float value, bool confirm) override;
  bool switch_toggle(int32 toggle, int32 state) override;
  bool choose_entry(int32 list, int32 entry) override;
  bool close_window(int32 window) override;
  bool timer_tick() override;
  bool screenshot(int32 window, const std::string& path) override;
  bool type_into(int32 widget, const std::string& text, bool confirm);

  ScriptBackend script_;
  bool ticks_wanted_ = false;
};

}  // namespace kalvoro::platform::desktop
