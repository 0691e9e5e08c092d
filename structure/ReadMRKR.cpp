#include "structure/ReadMRKR.h"

namespace tessary {

void ReadMRKR(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadMRKR");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
