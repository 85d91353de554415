// The names the front ends read their choices by (--exact, --alternative, R's and
// Python's arguments): every choice's name gives it back, and nothing else does.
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
  for (const char* other : {"", "Auto", "automatic", "yes", "two_sided", "Less", "greater ", "mid-p", "Conventional"}) {
    EXPECT_FALSE(wlrci::exact_use_named(other).has_value()) << other;
    EXPECT_FALSE(wlrci::exact_p_named(other).has_value()) << other;
    EXPECT_FALSE(wlrci::alternative_named(other).has_value()) << other;
  }
}
