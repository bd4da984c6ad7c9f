# Installs the Debian packages Kalvoro builds with, when any is missing.
# Sourced by run_example.sh and run_tests.sh.
kalvoro_need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
kalvoro_need_packages g++ make cmake libgtest-dev
# The CIF test reads the program's CIF with a real parser; without it that test is skipped.
kalvoro_need_packages python3-gemmi || echo "python3-gemmi could not be installed: the CIF parser test will be skipped"
kalvoro_need_packages python3-pycifrw || echo "python3-pycifrw could not be installed: the CIF tests with PyCifRW will be skipped"
# The desktop window (FLTK 1.3; libpng writes its screenshots) and, for its
# tests, a private X server. Without them the program builds and runs from
# session scripts only, and the desktop tests are skipped.
kalvoro_need_packages libfltk1.3-dev libpng-dev || echo "FLTK 1.3 could not be installed: the desktop window is not built"
kalvoro_need_packages xvfb || echo "Xvfb could not be installed: the desktop tests will be skipped"
# A window manager, xprop and xdotool for the tests of how the windows stand on
# the screen (in front of the master window, side by side, inside the screen);
# without them those tests check what they can without.
kalvoro_need_packages openbox x11-utils xdotool ||
  echo "openbox, x11-utils or xdotool could not be installed: the window tests run without a window manager"
