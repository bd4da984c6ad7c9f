// The program end and the working message (being built).
#include "app/program_end.h"

#include <cstdlib>

namespace kalvoro {

void END_PROGRAM(std::string_view, std::int32_t) { std::exit(0); }

void WORKING_WINDOW(std::int32_t) {}

}  // namespace kalvoro
