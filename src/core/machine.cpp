/*
 * Names the special registers in special_register order, and links the core's memory, streams and
 * end at construction; destruction stops signal service, then frees the local ring.
 */
#include "core/machine.h"

#include <cstdlib>

#include "core/simulator_core.h"

const char* const special_register_names[32] = {
    "rB", "rD", "rE", "rH", "rJ", "rM", "rR", "rBB",
    "rC", "rN", "rO", "rS", "rI", "rT", "rTT", "rK",
    "rQ", "rU", "rV", "rG", "rL", "rA", "rF", "rP",
    "rW", "rX", "rY", "rZ", "rWW", "rXX", "rYY", "rZZ",
};

simulator_core::simulator_core() {
  memory.host = &host_memory;
  memory.streams = &streams;
  streams.end = &end;
}

simulator_core::~simulator_core() {
  stop_serving_signals(&signals);
  std::free(machine.l);
}
