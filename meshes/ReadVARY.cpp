#include "meshes/ReadVARY.h"

namespace tessary {

void ReadVARY(LoadContext& ctx, const TypedHeader& header) {
    ReaderScope scope(ctx, "ReadVARY");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
