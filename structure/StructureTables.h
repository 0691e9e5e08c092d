#pragma once

namespace tessary {

// What the structure readers (hierarchy, lights, markers, dock paths, glow,
// collision, bounded parts, owner) keep of a load.
struct StructureTables {};

}  // namespace tessary
