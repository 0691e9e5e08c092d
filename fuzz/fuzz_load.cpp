// Fuzz target: one whole load of the input, from memory, with every option
// on and so every export the load offers (OBJ/MTL, DDS/TGA, the debug file);
// the files go into a private temporary folder that is emptied after each run.

#include "fuzz/FuzzOneInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessary::LoadOptions options;
    options.extractObjects = true;
    options.extractTextures = true;
    options.showHierarchy = true;
    options.reverseUV = true;
    options.debugToFile = true;
    tessary::fuzz::LoadFromMemory(data, size, options);
    return 0;
}
