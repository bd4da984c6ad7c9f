// Kalvoro's entry point.
//
//   kalvoro                                   the desktop program (not available yet)
//   kalvoro --script FILE [--transcript FILE] a session played from a script, headless
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/build_gui.h"
#include "app/main_program.h"
#include "app/program_end.h"
#include "data/records.h"
#include "platform/model.h"
#include "platform/script.h"
#include "platform/transcript.h"
#include "textio/channels.h"

namespace {

using namespace kalvoro;

constexpr const char* VERSION_LINE = "Kalvoro V3.5";

int usage() {
  std::fprintf(stderr, "usage: kalvoro [--script FILE [--transcript FILE]]\n");
  return 2;
}

int run_script(const std::string& script_path, const std::string& transcript_path) {
  platform::Script script;
  try {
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
  platform::set_backend(&backend);
  platform::set_widget_locator(&WIDGET_AT);
  int status = 0;
  try {
    try {
      MAIN_PROGRAM();
    } catch (const platform::ScriptEnd&) {
      END_PROGRAM("", 0);  // the session is over: the program ends as at the user's exit
    }
  } catch (const ProgramEnded& end) {
    status = end.status;
    try {
      backend.finish();
    } catch (const platform::ScriptFailure& f) {
      platform::transcript_line("failed " + platform::quoted(f.what()));
      std::fprintf(stderr, "kalvoro: %s\n", f.what());
      status = 3;
    }
  } catch (const platform::ScriptFailure& f) {
    platform::transcript_line("failed " + platform::quoted(f.what()));
    std::fprintf(stderr, "kalvoro: %s\n", f.what());
    textio::close_all();
    status = 3;
  } catch (const std::exception& e) {
    platform::transcript_line("failed " + platform::quoted(e.what()));
    std::fprintf(stderr, "kalvoro: %s\n", e.what());
    textio::close_all();
    status = 4;
  }
  platform::set_backend(nullptr);
  platform::close_transcript();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script, transcript;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      script = argv[++i];
    } else if (std::strcmp(argv[i], "--transcript") == 0 && i + 1 < argc) {
      transcript = argv[++i];
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", VERSION_LINE);
      return 0;
    } else {
      return usage();
    }
  }
  if (script.empty()) {
    if (!transcript.empty()) return usage();
    std::printf("%s\n", VERSION_LINE);
    std::printf(
        "The desktop window is not available yet. Run a session from a script instead:\n"
        "  kalvoro --script FILE [--transcript FILE]\n"
        "(the script format is described in docs/script-format.md)\n");
    return 0;
  }
  return run_script(script, transcript);
}
