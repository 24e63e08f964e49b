// RARIZAV_PNG: the frame buffer written as a PNG when the process ends,
// whichever way it ends, read back with the library and compared pixel
// for pixel with the picture the program drew.
#include <gtest/gtest.h>

#include <string>

#include "assemble.h"
#include "drawn_picture.h"
#include "run.h"
#include "window_env.h"

namespace {

#ifdef RARIZAV_HAVE_PNG

struct ending_case {
  const char* name;
  std::string source;
  std::vector<std::string> options;
  std::string input;
  const char* memory_limit;  // RARIZAV_MEMORY_LIMIT, or null
  int status;
};

const ending_case ending_cases[] = {
    {"halt", drawing_program(), {}, "", nullptr, 0},
    {"refused_instruction",
     drawing_program("        SETH    $4,#8000\n"
                     "        STO     $2,$4,0             ; privileged\n"),
     {}, "", nullptr, 0},
    {"panic",
     drawing_program("        SETH    $4,#2000\n"
                     "        SETL    $5,#800\n"
                     "grow    STO     $2,$4,0             ; a new chunk each time\n"
                     "        ADDU    $4,$4,$5\n"
                     "        JMP     grow\n"),
     {}, "", "1", 254},
    {"debugger_q", drawing_program(), {"-i"}, "c\nq\n", nullptr, 0},
    {"debugger_input_ends", drawing_program(), {"-i"}, "c\n", nullptr, 0},
};

TEST(picture_file, written_on_every_way_out) {
  for (const ending_case& c : ending_cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    std::string program = assemble(dir, "draw", c.source);
    std::string png = dir.file("frame.png");
    scoped_environment env{{{"RARIZAV_PNG", png.c_str()}, {"RARIZAV_MEMORY_LIMIT", c.memory_limit}}};
    std::vector<std::string> argv = {RARIZAV_PATH};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(program);
    run_result r = run_process(argv, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    grey_picture p = read_png(png);
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 240);
    EXPECT_EQ(wrong_pixels(p, drawn_white_pixels()), 0);
  }
}

// Before any program is loaded (the usage text) the picture is black.
TEST(picture_file, black_when_nothing_was_loaded) {
  temp_dir dir;
  std::string png = dir.file("frame.png");
  scoped_environment env{{{"RARIZAV_PNG", png.c_str()}}};
  run_result r = run_process({RARIZAV_PATH});
  EXPECT_EQ(r.status, 255);
  grey_picture p = read_png(png);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(wrong_pixels(p, {}), 0);
}

// A file that cannot be written is a warning; the run's own result stands.
TEST(picture_file, a_file_that_cannot_be_written_is_a_warning) {
  temp_dir dir;
  std::string program = assemble(dir, "draw", drawing_program());
  std::string png = dir.file("no-such-folder/frame.png");
  scoped_environment env{{{"RARIZAV_PNG", png.c_str()}}};
  run_result r = run_process({RARIZAV_PATH, program});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Warning: I can't write the picture file " + png + " (No such file or directory)!\n");
}

#else

TEST(picture_file, not_built_without_the_png_library) {
  temp_dir dir;
  std::string program = assemble(dir, "draw", drawing_program());
  std::string png = dir.file("frame.png");
  scoped_environment env{{{"RARIZAV_PNG", png.c_str()}}};
  run_result r = run_process({RARIZAV_PATH, program});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Warning: this build can't write PNG files; " + png + " not written.\n");
}

#endif

}  // namespace
