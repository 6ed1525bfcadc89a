#pragma once
// The decoding of narrow text that cString applies, for callers that decode into
// memory of their own.

// Decodes narrow text as cString does (UTF-8 when the bytes are valid UTF-8, else one
// unit per byte) into out, which has room for length units; returns the units written.
int xDecodeNarrow(const char* text, int length, char16_t* out);
