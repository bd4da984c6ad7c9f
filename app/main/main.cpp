// Kalvoro's entry point.
#include <cstdio>

int main() {
  std::printf("Kalvoro V3.5\n");
  return 0;
}
