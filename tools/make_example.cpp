// Generates the bundled example data set: omega step scans of L-alanine
// (P2(1)2(1)2(1)) in the Standard layout, and the matching instrument
// parameter file. Stand-alone on purpose: it shares no code with the program,
// so reading its output is an independent check of the program's reader.
//
// Build and run (from the repository root):
//   mkdir -p build && g++ -std=c++17 -O2 -o build/make_example tools/make_example.cpp && build/make_example examples
// Options after the folder: seed=N  max2theta=DEG  name=TEXT  (defaults 1966, 45, alanine)
//
// The physics, all textbook:
// - B from the cell as in Busing & Levy (1967), Acta Cryst. 22, 457, eq. 3;
//   UB = U B with U a fixed rotation; x = UB h, |x| = 1/d = 2 sin(theta)/lambda.
// - Bisecting setting angles (omega = 0): 2theta = 2 asin(lambda |x| / 2),
//   chi = atan2(x3, sqrt(x1^2 + x2^2)), phi = atan2(x2, x1).
// - Intensities: Wilson statistics (acentric, |F|^2 exponentially distributed
//   about a mean falling as exp(-2 B s^2)), times Lorentz-polarisation
//   1/sin(2theta) x (1 + cos^2(2theta)) / 2; not computed from the structure.
// - Each scan: a pseudo-Voigt alpha1 peak (Gaussian and Lorentzian of one
//   FWHM = a + b tan(theta), both of unit area) and an alpha2 peak at half
//   its intensity, shifted by asin(l2/l1 sin(theta)) - theta plus the
//   monochromator correction, on a smooth background; Poisson noise on
//   every count.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// L-alanine, Simpson & Marsh (1966), Acta Cryst. 20, 550-555: P2(1)2(1)2(1),
// a = 6.032, b = 12.343, c = 5.784 Angstrom, Z = 4.
constexpr double CELL[6] = {6.032, 12.343, 5.784, 90.0, 90.0, 90.0};
constexpr double WAVE1 = 0.70930;  // Mo K-alpha1, Angstrom
constexpr double WAVE2 = 0.71359;  // Mo K-alpha2
constexpr double ALPHA2_RATIO = 0.5;
constexpr double MONO_2THETA = 12.16;  // graphite (002) for Mo K-alpha
constexpr int MONO_PARALLEL = 1;
constexpr double FWHM_A = 0.12, FWHM_B = 0.08;  // degrees of omega
constexpr double ETA = 0.30;
constexpr double STEP = 0.02;
constexpr double ATTEN = 15.2;
constexpr double B_ISO = 2.5;  // Angstrom^2
constexpr double PI = 3.14159265358979323846;
constexpr double RAD = PI / 180.0;

// Deterministic everywhere: our own uniform, normal and Poisson deviates on
// top of mt19937's fully specified bit stream (the library's distributions
// differ between implementations).
struct Random {
  std::uint32_t mt[624];
  int index = 624;
  explicit Random(std::uint32_t seed) {
    mt[0] = seed;
    for (int i = 1; i < 624; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  std::uint32_t next() {
    if (index >= 624) {
      for (int i = 0; i < 624; ++i) {
        const std::uint32_t y = (mt[i] & 0x80000000u) | (mt[(i + 1) % 624] & 0x7fffffffu);
        mt[i] = mt[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
      }
      index = 0;
    }
    std::uint32_t y = mt[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }
  double uniform() { return (next() + 0.5) / 4294967296.0; }  // (0, 1)
  double normal() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * PI * uniform()); }
  double exponential() { return -std::log(uniform()); }
  long poisson(double mean) {
    if (mean <= 0.0) return 0;
    if (mean < 40.0) {  // Knuth's product of uniforms
      const double limit = std::exp(-mean);
      long k = 0;
      for (double p = uniform(); p > limit; p *= uniform()) ++k;
      return k;
    }
    const long k = std::lround(mean + std::sqrt(mean) * normal());
    return k < 0 ? 0 : k;
  }
};

struct Mat3 {
  double m[3][3];
};

Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c.m[i][j] += a.m[i][k] * b.m[k][j];
  return c;
}

// Busing & Levy (1967) eq. 3: B from the reciprocal cell.
Mat3 b_matrix() {
  const double a = CELL[0], b = CELL[1], c = CELL[2];
  const double ca = std::cos(CELL[3] * RAD), cb = std::cos(CELL[4] * RAD), cg = std::cos(CELL[5] * RAD);
  const double sa = std::sin(CELL[3] * RAD), sb = std::sin(CELL[4] * RAD), sg = std::sin(CELL[5] * RAD);
  const double v = a * b * c * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
  const double as = b * c * sa / v, bs = a * c * sb / v, cs = a * b * sg / v;
  const double cas = (cb * cg - ca) / (sb * sg), cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
  const double sbs = std::sqrt(1.0 - cbs * cbs), sgs = std::sqrt(1.0 - cgs * cgs);
  (void)cas;
  return Mat3{{{as, bs * cgs, cs * cbs}, {0.0, bs * sgs, -cs * sbs * ca}, {0.0, 0.0, 1.0 / c}}};
}

Mat3 rotation(int axis, double degrees) {
  const double c = std::cos(degrees * RAD), s = std::sin(degrees * RAD);
  Mat3 r{};
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  r.m[axis][axis] = 1.0;
  r.m[i][i] = c;
  r.m[j][j] = c;
  r.m[i][j] = -s;
  r.m[j][i] = s;
  return r;
}

// Normalised pseudo-Voigt of full width h at x - p = d, per degree.
double pseudo_voigt(double d, double h) {
  const double c = 1.6651092223153954;         // 2 sqrt(ln 2)
  const double g = 0.9394372786996513 / h * std::exp(-(c * d / h) * (c * d / h));  // 2 sqrt(ln 2 / pi) / h
  const double l = 2.0 / PI * h / (h * h + 4.0 * d * d);
  return (1.0 - ETA) * g + ETA * l;
}

struct Reflection {
  int h, k, l;
  double twotheta, chi, phi;
  double f2;  // Wilson |F|^2, before Lorentz-polarisation and scale
};

bool absent(int h, int k, int l) {  // P2(1)2(1)2(1): h00, 0k0, 00l with odd index
  if (k == 0 && l == 0) return h % 2 != 0;
  if (h == 0 && l == 0) return k % 2 != 0;
  if (h == 0 && k == 0) return l % 2 != 0;
  return false;
}

void angles(const Mat3& ub, int h, int k, int l, Reflection& r) {
  double x[3];
  for (int i = 0; i < 3; ++i) x[i] = ub.m[i][0] * h + ub.m[i][1] * k + ub.m[i][2] * l;
  const double d = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  r.twotheta = 2.0 * std::asin(d * WAVE1 / 2.0) / RAD;
  r.chi = std::atan2(x[2], std::sqrt(x[0] * x[0] + x[1] * x[1])) / RAD;
  r.phi = std::atan2(x[1], x[0]) / RAD;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "examples";
  std::uint32_t seed = 1966;
  double max2theta = 45.0;
  std::string name = "alanine";
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg.rfind("seed=", 0) == 0) seed = static_cast<std::uint32_t>(std::strtoul(arg.c_str() + 5, nullptr, 10));
    else if (arg.rfind("max2theta=", 0) == 0) max2theta = std::strtod(arg.c_str() + 10, nullptr);
    else if (arg.rfind("name=", 0) == 0) name = arg.substr(5);
    else {
      std::fprintf(stderr, "usage: make_example [folder] [seed=N] [max2theta=DEG] [name=TEXT]\n");
      return 2;
    }
  }
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
    std::fprintf(stderr, "make_example: name must be a plain file name\n");
    return 2;
  }
  Random rng(seed);

  // A general orientation of the crystal on the phi axis.
  const Mat3 U = multiply(rotation(2, 23.7), multiply(rotation(1, -41.2), rotation(0, 12.9)));
  const Mat3 UB = multiply(U, b_matrix());

  // One octant, ordered as a diffractometer collects it: l slowest, then k, h.
  std::vector<Reflection> refls;
  for (int l = 0; l <= 12; ++l)
    for (int k = 0; k <= 24; ++k)
      for (int h = 0; h <= 12; ++h) {
        if ((h == 0 && k == 0 && l == 0) || absent(h, k, l)) continue;
        Reflection r{h, k, l, 0, 0, 0, 0};
        angles(UB, h, k, l, r);
        if (!(r.twotheta >= 4.0 && r.twotheta <= max2theta)) continue;
        const double s = std::sin(r.twotheta / 2.0 * RAD) / WAVE1;  // sin(theta) / lambda
        r.f2 = 1200.0 * std::exp(-2.0 * B_ISO * s * s) * rng.exponential();
        refls.push_back(r);
      }

  // Three standards, measured first and after every 50 reflections, decaying
  // by 2 % over the run.
  const int std_hkl[3][3] = {{2, 0, 0}, {0, 4, 0}, {1, 1, 1}};
  Reflection standards[3];
  for (int i = 0; i < 3; ++i) {
    standards[i] = Reflection{std_hkl[i][0], std_hkl[i][1], std_hkl[i][2], 0, 0, 0, 900.0};
    angles(UB, standards[i].h, standards[i].k, standards[i].l, standards[i]);
  }

  const std::string rfl_path = folder + "/" + name + ".rfl";
  const std::string par_path = folder + "/" + name + ".par";
  std::FILE* out = std::fopen(rfl_path.c_str(), "w");
  if (!out) {
    std::perror(rfl_path.c_str());
    return 1;
  }
  char title[61];
  std::snprintf(title, sizeof title, "L-ALANINE P212121 MO KA EXAMPLE, SEED %u", seed);
  std::fprintf(out, "H\nT %-60.60s\n", title);
  std::fprintf(out, "H%10.4f%10.4f%10.4f%10.4f%10.4f%10.4f\nH\nH\n", CELL[0], CELL[1], CELL[2], CELL[3], CELL[4],
               CELL[5]);
  for (int i = 0; i < 3; ++i) std::fprintf(out, "U%12.7f%12.7f%12.7f\n", UB.m[i][0], UB.m[i][1], UB.m[i][2]);
  std::fprintf(out, "A%10.6f\nDATA\n", ATTEN);

  const double ratio = WAVE2 / WAVE1;
  const double mono_corr =
      MONO_PARALLEL * (std::asin(ratio * std::sin(MONO_2THETA * 0.5 * RAD)) / RAD - MONO_2THETA * 0.5);
  int iseq = 0, weak = 0, strong = 0;
  const int total = static_cast<int>(refls.size());
  auto measure = [&](const Reflection& r, int std_index) {
    ++iseq;
    const double theta = r.twotheta / 2.0;
    const double tt = r.twotheta * RAD;
    const double lp = (1.0 + std::cos(tt) * std::cos(tt)) / 2.0 / std::sin(tt);
    const double decay = 1.0 - 0.02 * iseq / (total + 30.0);
    const double area = 0.06 * r.f2 * lp * decay;  // counts x degrees of the alpha1 peak
    const double fwhm = FWHM_A + FWHM_B * std::tan(theta * RAD);
    const double delta12 = std::asin(ratio * std::sin(theta * RAD)) / RAD - theta + mono_corr;
    const double width = 1.2 + 1.2 * std::tan(theta * RAD) + delta12;
    const int n = static_cast<int>(std::lround(width / STEP));
    const double start = -(n / 2) * STEP;  // the scan centre, omega = 0, at step n/2 + 1
    const double background = 25.0 + 40.0 * std::exp(-r.twotheta / 15.0);
    const double p1 = 0.01 * rng.normal();  // a small mis-setting
    std::vector<long> counts(static_cast<std::size_t>(n));
    double peak = 0.0;
    for (int i = 0; i < n; ++i) {
      const double w = start + i * STEP;
      const double v = pseudo_voigt(w - p1, fwhm) + ALPHA2_RATIO * pseudo_voigt(w - p1 - delta12, fwhm);
      peak = std::max(peak, area * v);
      counts[static_cast<std::size_t>(i)] = rng.poisson(background + area * v);
    }
    char type = 'N';
    if (std_index > 0) type = 'I';
    else if (peak < 3.0 * std::sqrt(background)) type = 'W', ++weak;
    else if (peak > 4000.0) type = 'S', ++strong;
    std::fprintf(out, "R%6d%4d%4d%4d%10.4f%10.4f%10.4f%10.4f%10.4f%4d%10.5f%10.5f%4d%c\n", iseq, r.h, r.k, r.l, 0.0,
                 r.twotheta, 0.0, r.chi, r.phi, n, STEP, 1.0, std_index, type);
    for (int i = 0; i < n; ++i) {
      if (i % 10 == 0) std::fputc('S', out);
      std::fprintf(out, "%8ld", counts[static_cast<std::size_t>(i)]);
      if (i % 10 == 9 || i == n - 1) std::fputc('\n', out);
    }
  };
  for (int i = 0; i < total; ++i) {
    if (i % 50 == 0)
      for (int s = 0; s < 3; ++s) measure(standards[s], s + 1);
    measure(refls[static_cast<std::size_t>(i)], 0);
  }
  for (int s = 0; s < 3; ++s) measure(standards[s], s + 1);
  if (std::fclose(out) != 0) {
    std::perror(rfl_path.c_str());
    return 1;
  }

  std::FILE* par = std::fopen(par_path.c_str(), "w");
  if (!par) {
    std::perror(par_path.c_str());
    return 1;
  }
  std::fprintf(par,
               "! Instrument parameters for %s.rfl (tools/make_example.cpp).\n"
               "! Lines that do not begin with a keyword are comments.\n"
               "! PKPAR  FWHM = a + b tan(theta), degrees; eta\n"
               "PKPAR  %.2f %.2f %.2f\n"
               "! FITLIM lower and upper limit of background, FWHM, intensity, position\n"
               "!        (distances below and above the measured omega), eta, Iratio; largest Rwp\n"
               "FITLIM 0.0 100000.0  0.05 0.60  0.0 1.0E9  0.30 0.30  0.0 1.0  0.3 0.7  0.25\n"
               "ATTEN  %.1f\n"
               "! WAVEL  number of wavelengths, alpha1, alpha2 (Angstrom), alpha2/alpha1 ratio\n"
               "WAVEL  2 %.5f %.5f %.1f\n"
               "! RFLAGS refine background, FWHM, intensity, position, eta, Iratio\n"
               "RFLAGS 1 1 1 1 1 0\n"
               "TFLAGS 1 1 1 1 1 1 1\n"
               "PARITY 1 1 1 1\n"
               "! MONO  present, monochromator 2theta, dihedral angle, parallel\n"
               "MONO 1 %.2f 0.0 %d\n"
               "BACKGR 3 5\n"
               "RCRS 200.0 200.0\n"
               "BLAXES 1 2 3\n",
               name.c_str(), FWHM_A, FWHM_B, ETA, ATTEN, WAVE1, WAVE2, ALPHA2_RATIO, MONO_2THETA, MONO_PARALLEL);
  if (std::fclose(par) != 0) {
    std::perror(par_path.c_str());
    return 1;
  }
  std::printf("%s: %d reflections (%d measurements with the standards), %d weak, %d strong\n", rfl_path.c_str(), total,
              iseq, weak, strong);
  return 0;
}
