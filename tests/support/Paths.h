#pragma once

// Where the tests find committed data (the demo folder) and the programs they start.
// The paths live in one generated source (Paths.cpp.in), so the test sources themselves
// do not depend on where the tree is checked out or built, and a clone at another path
// still finds them in the compiler cache.
namespace vantrelltest {
// The source folder of this build.
const char* SourceDir();
// The game executable.
const char* GameProgram();
// tests/net's peer program.
const char* NetPeerProgram();
// tests/compat/session's program that holds the session lock.
const char* SessionLockProbeProgram();
}  // namespace vantrelltest
