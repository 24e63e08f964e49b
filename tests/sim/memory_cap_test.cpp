// A simulated program that keeps touching new memory is stopped by the
// store's cap with the memory panic, not killed by the host: the real
// executable with RARIZAV_MEMORY_LIMIT set to a few MiB.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "assemble.h"
#include "run.h"

namespace {

// Stores into every 2048-byte chunk of Data_Segment in turn, forever.
const char* const grow_source = R"(
        LOC     #100
Main    SETH    $1,#2000            ; $1 = Data_Segment
        SETL    $2,#800             ; one chunk further each time
loop    STO     $2,$1,0
        ADDU    $1,$1,$2
        JMP     loop
)";

struct environment_setting {
  const char* name;
  std::string saved;
  bool had;
  environment_setting(const char* n, const char* value) : name(n) {
    const char* old = std::getenv(n);
    had = old != nullptr;
    if (had) saved = old;
    setenv(n, value, 1);
  }
  ~environment_setting() {
    if (had) setenv(name, saved.c_str(), 1);
    else unsetenv(name);
  }
};

TEST(memory_cap, a_growing_program_ends_with_the_memory_panic) {
  temp_dir dir;
  std::string program = assemble(dir, "grow", grow_source);
  environment_setting cap("RARIZAV_MEMORY_LIMIT", "4");
  run_result r = run_process({RARIZAV_PATH, program});
  EXPECT_EQ(r.status, 254);
  EXPECT_EQ(r.err, "Panic: Can't allocate any more memory!\n");
  EXPECT_EQ(r.out, "");
}

// Touches n MiB of Data_Segment by one access every 512 bytes (every
// chunk of the store, however it is cut up), then halts.
std::string touching_program(const char* op, int mebibytes) {
  return std::string(R"(
        LOC     #100
Main    SETH    $1,#2000
        SETL    $3,)") + std::to_string(mebibytes) + R"(
        SLU     $3,$3,11            ; 2048 accesses a MiB
        SETL    $4,512
loop    )" + op + R"(     $2,$1,0
        ADDU    $1,$1,$4
        SUBU    $3,$3,1
        PBNZ    $3,loop
        TRAP    0,Halt,0
)";
}

// Under a cap of 128 MiB, 16 MiB of data fit with room to spare (the
// chunks take a few bytes for each byte of data); 1 GiB does not, even at
// one byte for each. Loads of fresh memory take room just as stores do.
TEST(memory_cap, a_program_touching_one_gibibyte_under_the_cap_ends_with_the_panic) {
  environment_setting cap("RARIZAV_MEMORY_LIMIT", "128");
  for (const char* op : {"STO", "LDO"}) {
    SCOPED_TRACE(op);
    temp_dir dir;
    std::string small = assemble(dir, "small", touching_program(op, 16));
    std::string big = assemble(dir, "big", touching_program(op, 1024));
    run_result fits = run_process({RARIZAV_PATH, small});
    EXPECT_EQ(fits.status, 0);
    EXPECT_EQ(fits.err, "");
    EXPECT_EQ(fits.out, "");
    run_result r = run_process({RARIZAV_PATH, big});
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(r.err, "Panic: Can't allocate any more memory!\n");
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
