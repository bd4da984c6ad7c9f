// A session script read into its items.
#include <cstdint>
#include <string_view>

#include "platform/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    kalvoro::platform::parse_script(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.script");
  } catch (const kalvoro::platform::ScriptFailure&) {
  }
  return 0;
}
