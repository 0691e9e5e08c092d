#include "textures/ReadLMIP.h"

namespace tessary {

void ReadLMIP(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadLMIP");
    ctx.fileNo.Fail("this chunk kind is not read yet");
}

}  // namespace tessary
