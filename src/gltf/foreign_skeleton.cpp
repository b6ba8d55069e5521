// The skeleton of a glTF file without our extras; the rules are in
// foreign_skeleton.h.
#include "gltf/foreign_skeleton.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace t3di {
namespace {

constexpr size_t kMaxDepth = 64;  // node ancestors walked
constexpr size_t kBoneNameBytes = 31;
constexpr const char* kRootBone = "root";

Vector rotate(const TrackValue& q, const Vector& v) {
  const Vector u{q[0], q[1], q[2]};
  const Vector t{2 * (u[1] * v[2] - u[2] * v[1]), 2 * (u[2] * v[0] - u[0] * v[2]), 2 * (u[0] * v[1] - u[1] * v[0])};
  return {v[0] + q[3] * t[0] + (u[1] * t[2] - u[2] * t[1]), v[1] + q[3] * t[1] + (u[2] * t[0] - u[0] * t[2]),
          v[2] + q[3] * t[2] + (u[0] * t[1] - u[1] * t[0])};
}

TrackValue unit_or_identity(const TrackValue& q) {
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!std::isfinite(length) || !(length > 1e-6)) return {0, 0, 0, 1};
  if (std::fabs(length - 1) <= 1e-6) return q;
  return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

// The rotation of a 3x3 matrix given column by column (columns normalised
// first, so that a scale drops out).
TrackValue matrix_rotation(const std::vector<double>& m) {
  double c[3][3];
  for (int col = 0; col < 3; ++col) {
    const double* v = &m[static_cast<size_t>(col * 4)];
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int r = 0; r < 3; ++r) c[col][r] = length > 0 ? v[r] / length : (r == col ? 1 : 0);
  }
  // r(row, col) = c[col][row]
  const double trace = c[0][0] + c[1][1] + c[2][2];
  TrackValue q;
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q = {(c[1][2] - c[2][1]) / s, (c[2][0] - c[0][2]) / s, (c[0][1] - c[1][0]) / s, s / 4};
  } else if (c[0][0] > c[1][1] && c[0][0] > c[2][2]) {
    const double s = 2 * std::sqrt(1 + c[0][0] - c[1][1] - c[2][2]);
    q = {s / 4, (c[1][0] + c[0][1]) / s, (c[2][0] + c[0][2]) / s, (c[1][2] - c[2][1]) / s};
  } else if (c[1][1] > c[2][2]) {
    const double s = 2 * std::sqrt(1 + c[1][1] - c[0][0] - c[2][2]);
    q = {(c[1][0] + c[0][1]) / s, s / 4, (c[2][1] + c[1][2]) / s, (c[2][0] - c[0][2]) / s};
  } else {
    const double s = 2 * std::sqrt(1 + c[2][2] - c[0][0] - c[1][1]);
    q = {(c[2][0] + c[0][2]) / s, (c[2][1] + c[1][2]) / s, s / 4, (c[0][1] - c[1][0]) / s};
  }
  return unit_or_identity(q);
}

bool finite_all(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// A node's rest transform without its scale; `scaled` is set when it has one.
Rigid rest_of(const tinygltf::Node& node, bool& scaled) {
  Rigid out;
  if (node.matrix.size() == 16 && finite_all(node.matrix)) {
    out.rotation = matrix_rotation(node.matrix);
    out.translation = {node.matrix[12], node.matrix[13], node.matrix[14]};
    for (int col = 0; col < 3; ++col) {
      const double* v = &node.matrix[static_cast<size_t>(col * 4)];
      if (std::fabs(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) - 1) > 1e-6) scaled = true;
    }
  } else {
    if (node.rotation.size() == 4 && finite_all(node.rotation))
      out.rotation = unit_or_identity({node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]});
    if (node.translation.size() == 3 && finite_all(node.translation))
      out.translation = {node.translation[0], node.translation[1], node.translation[2]};
    if (node.scale.size() == 3)
      for (double s : node.scale)
        if (s != 1) scaled = true;
  }
  out.identity = out.rotation == TrackValue{0, 0, 0, 1} && out.translation == Vector{0, 0, 0};
  return out;
}

std::string bone_name(const std::string& node_name, size_t index, std::vector<std::string>& notes) {
  if (node_name.empty()) return "bone" + std::to_string(index);
  std::string name = node_name;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '"') c = '_';
  name = cut_bytes(name, kBoneNameBytes);
  if (name != node_name)
    notes.push_back("joint '" + node_name + "' is written as bone '" + name +
                    "': a bone name holds at most 31 bytes and no double quote or control byte");
  return name;
}

// The joints: the first skin's, or else every node an animation turns or
// moves, in node order.
std::vector<int> joint_nodes(const tinygltf::Model& gltf) {
  std::vector<int> joints;
  std::vector<bool> seen(gltf.nodes.size());
  auto add = [&](int node) {
    if (node < 0 || static_cast<size_t>(node) >= gltf.nodes.size() || seen[static_cast<size_t>(node)]) return;
    seen[static_cast<size_t>(node)] = true;
    joints.push_back(node);
  };
  if (!gltf.skins.empty()) {
    for (int node : gltf.skins[0].joints) add(node);
    return joints;
  }
  for (const auto& animation : gltf.animations)
    for (const auto& channel : animation.channels)
      if (channel.target_path == "rotation" || channel.target_path == "translation") add(channel.target_node);
  std::sort(joints.begin(), joints.end());
  return joints;
}

// A clip has one root, bone 0: several roots hang on an added bone "root"
// at the origin, so that each keeps its transforms.
void hang_roots_on_one(Skeleton& skeleton, std::vector<std::string>& notes) {
  const size_t roots = static_cast<size_t>(
      std::count_if(skeleton.bones.begin(), skeleton.bones.end(), [](const Bone& b) { return b.parent < 0; }));
  if (roots < 2) return;
  for (Bone& bone : skeleton.bones) ++bone.parent;  // a root's -1 becomes bone 0
  for (int& bone : skeleton.bone_of_node)
    if (bone >= 0) ++bone;
  Bone root;
  root.name = kRootBone;
  skeleton.bones.insert(skeleton.bones.begin(), std::move(root));
  notes.push_back("the skeleton has " + std::to_string(roots) + " roots: they hang on an added bone '" + kRootBone +
                  "' at the origin, as a clip has one");
}

}  // namespace

TrackValue quaternion_product(const TrackValue& a, const TrackValue& b) {
  return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
          a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Rigid compose(const Rigid& a, const Rigid& b) {
  if (a.identity) return b;
  if (b.identity) return a;
  const Vector moved = rotate(a.rotation, b.translation);
  return {quaternion_product(a.rotation, b.rotation),
          {a.translation[0] + moved[0], a.translation[1] + moved[1], a.translation[2] + moved[2]},
          false};
}

std::string cut_bytes(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Bones in the joints' order, except that a joint whose parent joint comes
// later is preceded by it (the clip format lists a parent before its
// children).
Skeleton build_skeleton(const tinygltf::Model& gltf, std::vector<std::string>& notes) {
  Skeleton skeleton;
  const size_t node_count = gltf.nodes.size();
  skeleton.bone_of_node.assign(node_count, -1);
  const std::vector<int> joints = joint_nodes(gltf);
  if (joints.empty()) return skeleton;
  std::vector<int> parent_node(node_count, -1);
  for (size_t n = 0; n < node_count; ++n)
    for (int c : gltf.nodes[n].children)
      if (c >= 0 && static_cast<size_t>(c) < node_count && parent_node[static_cast<size_t>(c)] < 0 &&
          static_cast<size_t>(c) != n)
        parent_node[static_cast<size_t>(c)] = static_cast<int>(n);
  std::vector<bool> is_joint(node_count);
  for (int j : joints) is_joint[static_cast<size_t>(j)] = true;

  bool scaled = false;
  std::map<int, int> joint_parent;  // joint node -> parent joint node or -1
  std::map<int, Rigid> offset_of;
  for (int j : joints) {
    Rigid offset;
    int k = parent_node[static_cast<size_t>(j)];
    for (size_t depth = 0; k >= 0 && !is_joint[static_cast<size_t>(k)] && depth < kMaxDepth; ++depth) {
      offset = compose(rest_of(gltf.nodes[static_cast<size_t>(k)], scaled), offset);
      k = parent_node[static_cast<size_t>(k)];
    }
    joint_parent[j] = k >= 0 && is_joint[static_cast<size_t>(k)] ? k : -1;
    offset_of[j] = offset;
  }

  // Each joint is placed after its parent joint: the chain of parents not
  // placed yet is placed first, from the top. A cycle of parents is cut
  // where the chain meets itself (`mark` holds the joint whose chain a node
  // is on).
  std::vector<size_t> mark(node_count, joints.size());
  auto unplaced = [&](int node) { return skeleton.bone_of_node[static_cast<size_t>(node)] < 0; };
  for (size_t i = 0; i < joints.size(); ++i) {
    std::vector<int> chain;
    for (int p = joints[i]; p >= 0 && unplaced(p) && mark[static_cast<size_t>(p)] != i; p = joint_parent[p]) {
      mark[static_cast<size_t>(p)] = i;
      chain.push_back(p);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const tinygltf::Node& node = gltf.nodes[static_cast<size_t>(*it)];
      const int p = joint_parent[*it];
      Bone bone;
      bone.parent = p >= 0 ? skeleton.bone_of_node[static_cast<size_t>(p)] : -1;  // -1 where a cycle was cut
      bone.offset = offset_of[*it];
      bone.rest = compose(bone.offset, rest_of(node, scaled));
      bone.name = bone_name(node.name, skeleton.bones.size(), notes);
      skeleton.bone_of_node[static_cast<size_t>(*it)] = static_cast<int>(skeleton.bones.size());
      skeleton.bones.push_back(std::move(bone));
    }
  }
  if (scaled) notes.push_back("node scale of the skeleton is skipped (clips carry rotations and translations)");
  hang_roots_on_one(skeleton, notes);
  return skeleton;
}

}  // namespace t3di
