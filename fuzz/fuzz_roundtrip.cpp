// Fuzz target: the writer's promise. An input that walks to its end (EOF) and
// whose model is not changed is written back byte for byte; a difference ends
// the run as a crash, naming the first offset where the bytes differ. Inputs
// that the writer says it cannot write whole (a record kept once per model,
// such as the hierarchy's or the owner form's, that a later chunk of its kind
// replaced: its notes name each chunk left out) are passed over.

#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzOneInput.h"
#include "writer/HodWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tessary::LoadOutcome outcome = tessary::fuzz::LoadFromMemory(data, size, tessary::LoadOptions{});
    if (!outcome.completed) return 0;
    const tessary::WrittenHod written = tessary::WriteHOD(*outcome.model);
    if (!written.notes.empty()) return 0;
    if (written.bytes.size() == size && std::equal(written.bytes.begin(), written.bytes.end(), data)) return 0;
    size_t at = 0;
    while (at < size && at < written.bytes.size() && written.bytes[at] == data[at]) ++at;
    std::fprintf(stderr, "writer: a file that walks to EOF is written otherwise: %zu bytes in, %zu out, first difference at offset %zu\n",
                 size, written.bytes.size(), at);
    std::abort();
}
