#include "structure/ReadINFO.h"

namespace tessary {

void ReadINFO(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadINFO");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
