/*
 * Reports this chunk kind as a failure on the stream.
 */
#include "structure/ReadGLOW.h"

namespace tessary {

void ReadGLOW(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadGLOW");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
