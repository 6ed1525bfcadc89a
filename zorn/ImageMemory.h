#pragma once
// Image memory estimates: what the texture and bitmap caches charge an image before and
// while loading it, read from the file's header without decoding: width x height x 4
// bytes for PNG and JPEG, the file's length for DDS. Extensions compare without regard
// to case. A JPEG's size is read from its frame header, whatever kind of frame
// (baseline, progressive, lossless) and whatever segments (JFIF, Exif) come before it.
//
// The bytes are data files: every read is bounded by the length, a PNG header shorter
// than 24 bytes estimates to 0, and products are computed in 64 bits and held at
// 0xFFFFFFFF so that a crafted header can not wrap to a small charge.

#include <cstdint>

#include "foundation/DataFileName.h"
#include "foundation/String.h"

// What xGetImageMemorySize learnt of an image's files on its way, for a loader of the
// same image right after it, so that it need not search again. Each flag is false when the
// probe did not ask.
struct ImageFileFacts {
  cDataFileName name;        // the image's name prepared for opening (empty: not prepared)
  bool nameNowhere = false;  // the name is on the archive search path in no letter case
  bool ddsAsked = false;     // xFileExists was asked about the "dds" alternative:
  bool ddsExists = false;    // its answer,
  bool ddsNowhere = false;   // and whether the search path holds it in no letter case
};

// The longest image file the texture loaders and the JPEG estimate read (the bitmap cache
// reads up to its budget): 128 MB, the bitmap cache's default budget. A longer JPEG is
// estimated at five bytes for each of its bytes, unread, which no cache takes.
constexpr int64_t kMaxImageFileBytes = int64_t(128) << 20;

// 0 when the file can not be estimated. A missing file is estimated by its "dds"
// alternative when that exists.
uint32_t xGetImageMemorySize(const cString& name, ImageFileFacts* facts = nullptr);
// 0 for an unknown extension; the name only selects the format.
uint32_t xGetImageMemorySizeFromData(const cString& name, const void* data, uint32_t length);
// The frame size of a JPEG file: the first start-of-frame segment, found by walking the
// segments from the start of the image to the first scan. The outputs are untouched when
// it answers false.
bool xReadJpegSize(const uint8_t* data, uint32_t length, int& height, int& width);
