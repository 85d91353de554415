// The grid the scan returns: its shifts in ascending order (every 0.001 step
// of the bracket, or a large sample's scanned points alone), both
// approximations' distribution functions and the kind of each point, and for
// each approximation the last grid step crossing 0.025 and the last crossing
// 0.975. The bracket it spans is whole units from the coarse search, widened
// by the command line's reading when a side wants more grid.
#pragma once

#include <cstdint>
#include <vector>

#include "statistic/probability_check.h"
#include "wlrci.h"

namespace wlrci::detail {

// The grid's ends: whole units of the shift.
struct grid_bracket {
  double lo = 0.0, hi = 0.0;
};

// A grid step at which a distribution function crosses 0.025 or 0.975: the
// grid point outside the interval and its neighbour inside (the public record).
using crossing = wlrci::crossing_record;

struct scanned_grid {
  std::vector<double> shift;  // one per point, ascending
  // The shift one step past the last point: the exact values and the check of
  // an open from-side are taken there too.
  double beyond = 0.0;
  std::vector<probability> normal, saddle;  // one per point
  // Edge points: a classic grid keeps zeros in normal and saddle there.
  std::vector<wlrci::point_kind> kind;
  crossing normal_025, normal_975, saddle_025, saddle_975;

  int64_t points() const { return static_cast<int64_t>(shift.size()); }
  // The shifts and the one beyond.
  std::vector<double> shifts_and_beyond() const {
    std::vector<double> all = shift;
    all.push_back(beyond);
    return all;
  }
};

}  // namespace wlrci::detail
