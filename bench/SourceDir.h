#pragma once

// The source folder of this build, where the benchmarks read the demo's data. It lives in
// one generated source (SourceDir.cpp.in), so the benchmarks' own sources do not depend
// on where the tree is checked out and a clone at another path finds them in the compiler
// cache.
namespace bench {
const char* SourceDir();
}  // namespace bench
