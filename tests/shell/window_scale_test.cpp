// Where the picture goes in a window of any size, the scale the window
// starts at, and the setting that keeps the window after the run.
#include <gtest/gtest.h>

#include "shell/window.h"

namespace {

struct place_case {
  int width, height;
  int scale, x, y;
};

const place_case place_cases[] = {
    {320, 240, 1, 0, 0},
    {960, 720, 3, 0, 0},
    {1000, 760, 3, 20, 20},      // a border of 40 either way, split evenly
    {959, 720, 2, 159, 120},     // one pixel short of 3 wide
    {960, 719, 2, 160, 119},     // one short of 3 tall
    {640, 1000, 2, 0, 260},
    {100, 100, 1, -110, -70},    // smaller than the picture: its middle
};

TEST(place_picture, largest_whole_scale_that_fits_centred) {
  for (const place_case& c : place_cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    picture_place p = place_picture(c.width, c.height);
    EXPECT_EQ(p.scale, c.scale);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

struct screen_case {
  int width, height, usable_width, usable_height;
  int scale;
};

const screen_case screen_cases[] = {
    {1024, 768, 1024, 768, 1},      // 640 x 480 is more than a third
    {1920, 1080, 1920, 1080, 3},    // 960 x 720 is exactly a third
    {1920, 1080, 1920, 700, 2},     // 720 rows do not fit the usable part
    {3840, 2160, 3840, 2100, 6},    // 1920 x 1440 is exactly a third
    {2560, 1440, 2560, 1400, 4},    // 1280 x 960 is exactly a third
    {640, 480, 640, 480, 1},
    {0, 0, 0, 0, 1},
};

TEST(starting_scale, largest_that_covers_at_most_a_third_of_the_screen) {
  for (const screen_case& c : screen_cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(starting_scale(c.width, c.height, c.usable_width, c.usable_height), c.scale);
  }
}

TEST(keep_window_wanted, any_value_but_empty_or_0) {
  struct keep_case {
    const char* value;
    bool kept;
  } const cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
  for (const keep_case& c : cases) {
    display_settings s;
    s.keep_window = c.value;
    EXPECT_EQ(keep_window_wanted(s), c.kept) << (c.value ? c.value : "(unset)");
  }
}

// Not on a video driver without a screen, where nothing could close it.
TEST(keep_window_wanted, never_on_a_driver_without_a_screen) {
  struct driver_case {
    const char* driver;
    bool kept;
  } const cases[] = {{nullptr, true},          {"x11", true},        {"wayland,x11", true},
                     {"dummy", false},         {"offscreen", false}, {"DUMMY", false},
                     {"x11,offscreen", false}, {"dummyx", true}};
  for (const driver_case& c : cases) {
    display_settings s;
    s.keep_window = "1";
    s.video_driver = c.driver;
    EXPECT_EQ(keep_window_wanted(s), c.kept) << (c.driver ? c.driver : "(unset)");
  }
}

}  // namespace
