// Whole runs of the executable with and without a window: headless when
// there is no display or when RARIZAV_HEADLESS asks for it, and with a
// window on the offscreen driver (the simulator then on its own thread).
// Either way the program's output, its files and the exit codes are the
// same, and nothing about the display reaches the program's streams.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "assemble.h"
#include "run.h"
#include "window_env.h"

using std::string;

namespace {

struct display_mode {
  const char* name;
  const char* headless;
  const char* video_driver;
  const char* display = nullptr;
  const char* wayland_display = nullptr;
};

// No real display is ever reached: the displays named are not there.
const display_mode display_modes[] = {
    {"no_display", nullptr, nullptr},
    {"headless_forced_with_a_driver", "1", "offscreen"},
    {"window_on_the_offscreen_driver", nullptr, "offscreen"},
    {"headless_0_keeps_the_window", "0", "offscreen"},
    {"an_x_display_that_is_not_there", nullptr, nullptr, ":1999"},
    {"a_wayland_name_without_its_folder", nullptr, nullptr, nullptr, "absent-0"},
};

template <class F>
void in_each_mode(F body) {
  for (const display_mode& m : display_modes) {
    SCOPED_TRACE(m.name);
    scoped_environment env{{{"RARIZAV_HEADLESS", m.headless},
                            {"SDL_VIDEODRIVER", m.video_driver},
                            {"DISPLAY", m.display},
                            {"WAYLAND_DISPLAY", m.wayland_display},
                            {"XDG_RUNTIME_DIR", nullptr}}};
    body();
  }
}

// Draws a diagonal into the frame buffer, reads it back, writes a host
// file that it never closes, and prints a line.
const char* const drawing_source = R"(        LOC     #100
Main    SETH    $1,#5000            ; $1 = the frame buffer
        SETL    $2,240              ; rows to go
        SETL    $3,1                ; the bit of the next pixel
row     LDBU    $4,$1,0
        OR      $4,$4,$3
        STBU    $4,$1,0
        SLU     $3,$3,1
        AND     $5,$3,#FF
        BNZ     $5,same
        SETL    $3,1
        ADD     $1,$1,1             ; the next byte
same    ADD     $1,$1,40            ; the next row
        SUB     $2,$2,1
        PBP     $2,row
        GETA    $255,open_out
        TRAP    0,Fopen,3
        BNZ     $255,fail
        GETA    $255,text
        TRAP    0,Fputs,3
        GETA    $255,done
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
fail    GETA    $255,failed
        TRAP    0,Fputs,StdErr
        TRAP    0,Halt,0
        LOC     #200
name    BYTE    "out.txt",0
        LOC     #210
text    BYTE    "kept without Fclose",10,0
        LOC     #230
done    BYTE    "drawn",10,0
        LOC     #240
failed  BYTE    "failed",10,0
        LOC     #300
open_out OCTA   name,OpenWrite
)";

TEST(window_runs, hello_runs_alike_in_every_mode) {
  temp_dir dir;
  string program = assemble(dir, "hello", read_file(SOURCE_DIR "/examples/hello.qxs"));
  in_each_mode([&] {
    run_result r = run_process({RARIZAV_PATH, program}, "", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Hello, world!\n");
    EXPECT_EQ(r.err, "");
  });
}

TEST(window_runs, a_drawing_program_ends_with_its_output_and_files_complete) {
  temp_dir dir;
  string program = assemble(dir, "draw", drawing_source);
  in_each_mode([&] {
    std::remove(dir.file("out.txt").c_str());
    run_result r = run_process({RARIZAV_PATH, program}, "", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "drawn\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file("out.txt")), "kept without Fclose\n");
  });
}

// RARIZAV_KEEP_WINDOW keeps a window only on a screen: on the video
// drivers that have none the run ends as it would without it (it used to
// wait for ever for a close that could never come).
TEST(window_runs, a_window_without_a_screen_is_not_kept) {
  temp_dir dir;
  string program = assemble(dir, "draw", drawing_source);
  for (const char* driver : {"dummy", "offscreen"}) {
    SCOPED_TRACE(driver);
    scoped_environment env{{{"RARIZAV_HEADLESS", nullptr},
                            {"SDL_VIDEODRIVER", driver},
                            {"RARIZAV_KEEP_WINDOW", "1"},
                            {"DISPLAY", nullptr},
                            {"WAYLAND_DISPLAY", nullptr}}};
    run_result r = run_process({"/usr/bin/timeout", "-k", "5", "20", RARIZAV_PATH, program}, "", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "drawn\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(window_runs, start_up_failures_keep_their_codes) {
  temp_dir dir;
  in_each_mode([&] {
    run_result missing = run_process({RARIZAV_PATH, "absent"}, "", dir.path);
    EXPECT_EQ(missing.status, 253);
    EXPECT_EQ(missing.err, "Can't open the object file absent or absent.qxo!\n");
    write_file(dir.file("bad.qxo"), "not an object file");
    run_result bad = run_process({RARIZAV_PATH, "bad.qxo"}, "", dir.path);
    EXPECT_EQ(bad.status, 252);
    EXPECT_EQ(bad.err, "Bad object file! (Try running ZOVided.)\n");
  });
}

TEST(window_runs, the_debugger_reads_its_commands_from_the_simulator_thread) {
  temp_dir dir;
  string program = assemble(dir, "hello", read_file(SOURCE_DIR "/examples/hello.qxs"));
  in_each_mode([&] {
    // The prompt, then "c" runs the program to its Halt, then "q".
    run_result r = run_process({RARIZAV_PATH, "-i", program}, "c\nq\n", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("qoxu> "), string::npos) << r.out;
    EXPECT_NE(r.out.find("Hello, world!\n"), string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  });
}

// Prints "ready", then loops until interrupted.
const char* const endless_source = R"(        LOC     #100
Main    GETA    $255,ready
        TRAP    0,Fputs,StdOut
again   JMP     again
        LOC     #200
ready   BYTE    "ready",10,0
)";

TEST(window_runs, the_interrupt_key_reaches_the_simulator) {
  temp_dir dir;
  string program = assemble(dir, "endless", endless_source);
  in_each_mode([&] {
    int in[2], out[2];
    ASSERT_EQ(pipe(in) | pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      execl(RARIZAV_PATH, RARIZAV_PATH, program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    string shown;
    bool ready = read_until(out[0], shown, "ready\n");
    EXPECT_TRUE(ready) << shown;
    kill(pid, ready ? SIGINT : SIGKILL);
    // The debugger's prompt, then the end of its input ends the run.
    EXPECT_TRUE(read_until(out[0], shown, "qoxu> ")) << shown;
    close(in[1]);
    read_until(out[0], shown, "");
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(shown.find("(now at location #0000000000000108)"), string::npos) << shown;
  });
}

}  // namespace
