#include "structure/ReadDTRM.h"

namespace tessary {

void ReadDTRM(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadDTRM");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
