// Grouping exact copies and pairing faces one to one.
#include "compare/counterpart_matching.h"
#include "compare/render_faces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "compare/cell_grid.h"

namespace t3di {
namespace {

// The identity of a face is the bytes of its fields: its corners, starting
// from the corner whose field bytes compare smallest, then plane_offset,
// dominant_axis and the attributes.

template <typename T>
int compare_bytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T));
}

// Byte-wise comparison of two corners' fields taken in order (all but
// has_tangent_frame), as if each corner's fields were laid end to end.
int compare_corners(const ComparisonCorner& a, const ComparisonCorner& b) {
  if (int c = compare_bytes(a.position, b.position)) return c;
  if (int c = compare_bytes(a.normal, b.normal)) return c;
  if (int c = compare_bytes(a.uv, b.uv)) return c;
  if (int c = compare_bytes(a.bones, b.bones)) return c;
  if (int c = compare_bytes(a.weights, b.weights)) return c;
  if (int c = compare_bytes(a.tangent, b.tangent)) return c;
  return compare_bytes(a.bitangent, b.bitangent);
}

// The corner a face's identity starts from, the earlier winning a tie.
int first_corner(const ComparisonFace& f) {
  int best = 0;
  for (int j = 1; j < 3; ++j)
    if (compare_corners(f.corners[j], f.corners[best]) < 0) best = j;
  return best;
}

bool same_identity(const ComparisonFace& a, int a_start, const ComparisonFace& b, int b_start) {
  for (int j = 0; j < 3; ++j)
    if (compare_corners(a.corners[(a_start + j) % 3], b.corners[(b_start + j) % 3]) != 0) return false;
  return compare_bytes(a.plane_offset, b.plane_offset) == 0 && compare_bytes(a.dominant_axis, b.dominant_axis) == 0 &&
         compare_bytes(a.attributes, b.attributes) == 0;
}

// A hash of a face's identity bytes in identity order: equal identities hash
// alike, and faces that differ in any field (not only in their positions)
// rarely do, so that many faces at the same place still group in linear time.
// Words go round four lanes, so that the multiplications do not wait on
// each other; the lanes are folded together at the end.
struct IdentityHash {
  uint64_t lanes[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
  unsigned next = 0;
  void mix(uint64_t bits) {
    uint64_t& h = lanes[next++ & 3];
    h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
  }
  void mix(const double* values, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      uint64_t bits;
      std::memcpy(&bits, &values[i], sizeof bits);
      mix(bits);
    }
  }
  uint64_t value() const {
    uint64_t h = 0;
    for (uint64_t lane : lanes) {
      h = (h ^ lane ^ (lane >> 32)) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    return h;
  }
};

uint64_t identity_hash(const ComparisonFace& f, int start) {
  IdentityHash hash;
  for (int j = 0; j < 3; ++j) {
    const ComparisonCorner& c = f.corners[(start + j) % 3];
    hash.mix(c.position.data(), 3);
    hash.mix(c.normal.data(), 3);
    hash.mix(c.uv.data(), 4);
    hash.mix(c.weights.data(), 3);
    hash.mix(c.tangent.data(), 3);
    hash.mix(c.bitangent.data(), 3);
    for (int32_t bone : c.bones) hash.mix(static_cast<uint32_t>(bone));
  }
  hash.mix(&f.plane_offset, 1);
  hash.mix(static_cast<uint32_t>(f.dominant_axis));
  hash.mix(f.attributes.data(), f.attributes.size());
  return hash.value();
}

// Candidate pair of an expected and an actual distinct face.
struct Candidate {
  size_t expected = 0;
  size_t actual = 0;
  int32_t rotation = 0;
  double score = 0;
  int64_t copies = 0;
};

bool better(const Candidate& a, const Candidate& b) { return a.score < b.score; }

// Pairs expected and actual distinct faces by their candidates, copy for copy.
struct Assignment {
  std::vector<Candidate> candidates;     // creation order
  std::vector<size_t> expected_begin;    // candidates of expected e: [begin[e], begin[e + 1])
  std::vector<size_t> expected_order;    // those ranges, each sorted by score
  std::vector<size_t> actual_begin;      // candidates naming actual a, creation order
  std::vector<size_t> actual_list;
  std::vector<int64_t> expected_copies, assigned;
  std::vector<int64_t> actual_copies, used;
  // Marks of one augmenting search.
  std::vector<uint64_t> expected_seen, actual_seen;
  std::vector<size_t> expected_via, actual_via;
  uint64_t search = 0;
  uint64_t steps_left = 0;  // of the work allowance
};

void index_candidates(Assignment* as) {
  const size_t expected_count = as->expected_copies.size();
  as->expected_order.resize(as->candidates.size());
  std::iota(as->expected_order.begin(), as->expected_order.end(), size_t{0});
  for (size_t e = 0; e < expected_count; ++e)
    std::stable_sort(as->expected_order.begin() + as->expected_begin[e],
                     as->expected_order.begin() + as->expected_begin[e + 1],
                     [&](size_t a, size_t b) { return better(as->candidates[a], as->candidates[b]); });

  const size_t actual_count = as->actual_copies.size();
  as->actual_begin.assign(actual_count + 1, 0);
  for (const Candidate& c : as->candidates) ++as->actual_begin[c.actual + 1];
  for (size_t a = 0; a < actual_count; ++a) as->actual_begin[a + 1] += as->actual_begin[a];
  std::vector<size_t> fill(as->actual_begin.begin(), as->actual_begin.end() - 1);
  as->actual_list.resize(as->candidates.size());
  for (size_t k = 0; k < as->candidates.size(); ++k) as->actual_list[fill[as->candidates[k].actual]++] = k;
}

void greedy_pass(Assignment* as) {
  std::vector<size_t> order(as->candidates.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return better(as->candidates[a], as->candidates[b]); });
  for (size_t k : order) {
    Candidate& c = as->candidates[k];
    const int64_t give = std::min(as->expected_copies[c.expected] - as->assigned[c.expected],
                                  as->actual_copies[c.actual] - as->used[c.actual]);
    if (give <= 0) continue;
    c.copies += give;
    as->assigned[c.expected] += give;
    as->used[c.actual] += give;
  }
}

enum class Augmented { kMoved, kNoPath, kAllowanceSpent };

// Finds an actual face with a spare copy reachable from `start` through
// candidates, and moves one copy along the path. Each candidate looked at
// spends a step of the allowance.
Augmented augment(Assignment* as, size_t start) {
  const uint64_t mark = ++as->search;
  std::vector<size_t> stack = {start};
  as->expected_seen[start] = mark;
  size_t found = SIZE_MAX;
  while (!stack.empty() && found == SIZE_MAX) {
    const size_t e = stack.back();
    stack.pop_back();
    for (size_t k = as->expected_begin[e]; k < as->expected_begin[e + 1] && found == SIZE_MAX; ++k) {
      if (as->steps_left == 0) return Augmented::kAllowanceSpent;
      --as->steps_left;
      const size_t via = as->expected_order[k];
      const size_t a = as->candidates[via].actual;
      if (as->actual_seen[a] == mark) continue;
      as->actual_seen[a] = mark;
      as->actual_via[a] = via;
      if (as->used[a] < as->actual_copies[a]) {
        found = a;
        break;
      }
      for (size_t m = as->actual_begin[a]; m < as->actual_begin[a + 1]; ++m) {
        if (as->steps_left == 0) return Augmented::kAllowanceSpent;
        --as->steps_left;
        const size_t holder = as->actual_list[m];
        const size_t next = as->candidates[holder].expected;
        if (as->candidates[holder].copies < 1 || as->expected_seen[next] == mark) continue;
        as->expected_seen[next] = mark;
        as->expected_via[next] = holder;
        stack.push_back(next);
      }
    }
  }
  if (found == SIZE_MAX) return Augmented::kNoPath;

  // The last candidate gains a copy; walking back, candidates alternately
  // lose and gain one.
  size_t a = found;
  for (;;) {
    Candidate& gain = as->candidates[as->actual_via[a]];
    ++gain.copies;
    if (gain.expected == start) break;
    Candidate& lose = as->candidates[as->expected_via[gain.expected]];
    --lose.copies;
    a = lose.actual;
  }
  ++as->used[found];
  ++as->assigned[start];
  return Augmented::kMoved;
}

FacePairing beyond_allowance() {
  FacePairing result;
  result.beyond_allowance = true;
  result.failure = "too many faces lie within tolerance of each other to pair within the work allowed";
  return result;
}

template <typename Faces>
std::vector<Vec3> centroids(const Faces& faces, const std::vector<size_t>& which) {
  std::vector<Vec3> out(which.size());
  for (size_t i = 0; i < which.size(); ++i) out[i] = face_centroid(faces[which[i]]);
  return out;
}

// A hash of the values that can set a candidate's score apart: equal for
// corners whose positions, UVs, bones and weights are each at
// value_distance 0 (each NaN alike, -0 as +0).
uint64_t scored_values_key(const ComparisonCorner& c) {
  uint64_t h = 0x243F6A8885A308D3ull;
  auto mix = [&h](uint64_t bits) {
    h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  };
  auto mix_values = [&mix](const double* values, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      double v = values[i];
      if (std::isnan(v)) v = NAN;
      if (v == 0) v = 0;
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      mix(bits);
    }
  };
  mix_values(c.position.data(), 3);
  mix_values(c.uv.data(), 4);
  mix_values(c.weights.data(), 3);
  for (int32_t bone : c.bones) mix(static_cast<uint32_t>(bone));
  return h;
}

// The corners' keys in winding order, the same from whichever corner they
// are read (the smallest of the three readings), but apart for a face and
// its mirror image, so that two-sided geometry keeps its keys apart.
uint64_t rotation_free_key(const ComparisonFace& f) {
  const uint64_t k[3] = {scored_values_key(f.corners[0]), scored_values_key(f.corners[1]),
                         scored_values_key(f.corners[2])};
  uint64_t smallest = UINT64_MAX;
  for (int r = 0; r < 3; ++r) {
    uint64_t h = 0x13198A2E03707344ull;
    for (int j = 0; j < 3; ++j) {
      h = (h ^ k[(r + j) % 3]) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    smallest = std::min(smallest, h);
  }
  return smallest;
}

// Whether two faces hold the same bits in every value the pairing reads.
bool same_pairing_bits(const ComparisonFace& a, const ComparisonFace& b) {
  for (int j = 0; j < 3; ++j) {
    const ComparisonCorner& x = a.corners[j];
    const ComparisonCorner& y = b.corners[j];
    if (compare_bytes(x.position, y.position) != 0 || compare_bytes(x.normal, y.normal) != 0 ||
        compare_bytes(x.uv, y.uv) != 0 || compare_bytes(x.bones, y.bones) != 0 ||
        compare_bytes(x.weights, y.weights) != 0)
      return false;
  }
  return compare_bytes(a.plane_offset, b.plane_offset) == 0 && a.dominant_axis == b.dominant_axis &&
         compare_bytes(a.angle_allowance, b.angle_allowance) == 0 && compare_bytes(a.plane_slack, b.plane_slack) == 0;
}

bool exact_copies(const ComparisonFace& a, const ComparisonFace& b) {
  return same_identity(a, first_corner(a), b, first_corner(b));
}

// Whether either face, as a candidate for the other, could score 0.
bool could_tie(const ComparisonFace& a, const ComparisonFace& b, const FaceTolerances& tolerances) {
  for (int r = 0; r < 3; ++r)
    if (!(pair_score(a, b, r, tolerances) > 0) || !(pair_score(b, a, r, tolerances) > 0)) return true;
  return false;
}

// Faces of one list that share a key with a face before them are told apart
// by scoring, at most 8 + n / 4 times for n faces; beyond this the list is
// left to the search.
constexpr size_t kSharedKeysChecked = 8;

// The pairing of two lists that hold the same faces in the same order, found
// without a search; false when the lists are not such a pair.
//
// The search comes to the pairs (i, i, rotation 0, 1 copy) when:
// - actual face i holds the bits of expected face i in every value the
//   pairing reads, matches it at rotation 0, and scores 0 with it;
// - no candidate of other faces can score 0: a pair of faces whose corners
//   differ in position, UV or weight under every rotation scores above 0
//   (the score is at least each corner's distance in each) or, with other
//   bones, is no candidate; faces that agree in those values under some
//   rotation are scored, each as the other's candidate, under every rotation;
// - no two faces of either list are exact copies (copies share a key, and
//   are looked for).
// Then every face is its own distinct face, each face's counterpart is its
// one candidate of score 0, the greedy pass gives each face its counterpart
// before any other candidate, and nothing is left for the augmenting pass.
template <typename Faces>
bool pair_equal_lists(const Faces& expected, const Faces& actual, const FaceTolerances& tolerances,
                      FacePairing* result) {
  const size_t n = expected.size();
  unsigned bits = 1;
  while ((size_t{1} << bits) < 2 * n) ++bits;
  const size_t mask = (size_t{1} << bits) - 1;
  std::vector<uint64_t> slot_key(mask + 1);
  std::vector<size_t> slot_face(mask + 1, 0);  // face + 1; 0 for an empty slot
  size_t shared_keys = 0;
  for (size_t i = 0; i < n; ++i) {
    const ComparisonFace e = expected[i];
    const ComparisonFace a = actual[i];
    if (!same_pairing_bits(e, a) || match_rotation(e, a, tolerances) != 0 || pair_score(e, a, 0, tolerances) != 0)
      return false;
    const uint64_t key = rotation_free_key(e);
    for (size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));; slot = (slot + 1) & mask) {
      if (slot_face[slot] == 0) {
        slot_key[slot] = key;
        slot_face[slot] = i + 1;
        break;
      }
      if (slot_key[slot] != key) continue;
      const size_t other = slot_face[slot] - 1;
      if (++shared_keys > kSharedKeysChecked + n / 4) return false;
      const ComparisonFace earlier = expected[other];
      if (could_tie(earlier, e, tolerances) || exact_copies(earlier, e) || exact_copies(actual[other], a))
        return false;
    }
  }
  result->pairs.resize(n);
  for (size_t i = 0; i < n; ++i) result->pairs[i] = {i, i, 0, 1};
  result->paired = true;
  return true;
}

}  // namespace

template <typename Faces>
DistinctFaces group_copies(const Faces& faces) {
  DistinctFaces distinct;
  std::vector<int> starts;  // identity start corner of each distinct face
  // Open-addressing table from identity hash to distinct face + 1.
  unsigned bits = 1;
  while ((size_t{1} << bits) < 2 * faces.size()) ++bits;
  const size_t mask = (size_t{1} << bits) - 1;
  std::vector<uint64_t> slot_hash(mask + 1);
  std::vector<size_t> slot_face(mask + 1, 0);

  for (size_t i = 0; i < faces.size(); ++i) {
    const ComparisonFace& face = faces[i];
    const int start = first_corner(face);
    const uint64_t h = identity_hash(face, start);
    for (size_t slot = static_cast<size_t>(h >> (64 - bits));; slot = (slot + 1) & mask) {
      if (slot_face[slot] == 0) {
        slot_hash[slot] = h;
        slot_face[slot] = distinct.first.size() + 1;
        distinct.first.push_back(i);
        distinct.copies.push_back(1);
        starts.push_back(start);
        break;
      }
      const size_t d = slot_face[slot] - 1;
      if (slot_hash[slot] == h && same_identity(faces[distinct.first[d]], starts[d], face, start)) {
        ++distinct.copies[d];
        break;
      }
    }
  }
  return distinct;
}

template <typename Faces>
FacePairing pair_faces(const Faces& expected, const Faces& actual, const FaceTolerances& tolerances) {
  FacePairing result;
  if (expected.size() == actual.size() && pair_equal_lists(expected, actual, tolerances, &result)) return result;
  return pair_faces_by_search(expected, actual, tolerances);
}

template <typename Faces>
FacePairing pair_faces_by_search(const Faces& expected, const Faces& actual, const FaceTolerances& tolerances) {
  FacePairing result;
  if (expected.size() != actual.size()) {
    result.failure = std::to_string(expected.size()) + " vs " + std::to_string(actual.size()) + " faces";
    return result;
  }
  const DistinctFaces exp = group_copies(expected);
  const DistinctFaces act = group_copies(actual);

  CellGrid grid;
  build_cell_grid(centroids(actual, act.first), std::max(1e-6, 2 * tolerances.position), &grid);

  Assignment as;
  as.steps_left = kPairingStepsPerFace * expected.size() + kPairingStepsFloor;
  as.expected_begin.assign(exp.first.size() + 1, 0);
  int64_t unmatched_copies = 0;
  size_t first_unmatched = SIZE_MAX;
  bool spent = false;  // a match test went untried for want of allowance
  for (size_t e = 0; e < exp.first.size(); ++e) {
    const ComparisonFace& face = expected[exp.first[e]];
    for_each_item_near(grid, face_centroid(face), [&](size_t a) {
      if (as.steps_left == 0) {
        spent = true;
        return;
      }
      --as.steps_left;
      const ComparisonFace& candidate = actual[act.first[a]];
      const int rotation = match_rotation(face, candidate, tolerances);
      if (rotation < 0) return;
      as.candidates.push_back({e, a, rotation, pair_score(face, candidate, rotation, tolerances), 0});
    });
    if (spent) return beyond_allowance();
    as.expected_begin[e + 1] = as.candidates.size();
    if (as.expected_begin[e + 1] == as.expected_begin[e]) {
      unmatched_copies += exp.copies[e];
      if (first_unmatched == SIZE_MAX) first_unmatched = e;
    }
  }
  if (first_unmatched != SIZE_MAX) {
    result.failure = std::to_string(unmatched_copies) + " of " + std::to_string(expected.size()) +
                     " faces have no counterpart, " +
                     nearest_counterpart_text(expected[exp.first[first_unmatched]], actual, tolerances);
    return result;
  }

  as.expected_copies = exp.copies;
  as.assigned.assign(exp.first.size(), 0);
  as.actual_copies = act.copies;
  as.used.assign(act.first.size(), 0);
  index_candidates(&as);
  greedy_pass(&as);

  as.expected_seen.assign(exp.first.size(), 0);
  as.actual_seen.assign(act.first.size(), 0);
  as.expected_via.assign(exp.first.size(), 0);
  as.actual_via.assign(act.first.size(), 0);
  for (size_t e = 0; e < exp.first.size(); ++e)
    while (as.assigned[e] < as.expected_copies[e]) {
      const Augmented step = augment(&as, e);
      if (step == Augmented::kAllowanceSpent) return beyond_allowance();
      if (step == Augmented::kNoPath) {
        result.failure = "the faces pair up, but not one to one (copies of a face differ in number)";
        return result;
      }
    }

  for (const Candidate& c : as.candidates)
    if (c.copies >= 1)
      result.pairs.push_back({exp.first[c.expected], act.first[c.actual], c.rotation, static_cast<int32_t>(c.copies)});
  result.paired = true;
  return result;
}

template DistinctFaces group_copies(const std::vector<ComparisonFace>&);
template DistinctFaces group_copies(const RenderFaces&);
template FacePairing pair_faces(const std::vector<ComparisonFace>&, const std::vector<ComparisonFace>&,
                                const FaceTolerances&);
template FacePairing pair_faces(const RenderFaces&, const RenderFaces&, const FaceTolerances&);
template FacePairing pair_faces_by_search(const std::vector<ComparisonFace>&, const std::vector<ComparisonFace>&,
                                          const FaceTolerances&);
template FacePairing pair_faces_by_search(const RenderFaces&, const RenderFaces&, const FaceTolerances&);

}  // namespace t3di
