// ZOVided: lists what a QXO object file holds, item by item.
#include <cstdio>

int main() {
  std::fputs("ZOVided: the lister is not built yet\n", stderr);
  return 1;
}
