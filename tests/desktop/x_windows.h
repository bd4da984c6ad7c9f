// The windows of a private X server as the desktop tests wait for them: shown
// (viewable), given the keyboard, gone. A test waits for the state it needs,
// never for a time: on a loaded machine a window manager or the program may
// be seconds late, and keys typed before the window that should take them
// has the keyboard go astray. The waits have a bound against a hang only.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kalvoro::test {

// Whether state holds, asked again (with pump run in between, or a pause of
// 20 ms) until it does; false when it has not within most_seconds.
inline bool until(const std::function<bool()>& state, double most_seconds = 60,
                  const std::function<void()>& pump = {}) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (state()) return true;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > most_seconds) return false;
    if (pump)
      pump();
    else
      usleep(20000);
  }
}

// A window that vanishes while it is looked at (the program closed it) is
// no error that ends the test program, as Xlib's own handler would have it.
inline void tolerate_vanished_windows() {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

// The window a property of the root window names (_NET_ACTIVE_WINDOW,
// _NET_SUPPORTING_WM_CHECK), 0 for none.
inline Window root_window_property(Display* d, const char* name) {
  const Atom property = XInternAtom(d, name, False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  Window w = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), property, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                         &data) == Success &&
      n == 1 && data)
    w = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return w;
}

inline std::string window_name(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

inline bool viewable(Display* d, Window w) {
  XWindowAttributes a{};
  return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The named window that has the keyboard (the focus window or the nearest
// named ancestor of it), 0 for none.
inline Window keyboard_window(Display* d) {
  Window w = 0;
  int revert = 0;
  XGetInputFocus(d, &w, &revert);
  while (w && w != PointerRoot) {
    if (!window_name(d, w).empty()) return w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    if (parent == root) return 0;
    w = parent;
  }
  return 0;
}

// Every viewable window with a name, top-level or framed by a window manager.
inline std::vector<Window> named_windows(Display* d, Window from = 0) {
  if (!from) from = DefaultRootWindow(d);
  std::vector<Window> out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, from, &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    if (!viewable(d, children[i])) continue;
    if (!window_name(d, children[i]).empty()) out.push_back(children[i]);
    for (Window w : named_windows(d, children[i])) out.push_back(w);
  }
  if (children) XFree(children);
  return out;
}

inline std::vector<Window> windows_named(Display* d, const std::string& title) {
  std::vector<Window> out;
  for (Window w : named_windows(d))
    if (window_name(d, w) == title) out.push_back(w);
  return out;
}

// The viewable windows the window manager leaves alone (override-redirect):
// the open menus.
inline std::vector<Window> popups(Display* d) {
  std::vector<Window> out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect)
      out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

// The windows on the screen, the one with the keyboard marked, for a
// failure message.
inline std::string describe_windows(Display* d) {
  XSync(d, False);
  const Window keyboard = keyboard_window(d);
  std::string out = "windows on the screen:";
  for (Window w : named_windows(d)) {
    char id[32];
    std::snprintf(id, sizeof id, " (0x%lx)", static_cast<unsigned long>(w));
    out += "\n  \"" + window_name(d, w) + "\"" + id + (w == keyboard ? "  <- has the keyboard" : "");
  }
  if (!keyboard) out += "\n  (no window has the keyboard)";
  return out + "\n";
}

}  // namespace kalvoro::test
