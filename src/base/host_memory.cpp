/*
 * Keeps a running count of reserved bytes against a limit; no memory is allocated or freed here.
 * The first reservation fixes the limit, from the environment setting or the physical memory, and
 * later ones reuse it. A caller gives back the same number of bytes it reserved, or the count
 * drifts.
 */
#include "base/host_memory.h"

#include <cstdint>
#include <cstdlib>

#include "base/fatal.h"
#include "platform/platform.h"

const char* const memory_limit_variable = "RARIZAV_MEMORY_LIMIT";

namespace {

const char not_a_limit[] = "RARIZAV_MEMORY_LIMIT must be a positive whole number of MiB";
constexpr std::size_t mebibyte = std::size_t(1) << 20;
constexpr std::size_t fallback_limit = std::size_t(1) << 30;

// A positive decimal number of MiB in bytes (saturating), or 0.
std::size_t parse_mebibytes(const char* text) {
  if (*text == '\0') return 0;
  std::size_t n = 0;
  for (const char* p = text; *p; p++) {
    if (*p < '0' || *p > '9') return 0;
    std::size_t digit = std::size_t(*p - '0');
    // Tests before multiplying, so neither 10 * n + digit nor the final product can wrap. With a
    // 64-bit size_t the cap is 17592186044415: after 1759218604441 a digit 5 still fits, a 6
    // saturates.
    if (n > (SIZE_MAX / mebibyte - digit) / 10) n = SIZE_MAX / mebibyte;
    else n = 10 * n + digit;
  }
  return n * mebibyte;
}

}  // namespace

std::size_t host_memory_limit_from_setting(const char* setting, std::size_t physical) {
  if (setting == nullptr) return physical ? physical / 2 : fallback_limit;
  std::size_t limit = parse_mebibytes(setting);
  if (limit != 0 && physical != 0 && limit > physical) limit = physical;
  return limit;
}

std::size_t host_memory_limit_from_environment(const simulator_streams& streams) {
  std::size_t limit = host_memory_limit_from_setting(std::getenv(memory_limit_variable), physical_memory_bytes());
  if (limit == 0) panic(streams, not_a_limit);
  return limit;
}

bool reserve_host_memory(host_memory_state& h, const simulator_streams& streams, std::size_t bytes) {
  if (h.limit == 0) h.limit = host_memory_limit_from_environment(streams);
  // Compares with the room left because used + bytes could wrap; the first test keeps that
  // subtraction from wrapping.
  if (h.used > h.limit || bytes > h.limit - h.used) return false;
  h.used += bytes;
  return true;
}

void release_host_memory(host_memory_state& h, std::size_t bytes) {
  h.used -= bytes < h.used ? bytes : h.used;
}
