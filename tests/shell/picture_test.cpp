// RARIZAV_PNG: the frame buffer written as a PNG when the process ends,
// whichever way it ends, read back with the library and compared pixel
// for pixel with the picture the program drew.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------------------
// What the picture file names is never destroyed, and nothing waits on it
// for ever. Each run is bounded: timeout's second signal is a SIGKILL.

// Fills the frame buffer with noise (a xorshift sequence), so that the
// picture takes about 10 KB even compressed: more than a small file size
// limit or a shrunk pipe lets through.
const std::string noise_program = R"(        LOC     #100
Main    SETH    $1,#5000            ; the frame buffer
        SETL    $2,1200             ; octabytes in it
        SETL    $3,#9E37            ; the state
next    SLU     $4,$3,13
        XOR     $3,$3,$4
        SRU     $4,$3,7
        XOR     $3,$3,$4
        SLU     $4,$3,17
        XOR     $3,$3,$4
        STOU    $3,$1,0
        ADDU    $1,$1,8
        SUBU    $2,$2,1
        PBP     $2,next
        TRAP    0,Halt,0
)";

// `command` through the shell with "$0" the simulator and "$1" the
// program, under a time limit.
run_result run_bounded(const std::string& command, const std::string& program) {
  return run_process({"/bin/sh", "-c", "exec /usr/bin/timeout -k 5 20 " + command, RARIZAV_PATH, program});
}

std::string warning_for(const std::string& png, const std::string& reason) {
  return "Warning: I can't write the picture file " + png + " (" + reason + ")!\n";
}

bool is_kind(const std::string& path, mode_t kind) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

// Everything in the folder: no temporary file may be left behind.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A copy of the full device (as root): the picture cannot be written, the
// reason is given, and the device is still there (the PNG library's own
// file writer used to remove it).
TEST(picture_file, a_full_device_is_written_in_place_and_kept) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  temp_dir dir;
  std::string program = assemble(dir, "draw", drawing_program());
  std::string device = dir.file("full");
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  scoped_environment env{{{"RARIZAV_PNG", device.c_str()}}};
  run_result r = run_bounded("\"$0\" \"$1\"", program);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning_for(device, "No space left on device"));
  EXPECT_TRUE(is_kind(device, S_IFCHR)) << "the device node is gone";
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"draw.qxo", "draw.qxs", "full"}));
}

// A regular file is replaced only by a whole picture: under a file size
// limit that the picture passes, the old file stays as it was and no
// temporary file is left; without the limit it is replaced.
TEST(picture_file, an_existing_file_is_replaced_only_by_a_whole_picture) {
  temp_dir dir;
  std::string program = assemble(dir, "noise", noise_program);
  std::string png = dir.file("frame.png");
  write_file(png, "the picture before");
  scoped_environment env{{{"RARIZAV_PNG", png.c_str()}}};
  // Writes beyond the limit fail (EFBIG) instead of ending the process.
  run_result limited = run_bounded("sh -c 'trap \"\" XFSZ; ulimit -f 4; exec \"$0\" \"$1\"' \"$0\" \"$1\"", program);
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.err, warning_for(png, "File too large"));
  EXPECT_EQ(read_file(png), "the picture before");
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"frame.png", "noise.qxo", "noise.qxs"}));

  run_result whole = run_bounded("\"$0\" \"$1\"", program);
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, "");
  grey_picture p = read_png(png);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"frame.png", "noise.qxo", "noise.qxs"}));
}

// A symbolic link is written through: the link stays, and what it names
// (here in another folder, given relative to the link) gets the picture.
TEST(picture_file, a_symbolic_link_is_written_through) {
  temp_dir dir;
  std::string program = assemble(dir, "draw", drawing_program());
  ASSERT_EQ(mkdir(dir.file("pictures").c_str(), 0755), 0);
  write_file(dir.file("pictures/frame.png"), "old");
  std::string link = dir.file("link.png");
  ASSERT_EQ(symlink("pictures/frame.png", link.c_str()), 0);
  scoped_environment env{{{"RARIZAV_PNG", link.c_str()}}};
  run_result r = run_bounded("\"$0\" \"$1\"", program);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(is_kind(link, S_IFLNK)) << "the link was replaced";
  grey_picture p = read_png(dir.file("pictures/frame.png"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(wrong_pixels(p, drawn_white_pixels()), 0);
}

// A FIFO: with no reader the run ends at once with the reason; with a
// reader the picture goes through it; with a reader that never reads, the
// end of the process waits, and SIGTERM, SIGHUP or SIGINT ends the wait.
TEST(picture_file, a_fifo_never_holds_the_end_of_the_run) {
  temp_dir dir;
  std::string draw = assemble(dir, "draw", drawing_program());
  std::string noise = assemble(dir, "noise", noise_program);
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  scoped_environment env{{{"RARIZAV_PNG", fifo.c_str()}}};

  run_result unread = run_bounded("\"$0\" \"$1\"", draw);
  EXPECT_EQ(unread.status, 0);
  EXPECT_EQ(unread.err, warning_for(fifo, "No such device or address"));
  EXPECT_TRUE(is_kind(fifo, S_IFIFO));

  {
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    run_result r = run_bounded("\"$0\" \"$1\"", draw);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) bytes.append(buffer, std::size_t(n));
    close(reader);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  }

  const struct {
    const char* name;
    int status;
  } signals[] = {{"TERM", 128 + SIGTERM}, {"HUP", 128 + SIGHUP}, {"INT", 128 + SIGINT}};
  for (const auto& s : signals) {
    SCOPED_TRACE(s.name);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fcntl(reader, F_SETPIPE_SZ, 4096);  // the picture does not fit
    run_result r = run_process({"/usr/bin/timeout", "-k", "5", "--preserve-status", "-s", s.name, "1",
                                RARIZAV_PATH, noise});
    close(reader);
    EXPECT_EQ(r.status, s.status) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(is_kind(fifo, S_IFIFO));
  }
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
