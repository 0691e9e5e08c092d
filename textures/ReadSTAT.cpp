#include "textures/ReadSTAT.h"

namespace tessary {

void ReadSTAT(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadSTAT");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
