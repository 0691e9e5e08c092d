// The one translation unit that holds tinygltf's implementation.
#include <fstream>  // its stream writers need it even without its file access

#define TINYGLTF_IMPLEMENTATION
#include "export/GltfLibrary.h"
