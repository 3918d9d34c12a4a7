// An index from names to positions in a list that its owner keeps.
//
// The names stay in the owner's list; the index is one array of slots of 8
// bytes (a 32-bit hash and a position), probed linearly, so that a lookup
// touches one or two cache lines, an insert allocates nothing until the
// array grows, and a reserve sizes it once for a count known ahead. Calls
// that compare names are handed name_of(position), which gives the name
// the owner keeps at that position.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace platform {

// Names the same without case: the one case mapping of platform/text.
struct NoCaseHash {
  size_t operator()(std::string_view name) const {
    // FNV-1a over the lower-case bytes.
    uint64_t h = 14695981039346656037ull;
    for (char c : name) {
      h ^= static_cast<uint8_t>(text::to_lower(c));
      h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
  }
};
struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const { return text::equal_nocase(a, b); }
};

// Names that are the same byte for byte.
struct ExactHash {
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};
struct ExactEqual {
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Positions below 2^32 - 1; a name is filed at most once (insert is only
// called for a name that find did not find).
template <class Hash, class Equal>
class FlatIndex {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  size_t size() const { return used_; }
  // Forgets every name but keeps the array, as a standard container keeps
  // its buckets: filling it again to the same count touches no fresh memory.
  void clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
  }

  // Room for count names without growing again.
  void reserve(size_t count) {
    const size_t want = capacity_for(count);
    if (want > slots_.size()) rehash(want);
  }

  template <class NameOf>
  size_t find(std::string_view name, const NameOf& name_of) const {
    return find_hashed(hash(name), name, name_of);
  }

  // Files a name that is not filed yet at pos.
  void insert(std::string_view name, size_t pos) { insert_hashed(hash(name), pos); }

  // The same with the name's hash taken ahead (hash_of), for a bulk load
  // that hashes a few names early and prefetches their slots, so that the
  // cache misses of a large array overlap instead of coming one by one.
  static uint32_t hash_of(std::string_view name) { return hash(name); }
  void prefetch(uint32_t h) const {
    // Unconditional, as a prefetch never faults (an empty array's is
    // harmless): behind a branch the compiler drops it altogether.
    const uintptr_t at = reinterpret_cast<uintptr_t>(slots_.data()) + (h & mask()) * sizeof(Slot);
    __builtin_prefetch(reinterpret_cast<const void*>(at));
  }
  template <class NameOf>
  size_t find_hashed(uint32_t h, std::string_view name, const NameOf& name_of) const {
    const size_t at = slot_of(h, name, name_of);
    return at == npos ? npos : slots_[at].pos;
  }
  void insert_hashed(uint32_t h, size_t pos) {
    if ((used_ + 1) * 4 > slots_.size() * 3) rehash(slots_.empty() ? 16 : slots_.size() * 2);
    place(Slot{h, static_cast<uint32_t>(pos)});
    ++used_;
  }

  // Takes a name out; the position it had, or npos.
  template <class NameOf>
  size_t erase(std::string_view name, const NameOf& name_of) {
    size_t hole = slot_of(name, name_of);
    if (hole == npos) return npos;
    const size_t pos = slots_[hole].pos;
    // Backward shift: a slot further along the probe moves into the hole
    // unless its own home lies cyclically after the hole, so every probe
    // still meets its name before a free slot.
    const size_t m = mask();
    for (size_t j = (hole + 1) & m; slots_[j].pos != kFree; j = (j + 1) & m) {
      const size_t home = slots_[j].hash & m;
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (!stays) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole].pos = kFree;
    --used_;
    return pos;
  }

  // The name filed at from is now at to (the owner moved it). Positions are
  // unique, so no name is compared: the owner may have moved it already.
  void reposition(std::string_view name, size_t from, size_t to) {
    if (slots_.empty()) return;
    const uint32_t h = hash(name);
    const size_t m = mask();
    for (size_t i = h & m; slots_[i].pos != kFree; i = (i + 1) & m) {
      if (slots_[i].pos == from) {
        slots_[i].pos = static_cast<uint32_t>(to);
        return;
      }
    }
  }

  // The owner removed its item at `at`: every later position is one less.
  void close_gap(size_t at) {
    for (Slot& s : slots_)
      if (s.pos != kFree && s.pos > at) --s.pos;
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  struct Slot {
    uint32_t hash = 0;
    uint32_t pos = kFree;
  };

  static uint32_t hash(std::string_view name) {
    const uint64_t h = Hash()(name);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }
  static size_t capacity_for(size_t count) {
    size_t c = 16;
    while (c * 3 < count * 4) c *= 2;
    return c;
  }
  size_t mask() const { return slots_.size() - 1; }

  template <class NameOf>
  size_t slot_of(std::string_view name, const NameOf& name_of) const {
    return slot_of(hash(name), name, name_of);
  }
  template <class NameOf>
  size_t slot_of(uint32_t h, std::string_view name, const NameOf& name_of) const {
    if (slots_.empty()) return npos;
    const size_t m = mask();
    for (size_t i = h & m; slots_[i].pos != kFree; i = (i + 1) & m)
      if (slots_[i].hash == h && Equal()(name_of(static_cast<size_t>(slots_[i].pos)), name)) return i;
    return npos;
  }

  void place(Slot s) {
    const size_t m = mask();
    size_t i = s.hash & m;
    while (slots_[i].pos != kFree) i = (i + 1) & m;
    slots_[i] = s;
  }

  void rehash(size_t capacity) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    for (const Slot& s : old)
      if (s.pos != kFree) place(s);
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace platform
