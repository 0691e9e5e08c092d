#include "meshes/ReadGOBG.h"

namespace tessary {

void ReadGOBG(LoadContext& ctx, const TypedHeader& header) {
    ReaderScope scope(ctx, "ReadGOBG");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
