/*
 * Defines the global state through which the instruction families share registers, operands and
 * results.
 */
#include "core/machine.h"
#include "core/services.h"

machine_state machine;
cycle_state cycle;
core_services services;
// This type lets a signal handler write the flag safely while other code polls it.
volatile std::sig_atomic_t user_interrupt = 0;

// Indexed by special_register, so the order must match that enum: entry 8 is rC.
const char* const special_register_names[32] = {
    "rB", "rD", "rE", "rH", "rJ", "rM", "rR", "rBB",
    "rC", "rN", "rO", "rS", "rI", "rT", "rTT", "rK",
    "rQ", "rU", "rV", "rG", "rL", "rA", "rF", "rP",
    "rW", "rX", "rY", "rZ", "rWW", "rXX", "rYY", "rZZ",
};
