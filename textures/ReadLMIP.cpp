#include "textures/ReadLMIP.h"

namespace tessary {

// Not read yet: takes the first id as a foreign chunk, as a file without
// textures does.
void ReadLMIP(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadLMIP");
    ctx.fileNo.PeekReadId();
}

}  // namespace tessary
