// Materials and their textures. Texture slot 0 gives the base colour; the
// second texture is the normal map of a shader that needs tangent frames
// (its bump map). Files are found beside the model the way `scene` finds
// them; TGA and BMP are converted to PNG, PNG and JPEG are taken as they
// are, and DDS is referenced through MSFT_texture_dds.
#include <cstring>
#include <filesystem>
#include <map>

#include <stb_image.h>
#include <stb_image_write.h>

#include "anim/clip_set.h"
#include "cli/catalog.h"
#include "gltf/model_export.h"
#include "gltf/model_records_json.h"
#include "sceneexport/texture_files.h"

namespace t3di {
namespace {

using nlohmann::json;

// Tested against a shader's property_word; without this bit a second texture is left out of the
// material.
constexpr uint32_t kShaderNeedsTangents = 0x8000;

// Callback for the PNG writer; the context is the byte vector to fill. It appends, so the data may
// come in one piece or in several.
void append_png(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// "Crate.TGA" gives "tga"; a name without a dot gives "".
std::string extension_of(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : ascii_lower(name.substr(dot + 1));
}

// Cuts at the last dot only, so "wall.old.tga" gives "wall.old".
std::string stem_of(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Shared by all the materials of one export, so a file used by several of them becomes one glTF
// texture. Found files are remembered by file name, failed lookups by the texture name asked for.
struct TextureCache {
  TextureFileIndex index;
  std::string folder;
  std::map<std::string, int> by_file;  // file name -> texture, -1 when unusable
  std::map<std::string, bool> missing;  // texture names already reported missing
};

// The glTF texture of a 3DI texture name, or -1 with a note.
int texture_for(TextureCache& cache, const std::string& texture_name, size_t material, GltfDocument& doc) {
  const std::string file = find_texture_file(cache.index, texture_name);
  if (file.empty()) {
    // The first lookup creates the entry as false, so the note appears once per texture name and
    // carries the number of the first material that asked.
    if (cache.missing[texture_name]) return -1;
    cache.missing[texture_name] = true;
    doc.notes.push_back("material " + std::to_string(material) + ": texture '" + texture_name +
                        "' is not beside the model (left untextured)");
    return -1;
  }
  const auto known = cache.by_file.find(file);
  // This may be a remembered -1: an unusable file is neither read nor reported a second time.
  if (known != cache.by_file.end()) return known->second;
  int result = -1;
  std::vector<uint8_t> bytes;
  const std::string ext = extension_of(file);
  GltfImageFile image;
  image.file_name = stem_of(file);
  if (!read_whole_file(cache.folder + "/" + file, bytes)) {
    doc.notes.push_back("material " + std::to_string(material) + ": texture file '" + file +
                        "' cannot be read (left untextured)");
  } else if (ext == "png" || ext == "jpg" || ext == "jpeg") {
    image.mime_type = ext == "png" ? "image/png" : "image/jpeg";
    image.file_name += ext == "png" ? ".png" : ".jpg";
    image.bytes = std::move(bytes);
  } else if (ext == "dds") {
    image.mime_type = "image/vnd-ms.dds";
    image.file_name += ".dds";
    image.bytes = std::move(bytes);
  } else {
    int width = 0, height = 0, channels = 0;
    // The decoder takes its length as an int, so a larger file is not decoded and ends in the note
    // below. The last argument of 0 keeps the file's own channel count, which the PNG writer then
    // needs for its row size.
    unsigned char* pixels = bytes.size() > static_cast<size_t>(INT32_MAX)
                                ? nullptr
                                : stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                                        &height, &channels, 0);
    if (pixels != nullptr) {
      stbi_write_png_to_func(append_png, &image.bytes, width, height, channels, pixels, width * channels);
      stbi_image_free(pixels);
    }
    // Covers both a failed decode and a failed PNG write, as each leaves the bytes empty.
    if (image.bytes.empty()) {
      doc.notes.push_back("material " + std::to_string(material) + ": texture file '" + file +
                          "' is not an image this tool converts (left untextured)");
    } else {
      image.mime_type = "image/png";
      image.file_name += ".png";
    }
  }
  // Empty bytes are the common sign of failure for the branches above; the document gets no image
  // or texture then.
  if (!image.bytes.empty()) {
    tinygltf::Image gimage;
    gimage.name = clean_name(stem_of(file));
    gimage.mimeType = image.mime_type;
    doc.gltf.images.push_back(gimage);
    // Ties the pending bytes to their glTF image; the writer later uses this index to set the
    // image's view or uri.
    image.image = static_cast<int>(doc.gltf.images.size() - 1);
    tinygltf::Texture texture;
    texture.name = gimage.name;
    if (image.mime_type == "image/vnd-ms.dds") {
      // Core glTF knows only PNG and JPEG, so a DDS image is named in the extension alone and the
      // texture's plain source stays unset.
      tinygltf::Value::Object ext;
      ext["source"] = tinygltf::Value(image.image);
      texture.extensions["MSFT_texture_dds"] = tinygltf::Value(std::move(ext));
      use_extension(doc, "MSFT_texture_dds");
    } else {
      texture.source = image.image;
    }
    doc.gltf.textures.push_back(texture);
    result = static_cast<int>(doc.gltf.textures.size() - 1);
    doc.images.push_back(std::move(image));
  }
  // Stored for failures as well, which is what stops the repeated attempts.
  cache.by_file[file] = result;
  return result;
}

// Which materials opaque and alpha strips use.
void material_uses(const Model& model, std::vector<bool>& opaque, std::vector<bool>& alpha) {
  // Strips are stored part after part, opaque before alpha, so one running counter finds their
  // owners. A part with 2 opaque and 1 alpha strip takes strips 0 and 1 as opaque and 2 as alpha;
  // the next part starts at 3.
  opaque.assign(model.materials.size(), false);
  alpha.assign(model.materials.size(), false);
  for (const auto& lod : model.lods) {
    size_t next = 0;
    for (const auto& part : lod.parts) {
      // Summed in 64 bits, because two large 32-bit counts could wrap; the loop also stops at the
      // end of the strips when the counts claim more.
      const uint64_t total = static_cast<uint64_t>(part.opaque_strip_count) + part.alpha_strip_count;
      for (uint64_t k = 0; k < total && next < lod.strips.size(); ++k, ++next) {
        const uint32_t m = lod.strips[next].material;
        // A material number outside the list marks nothing, but its strip is still counted.
        if (m >= model.materials.size()) continue;
        (k < part.opaque_strip_count ? opaque : alpha)[m] = true;
      }
    }
  }
}

tinygltf::Material make_material(const Model& model, size_t m, bool blend, TextureCache& cache, GltfDocument& doc) {
  const Material& source = model.materials[m];
  tinygltf::Material out;
  // The index keeps names apart when materials share a shader: material 2 without a shader name is
  // "material_2", its blended copy "material_2_alpha".
  out.name = clean_name((source.shader.empty() ? std::string("material") : source.shader) + "_" + std::to_string(m) +
                        (blend ? "_alpha" : ""));
  // Both factors default to 1 in glTF, which would show every surface as rough metal.
  out.pbrMetallicRoughness.metallicFactor = 0.0;
  out.pbrMetallicRoughness.roughnessFactor = 0.8;
  out.doubleSided = false;
  if (blend) out.alphaMode = "BLEND";
  // The stored count is capped at the size of the texture list, and the checks before textures[0]
  // and textures[1] rest on it.
  const size_t used = std::min<size_t>(source.texture_count, kMaxMaterialTextures);
  if (used > 0 && !source.textures[0].name.empty()) {
    const int texture = texture_for(cache, source.textures[0].name, m, doc);
    if (texture >= 0) out.pbrMetallicRoughness.baseColorTexture.index = texture;
  }
  const ShaderEntry* shader = shader_entry(source.shader);
  // A shader that is not in the catalog gives null and so no normal map.
  if (used > 1 && shader != nullptr && (shader->property_word & kShaderNeedsTangents) != 0 &&
      !source.textures[1].name.empty()) {
    const int texture = texture_for(cache, source.textures[1].name, m, doc);
    if (texture >= 0) out.normalTexture.index = texture;
  }
  json extras = material_json(source);
  // The two glTF copies of one material carry the same number and differ in alpha_variant, so a
  // reader can join them again.
  extras["material"] = m;
  extras["alpha_variant"] = blend;
  out.extras = to_value(json{{"t3di", extras}});
  return out;
}

}  // namespace

// Returns, for each model material, the glTF material for its opaque and for its alpha strips.
// With three materials of which number 1 is used both ways, the document gets four: opaque becomes
// 0, 1, 3 and alpha 0, 2, 3.
MaterialMap export_materials(const Model& model, const std::string& model_path, GltfDocument& doc) {
  TextureCache cache;
  cache.index = index_model_folder(model_path);
  std::error_code error;
  const auto absolute = std::filesystem::absolute(model_path, error);
  // The error_code form does not throw; on failure files are looked for in the current folder.
  cache.folder = error ? std::string(".") : absolute.parent_path().string();
  std::vector<bool> opaque, alpha;
  material_uses(model, opaque, alpha);
  MaterialMap map;
  map.opaque.assign(model.materials.size(), -1);
  map.alpha.assign(model.materials.size(), -1);
  for (size_t m = 0; m < model.materials.size(); ++m) {
    // A material used by alpha strips alone needs just the blended copy. One that no strip uses is
    // still exported, as opaque, so that its record is kept.
    const bool only_alpha = alpha[m] && !opaque[m];
    doc.gltf.materials.push_back(make_material(model, m, only_alpha, cache, doc));
    map.opaque[m] = static_cast<int>(doc.gltf.materials.size() - 1);
    map.alpha[m] = map.opaque[m];
    if (alpha[m] && opaque[m]) {
      doc.gltf.materials.push_back(make_material(model, m, true, cache, doc));
      map.alpha[m] = static_cast<int>(doc.gltf.materials.size() - 1);
    }
  }
  return map;
}

}  // namespace t3di
