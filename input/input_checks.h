// The limits the statistic relies on, checked once before the search starts:
// 1 <= n <= the largest sample, both groups non-empty, every time positive and
// finite, every status and group 0 or 1, and n1 records with group 1.
#pragma once

#include <cstdint>
#include <string>

#include "wlrci.h"

bool total_accepted(int64_t n);
// Both groups need at least one record: 1 <= n1 <= n - 1.
bool treatment_size_accepted(int64_t n, int64_t n1);

// The records with group exactly 1.
int32_t treated_count(const wlrci::observations& data);

// What is wrong with the observations, naming the record ("record 4: status 2 is
// neither 0 nor 1"), or a group-1 count that differs from n1; empty when nothing is.
std::string record_problem(const wlrci::observations& data, int32_t n1);

// Threads for the dialogue's grid: WLRCI_THREADS read by the library's rule
// (wlrci::thread_count_named), else 0 (every usable CPU).
int threads_from_environment();
