// Process entry: a thin layer over the simulator library.
#include <cstdio>

int main() {
  std::fputs("rarizav: the simulator's start-up is not built yet\n", stderr);
  return 1;
}
