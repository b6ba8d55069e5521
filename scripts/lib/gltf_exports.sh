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
  # Textures beside the examples: TGA files to convert, and a DDS file to
  # reference through MSFT_texture_dds.
  python3 - "$work/models" <<'PY'
import struct, sys
folder = sys.argv[1]
def tga(name, pixel):
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 16, 16, 24, 0)
    open(f"{folder}/{name}", "wb").write(head + bytes(b for y in range(16) for x in range(16) for b in pixel(x, y)))
tga("crate.tga", lambda x, y: (40, 100 + 8 * (x % 4), 160))
tga("glow.tga", lambda x, y: (150, 220, 255))
# A 4x4 uncompressed 32-bit DDS: magic, 124-byte header, pixels.
pixel_format = struct.pack("<II4sIIIII", 32, 0x41, b"\0\0\0\0", 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
header = struct.pack("<IIIIIII44s", 124, 0x100F, 4, 4, 16, 0, 1, bytes(44)) + pixel_format + struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
open(f"{folder}/figure.dds", "wb").write(b"DDS " + header + bytes([90, 120, 200, 255]) * 16)
PY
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
