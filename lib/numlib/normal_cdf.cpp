#include "numlib/normal_cdf.h"

#include <cmath>

namespace wlrci::detail {

double DNORDF(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}  // namespace wlrci::detail
