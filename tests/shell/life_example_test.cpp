// examples/life.qxs, run without a display: the picture file of its last
// generation matches the generations computed here, from the same starting
// patterns, by the rules of Life on a 320 by 240 field with dead edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assemble.h"
#include "drawn_picture.h"
#include "run.h"
#include "window_env.h"

namespace {

constexpr int width = 320, height = 240;
constexpr int generations = 150;   // the program's Generations

struct pattern {
  int x, y;                        // the top left corner
  std::vector<std::string> rows;   // 'O' alive
};

// The program's starting patterns, as its comments draw them.
const pattern gun = {4, 4,
                     {"........................O",
                      "......................O.O",
                      "............OO......OO............OO",
                      "...........O...O....OO............OO",
                      "OO........O.....O...OO",
                      "OO........O...O.OO....O.O",
                      "..........O.....O.......O",
                      "...........O...O",
                      "............OO"}};
const pattern r_pentomino = {230, 70, {".OO", "OO", ".O"}};
const pattern pulsar = {40, 160,
                        {"..OOO...OOO", "", "O....O.O....O", "O....O.O....O", "O....O.O....O",
                         "..OOO...OOO", "", "..OOO...OOO", "O....O.O....O", "O....O.O....O",
                         "O....O.O....O", "", "..OOO...OOO"}};
const pattern pentadecathlon = {130, 120, {"..O....O", "OO.OOOO.OO", "..O....O"}};
const pattern spaceship = {290, 205, {".O..O", "O", "O...O", "OOOO"}};

using field = std::vector<std::vector<unsigned char>>;   // [y][x]

field empty_field() { return field(height, std::vector<unsigned char>(width, 0)); }

void place(field& f, const pattern& p) {
  for (std::size_t dy = 0; dy < p.rows.size(); dy++)
    for (std::size_t dx = 0; dx < p.rows[dy].size(); dx++)
      if (p.rows[dy][dx] == 'O') f[p.y + int(dy)][p.x + int(dx)] = 1;
}

field step(const field& f) {
  field next = empty_field();
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      int n = 0;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int u = x + dx, v = y + dy;
          if ((dx || dy) && u >= 0 && u < width && v >= 0 && v < height) n += f[v][u];
        }
      next[y][x] = n == 3 || (n == 2 && f[y][x]);
    }
  return next;
}

// True when the cells of `f` in the pattern's box, widened by one cell all
// round, are those of the pattern.
bool shows(const field& f, const pattern& p) {
  field alone = empty_field();
  place(alone, p);
  int box_width = 0;
  for (const std::string& r : p.rows) box_width = std::max(box_width, int(r.size()));
  for (int y = p.y - 1; y <= p.y + int(p.rows.size()); y++)
    for (int x = p.x - 1; x <= p.x + box_width; x++)
      if (f[y][x] != alone[y][x]) return false;
  return true;
}

TEST(life_example, the_last_generation_is_the_picture) {
#ifndef RARIZAV_HAVE_PNG
  GTEST_SKIP() << "built without the PNG library";
#else
  field f = empty_field();
  for (const pattern* p : {&gun, &r_pentomino, &pulsar, &pentadecathlon, &spaceship}) place(f, *p);
  for (int g = 0; g < generations; g++) f = step(f);
  // The oscillators are back in their first phase: 150 is a multiple of
  // both periods, 3 and 15.
  EXPECT_TRUE(shows(f, pulsar));
  EXPECT_TRUE(shows(f, pentadecathlon));
  pixel_set white;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (f[y][x]) white.insert({x, y});

  temp_dir dir;
  std::string object = assemble(dir, "life", read_file(std::string(SOURCE_DIR) + "/examples/life.qxs"));
  std::string png = dir.file("life.png");
  scoped_environment env{{{"RARIZAV_PNG", png.c_str()}}};
  run_result r = run_process({RARIZAV_PATH, object});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  grey_picture picture = read_png(png);
  ASSERT_TRUE(picture.ok);
  ASSERT_EQ(picture.width, width);
  ASSERT_EQ(picture.height, height);
  EXPECT_EQ(wrong_pixels(picture, white), 0);

  // The README shows this same picture.
  grey_picture shown = read_png(std::string(SOURCE_DIR) + "/docs/life.png");
  ASSERT_TRUE(shown.ok);
  ASSERT_EQ(shown.width, width);
  ASSERT_EQ(shown.height, height);
  EXPECT_EQ(wrong_pixels(shown, white), 0);
#endif
}

}  // namespace
