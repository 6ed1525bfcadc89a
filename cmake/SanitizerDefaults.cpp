// Built into every program of the sanitizer configuration (CMakeLists.txt): the
// AddressSanitizer runtime reads these options before ASAN_OPTIONS, which can still
// change them.
//
// intercept_tls_get_addr=0: the runtime's record of the blocks of thread-local storage
// that dlopen'ed libraries (the GL driver's code generator among them) take through
// __tls_get_addr guesses a block's size from the 16 bytes before it whenever the block
// starts 16 bytes past a page boundary, a header the C library stopped writing long ago.
// Those bytes are the runtime's own chunk header, so the leak check at exit scans a range
// such as 0x2b58 .. 0x1800003c5a and dies ("Tracer caught signal 11"), in whichever
// program the heap happens to lay out that way. Without the record, such blocks are
// still found as heap blocks, reached through the thread's vector of blocks.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
