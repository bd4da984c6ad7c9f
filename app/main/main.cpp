// Kalvoro's entry point.
//
//   kalvoro                                   the desktop program, in a window
//   kalvoro --script FILE [--transcript FILE] a session played from a script, headless
//   kalvoro --script FILE --desktop [--screenshots DIR] [--transcript FILE]
//                                             the same session played in the real windows
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/main_program.h"
#include "platform/model.h"
#include "platform/script.h"
#include "platform/transcript.h"
#include "records/records.h"
#include "shell/build_gui.h"
#include "shell/program_end.h"
#include "textio/channels.h"

#ifdef KALVORO_DESKTOP
#include "platform/desktop/desktop.h"
#endif

namespace {

using namespace kalvoro;

constexpr const char* VERSION_LINE = "Kalvoro V3.5";

// Prints the command-line synopsis to stderr and returns 2. main returns that status directly for
// any argument it cannot take.
int usage() {
  std::fprintf(stderr, "usage: kalvoro [--script FILE [--desktop [--screenshots DIR]] [--transcript FILE]]\n");
  return 2;
}

// An empty string means the option was not given. Dispatch in main and the run functions tests
// each string with empty().
struct Options {
  std::string script, transcript, screenshots;
  bool desktop = false;
};

// The program's run under a back end; its exit status. finish carries out the
// script's checks left after the program ended (none for the desktop).
template <typename Finish>
int run_program(platform::Backend& backend, Finish finish) {
  // The back end and the widget locator are installed before MAIN_PROGRAM, so the whole run goes
  // through them. They are cleared only after every handler below has run.
  platform::set_backend(&backend);
  platform::set_widget_locator(&WIDGET_AT);
  int status = 0;
  // The inner handler turns the end of the script into the program's ordinary end. The outer
  // ProgramEnded handler, not the failure handlers, then sets the status and runs finish.
  try {
    try {
      MAIN_PROGRAM();
    } catch (const platform::ScriptEnd&) {
      END_PROGRAM("", 0);  // the session is over: the program ends as at the user's exit
    }
  } catch (const ProgramEnded& end) {
    status = end.status;
    try {
      // finish runs only after an ordinary end, so script checks left for after the program are
      // never made on a failed run. A failure among them overrides the program's status with 3.
      finish();
    } catch (const platform::ScriptFailure& f) {
      platform::transcript_line("failed " + platform::quoted(f.what()));
      std::fprintf(stderr, "kalvoro: %s\n", f.what());
      status = 3;
    }
  } catch (const platform::ScriptFailure& f) {
    platform::transcript_line("failed " + platform::quoted(f.what()));
    std::fprintf(stderr, "kalvoro: %s\n", f.what());
    // Only the failure paths close the open text channels here; the ordinary end leaves that to
    // END_PROGRAM.
    textio::close_all();
    status = 3;
  } catch (const std::exception& e) {
    platform::transcript_line("failed " + platform::quoted(e.what()));
    std::fprintf(stderr, "kalvoro: %s\n", e.what());
    textio::close_all();
    // Status 3 is a script failure and 4 any other exception, after the transcript got its
    // "failed" line.
    status = 4;
  }
  platform::set_backend(nullptr);
  platform::close_transcript();
  return status;
}

int no_desktop(const char* why) {
  std::fprintf(stderr,
               "kalvoro: the desktop window cannot be opened: %s.\n"
               "Run a session from a script instead:\n"
               "  kalvoro --script FILE [--transcript FILE]\n"
               "(the script format is described in docs/script-format.md)\n",
               why);
  return 1;
}

#ifdef KALVORO_DESKTOP
int run_desktop(const Options& o) {
  std::string why;
  // Without a display the program returns 1 with a hint to run from a script. This happens before
  // any transcript file is opened.
  if (!platform::desktop::display_available(why)) return no_desktop(why.c_str());
  if (!o.transcript.empty() && !platform::open_transcript(o.transcript)) {
    std::fprintf(stderr, "kalvoro: cannot write the transcript %s\n", o.transcript.c_str());
    return 2;
  }
  if (o.script.empty()) {
    platform::desktop::DesktopBackend backend(o.screenshots);
    return run_program(backend, [] {});
  }
  platform::Script script;
  try {
    script = platform::load_script(o.script);
  } catch (const platform::ScriptFailure& f) {
    std::fprintf(stderr, "kalvoro: %s\n", f.what());
    // The transcript is opened before the script is loaded here, so it is closed again when the
    // script cannot be loaded.
    platform::close_transcript();
    return 2;
  }
  platform::desktop::ScriptedDesktop backend(std::move(script), o.screenshots);
  // backend is captured by reference, so finish runs the checks of the very back end the program
  // just used.
  return run_program(backend, [&] { backend.finish(); });
}
#else
int run_desktop(const Options&) { return no_desktop("this kalvoro was built without it (without FLTK 1.3)"); }
#endif

int run_script(const std::string& script_path, const std::string& transcript_path) {
  platform::Script script;
  try {
    // Unlike the desktop path, the script is loaded before the transcript is opened, so a bad
    // script never opens the transcript.
    script = platform::load_script(script_path);
  } catch (const platform::ScriptFailure& f) {
    std::fprintf(stderr, "kalvoro: %s\n", f.what());
    return 2;
  }
  if (!transcript_path.empty() && !platform::open_transcript(transcript_path)) {
    std::fprintf(stderr, "kalvoro: cannot write the transcript %s\n", transcript_path.c_str());
    return 2;
  }
  platform::ScriptBackend backend(std::move(script));
  return run_program(backend, [&] { backend.finish(); });
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    // An option that needs a value but ends argv falls through to usage. For example, "kalvoro
    // --script" alone gives 2.
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      o.script = argv[++i];
    } else if (std::strcmp(argv[i], "--transcript") == 0 && i + 1 < argc) {
      o.transcript = argv[++i];
    } else if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) {
      o.screenshots = argv[++i];
    } else if (std::strcmp(argv[i], "--desktop") == 0) {
      o.desktop = true;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      // --version ends the run at once with 0. Only arguments before it have been checked.
      std::printf("%s\n", VERSION_LINE);
      return 0;
    } else {
      return usage();
    }
  }
  // --screenshots with a script needs --desktop. Without a script, "--screenshots DIR" alone goes
  // to the desktop back end.
  if (!o.screenshots.empty() && !o.desktop && !o.script.empty()) return usage();
  // No arguments at all open the desktop. "--desktop" without "--script" is a usage error.
  if (o.script.empty() || o.desktop) {
    if (o.desktop && o.script.empty()) return usage();
    return run_desktop(o);
  }
  return run_script(o.script, o.transcript);
}
