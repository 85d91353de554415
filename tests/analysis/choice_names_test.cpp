// The names the front ends read their choices by (--exact, --alternative,
// --km-method, R's and Python's arguments, the failures' names): every choice's
// name gives it back, and nothing else does.
#include <gtest/gtest.h>

#include "wlrci.h"

TEST(ChoiceNames, EachNameGivesItsChoiceAndNoOtherNameDoes) {
  for (const wlrci::exact_use use : {wlrci::exact_use::never, wlrci::exact_use::always, wlrci::exact_use::automatic}) {
    EXPECT_EQ(wlrci::exact_use_named(wlrci::exact_use_name(use)), use);
  }
  EXPECT_EQ(wlrci::exact_use_named("auto"), wlrci::exact_use::automatic);
  for (const wlrci::alternative_kind a :
       {wlrci::alternative_kind::two_sided, wlrci::alternative_kind::less, wlrci::alternative_kind::greater}) {
    EXPECT_EQ(wlrci::alternative_named(wlrci::alternative_name(a)), a);
  }
  for (const wlrci::exact_p_kind kind : {wlrci::exact_p_kind::mid, wlrci::exact_p_kind::conventional}) {
    EXPECT_EQ(wlrci::exact_p_named(wlrci::exact_p_name(kind)), kind);
  }
  for (const wlrci::method m : {wlrci::method::normal, wlrci::method::saddlepoint, wlrci::method::exact}) {
    EXPECT_EQ(wlrci::method_named(wlrci::method_name(m)), m);
  }
  for (const char* other : {"", "Auto", "automatic", "yes", "two_sided", "Less", "greater ", "saddle", "mid-p",
                            "Conventional"}) {
    EXPECT_FALSE(wlrci::exact_use_named(other).has_value()) << other;
    EXPECT_FALSE(wlrci::exact_p_named(other).has_value()) << other;
    EXPECT_FALSE(wlrci::alternative_named(other).has_value()) << other;
    EXPECT_FALSE(wlrci::method_named(other).has_value()) << other;
    EXPECT_FALSE(wlrci::failure_named(other).has_value()) << other;
  }
  // Every failure's name gives it back (the names R's condition classes and
  // Python's InputError.reason carry).
  for (int f = 0; f <= static_cast<int>(wlrci::failure::not_sortable); ++f) {
    const auto reason = static_cast<wlrci::failure>(f);
    EXPECT_EQ(wlrci::failure_named(wlrci::failure_name(reason)), reason) << f;
  }
}
