/*
 * Reports this chunk kind as a failure on the stream.
 */
#include "structure/ReadBSRM.h"

namespace tessary {

void ReadBSRM(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadBSRM");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
