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

namespace tessary::gltf {

// Writes `model` as .glb bytes: the same bytes as tinygltf's stream writer
// makes, in a fraction of its memory. False when the stream fails or the
// file would pass 4 GB.
bool WriteGlbStreaming(const tinygltf::Model& model, std::ostream& out);

}  // namespace tessary::gltf
