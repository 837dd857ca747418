#include "tvo/il.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "tvo/errors.h"
#include "tvo/utils.h"

namespace tvo {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

void check_points(std::span<const IL_Point> lin) {
  if (lin.empty()) throw ValueError("index -1 is out of bounds for axis 0 with size 0");
}

// The index of the first abscissa above p, as std::upper_bound finds it, but blind to NaNs: every number
// before the result is at or below p and every number from it on above p, wherever NaNs stand (for
// abscissae that ascend apart from them). Without NaNs the result is std::upper_bound's.
std::size_t first_above(const FloatVector& x, double p) {
  const auto b = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), p) - x.begin());
  // A bisection that met no NaN on either side of its result is right; so is one without any NaN.
  if ((b == 0 || x[b - 1] <= p) && (b == x.size() || p < x[b])) return b;
  // Bisect again, a NaN probe moving on to the next number in the range and a range of NaNs alone
  // dropped. On abscissae without NaNs this probes as std::upper_bound does, so the result stays the same.
  std::size_t lo = 0, hi = x.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    std::size_t m = mid;
    while (m < hi && std::isnan(x[m])) ++m;
    if (m == hi || p < x[m])
      hi = mid;
    else
      lo = m + 1;
  }
  return lo;
}

}  // namespace

// ---- IL_Knot ----------------------------------------------------------------------------------------

void IL_Knot::clear() {
  x = 0;
  y = 0;
  x_range = {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  y_range = x_range;
}

void IL_Knot::derived_demarshal(InputCDR& icdr, std::uint32_t) {
  x = icdr.read_float();
  y = icdr.read_float();
  x_range = icdr.read_pair_float_float();
  y_range = icdr.read_pair_float_float();
}

void IL_Knot::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_float(x);
  ocdr.write_float(y);
  ocdr.write_pair_float_float(x_range);
  ocdr.write_pair_float_float(y_range);
}

// ---- Interpolating_Vector ---------------------------------------------------------------------------

void Interpolating_Vector::clear() {
  dx = 1;
  x0 = 0;
  v.clear();
  x.clear();
  interp_method = 0;
  yp1 = kInf;
  ypn = kInf;
}

void Interpolating_Vector::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  dx = icdr.read_float();
  x0 = icdr.read_float();
  v = icdr.read_vector_of_float();
  if (class_version >= 18) {
    x = icdr.read_vector_of_float();
    interp_method = icdr.read_ulong();
  }
  if (class_version >= 24) {
    yp1 = icdr.read_float();
    ypn = icdr.read_float();
  }
}

void Interpolating_Vector::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_float(dx);
  ocdr.write_float(x0);
  ocdr.write_vector_of_float(v);
  ocdr.write_vector_of_float(x);
  ocdr.write_ulong(interp_method);
  ocdr.write_float(yp1);
  ocdr.write_float(ypn);
}

double Interpolating_Vector::l() const { return x.empty() ? 0.0 : x.front(); }

double Interpolating_Vector::r() const { return x.empty() ? 0.0 : x.back(); }

void Interpolating_Vector::build_from_points(std::span<const IL_Point> lin) {
  check_points(lin);
  FloatVector xs, vs;
  xs.reserve(lin.size());
  vs.reserve(lin.size());
  for (const auto& [px, pv] : lin) {
    xs.push_back(static_cast<float>(px));
    vs.push_back(static_cast<float>(pv));
  }
  x = std::move(xs);
  v = std::move(vs);
  // In single precision, from the converted values; one point gives 0 / 0.
  const std::size_t steps = lin.size() - 1;
  dx = steps == 0 ? std::numeric_limits<float>::quiet_NaN()
                  : (x.back() - x.front()) / static_cast<float>(steps);
  x0 = x.front();
}

// ---- IL ---------------------------------------------------------------------------------------------

void IL::clear() {
  event_timestamp = MINDATE;
  interval_index = 0;
  vehicles.clear();
  lane = -1;
  iv = Interpolating_Vector();
  xL = -1;
  xN.clear();
  x0 = 0;
  xP.clear();
  xR = 1;
  dx = DEFAULT_IL_DX;
  d = DEFAULT_IL_BRIDGE_THICKNESS;
  calc_method = 1;
  interp_method = 0;
  number_of_opt_parameters = 0;
  knots.clear();
  points.clear();
  il_points.clear();
  ymax = 0;
  opt_points.clear();
  yp1 = kInf;
  ypn = kInf;
  strip = 0;
  filename.clear();
}

std::string IL::object_filename() const {
  if (!filename.empty()) return filename;
  if (event_timestamp == MINDATE) return Object::object_filename();
  // Wide enough that the largest field value plus one cannot overflow.
  const auto next = [](std::int64_t v) { return static_cast<__int128>(v) + 1; };
  return fmt::format("{}_{}_{}_{}.{}", datetime2ts(event_timestamp), next(interval_index), next(lane),
                     next(strip), Class_Name());
}

void IL::derived_demarshal(InputCDR& icdr, std::uint32_t class_version) {
  event_timestamp = icdr.read_timestamp();
  interval_index = icdr.read_ulong();
  if (class_version >= 6)
    vehicles = read_vector_of_object<Vehicle>(icdr, Vehicle::Class_Name(), class_version);
  if (class_version >= 7) lane = icdr.read_long();
  iv.demarshal(icdr, class_version);
  if (class_version < 17) {
    xL = iv.l();
    xR = iv.r();
  }
  if (class_version >= 17) {
    xL = icdr.read_float();
    xN = icdr.read_set_of_float();
    x0 = icdr.read_float();
    xP = icdr.read_set_of_float();
    xR = icdr.read_float();
    dx = icdr.read_float();
    d = icdr.read_float();
    calc_method = icdr.read_ulong();
    interp_method = icdr.read_ulong();
    number_of_opt_parameters = icdr.read_ulong();
  }
  if (class_version >= 19) {
    knots = read_vector_of_object<IL_Knot>(icdr, IL_Knot::Class_Name(), class_version);
    points = read_vector_of_object<IL_Knot>(icdr, IL_Knot::Class_Name(), class_version);
    if (class_version >= 20) il_points = icdr.read_set_of_pair_float_float();
    ymax = icdr.read_float();
  }
  if (class_version >= 21) opt_points = icdr.read_vector_of_float();
  if (class_version >= 24) {
    yp1 = icdr.read_float();
    ypn = icdr.read_float();
  }
  if (class_version >= 51) strip = icdr.read_ulong();
}

void IL::derived_marshal(OutputCDR& ocdr) const {
  ocdr.write_timestamp(event_timestamp);
  ocdr.write_ulong(interval_index);
  write_vector_of_object(ocdr, vehicles);
  ocdr.write_long(lane);
  iv.marshal(ocdr);
  ocdr.write_float(xL);
  ocdr.write_set_of_float(xN);
  ocdr.write_float(x0);
  ocdr.write_set_of_float(xP);
  ocdr.write_float(xR);
  ocdr.write_float(dx);
  ocdr.write_float(d);
  ocdr.write_ulong(calc_method);
  ocdr.write_ulong(interp_method);
  ocdr.write_ulong(number_of_opt_parameters);
  write_vector_of_object(ocdr, knots);
  write_vector_of_object(ocdr, points);
  ocdr.write_set_of_pair_float_float(il_points);
  ocdr.write_float(ymax);
  ocdr.write_vector_of_float(opt_points);
  ocdr.write_float(yp1);
  ocdr.write_float(ypn);
  ocdr.write_ulong(strip);
}

void IL::build_from_points(std::span<const IL_Point> lin) {
  Interpolating_Vector built(lin);
  iv = std::move(built);
  xL = iv.x.front();
  xR = iv.x.back();
  dx = iv.dx;
}

double IL::y(double point) const { return y(std::span<const double>(&point, 1)).front(); }

std::vector<double> IL::y(std::span<const double> pts) const {
  const FloatVector& xp = iv.x;
  const FloatVector& fp = iv.v;
  if (xp.empty()) throw ValueError("array of sample points is empty");
  if (xp.size() != fp.size()) throw ValueError("fp and xp are not of the same length.");
  std::vector<double> out;
  out.reserve(pts.size());
  const std::size_t n = xp.size();
  for (const double p : pts) {
    if (n == 1 || std::isnan(p)) {
      out.push_back(n == 1 ? fp[0] : p);
      continue;
    }
    if (p < xp.front()) {
      out.push_back(fp.front());
      continue;
    }
    if (p >= xp.back()) {
      out.push_back(fp.back());
      continue;
    }
    // The last abscissa at or below the point; kept inside the table when the abscissae are not ascending.
    const std::size_t j = std::min(std::max<std::size_t>(first_above(xp, p), 1) - 1, n - 2);
    const double x_j = xp[j], x_k = xp[j + 1], f_j = fp[j], f_k = fp[j + 1];
    if (p == x_j) {
      out.push_back(f_j);
      continue;
    }
    // A segment with a NaN end has no line to follow.
    if (std::isnan(x_j) || std::isnan(x_k)) {
      out.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    const double slope = (f_k - f_j) / (x_k - x_j);
    double value = slope * (p - x_j) + f_j;
    // An infinite slope between equal values, or an infinite value, seen from the other end.
    if (std::isnan(value)) {
      value = slope * (p - x_k) + f_k;
      if (std::isnan(value) && f_j == f_k) value = f_j;
    }
    out.push_back(value);
  }
  return out;
}

}  // namespace tvo
