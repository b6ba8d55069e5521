# Shared by scripts/validate-gltf and scripts/interop: builds the tools and
# writes the exports that real glTF clients are run on.

# t3di_gltf_exports <build-dir> <work-dir>: builds tessarin-3di,
# tessarin-gltf and the scene generator in <build-dir> (configured with the
# tests on when new), then writes into <work-dir>: the example models, the
# example clip sets and generated rigid and skinned models, each built with
# tessarin-3di and exported as .glb and .gltf. Prints "<export> <source>"
# lines to the file <work-dir>/exports.txt.
t3di_gltf_exports() {
  local build=$1 work=$2
  t3di_need_build_tools
  t3di_need /usr/include/gtest/gtest.h:libgtest-dev
  t3di_need_gltf_libs
  t3di_configure "$build" -DCMAKE_BUILD_TYPE=Release -DT3DI_TESTS=ON
  cmake --build "$build" -j "$(nproc)" --target tessarin-3di tessarin-gltf write_generated_scenes >&2
  local tool=$build/tessarin-3di gltf=$build/tessarin-gltf
  rm -rf "$work"
  mkdir -p "$work/models" "$work/clips" "$work/out"
  : >"$work/exports.txt"
  local name
  for name in prop figure; do
    "$tool" build "$T3DI_ROOT/examples/$name.t3d" -o "$work/models/$name.3di" >&2
  done
  "$build/tests/write_generated_scenes" "$work/models" 2
  local scene
  for scene in "$work"/models/rigid_*.t3d "$work"/models/skinned_*.t3d; do
    "$tool" build "$scene" -o "${scene%.t3d}.3di" >&2
  done
  mkdir -p "$work/clips/walker" "$work/clips/lever"
  "$tool" anim build "$T3DI_ROOT/examples/walker.t3a" -o "$work/clips/walker/walker.adm" >&2
  "$tool" anim build "$T3DI_ROOT/examples/lever.t3a" -o "$work/clips/lever/lever.bad" >&2
  local source stem ext
  for source in "$work"/models/*.3di "$work/clips/walker/walker.adm" "$work/clips/lever/lever.bad"; do
    stem=$(basename "${source%.*}")
    for ext in glb gltf; do
      "$gltf" export "$source" -o "$work/out/$stem.$ext" 2>/dev/null
      echo "$work/out/$stem.$ext $source" >>"$work/exports.txt"
    done
  done
}
