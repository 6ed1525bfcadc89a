#pragma once

// Where the tests find committed data (the demo folder): the source folder of the
// build. The path lives in one generated source (SourceDir.cpp.in), so the test
// sources themselves do not depend on where the tree is checked out and a clone at
// another path still finds them in the compiler cache.
namespace vantrelltest {
const char* SourceDir();
}  // namespace vantrelltest
