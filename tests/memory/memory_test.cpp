// The memory store: address-to-record mapping, the stamp sequence, the
// shape of the tree against an independently built treap, the lookup
// cache, the frame-buffer repaint hook and the cap on chunk memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "memory/memory.h"
#include "base/host_memory.h"
#include "fresh_simulator.h"

namespace {

class memory_store : public ::testing::Test, public with_simulator {
 protected:
  // The start-up's root: the chunk of #4000000000000000.
  void make_root() { machine_setup::add_memory_root(memory); }
  const tetra* peek_tetra(octabyte address) const { return ::peek_tetra(memory, address); }
  std::vector<const memory_chunk*> walk();
};

void in_order(const memory_chunk* c, std::vector<const memory_chunk*>& out) {
  if (!c) return;
  in_order(c->left, out);
  out.push_back(c);
  in_order(c->right, out);
}

std::vector<const memory_chunk*> memory_store::walk() {
  std::vector<const memory_chunk*> out;
  in_order(::memory_tree(memory), out);
  return out;
}

int depth(const memory_chunk* c) {
  return c ? 1 + std::max(depth(c->left), depth(c->right)) : 0;
}

// Checks the search-tree order (unsigned keys, lo < key < hi) and the heap
// order of stamps (every child's stamp above its parent's).
void check_treap(const memory_chunk* c, bool has_lo, octabyte lo, bool has_hi, octabyte hi) {
  if (!c) return;
  if (has_lo) {
    EXPECT_GT(c->key, lo);
  }
  if (has_hi) {
    EXPECT_LT(c->key, hi);
  }
  EXPECT_EQ(c->key & 0x7FF, 0u);
  for (const memory_chunk* child : {c->left, c->right}) {
    if (child) {
      EXPECT_GT(child->stamp, c->stamp) << std::hex << c->key;
    }
  }
  check_treap(c->left, has_lo, lo, true, c->key);
  check_treap(c->right, true, c->key, has_hi, hi);
}

// The unique treap of a set of (key, stamp) pairs, as a shape string: the
// root is the pair with the smallest stamp, the rest split by key.
std::string treap_shape(const std::map<octabyte, tetra>& pairs) {
  if (pairs.empty()) return ".";
  auto root = std::min_element(pairs.begin(), pairs.end(),
                               [](auto& a, auto& b) { return a.second < b.second; });
  std::map<octabyte, tetra> left(pairs.begin(), root), right(std::next(root), pairs.end());
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", (unsigned long long)root->first);
  return std::string("(") + treap_shape(left) + buf + treap_shape(right) + ")";
}

std::string tree_shape(const memory_chunk* c) {
  if (!c) return ".";
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", (unsigned long long)c->key);
  return std::string("(") + tree_shape(c->left) + buf + tree_shape(c->right) + ")";
}

// The stamp of the k-th chunk allocated (k = 0 for the root).
tetra stamp_number(unsigned k) { return tetra(314159265u + k * 2654435769u); }

TEST_F(memory_store, address_maps_to_chunk_and_record) {
  make_root();
  struct row {
    octabyte address, key;
    int index;
  };
  const row rows[] = {
      {0x0000000000000005, 0, 1},
      {0x00000000000007FF, 0, 511},
      {0x0000000000000800, 0x800, 0},
      {0x0000000000000003, 0, 0},
      {0x40000000000007FC, 0x4000000000000000, 511},
      {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFF800, 511},
      {0x123456789ABCDEF9, 0x123456789ABCD800, (0xEF9 & 0x7FC) / 4},
  };
  for (const row& r : rows) {
    memory_tetra* t = find_tetra(r.address);
    ASSERT_NE(memory.last_chunk, nullptr);
    EXPECT_EQ(memory.last_chunk->key, r.key) << std::hex << r.address;
    EXPECT_EQ(t, &memory.last_chunk->book[r.index]) << std::hex << r.address;
  }
  // The same record for every byte of a tetra, and a stable reference.
  EXPECT_EQ(find_tetra(0x1000), find_tetra(0x1003));
  memory_value(0x1000) = 0xCAFEBABE;
  find_tetra(0x9999999999999999);
  EXPECT_EQ(memory_value(0x1002), 0xCAFEBABEu);
}

TEST_F(memory_store, fresh_chunks_are_zero_and_stamps_follow_the_sequence) {
  make_root();
  EXPECT_EQ(memory_tree()->stamp, 314159265u);
  memory_value(0x100);
  EXPECT_EQ(memory.last_chunk->stamp, 2968595034u);
  memory_value(0x2000000000000000);
  EXPECT_EQ(memory.last_chunk->stamp, tetra(2968595034u + 2654435769u));  // wrapped: 1328063507
  EXPECT_EQ(memory.last_chunk->stamp, 1328063507u);
  for (int i = 0; i < chunk_tetras; i++) ASSERT_EQ(memory.last_chunk->data()[i], 0u);
  // Data alone makes no bookkeeping; the first record asked for makes it, all zero.
  EXPECT_EQ(memory.last_chunk->book, nullptr);
  find_tetra(0x2000000000000000);
  ASSERT_NE(memory.last_chunk->book, nullptr);
  for (int i = 0; i < chunk_tetras; i++) {
    const memory_tetra& t = memory.last_chunk->book[i];
    ASSERT_EQ(t.count, 0u);
    ASSERT_EQ(t.flags, 0);
    ASSERT_EQ(t.file, 0);
    ASSERT_EQ(t.line, 0);
  }
  EXPECT_EQ(memory.next_stamp, stamp_number(3));
}

TEST_F(memory_store, same_chunk_twice_is_one_chunk_answered_from_the_cache) {
  make_root();
  memory_tetra* first = find_tetra(0x2000000000000010);
  memory_chunk* chunk = memory.last_chunk;
  ASSERT_EQ(walk().size(), 2u);
  // Found again, not made again.
  tetra stamp_before = memory.next_stamp;
  EXPECT_EQ(find_tetra(0x20000000000007F0), &chunk->book[0x7F0 / 4]);
  EXPECT_EQ(memory.next_stamp, stamp_before);
  EXPECT_EQ(find_tetra(0x2000000000000013), first);
  EXPECT_EQ(walk().size(), 2u);
}

TEST_F(memory_store, keys_compare_unsigned) {
  make_root();
  const octabyte addresses[] = {0x8000000000000000, 0x7FFFF80000000000, 0xFFFFFFFFFFFFF800, 0,
                                0x8000000000000800};
  for (octabyte a : addresses) find_tetra(a);
  std::vector<octabyte> keys;
  for (const memory_chunk* c : walk()) keys.push_back(c->key);
  const std::vector<octabyte> expected = {0,
                                          0x4000000000000000,
                                          0x7FFFF80000000000,
                                          0x8000000000000000,
                                          0x8000000000000800,
                                          0xFFFFFFFFFFFFF800};
  EXPECT_EQ(keys, expected);
  check_treap(memory_tree(), false, 0, false, 0);
  // Each is found again, not duplicated.
  for (octabyte a : addresses) find_tetra(a + 4);
  EXPECT_EQ(walk().size(), expected.size());
}

// Insertion orders against the treap built from its definition: the
// shape depends only on the keys and their stamps.
TEST_F(memory_store, tree_shape_is_the_treap_of_keys_and_stamps) {
  struct order {
    const char* name;
    std::vector<octabyte> addresses;
  };
  std::vector<order> orders;
  std::vector<octabyte> increasing, decreasing, shuffled;
  for (int k = 0; k < 600; k++) increasing.push_back(octabyte(k) * chunk_bytes);
  decreasing.assign(increasing.rbegin(), increasing.rend());
  shuffled = increasing;
  std::mt19937 rng(12345);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::vector<octabyte> spread;  // the segments and the top of the space
  for (int k = 0; k < 200; k++) {
    spread.push_back(0x6000000000000000 + octabyte(k) * chunk_bytes);
    spread.push_back(0xFFFFFFFFFFFFF800 - octabyte(k) * chunk_bytes);
    spread.push_back(0x0000000000000000 + octabyte(k) * 4 * chunk_bytes);
  }
  orders.push_back({"increasing", increasing});
  orders.push_back({"decreasing", decreasing});
  orders.push_back({"shuffled", shuffled});
  orders.push_back({"spread", spread});

  for (const order& o : orders) {
    SCOPED_TRACE(o.name);
    renew();
    make_root();
    std::map<octabyte, tetra> pairs{{0x4000000000000000, stamp_number(0)}};
    unsigned created = 1;
    for (octabyte a : o.addresses) {
      octabyte key = a & ~octabyte(0x7FF);
      if (!pairs.count(key)) pairs[key] = stamp_number(created++);
      find_tetra(a);
    }
    check_treap(memory_tree(), false, 0, false, 0);
    EXPECT_EQ(walk().size(), pairs.size());
    EXPECT_EQ(tree_shape(memory_tree()), treap_shape(pairs));
    // Not a list: about logarithmic (a list would be 600 deep).
    EXPECT_LE(depth(memory_tree()), 40);
    for (const memory_chunk* c : walk()) EXPECT_EQ(c->stamp, pairs[c->key]);
  }
}

TEST_F(memory_store, bookkeeping_survives_writes) {
  make_root();
  memory_tetra* t = find_tetra(0x200);
  t->count = 3;
  t->flags = exec_break | trace_point;
  t->file = 7;
  t->line = 99;
  for (int k = 0; k < 50; k++) find_tetra(octabyte(k) << 40);
  memory_tetra* again = find_tetra(0x201);
  memory_value(0x201) = 0x12345678;
  EXPECT_EQ(again->count, 3u);
  EXPECT_EQ(again->flags, exec_break | trace_point);
  EXPECT_EQ(again->file, 7);
  EXPECT_EQ(again->line, 99);
}

TEST_F(memory_store, first_lookup_without_a_root_makes_one) {
  memory_tetra* t = find_tetra(0x2000000000000008);
  ASSERT_NE(memory_tree(), nullptr);
  EXPECT_EQ(memory_tree()->key, 0x2000000000000000u);
  EXPECT_EQ(memory_tree()->stamp, 314159265u);
  EXPECT_EQ(t, &memory_tree()->book[2]);
}

int repaints = 0;
void count_repaint(memory_state&) { repaints++; }

TEST_F(memory_store, frame_buffer_lookups_request_repaints) {
  make_root();
  struct row {
    octabyte address;
    bool painting;
    int expected;
  };
  const row rows[] = {
      {0x5000000000000000, false, 1},
      {0x500000000000257C, false, 1},
      {0x5000000000002580, false, 1},
      {0x50000000FFFFFFFF, false, 1},
      {0x5000000100000000, false, 0},
      {0x4FFFFFFFFFFFFFFF, false, 0},
      {0x0000000050000000, false, 0},
      {0x5000000000000000, true, 0},
  };
  memory.repaint_request = count_repaint;
  for (const row& r : rows) {
    repaints = 0;
    memory.painting = r.painting;
    find_tetra(r.address);  // a read counts as much as a write
    EXPECT_EQ(repaints, r.expected) << std::hex << r.address;
    repaints = 0;
    find_tetra(r.address);  // and a cache hit as much as a tree walk
    EXPECT_EQ(repaints, r.expected) << std::hex << r.address;
  }
  memory.painting = false;
  memory.repaint_request = nullptr;
  repaints = 0;
  memory_value(0x5000000000000004) = 1;  // no window yet: nothing happens
  EXPECT_EQ(repaints, 0);
  EXPECT_EQ(memory_value(0x5000000000000007), 1u);
}

TEST_F(memory_store, peek_creates_nothing_and_keeps_the_cache) {
  make_root();
  memory_value(0x5000000000000000) = 0xF0F0F0F0;
  find_tetra(0x100);
  memory_chunk* cached = memory.last_chunk;
  tetra stamp = memory.next_stamp;
  const tetra* seen = peek_tetra(0x5000000000000001);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(*seen, 0xF0F0F0F0u);
  EXPECT_EQ(peek_tetra(0x5000000000000800), nullptr);
  EXPECT_EQ(memory.last_chunk, cached);
  EXPECT_EQ(memory.next_stamp, stamp);
  EXPECT_EQ(walk().size(), 3u);
}

// A reader on another thread, peeking at the frame buffer while the tree
// grows, sees either the record with its value or, at worst, nothing.
TEST_F(memory_store, peek_from_another_thread_during_insertions) {
  make_root();
  for (octabyte k = 0; k < 5; k++) memory_value(0x5000000000000000 + k * chunk_bytes) = 0xA5A5A5A5;
  std::atomic<bool> done{false};
  long wrong = 0, seen = 0;
  std::thread painter([&] {
    do {
      for (octabyte k = 0; k < 5; k++) {
        const tetra* t = peek_tetra(0x5000000000000000 + k * chunk_bytes);
        if (t && std::atomic_ref<const tetra>(*t).load(std::memory_order_relaxed) != 0xA5A5A5A5) wrong++;
        if (t) seen++;
      }
    } while (!done.load());
  });
  std::mt19937_64 rng(7);
  for (int k = 0; k < 20000; k++) find_tetra(rng());
  done = true;
  painter.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(seen, 0);
  check_treap(memory_tree(), false, 0, false, 0);
}

// The index doubles as chunks arrive (1024 places, then 2048, then 4096
// for 2000 chunks); after every growth each chunk is found again through
// the index alone, the very chunk that was made, with its data, and none
// is made twice.
TEST_F(memory_store, every_chunk_is_found_again_after_the_index_grows) {
  make_root();
  constexpr int count = 2000;
  std::vector<memory_chunk*> made;
  std::vector<octabyte> keys;   // spread over the address space, all different
  for (int k = 0; k < count; k++) keys.push_back((octabyte(k) * 0x100000001) << 11);
  for (int k = 0; k < count; k++) {
    memory_chunk* c = find_chunk(memory, keys[k]);
    *tetra_to_write(memory, c, 0) = tetra(k) + 1;
    made.push_back(c);
  }
  ASSERT_GE(memory.index_size, std::size_t(4096));
  EXPECT_EQ(memory.chunk_count, std::size_t(count) + 1);
  const tetra stamp = memory.next_stamp;
  int lost = 0;
  for (int k = 0; k < count; k++) {
    memory_chunk* c = find_chunk(memory, keys[k]);
    if (c != made[k] || c->data()[0] != tetra(k) + 1) lost++;
  }
  EXPECT_EQ(lost, 0) << "chunks not found again through the index";
  EXPECT_EQ(memory.next_stamp, stamp) << "a chunk was made twice";
  EXPECT_EQ(walk().size(), std::size_t(count) + 1);
}

// The store's cap comes from the environment (the rules themselves are
// the host-memory tests'); a setting that is not a number of MiB is not
// ignored but stops the run with a message naming it.
TEST(memory_limit, environment_setting) {
  const char* saved = std::getenv("RARIZAV_MEMORY_LIMIT");
  std::string saved_text = saved ? saved : "";
  const simulator_streams streams;
  unsetenv("RARIZAV_MEMORY_LIMIT");
  EXPECT_GT(host_memory_limit_from_environment(streams), 0u);
  setenv("RARIZAV_MEMORY_LIMIT", "1", 1);
  EXPECT_EQ(host_memory_limit_from_environment(streams), std::size_t(1) << 20);
  setenv("RARIZAV_MEMORY_LIMIT", "64", 1);
  EXPECT_EQ(host_memory_limit_from_environment(streams), std::size_t(64) << 20);
  if (saved) setenv("RARIZAV_MEMORY_LIMIT", saved_text.c_str(), 1);
  else unsetenv("RARIZAV_MEMORY_LIMIT");
}

TEST(memory_limit_death, a_setting_that_is_not_a_number_of_mebibytes_is_refused) {
  for (const char* text : {"0", "", "12x", "-5", "64M"}) {
    EXPECT_EXIT(
        {
          setenv("RARIZAV_MEMORY_LIMIT", text, 1);
          simulator s;
          find_tetra(s.memory, 0);
          std::exit(0);
        },
        ::testing::ExitedWithCode(254),
        "^Panic: RARIZAV_MEMORY_LIMIT must be a positive whole number of MiB!\n$")
        << '"' << text << '"';
  }
}

// With a 1 MiB cap, a program that touches many chunks is stopped with the
// memory panic; under the cap everything is kept.
TEST(memory_limit_death, exceeding_the_cap_panics) {
  EXPECT_EXIT(
      {
        setenv("RARIZAV_MEMORY_LIMIT", "1", 1);
        simulator s;
        for (octabyte k = 0; k < 10000; k++) find_tetra(s.memory, k * chunk_bytes);
        std::exit(0);
      },
      ::testing::ExitedWithCode(254), "^Panic: Can't allocate any more memory!\n$");
  EXPECT_EXIT(
      {
        setenv("RARIZAV_MEMORY_LIMIT", "1", 1);
        simulator s;
        std::size_t fit = (std::size_t(1) << 20) / sizeof(memory_chunk);
        for (octabyte k = 0; k < fit; k++) memory_value(s.memory, k * chunk_bytes);
        std::exit(s.memory.chunk_memory_used == fit * sizeof(memory_chunk) ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
