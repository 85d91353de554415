// Which points of a grid to evaluate when not all are affordable. Each point has
// a signature (what it says for the interval and the estimate); the scan
// evaluates:
//  1. every stride-th point (a power of two, so that about first_steps steps
//     span the grid), and its last point;
//  2. every point of the hull of the strides whose two ends differ in signature,
//     widened by one stride on each side, when that hull holds at most
//     dense_points points (otherwise every stride-th point of it, the stride
//     following its width, so that about dense_points steps span it);
//  3. then, until none is left, every point between two evaluated neighbours
//     whose signatures differ.
// Guaranteed: every change of signature between evaluated points is located to
// one grid step, so each crossing the scan shows is a step of the full grid;
// within the hull of step 2 (when dense) every point of the grid is evaluated,
// so there every crossing, the outermost included, is the full grid's. Outside
// it, a function that leaves a band and comes back within one stride of the
// first scan is not seen.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace wlrci::detail {

// Signatures of the given grid indices (ascending, each asked for once).
using signature_source = std::function<std::vector<int32_t>(const std::vector<int64_t>& indices)>;

// The indices evaluated, ascending, of a grid of count points (count >= 1).
std::vector<int64_t> scan_grid(int64_t count, int64_t first_steps, int64_t dense_points,
                               const signature_source& signatures_of);

}  // namespace wlrci::detail
