#include "structure/ReadCOLD.h"

namespace tessary {

void ReadCOLD(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadCOLD");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
