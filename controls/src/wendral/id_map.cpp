/*
 * Holds pairs of numbers in two maps, one for each direction, and answers a lookup that finds
 * nothing with the default given for that direction.
 */
#include "wendral.h"

CUiIdMap::CUiIdMap(const CUiIdPair* pairs, int count, int default_second, int default_first)
    : default_second_(default_second), default_first_(default_first) {
  // A null table leaves both maps empty; for a repeated key the last pair counts.
  for (int i = 0; pairs && i < count; ++i) {
    forward_[pairs[i].first] = pairs[i].second;
    reverse_[pairs[i].second] = pairs[i].first;
  }
}

CUiIdMap::~CUiIdMap() = default;

int CUiIdMap::LookupSecond(int first) const {
  auto it = forward_.find(first);
  return it == forward_.end() ? default_second_ : it->second;
}

int CUiIdMap::LookupFirst(int second) const {
  auto it = reverse_.find(second);
  return it == reverse_.end() ? default_first_ : it->second;
}
