#include "meshes/ReadMULT.h"

namespace tessary {

void ReadMULT(LoadContext& ctx, const TypedHeader& header) {
    ReaderScope scope(ctx, "ReadMULT");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
