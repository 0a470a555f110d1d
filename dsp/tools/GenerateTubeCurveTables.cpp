// Writes the two valve transfer curves as C++ source, sampled at 200 points per unit from -5 to +5.
// Curve 0 is a monotone cubic (Fritsch-Carlson) through its measured rows. Curve 1 is curve 0 plus a
// difference that grows from nothing at the bottom of the range, so the two agree to within 0.001 below
// an input of about -1.66 and part above it, as the measured rows do.
//
// Usage: GenerateTubeCurveTables <output.cpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr double kLowest = -5.0;
constexpr double kHighest = 5.0;
constexpr double kPointsPerUnit = 200.0;
constexpr int kCount = 2001;

struct Curve
{
  const char* Name;
  float InputCornerHz;
  std::vector<double> Y; // plate value at each input of kRowInputs
};

const std::vector<double> kRowInputs = {-5.0, -4.0, -3.0, -2.5, -2.4, -2.3, -2.2, -2.1, -2.0, -1.5,
                                        -1.0, -0.5, 0.0,  0.5,  1.0,  2.0,  3.0,  4.0,  5.0};

// Monotone piecewise-cubic Hermite interpolant through (x, y).
class MonotoneCubic
{
public:
  MonotoneCubic(const std::vector<double>& x, const std::vector<double>& y) : X(x), Y(y), M(x.size())
  {
    const std::size_t n = x.size();
    std::vector<double> secant(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) secant[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    M[0] = secant[0];
    M[n - 1] = secant[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
      if (secant[i - 1] * secant[i] <= 0.0)
      {
        M[i] = 0.0;
        continue;
      }
      // Weighted harmonic mean of the neighbouring secants (Fritsch-Butland form for uneven spacing).
      const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
      const double w1 = 2.0 * h1 + h0, w2 = h1 + 2.0 * h0;
      M[i] = (w1 + w2) / (w1 / secant[i - 1] + w2 / secant[i]);
    }
  }

  double operator()(double t) const
  {
    std::size_t i = 0;
    while (i + 2 < X.size() && t > X[i + 1]) ++i;
    const double h = X[i + 1] - X[i];
    const double s = (t - X[i]) / h;
    const double s2 = s * s, s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * Y[i] + (s3 - 2 * s2 + s) * h * M[i] + (-2 * s3 + 3 * s2) * Y[i + 1] +
           (s3 - s2) * h * M[i + 1];
  }

private:
  std::vector<double> X, Y, M;
};

// A float literal that reads back to exactly the same float.
std::string FloatLiteral(double value)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(static_cast<float>(value)));
  std::string s = text;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s + "f";
}

// Curve 1 as curve 0 plus the measured difference between them. The difference grows roughly
// exponentially out of the float rounding of the rows (a few 1e-5 at -2.2) towards +12 at the top, so it
// is interpolated as ln(difference + kDifferenceFloor): monotone data give a monotone, never negative
// difference, which meets the rows where the curves part instead of swinging below curve 0 between them.
constexpr double kDifferenceFloor = 1e-5;

class OffsetCurve
{
public:
  OffsetCurve(const std::vector<double>& base, const std::vector<double>& y)
      : Base(kRowInputs, base), LogDifference(kRowInputs, LogDifferences(base, y))
  {
  }

  double operator()(double t) const { return Base(t) + std::exp(LogDifference(t)) - kDifferenceFloor; }

private:
  static std::vector<double> LogDifferences(const std::vector<double>& base, const std::vector<double>& y)
  {
    std::vector<double> d(y.size());
    double running = 0.0; // the rows' rounding must not make the difference fall
    for (std::size_t i = 0; i < y.size(); ++i)
    {
      running = std::max(running, y[i] - base[i]);
      d[i] = std::log(running + kDifferenceFloor);
    }
    return d;
  }

  MonotoneCubic Base;
  MonotoneCubic LogDifference;
};

template <typename Function> void WriteCurve(std::FILE* out, const Curve& curve, const Function& f)
{
  std::fprintf(out, "constexpr TubeCurveTable %s = {\n  {%s, %s, %s, %d, %s},\n  {", curve.Name,
               FloatLiteral(kLowest).c_str(), FloatLiteral(kHighest).c_str(),
               FloatLiteral(kPointsPerUnit).c_str(), kCount, FloatLiteral(curve.InputCornerHz).c_str());
  for (int k = 0; k < kCount; ++k)
  {
    const double input = kLowest + k / kPointsPerUnit;
    std::fprintf(out, "%s%s", k % 8 == 0 ? "\n    " : " ", FloatLiteral(f(input)).c_str());
    if (k + 1 < kCount) std::fputc(',', out);
  }
  std::fprintf(out, "\n  }};\n\n");
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2)
  {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 2;
  }
  const Curve curves[2] = {
      {"kTubeCurve0",
       18264.86328125f,
       {338.496826171875, 328.7715148925781, 298.4278869628906, 275.3536071777344, 270.2187194824219,
        264.9273681640625, 259.4862976074219, 253.90206909179688, 248.180908203125, 217.7283172607422,
        184.767822265625, 152.3518829345703, 133.59596252441406, 125.39968872070312, 120.67627716064453,
        114.9678955078125, 111.35465240478516, 108.7216796875, 106.65428924560547}},
      {"kTubeCurve1",
       4424.04296875f,
       {338.496826171875, 328.7715148925781, 298.4278869628906, 275.3536071777344, 270.2187194824219,
        264.9273681640625, 259.486328125, 253.902099609375, 248.18096923828125, 217.73179626464844,
        184.94137573242188, 156.05355834960938, 142.27621459960938, 135.69664001464844, 131.6116485595703,
        126.42662811279297, 123.03466796875, 120.52191162109375, 118.52923583984375}},
  };

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr)
  {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Generated by dsp/tools/GenerateTubeCurveTables.cpp; do not edit.\n\n"
                    "#include \"dsp/TubeCurveTables.h\"\n\nnamespace\n{\n\n");
  const MonotoneCubic curve0(kRowInputs, curves[0].Y);
  WriteCurve(out, curves[0], curve0);
  WriteCurve(out, curves[1], OffsetCurve(curves[0].Y, curves[1].Y));
  std::fprintf(out, "} // namespace\n\nconst TubeCurveTable* const TubeCurveTables[2] = {&kTubeCurve0, "
                    "&kTubeCurve1};\n\n"
                    "constinit const TubeCurveSegmentTable TubeCurveSegmentTables[2] = {SegmentsOf(kTubeCurve0), "
                    "SegmentsOf(kTubeCurve1)};\n");
  const bool ok = std::fclose(out) == 0;
  return ok ? 0 : 1;
}
