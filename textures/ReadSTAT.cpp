#include "textures/ReadSTAT.h"

namespace tessary {

// Not read yet: takes the first typed header as a foreign chunk, as a file
// without material chunks does.
void ReadSTAT(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadSTAT");
    ctx.fileNo.PeekReadTypedHeader();
}

}  // namespace tessary
