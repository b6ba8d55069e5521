// The 3DI writer: turns a Model into the bytes of a 3DI file.
//
// Written file: "3DI3", the version word (the model's `version`, or 0x103
// when it is 0), then one root chunk. Containers carry the container flag.
//
//   ROOT                       container
//     INFO                     info_bytes (empty payload when there are none)
//     GHDR                     28 bytes: name (16, zero-filled), mesh_type,
//                              declared_lod_count, max_radius
//     USRP                     table, stride 48
//     CTRL                     table, stride 24: register names, zero-filled
//     MTRL                     table, stride 584
//     CDTA                     container, always all eight children:
//       CMDL CVRT CNRM CFAC BPLN BVOL COBJ CXLT
//                              (from an all-zero block when the model has
//                              no collision block)
//     RDTA                     container
//       RLOD                   one per level, always all six children:
//         RMDL VERT INDX STRP ROBJ PANM
//     OCCL                     container: OVRT OPLN OFAC OOBJ
//     LGHT                     table, stride 116
//     MTRX                     table, stride 64
//
// Strides written: CVRT 8, CNRM 8, CFAC 44, BPLN 12, BVOL 36, COBJ 88,
// CXLT 12, INDX element size 2, STRP the level's strip_stride (48 or 68),
// ROBJ 52, PANM 68, OVRT 12, OPLN 16, OFAC 12, OOBJ 36.
//
// Values converted on the way out ("rounded" is to the nearest integer with
// halves away from zero):
//   CMDL  box and radii: value * 65536 rounded, low 32 bits; tail unchanged.
//   CVRT  value * 256 in double precision, rounded, low 16 bits.
//   CNRM  value * 16384 in single precision truncated toward zero, low 16 bits.
//   BPLN  normal * 16384 and d * 65536 in double precision, rounded.
//   MTRL  generator phase * 256 rounded and clamped to 0..255 (a register
//         style writes the low 8 bits of `reg` instead); rates, and the
//         u and v generators' start and end, * 256 rounded, low 16 bits; the
//         alpha generator's start and end as whole values; colours * 255
//         rounded and clamped to 0..255, stored blue, green, red, alpha.
//   PANM  the level's own rows when it has them (even none); a level without
//         rows of its own gets the model's `model_panm` rows.
// Everything else is copied, floats bit for bit.
//
// A value too large for the 64-bit integer that a rounding passes through,
// or NaN, is written as 0 (clamped conversions clamp it instead).
#pragma once

#include <cstdint>
#include <vector>

#include "model3di/model.h"

namespace t3di {

// Version word written for a model whose `version` is 0.
inline constexpr uint32_t kDefaultModelVersion = 0x103;

// Replaces *out with the bytes of a 3DI file holding `model`. Returns 0, 22
// when `out` is missing, or -1 when the model is refused or memory runs
// out; *out is then empty. The model is refused when it has no header, no
// level of detail, a stride other than the written one (or 0 where 0 is
// allowed: registers, materials, matrices, part animation, occlusion
// tables), a strip stride other than 48 or 68, a vertex stride other than
// the size its layout word implies, a material with more than 24 textures,
// or a chunk payload above 16,777,215 bytes. Prints nothing.
int write_model(const Model& model, std::vector<uint8_t>* out);

}  // namespace t3di
