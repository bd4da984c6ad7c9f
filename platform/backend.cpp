// The back end in use.
#include "platform/backend.h"

namespace kalvoro::platform {

namespace {
Backend* g_backend = nullptr;
}

void set_backend(Backend* backend) { g_backend = backend; }
Backend* backend() { return g_backend; }

}  // namespace kalvoro::platform
