#pragma once

// tinygltf as this program builds it: the model's types and its writer and
// reader, without its image decoding and encoding (textures come to it as
// PNG bytes already) and without its file access (files go through
// OutputFile). Every user includes it through this header, so all see the
// same declarations; GltfLibrary.cpp compiles the implementation.

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

#include <memory>
#include <string_view>
#include <vector>

namespace tessary::gltf {

// A document with its binary chunk in pieces: the first buffer's bytes are
// `bin`, one piece after the other, held in place by `held` (the first
// buffer's data holds none of them, or some of them).
struct GlbDocument {
    tinygltf::Model gltf;
    std::vector<std::string_view> bin;
    std::vector<std::shared_ptr<const void>> held;
};

// Writes `model` as .glb bytes: the same bytes as tinygltf's stream writer
// makes, in a fraction of its memory. False when the stream fails or the
// file would pass 4 GB.
bool WriteGlbStreaming(const tinygltf::Model& model, std::ostream& out);
// The same, with the binary chunk's bytes in pieces.
bool WriteGlbStreaming(const GlbDocument& glb, std::ostream& out);

}  // namespace tessary::gltf
