#pragma once
// Influence lines: knots, the sampled line as an interpolating vector, and the influence line record with
// the vehicles it was measured with.
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tvo/base.h"
#include "tvo/constants.h"
#include "tvo/mdm.h"
#include "tvo/values.h"
#include "tvo/vehicle.h"

namespace tvo {

// A table of points: the independent value first, the dependent one second.
using IL_Point = std::pair<double, double>;

// TVO_IL_Knot
class IL_Knot final : public Record<IL_Knot> {
 public:
  static std::string Class_Name() { return "il_knot"; }
  IL_Knot() { clear(); }

  double x = 0;
  double y = 0;
  PairFloat x_range;
  PairFloat y_range;

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;
};

// TVO_Interpolating_Vector: values v over the abscissae x.
class Interpolating_Vector final : public Record<Interpolating_Vector> {
 public:
  // The one class key with capitals.
  static std::string Class_Name() { return "Interpolating_Vector"; }
  Interpolating_Vector() { clear(); }
  // Built from the points (see build_from_points).
  explicit Interpolating_Vector(std::span<const IL_Point> lin) : Interpolating_Vector() {
    build_from_points(lin);
  }

  double dx = 1;
  double x0 = 0;
  FloatVector v;
  // From class version 18.
  FloatVector x;
  std::int64_t interp_method = 0;
  // From class version 24.
  double yp1 = std::numeric_limits<double>::infinity();
  double ypn = std::numeric_limits<double>::infinity();

  void clear() override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;

  // The first and the last abscissa; 0 without abscissae.
  double l() const;
  double r() const;

  // x and v become the points' two columns as 32-bit floats, dx their mean step and x0 the first
  // abscissa; the rows are taken as given. ValueError for an empty table.
  void build_from_points(std::span<const IL_Point> lin);
};

// TVO_IL
class IL final : public Record<IL> {
 public:
  static std::string Class_Name() { return "il"; }
  IL() { clear(); }
  // Built from the points (see build_from_points).
  explicit IL(std::span<const IL_Point> lin) : IL() { build_from_points(lin); }

  // Fields in stream order.
  DateTime event_timestamp;
  std::int64_t interval_index = 0;
  // From class version 6.
  ObjectVector<Vehicle> vehicles;
  // From class version 7.
  std::int64_t lane = -1;
  Interpolating_Vector iv;
  // From class version 17; below it xL and xR are the ends of iv.
  double xL = -1;
  SetOfFloat xN;
  double x0 = 0;
  SetOfFloat xP;
  double xR = 1;
  double dx = DEFAULT_IL_DX;
  double d = DEFAULT_IL_BRIDGE_THICKNESS;
  std::int64_t calc_method = 1;
  std::int64_t interp_method = 0;
  std::int64_t number_of_opt_parameters = 0;
  // From class version 19; il_points from 20.
  ObjectVector<IL_Knot> knots;
  ObjectVector<IL_Knot> points;
  SetOfPairFloat il_points;
  double ymax = 0;
  // From class version 21.
  FloatVector opt_points;
  // From class version 24.
  double yp1 = std::numeric_limits<double>::infinity();
  double ypn = std::numeric_limits<double>::infinity();
  // From class version 51.
  std::int64_t strip = 0;
  // In memory only: when not empty, the record's file name.
  std::string filename;

  void clear() override;
  std::string object_filename() const override;
  void derived_demarshal(InputCDR& icdr, std::uint32_t class_version) override;
  void derived_marshal(OutputCDR& ocdr) const override;

  // iv becomes a new vector built from the points; xL, xR and dx follow it. Nothing else changes.
  void build_from_points(std::span<const IL_Point> lin);

  // The line's value at a point, linear between the abscissae of iv and constant beyond its ends. A NaN
  // abscissa spoils only the two segments it ends: points on them, short of a number abscissa, give NaN.
  // ValueError when iv has no abscissae or its x and v differ in length.
  double y(double point) const;
  std::vector<double> y(std::span<const double> points) const;
};

}  // namespace tvo
