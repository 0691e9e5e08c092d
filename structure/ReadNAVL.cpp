/*
 * Reports this chunk kind as a failure on the stream.
 */
#include "structure/ReadNAVL.h"

namespace tessary {

void ReadNAVL(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadNAVL");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
