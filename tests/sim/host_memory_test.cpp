// The cap on host memory: how a setting becomes a limit, and reservations
// against it.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/host_memory.h"

namespace {

constexpr std::size_t mib = std::size_t(1) << 20;
constexpr std::size_t gib = std::size_t(1) << 30;

TEST(host_memory, a_setting_becomes_a_limit) {
  struct {
    const char* setting;
    std::size_t physical;
    std::size_t limit;
  } rows[] = {
      {nullptr, 8 * gib, 4 * gib},          // unset: half the machine
      {nullptr, 0, gib},                    // unset, machine unknown: 1 GiB
      {"64", 8 * gib, 64 * mib},
      {"64", 0, 64 * mib},
      {"8192", 8 * gib, 8 * gib},           // all of it is still allowed
      {"100000", 8 * gib, 8 * gib},         // above the machine: reduced to it
      {"99999999999999999999999", 8 * gib, 8 * gib},  // saturates, then reduced
      {"0", 8 * gib, 0},                    // not a limit
      {"", 8 * gib, 0},
      {"12x", 8 * gib, 0},
      {"-5", 8 * gib, 0},
      {"+5", 8 * gib, 0},
      {" 5", 8 * gib, 0},
      {"64M", 8 * gib, 0},
  };
  for (const auto& r : rows)
    EXPECT_EQ(host_memory_limit_from_setting(r.setting, r.physical), r.limit)
        << (r.setting ? r.setting : "(unset)") << " on " << r.physical;
}

TEST(host_memory, reservations_stay_under_the_limit) {
  host_memory_state h;
  const simulator_streams streams;
  h.limit = 100;
  EXPECT_TRUE(reserve_host_memory(h, streams, 60));
  EXPECT_FALSE(reserve_host_memory(h, streams, 41));
  EXPECT_EQ(h.used, 60u);  // a refused reservation counts nothing
  EXPECT_TRUE(reserve_host_memory(h, streams, 40));
  EXPECT_FALSE(reserve_host_memory(h, streams, 1));
  release_host_memory(h, 50);
  EXPECT_TRUE(reserve_host_memory(h, streams, 50));
  EXPECT_FALSE(reserve_host_memory(h, streams, SIZE_MAX));  // no wrap-around
  release_host_memory(h, 1000);                             // more than is used: down to 0
  EXPECT_EQ(h.used, 0u);
}

}  // namespace
