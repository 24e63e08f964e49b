// The Windows programs under Wine, on an X server: exit codes, standard
// output into files and pipes, source listings, the frame buffer on the
// screen, the two start-up dialogs, keys typed into the console, the end
// of a run that waits for a key, and the assembler and the lister. Runs of
// the simulator go through rarizav_launch.exe, a parent that hands its
// standard handles on as a redirecting command prompt does; the windows
// are looked at by rarizav_probe.exe and photographed with xwd; keys come
// from the X server's keyboard through xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "assemble.h"
#include "qxo_writer.h"
#include "run.h"

using std::string;

namespace {

const string build_dir = WINDOWS_BUILD_DIR;
const string rarizav_exe = build_dir + "/rarizav.exe";
const string launch_exe = build_dir + "/rarizav_launch.exe";
const string probe_exe = build_dir + "/rarizav_probe.exe";
const string qxoas_exe = build_dir + "/qxoas.exe";
const string zovided_exe = build_dir + "/ZOVided.exe";

const char keep_window_variable[] = "RARIZAV_KEEP_WINDOW";
const string waiting_note = "(The run is over; press a key in the console to end.)\r\n";

constexpr unsigned long WS_CAPTION_BITS = 0x00C00000;  // caption and border
// System menu, sizing border, minimise and maximise boxes.
constexpr unsigned long NO_BOX_BITS = 0x00080000 | 0x00040000 | 0x00020000 | 0x00010000;

// Wine's settings for these runs are made once, before the first test,
// and its server stays up between runs (each start would otherwise start
// Wine's own services again); it is stopped after the last test.
struct wine_prefix : ::testing::Environment {
  void SetUp() override {
    const char* prefix = std::getenv("WINEPREFIX");
    ASSERT_TRUE(prefix != nullptr && *prefix != '\0') << "WINEPREFIX is not set";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need an X server";
    // A run that waits for a key at its end is asked for by the test that wants one.
    unsetenv(keep_window_variable);
    if (access((string(prefix) + "/system.reg").c_str(), F_OK) != 0) {
      run_result r = run_process({WINEBOOT_PATH, "-i"});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    ASSERT_EQ(run_quietly({WINESERVER_PATH, "-p"}), 0);
    // Wine's services and desktop start with the first program that needs
    // them, and stay: they must not hold a test's pipes.
    ASSERT_EQ(run_quietly({WINE_PATH, probe_exe, "desktop"}), 0);
  }
  void TearDown() override { run_quietly({WINESERVER_PATH, "-k"}); }

  // Runs `argv` with its standard streams on /dev/null (the server leaves
  // a daemon behind that would hold pipes open) and returns its status.
  static int run_quietly(const std::vector<string>& argv) {
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd < 3; fd++) dup2(null, fd);
      std::vector<char*> args;
      for (const string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};
const ::testing::Environment* const prefix_environment =
    ::testing::AddGlobalTestEnvironment(new wine_prefix);

// A path of this host as the Windows program sees it (Wine's drive Z: is
// the root).
string windows_path(string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

// The program started through the launcher, with its words after it.
std::vector<string> launched(const std::vector<string>& words) {
  std::vector<string> v = {WINE_PATH, launch_exe, windows_path(rarizav_exe)};
  v.insert(v.end(), words.begin(), words.end());
  return v;
}

// The same, with standard input left to the program's own console: what
// is typed into the console window reaches it.
std::vector<string> launched_reading_the_console(const std::vector<string>& words) {
  std::vector<string> v = launched(words);
  v.insert(v.begin() + 2, "-k");
  return v;
}

// Text as a Windows program writes it to a text stream: LF becomes CR LF.
string with_cr_lf(const string& text) {
  string s;
  for (char c : text) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

// Line k (from 1) of `text`, without its line end.
string line_of_text(const string& text, int k) {
  std::istringstream in(text);
  string line;
  for (int n = 0; n < k; n++) std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Sets an environment variable for the runs of one test.
struct environment_setting {
  string name;
  environment_setting(const string& n, const string& value) : name(n) { setenv(n.c_str(), value.c_str(), 1); }
  ~environment_setting() { unsetenv(name.c_str()); }
  environment_setting(const environment_setting&) = delete;
  environment_setting& operator=(const environment_setting&) = delete;
};

// A process with pipes to its standard input and output, for runs that
// the test talks to while they go on.
struct spawned {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  // With `with_errors`, standard error comes into `out` too.
  explicit spawned(const std::vector<string>& argv, const string& cwd, bool with_errors = false) {
    int i[2], o[2];
    if (pipe(i) || pipe(o)) std::abort();
    pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      dup2(i[0], 0);
      dup2(o[1], 1);
      if (with_errors) dup2(o[1], 2);
      for (int fd : {i[0], i[1], o[0], o[1]}) close(fd);
      if (chdir(cwd.c_str()) != 0) _exit(127);
      std::vector<char*> args;
      for (const string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(i[0]);
    close(o[1]);
    in = i[1];
    out = o[0];
    signal(SIGPIPE, SIG_IGN);
  }
  void say(const string& text) const { (void)!write(in, text.data(), text.size()); }
  void close_input() {
    if (in >= 0) close(in);
    in = -1;
  }
  // The exit code as a POSIX shell sees it, after reading the rest of
  // the output into `text`. A run whose output has not ended within the
  // reader's limit is killed (and so fails with 128 + 9).
  int finish(string& text) {
    close_input();
    if (!read_until(out, text, "")) kill(pid, SIGKILL);
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~spawned() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (in >= 0) close(in);
  }
  spawned(const spawned&) = delete;
  spawned& operator=(const spawned&) = delete;
};

// A screenshot of the whole screen, from xwd: 24-bit colours by position.
struct screenshot {
  std::uint32_t width = 0, height = 0, bytes_per_line = 0, bits_per_pixel = 0;
  bool lsb_first = true;
  string pixels;
  std::uint32_t rgb(int x, int y) const {
    std::size_t at = std::size_t(y) * bytes_per_line + std::size_t(x) * (bits_per_pixel / 8);
    std::uint32_t v = 0;
    for (std::uint32_t k = 0; k < bits_per_pixel / 8; k++) {
      std::uint32_t byte = static_cast<unsigned char>(pixels[at + k]);
      v |= lsb_first ? byte << (8 * k) : byte << (8 * (bits_per_pixel / 8 - 1 - k));
    }
    return v & 0xFFFFFF;
  }
};

std::uint32_t big_endian_field(const string& d, int k) {
  std::uint32_t v = 0;
  for (int j = 0; j < 4; j++) v = v << 8 | static_cast<unsigned char>(d[4 * k + j]);
  return v;
}

// The screen as an image; the bytes are also kept in `save_as`, for a
// person to look at.
screenshot take_screenshot(const string& save_as) {
  run_result r = run_process({XWD_PATH, "-root", "-silent"});
  screenshot s;
  const string& d = r.out;
  if (r.status != 0 || d.size() < 100) {
    ADD_FAILURE() << "xwd failed: " << r.err;
    return s;
  }
  write_file(save_as, d);
  std::uint32_t header = big_endian_field(d, 0), colours = big_endian_field(d, 19);
  s.width = big_endian_field(d, 4);
  s.height = big_endian_field(d, 5);
  s.lsb_first = big_endian_field(d, 7) == 0;
  s.bits_per_pixel = big_endian_field(d, 11);
  s.bytes_per_line = big_endian_field(d, 12);
  std::size_t start = header + 12 * std::size_t(colours);
  EXPECT_TRUE(s.bits_per_pixel == 24 || s.bits_per_pixel == 32) << s.bits_per_pixel;
  EXPECT_GE(d.size(), start + std::size_t(s.bytes_per_line) * s.height);
  if (d.size() >= start) s.pixels = d.substr(start);
  if (s.pixels.size() < std::size_t(s.bytes_per_line) * s.height) s.height = 0;
  return s;
}

// The probe's report: lines of words.
std::vector<std::vector<string>> report_lines(const string& text) {
  std::vector<std::vector<string>> lines;
  std::istringstream in(text);
  for (string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<string> v;
    for (string w; words >> w;) v.push_back(w);
    if (!v.empty()) lines.push_back(v);
  }
  return lines;
}

const std::vector<string>* line_of(const std::vector<std::vector<string>>& lines, const string& head,
                                   const string& second = "") {
  for (const auto& l : lines)
    if (l[0] == head && (second.empty() || (l.size() > 1 && l[1] == second))) return &l;
  return nullptr;
}

// Words `first` onward of a report line, joined again by blanks.
string words_from(const std::vector<string>& line, std::size_t first) {
  string text;
  for (std::size_t k = first; k < line.size(); k++) text += (k > first ? " " : "") + line[k];
  return text;
}

struct exit_case {
  const char* name;
  std::vector<string> words;
  int status;
  const char* out;
  const char* err;
};

TEST(windows_program, runs_the_named_program_and_ends_with_its_codes) {
  temp_dir dir;
  assemble(dir, "hello", read_file(SOURCE_DIR "/examples/hello.qxs"));
  write_file(dir.file("bad.qxo"), "this is not an object file\n");
  // Standard output and error are text streams: a line ends in CR LF.
  const exit_case cases[] = {
      {"normal end", {"hello.qxo"}, 0, "Hello, world!\r\n", ""},
      {"the suffix added", {"hello"}, 0, "Hello, world!\r\n", ""},
      {"missing file", {"nothere"}, 253, "", "Can't open the object file nothere or nothere.qxo!\r\n"},
      {"bad file", {"bad.qxo"}, 252, "", "Bad object file! (Try running ZOVided.)\r\n"},
      {"no program file", {"-s"}, 255, "", nullptr},
  };
  for (const exit_case& c : cases) {
    run_result r = run_process(launched(c.words), "", dir.path);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
    if (c.err) EXPECT_EQ(r.err, c.err) << c.name;
    else EXPECT_NE(r.err.find("Usage: rarizav <options> progfile command-line-args...\r\n"), string::npos) << r.err;
  }
  // Started by Wine directly, the code reaches the host as it is.
  EXPECT_EQ(run_process({WINE_PATH, rarizav_exe, "nothere"}, "", dir.path).status, 253);
  // Started from a command prompt, which hands its own console on: the
  // program uses it.
  for (const exit_case& c : {cases[0], cases[2]}) {
    spawned from_prompt({WINE_PATH, "cmd", "/c", windows_path(rarizav_exe), c.words[0]}, dir.path, true);
    string said;
    EXPECT_EQ(from_prompt.finish(said), c.status) << c.name;
    EXPECT_EQ(said, string(c.out) + c.err) << c.name;
  }
}

// The listing shows the lines of the source as they are, whatever its line
// ends, and finds a source beside an object file named with backslashes
// or a drive letter.
TEST(windows_program, lists_the_source_lines_with_either_line_end) {
  temp_dir dir;
  const string lf_text = read_file(SOURCE_DIR "/examples/sum.qxs");
  ASSERT_EQ(lf_text.find('\r'), string::npos);
  write_file(dir.file("lf.qxs"), lf_text);
  write_file(dir.file("crlf.qxs"), with_cr_lf(lf_text));
  for (const char* name : {"lf", "crlf"}) {
    SCOPED_TRACE(name);
    run_result assembled = run_process({QXOAS_PATH, name}, "", dir.path);
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    run_result r = run_process(launched({"-t3", "-l", name}), "", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The first instruction is the source's line 9, as the file has it.
    const string first = "\"" + string(name) + ".qxs\"\r\nline 9:     " + line_of_text(lf_text, 9) + "\r\n";
    EXPECT_EQ(r.out.rfind(first, 0), 0u) << r.out;
    // All of it as the Linux program lists it, line ends aside.
    run_result linux_run = run_process({RARIZAV_PATH, "-t3", "-l", name}, "", dir.path);
    EXPECT_EQ(r.out, with_cr_lf(linux_run.out));
  }

  // Assembled in its own folder, the object records "only.qxs".
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  const string hello_text = read_file(SOURCE_DIR "/examples/hello.qxs");
  write_file(dir.file("sub/only.qxs"), hello_text);
  run_result assembled = run_process({QXOAS_PATH, "only.qxs"}, "", dir.file("sub"));
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const string listed = "\"only.qxs\"\r\nline 8:     " + line_of_text(hello_text, 8) + "\r\n";
  for (const string& object : {string("sub\\only"), string("sub/only"), windows_path(dir.file("sub/only.qxo"))}) {
    SCOPED_TRACE(object);
    run_result r = run_process(launched({"-t1", "-l", object}), "", dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(listed, 0), 0u) << r.out;
  }
}

// The file given with -f reaches the program byte for byte: a text stream
// would drop its CRs and end at its first #1A.
const char* const copy_input_source = R"(        LOC     Data_Segment
area
data    GREG    area
making  OCTA    name,OpenWriteBinary
moving  OCTA    buffer,64
name    BYTE    "copy",0
buffer  OCTA    0
        LOC     #100
Main    ADDU    $255,data,moving-area
        TRAP    0,Fread,StdIn       ; minus the bytes missing of 64
        ADDU    $1,$255,64          ; $1 = the bytes read
        STO     $1,data,moving-area+8
        ADDU    $255,data,making-area
        TRAP    0,Fopen,3
        ADDU    $255,data,moving-area
        TRAP    0,Fwrite,3
        TRAP    0,Fclose,3
        TRAP    0,Halt,0
)";

TEST(windows_program, reads_the_standard_input_file_in_binary) {
  temp_dir dir;
  assemble(dir, "copy", copy_input_source);
  const string input("ab\x1a" "cd\r\nef\n\x1a", 11);
  write_file(dir.file("in.bin"), input);
  run_result r = run_process(launched({"-fin.bin", "copy"}), "", dir.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("copy")), input);
}

TEST(windows_program, the_24th_word_is_refused_in_a_message_box) {
  temp_dir dir;
  std::vector<string> words;
  for (int k = 1; k <= 24; k++) words.push_back("w" + std::to_string(k));
  spawned run(launched(words), dir.path);
  run_result box = run_process({WINE_PATH, probe_exe, "message"}, "", dir.path);
  EXPECT_EQ(box.status, 0) << box.out;
  auto lines = report_lines(box.out);
  const auto* message = line_of(lines, "message");
  ASSERT_NE(message, nullptr) << box.out;
  EXPECT_EQ(words_from(*message, 1), "Too many command line arguments");
  // A single OK button.
  int buttons = 0;
  for (const auto& l : lines) buttons += l[0] == "button";
  EXPECT_EQ(buttons, 1) << box.out;
  EXPECT_NE(line_of(lines, "button", "1"), nullptr) << box.out;
  string out;
  EXPECT_EQ(run.finish(out), 255);
  EXPECT_EQ(out, "");
}

TEST(windows_program, writes_the_dump_file_in_binary_and_ends_with_1) {
  temp_dir dir;
  // Data with the bytes a text stream would change: LF, CR, Ctrl-Z.
  write_file(dir.file("p.qxo"), qxo_writer{}
                                    .preamble_plain()
                                    .loc(0x100)
                                    .data({0x0A0D1A00, 0x0000000A})
                                    .postamble(255, {0x100})
                                    .bytes());
  run_result r = run_process(launched({"-Dp.dmp", "p"}), "", dir.path);
  ASSERT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  const unsigned char expected[] = {
      0, 0, 0, 0, 0, 0, 0x01, 0x00,  // run at #100
      0x0A, 0x0D, 0x1A, 0, 0, 0, 0, 0x0A,
      0, 0, 0, 0, 0, 0, 0, 0,
      0x40, 0, 0, 0, 0, 0, 0, 0x00,  // run at #4000000000000000
      0x40, 0, 0, 0, 0, 0, 0, 0x20,  //   first free pool address
      0x40, 0, 0, 0, 0, 0, 0, 0x18,  //   argv[0]
      0, 0, 0, 0, 0, 0, 0, 0,
      0x40, 0, 0, 0, 0, 0, 0, 0x18,  // run at #4000000000000018
      'p', 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0,
      0x60, 0, 0, 0, 0, 0, 0, 0x00,  // run at #6000000000000000
      0, 0, 0, 0, 0, 0, 0, 1,        //   argc
      0x40, 0, 0, 0, 0, 0, 0, 0x08,  //   argv
      0, 0, 0, 0, 0, 0, 0, 2,        //   rL
      0, 0, 0, 0, 0, 0, 1, 0,        //   $255
      0, 0, 0, 0, 0, 0, 0, 0,
      0x60, 0, 0, 0, 0, 0, 0, 0x80,  // run at #6000000000000080
      0xFF, 0, 0, 0, 0, 0, 0, 0,     //   G = 255, rA = 0
      0, 0, 0, 0, 0, 0, 0, 0,
  };
  EXPECT_EQ(read_file(dir.file("p.dmp")), string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(windows_program, standard_output_reaches_a_file_and_a_pipe) {
  temp_dir dir;
  assemble(dir, "hello", read_file(SOURCE_DIR "/examples/hello.qxs"));
  run_result to_file = run_process(
      {WINE_PATH, launch_exe, "-o", windows_path(dir.file("out.txt")), windows_path(rarizav_exe), "hello"},
      "", dir.path);
  EXPECT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(dir.file("out.txt")), "Hello, world!\r\n");
  run_result to_pipe = run_process(launched({"hello"}), "", dir.path);  // run_process reads a pipe
  EXPECT_EQ(to_pipe.status, 0);
  EXPECT_EQ(to_pipe.out, "Hello, world!\r\n");
}

// Draws, says so, then waits for a line before it halts.
const char* const drawing_source = R"(        LOC     #100
Main    SETH    $1,#5000            ; $1 = the frame buffer
        SETL    $2,#01
        STBU    $2,$1,0
        SETL    $2,#80
        STBU    $2,$1,1
        SETL    $2,#01
        STBU    $2,$1,40
        SETH    $2,#FFFF
        ORMH    $2,#FFFF
        ORML    $2,#FFFF
        ORL     $2,#FFFF            ; $2 = all ones
        SETL    $3,804
        STTU    $2,$1,$3
        SETL    $4,#FFFF
        STTU    $4,$1,$3            ; the same tetra, now #0000FFFF
        SETL    $3,4000
        STOU    $2,$1,$3
        GETA    $255,drawn
        TRAP    0,Fputs,StdOut
        GETA    $255,args
        TRAP    0,Fgets,StdIn
        TRAP    0,Halt,0
args    OCTA    buffer,10
drawn   BYTE    "drawn",10,0
buffer  BYTE    0
)";

// The frame buffer that program leaves: byte offset, value.
struct frame_byte {
  int offset;
  unsigned char value;
};
const frame_byte drawn_bytes[] = {
    {0, 0x01}, {1, 0x80}, {40, 0x01},                  // (0,0), (15,0), (0,1)
    {806, 0xFF}, {807, 0xFF},                          // row 20, x = 48 to 63
    {4000, 0xFF}, {4001, 0xFF}, {4002, 0xFF}, {4003, 0xFF},  // row 100, x = 0 to 63
    {4004, 0xFF}, {4005, 0xFF}, {4006, 0xFF}, {4007, 0xFF},
};

// Pixel (x, y) is bit x mod 8 of byte 40 y + x div 8, the least
// significant bit leftmost; 1 is white, 0 black.
bool pixel_is_white(const unsigned char* frame, int x, int y) {
  return (frame[40 * y + x / 8] >> (x % 8) & 1) != 0;
}

TEST(windows_program, shows_the_frame_buffer_in_its_window) {
  temp_dir dir;
  assemble(dir, "draw", drawing_source);
  spawned run(launched({"draw"}), dir.path);
  string said;
  ASSERT_TRUE(read_until(run.out, said, "drawn\r\n")) << said;

  run_result probe = run_process({WINE_PATH, probe_exe, "window"}, "", dir.path);
  ASSERT_EQ(probe.status, 0) << probe.out;
  auto lines = report_lines(probe.out);
  const auto* style = line_of(lines, "style");
  const auto* outer = line_of(lines, "outer");
  const auto* client = line_of(lines, "client");
  ASSERT_TRUE(style && outer && client) << probe.out;
  unsigned long s = std::stoul((*style)[1], nullptr, 16);
  EXPECT_EQ(s & WS_CAPTION_BITS, WS_CAPTION_BITS) << probe.out;
  EXPECT_EQ(s & NO_BOX_BITS, 0u) << "no system menu, sizing border or boxes: " << probe.out;
  EXPECT_EQ((*outer)[1], "320");
  EXPECT_EQ((*outer)[2], "240");
  int left = std::stoi((*client)[1]), top = std::stoi((*client)[2]);
  int width = std::stoi((*client)[3]), height = std::stoi((*client)[4]);
  ASSERT_TRUE(width > 0 && width < 320 && height > 0 && height < 240) << probe.out;
  // The painter's event, released once the program was loaded.
  const auto* event = line_of(lines, "event");
  ASSERT_NE(event, nullptr) << probe.out;
  EXPECT_EQ((*event)[1], "signalled");

  unsigned char frame[9600] = {};
  for (const frame_byte& b : drawn_bytes) frame[b.offset] = b.value;
  // The picture may reach the screen a little after the program's line.
  int wrong = -1;
  string first_wrong;
  for (int attempt = 0; attempt < 50 && wrong != 0; attempt++) {
    if (attempt > 0) usleep(200000);
    screenshot shot = take_screenshot("frame_buffer_window.xwd");
    ASSERT_GE(int(shot.width), left + width);
    ASSERT_GE(int(shot.height), top + height);
    wrong = 0;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
        std::uint32_t want = pixel_is_white(frame, x, y) ? 0xFFFFFF : 0x000000;
        std::uint32_t got = shot.rgb(left + x, top + y);
        if (got != want && wrong++ == 0)
          first_wrong = "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + std::to_string(got);
      }
  }
  EXPECT_EQ(wrong, 0) << "first wrong pixel " << first_wrong;
  run.say("\n");
  string rest;
  EXPECT_EQ(run.finish(rest), 0);
}

// Prints "ready", then loops until interrupted.
const char* const endless_source = R"(        LOC     #100
Main    GETA    $255,ready
        TRAP    0,Fputs,StdOut
again   JMP     again
        LOC     #200
ready   BYTE    "ready",10,0
)";

// The value of NAME in xdotool's "--shell" output.
int shell_value(const string& text, const string& name) {
  std::size_t at = text.find(name + "=");
  return at == string::npos ? -1 : std::stoi(text.substr(at + name.size() + 1));
}

// Puts the X server's pointer on the console's window, titled "QOXU", in
// its lower right part (the frame-buffer window may cover the rest), and
// clicks there when asked: the keyboard then goes to the program whose
// window has the focus. False when there is no console window.
bool point_at_console(bool click) {
  run_result found = run_process({XDOTOOL_PATH, "search", "--name", "^QOXU$"});
  if (found.status != 0) return false;
  string console = found.out.substr(0, found.out.find('\n'));
  run_result place = run_process({XDOTOOL_PATH, "getwindowgeometry", "--shell", console});
  int x = shell_value(place.out, "X"), y = shell_value(place.out, "Y");
  int w = shell_value(place.out, "WIDTH"), h = shell_value(place.out, "HEIGHT");
  if (x < 0 || y < 0 || w <= 40 || h <= 40) return false;
  std::vector<string> move = {XDOTOOL_PATH, "mousemove", std::to_string(x + w - 20), std::to_string(y + h - 20)};
  if (click) move.insert(move.end(), {"click", "1"});
  return run_process(move).status == 0;
}

// Types `text` and then Enter on the X server's keyboard.
void type_line(const string& text) {
  if (!text.empty()) {
    EXPECT_EQ(run_process({XDOTOOL_PATH, "type", "--delay", "20", text}).status, 0);
  }
  EXPECT_EQ(run_process({XDOTOOL_PATH, "key", "Return"}).status, 0);
}

TEST(windows_program, the_interrupt_key_in_the_console_stops_the_run_at_the_prompt) {
  temp_dir dir;
  assemble(dir, "endless", endless_source);
  spawned run(launched({"endless"}), dir.path);
  string out;
  ASSERT_TRUE(read_until(run.out, out, "ready\r\n")) << out;
  // The console has the keyboard: Ctrl-C from the X server's keyboard.
  ASSERT_TRUE(point_at_console(false)) << "no console window";
  EXPECT_EQ(run_process({XDOTOOL_PATH, "key", "ctrl+c"}).status, 0);
  // One more instruction, traced, then the prompt; "q" ends the run.
  EXPECT_TRUE(read_until(run.out, out, "qoxu> ")) << out;
  EXPECT_NE(out.find("(JMP) -> #108\r\n"), string::npos) << out;
  run.say("q\n");
  string end;
  EXPECT_EQ(run.finish(end), 0) << end;
}

// The frame-buffer window does not take the keyboard from the console: the
// first command typed, without a click, reaches the debugger.
TEST(windows_program, the_console_keeps_the_keyboard_when_the_window_shows) {
  temp_dir dir;
  assemble(dir, "hello", read_file(SOURCE_DIR "/examples/hello.qxs"));
  spawned run(launched_reading_the_console({"-i", "hello"}), dir.path);
  string out;
  ASSERT_TRUE(read_until(run.out, out, "qoxu> ")) << out;
  // The window is up (the probe waits until it shows).
  run_result probe = run_process({WINE_PATH, probe_exe, "window"}, "", dir.path);
  ASSERT_EQ(probe.status, 0) << probe.out;
  ASSERT_TRUE(point_at_console(false)) << "no console window";
  type_line("c");
  EXPECT_TRUE(read_until(run.out, out, "Hello, world!\r\nqoxu> ")) << out;
  type_line("q");
  string end;
  EXPECT_EQ(run.finish(end), 0) << end;
}

// Reads two lines with Fgets and echoes each.
const char* const two_lines_source = R"(        LOC     #100
Main    GETA    $255,args
        TRAP    0,Fgets,StdIn
        GETA    $255,buffer
        TRAP    0,Fputs,StdOut
        GETA    $255,args
        TRAP    0,Fgets,StdIn
        GETA    $255,buffer
        TRAP    0,Fputs,StdOut
        TRAP    0,Halt,0
args    OCTA    buffer,100
buffer  BYTE    0
)";

// Ctrl-Z and Enter at "StdIn> " end that input only, as Ctrl-D does on a
// POSIX terminal: the next read asks again, and the line that held the
// Ctrl-Z leaves nothing behind.
TEST(windows_program, ctrl_z_at_the_input_prompt_ends_only_that_input) {
  temp_dir dir;
  assemble(dir, "two", two_lines_source);
  spawned run(launched_reading_the_console({"-i", "two"}), dir.path);
  string out;
  ASSERT_TRUE(read_until(run.out, out, "qoxu> ")) << out;
  ASSERT_TRUE(point_at_console(true)) << "no console window";
  type_line("c");
  ASSERT_TRUE(read_until(run.out, out, "StdIn> ")) << out;
  EXPECT_EQ(run_process({XDOTOOL_PATH, "key", "ctrl+z", "Return"}).status, 0);
  ASSERT_TRUE(read_until(run.out, out, "StdIn> StdIn> ")) << out;
  type_line("xyz");
  EXPECT_TRUE(read_until(run.out, out, "xyz\r\nqoxu> ")) << out;
  EXPECT_EQ(out, "qoxu> StdIn> StdIn> xyz\r\nqoxu> ");
  type_line("q");
  string end;
  EXPECT_EQ(run.finish(end), 0) << end;
}

// With RARIZAV_KEEP_WINDOW the console and the window stay after the run,
// whichever way it ends, until a key is pressed in the console; the
// process then ends with the run's code.
TEST(windows_program, with_keep_window_the_end_waits_for_a_key) {
  temp_dir dir;
  assemble(dir, "hello", read_file(SOURCE_DIR "/examples/hello.qxs"));
  environment_setting keep(keep_window_variable, "1");
  struct keep_case {
    const char* program;
    const char* said;
    int status;
  };
  const keep_case cases[] = {
      {"hello", "Hello, world!\r\n", 0},
      {"nothere", "Can't open the object file nothere or nothere.qxo!\r\n", 253},
  };
  for (const keep_case& c : cases) {
    SCOPED_TRACE(c.program);
    spawned run(launched({c.program}), dir.path, true);
    string out;
    ASSERT_TRUE(read_until(run.out, out, waiting_note)) << out;
    EXPECT_EQ(out, c.said + waiting_note);
    run_result probe = run_process({WINE_PATH, probe_exe, "window"}, "", dir.path);
    EXPECT_EQ(probe.status, 0) << "the window is gone: " << probe.out;
    // It answers, also after a run that never loaded a program (its
    // painter is not left waiting for the program).
    const auto* answers = line_of(report_lines(probe.out), "answers");
    ASSERT_NE(answers, nullptr) << probe.out;
    EXPECT_EQ((*answers)[1], "yes");
    ASSERT_TRUE(point_at_console(false)) << "no console window";
    EXPECT_EQ(run_process({XDOTOOL_PATH, "key", "space"}).status, 0);
    string rest;
    EXPECT_EQ(run.finish(rest), c.status);
    EXPECT_EQ(rest, "");
  }
}

// qxoas.exe and ZOVided.exe, console programs started by Wine directly:
// they write what the Linux tools write (text on standard output and
// error with CR LF line ends), and what qxoas.exe assembles runs.
TEST(windows_program, the_assembler_and_the_lister_match_the_linux_tools) {
  temp_dir dir;
  const string hello_text = read_file(SOURCE_DIR "/examples/hello.qxs");
  write_file(dir.file("hello.qxs"), hello_text);
  write_file(dir.file("crlf.qxs"), with_cr_lf(read_file(SOURCE_DIR "/examples/sum.qxs")));
  write_file(dir.file("wrong.qxs"), "        LOC     #100\nMain    FROB    $1,$2\n        TRAP    0,Halt,0\n");
  write_file(dir.file("bad.qxo"), "this is not an object file\n");
  // Each source assembled by both: the same object file, byte for byte.
  for (const char* name : {"hello", "crlf"}) {
    SCOPED_TRACE(name);
    run_result windows = run_process({WINE_PATH, qxoas_exe, name}, "", dir.path);
    EXPECT_EQ(windows.status, 0) << windows.err;
    EXPECT_EQ(windows.out + windows.err, "");
    // Again, over the object file it made.
    EXPECT_EQ(run_process({WINE_PATH, qxoas_exe, name}, "", dir.path).status, 0);
    const string host_object = string(name) + ".host.qxo";
    ASSERT_EQ(run_process({QXOAS_PATH, "-o", host_object, string(name) + ".qxs"}, "", dir.path).status, 0);
    EXPECT_EQ(read_file(dir.file(string(name) + ".qxo")), read_file(dir.file(host_object)));

    run_result listed = run_process({WINE_PATH, zovided_exe, name}, "", dir.path);
    run_result host_listed = run_process({ZOVIDED_PATH, host_object}, "", dir.path);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, with_cr_lf(host_listed.out));
  }
  run_result ran = run_process(launched({"hello"}), "", dir.path);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "Hello, world!\r\n");

  // The object file's default name is the source's, in the source's folder,
  // whatever the folder's own name holds.
  ASSERT_EQ(mkdir(dir.file("v1.2").c_str(), 0755), 0);
  write_file(dir.file("v1.2/prog.qxs"), hello_text);
  EXPECT_EQ(run_process({WINE_PATH, qxoas_exe, "v1.2\\prog"}, "", dir.path).status, 0);
  EXPECT_EQ(access(dir.file("v1.2/prog.qxo").c_str(), F_OK), 0);

  // Refusals and defects: the same codes and messages.
  struct tool_case {
    std::vector<string> windows, host;
  };
  const tool_case refusals[] = {
      {{qxoas_exe, "nothere"}, {QXOAS_PATH, "nothere"}},
      {{qxoas_exe, "wrong"}, {QXOAS_PATH, "wrong"}},
      {{qxoas_exe, "-o", "hello.qxs", "hello.qxs"}, {QXOAS_PATH, "-o", "hello.qxs", "hello.qxs"}},
      {{qxoas_exe, "-x"}, {QXOAS_PATH, "-x"}},
      {{zovided_exe, "nothere"}, {ZOVIDED_PATH, "nothere"}},
      {{zovided_exe, "bad"}, {ZOVIDED_PATH, "bad"}},
  };
  for (const tool_case& c : refusals) {
    std::vector<string> windows = {WINE_PATH};
    windows.insert(windows.end(), c.windows.begin(), c.windows.end());
    run_result w = run_process(windows, "", dir.path);
    run_result h = run_process(c.host, "", dir.path);
    SCOPED_TRACE(c.windows[1]);
    EXPECT_NE(h.status, 0);
    EXPECT_EQ(w.status, h.status);
    EXPECT_EQ(w.out, with_cr_lf(h.out));
    EXPECT_EQ(w.err, with_cr_lf(h.err));
  }
  EXPECT_EQ(read_file(dir.file("hello.qxs")), hello_text);
}

// The set-up dialog's controls: id, kind, style bits, text, dialog units.
struct control_case {
  int id;
  unsigned long style;  // the button kind, visible, child, tab stop
  const char* text;
  int x, y, w, h;
};
const control_case setup_controls[] = {
    {1, 0x50010001, "OK", 206, 108, 50, 14},
    {1000, 0x50010003, "Trace hidden details of the register stack", 7, 7, 147, 11},
    {1001, 0x50010003, "Show statistics after each traced instruction", 7, 20, 161, 13},
    {1002, 0x50010003, "Print a profile when simulation ends", 7, 36, 166, 12},
    {1003, 0x50010003, "Be verbose: show almost everything", 7, 51, 189, 13},
    {1004, 0x50010003, "Be quiet: show only the simulated standard output", 7, 67, 193, 13},
    {1005, 0x50010003, "Run interactively (prompt for online commands)", 7, 81, 197, 13},
    {1006, 0x50010003, "Interact, but only after the program halts", 7, 96, 145, 13},
};

// Dialog units to pixels, rounded as the system does.
int to_pixels(int units, int base, int per) { return (units * base + per / 2) / per; }

TEST(windows_program, with_an_empty_command_line_asks_for_the_file_and_the_options) {
  temp_dir dir;
  assemble(dir, "hello", read_file(SOURCE_DIR "/examples/hello.qxs"));
  spawned run(launched({}), dir.path, true);
  spawned probe({WINE_PATH, probe_exe, "setup", windows_path(dir.file("hello.qxo")), "1001", "1005"},
                dir.path);
  string report;
  ASSERT_TRUE(read_until(probe.out, report, "ready")) << report;
  screenshot shot = take_screenshot("setup_dialog.xwd");
  probe.say("go\n");
  string rest;
  EXPECT_EQ(probe.finish(rest), 0) << rest;
  report += rest;
  auto lines = report_lines(report);

  // The file-open dialog: one filter, no read-only box.
  const auto* filter = line_of(lines, "open-filter");
  const auto* read_only = line_of(lines, "open-read-only");
  ASSERT_TRUE(filter && read_only) << report;
  EXPECT_EQ(words_from(*filter, 1), "QXO-Files (*.QXO)");
  EXPECT_EQ((*read_only)[1], "hidden");

  const auto* base = line_of(lines, "base");
  const auto* dialog = line_of(lines, "dialog");
  const auto* screen = line_of(lines, "screen");
  ASSERT_TRUE(base && dialog && screen) << report;
  int bx = std::stoi((*base)[1]), by = std::stoi((*base)[2]);
  unsigned long style = std::stoul((*dialog)[1], nullptr, 16);
  const unsigned long wanted = 0x80000000 | 0x00C00000 | 0x00080000 | 0x80;  // pop-up, caption, system menu, modal frame
  EXPECT_EQ(style & wanted, wanted) << report;
  EXPECT_EQ(std::stoi((*dialog)[2]), to_pixels(263, bx, 4)) << report;
  EXPECT_EQ(std::stoi((*dialog)[3]), to_pixels(129, by, 8)) << report;

  int left = std::stoi((*screen)[1]), top = std::stoi((*screen)[2]);
  int controls = 0;
  for (const auto& l : lines) controls += l[0] == "control";
  EXPECT_EQ(controls, 8) << report;
  for (const control_case& c : setup_controls) {
    const auto* l = line_of(lines, "control", std::to_string(c.id));
    ASSERT_TRUE(l != nullptr && l->size() >= 9) << c.id << "\n" << report;
    EXPECT_EQ((*l)[2], "Button") << c.id;
    EXPECT_EQ(std::stoul((*l)[3], nullptr, 16), c.style) << c.id;
    EXPECT_EQ(std::stoi((*l)[4]), to_pixels(c.x, bx, 4)) << c.id;
    EXPECT_EQ(std::stoi((*l)[5]), to_pixels(c.y, by, 8)) << c.id;
    EXPECT_EQ(std::stoi((*l)[6]), to_pixels(c.w, bx, 4)) << c.id;
    EXPECT_EQ(std::stoi((*l)[7]), to_pixels(c.h, by, 8)) << c.id;
    EXPECT_EQ((*l)[8], "0") << c.id << " starts unchecked";
    EXPECT_EQ(words_from(*l, 9), c.text) << c.id;
  }
  // On the screen, each control shows dark marks (its text and frame) on a
  // light face. The control's client position lies inside the dialog's
  // frame, whose width the screen shot need not know: look a little wider.
  ASSERT_GT(shot.height, 0u);
  for (const control_case& c : setup_controls) {
    int x0 = left + to_pixels(c.x, bx, 4), y0 = top + to_pixels(c.y, by, 8);
    int w = to_pixels(c.w, bx, 4), h = to_pixels(c.h, by, 8);
    int dark = 0, light = 0;
    for (int y = y0; y < y0 + h + 30 && y < int(shot.height); y++)
      for (int x = x0; x < x0 + w + 6 && x < int(shot.width); x++) {
        std::uint32_t p = shot.rgb(x, y);
        int grey = int((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
        dark += grey < 80;
        light += grey > 160;
      }
    EXPECT_GT(dark, 20) << c.id;
    EXPECT_GT(light, 20) << c.id;
  }
  // Cancel does not close the dialog; OK does.
  const auto* after_cancel = line_of(lines, "after", "cancel");
  const auto* after_ok = line_of(lines, "after", "OK");
  ASSERT_TRUE(after_cancel && after_ok) << report;
  EXPECT_EQ((*after_cancel)[2], "open") << report;
  EXPECT_EQ((*after_ok)[2], "closed") << report;

  // The boxes 1001 and 1005 give -s and -i before the chosen file: the
  // prompt, then "c" runs the program, and the end of input ends the run
  // with the statistics. Started from the dialogs, the console then stays
  // until a key is pressed in it.
  string out;
  EXPECT_TRUE(read_until(run.out, out, "qoxu> ")) << out;
  run.say("c\n");
  run.close_input();
  EXPECT_TRUE(read_until(run.out, out, waiting_note)) << out;
  // (Wine's own file dialog may say something on standard error first.)
  EXPECT_NE(out.find("qoxu> Hello, world!\r\n"), string::npos) << out;
  EXPECT_NE(out.find(" instructions, "), string::npos) << out;
  EXPECT_NE(out.find("good guess"), string::npos) << out;
  ASSERT_TRUE(point_at_console(false)) << "no console window";
  EXPECT_EQ(run_process({XDOTOOL_PATH, "key", "Return"}).status, 0);
  string end;
  EXPECT_EQ(run.finish(end), 0);
  EXPECT_EQ(end, "");
}

}  // namespace
