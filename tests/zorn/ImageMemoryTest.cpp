#include "zorn/ImageMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>

#include "foundation/Debug.h"
#include "tests/zorn/ZornTestSupport.h"

namespace {

using zorntest::Bytes;

// A JFIF file whose only segment after APP0 is a frame header of the marker given.
Bytes JfifWithFrame(uint8_t marker, int width, int height) {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  out.resize(4 + 16, 0);  // the APP0 segment: 16 bytes from its length field
  const Bytes frame = {0xFF,
                       marker,
                       0x00,
                       0x11,
                       0x08,
                       uint8_t(height >> 8),
                       uint8_t(height),
                       uint8_t(width >> 8),
                       uint8_t(width),
                       0x03};
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

// A PNG signature and IHDR header of the size given (nothing after it).
Bytes PngHeader(uint32_t width, uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
  }
  return out;
}

class ImageMemoryTest : public ::testing::Test {
 protected:
  zorntest::ScratchFolder m_folder;
};

TEST_F(ImageMemoryTest, FilesAreEstimatedFromTheirHeaders) {
  const Bytes dds = zorntest::Dds(16, 8);
  zorntest::WriteFile("a.png", zorntest::Png(256, 256));
  zorntest::WriteFile("b.jpg", zorntest::Jpeg(1024, 768));
  zorntest::WriteFile("c.dds", dds);
  zorntest::WriteFile("D.PNG", zorntest::Png(2, 3));
  zorntest::WriteFile("e.jpeg", JfifWithFrame(0xC0, 10, 20));
  zorntest::WriteFile("progressive.jpg", JfifWithFrame(0xC2, 10, 20));
  Bytes exif = zorntest::Jpeg(8, 8);
  exif[3] = 0xE1;
  zorntest::WriteFile("exif.jpg", exif);
  zorntest::WriteFile("only.dds", dds);
  struct Case {
    const char16_t* name;
    uint32_t bytes;
  };
  const Case cases[] = {
      {u"a.png", 262144u},
      {u"b.jpg", 3145728u},
      {u"c.dds", uint32_t(dds.size())},
      {u"D.PNG", 24u},
      {u"e.jpeg", 800u},
      {u"progressive.jpg", 800u},
      {u"exif.jpg", 256u},                  // no JFIF segment: the frame is found all the same
      {u"only.png", uint32_t(dds.size())},  // missing, but its "dds" alternative exists
      {u"gone.png", 0u},
  };
  cDebugOutputCapture capture;
  for (const Case& c : cases) EXPECT_EQ(xGetImageMemorySize(c.name), c.bytes) << cString(c.name);
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

// The estimate reads a PNG's header and a JPEG whole: a JPEG longer than an image file
// may be is estimated at five bytes for each of its bytes, unread (more than any cache
// takes), and the lengths keep all their bits.
TEST_F(ImageMemoryTest, LongFilesAreEstimatedUnreadFromTheirLength) {
  const int64_t longest = kMaxImageFileBytes;
  const struct {
    const char* name;
    Bytes start;
    int64_t length;
    uint32_t estimate;
  } cases[] = {
      {"long.jpg", zorntest::Jpeg(8, 8), longest + 1, uint32_t((longest + 1) * 5)},
      {"huge.jpg", zorntest::Jpeg(8, 8), int64_t(4) << 30, 0xFFFFFFFFu},
      {"padded.png", zorntest::Png(8, 8), int64_t(4) << 30, 256u},
      {"huge.dds", zorntest::Dds(8, 8), (int64_t(4) << 30) + 7, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zorntest::WriteFile(c.name, c.start);
    ASSERT_EQ(truncate(c.name, off_t(c.length)), 0);  // sparse
    EXPECT_EQ(xGetImageMemorySize(cString(c.name)), c.estimate);
  }
}

TEST_F(ImageMemoryTest, ShortPngAndUnknownFormatsReportAndEstimateZero) {
  Bytes shortPng = PngHeader(4, 4);
  shortPng.resize(20);
  zorntest::WriteFile("short.png", shortPng);
  zorntest::WriteFile("x.tga", "targa");
  cDebugOutputCapture capture;
  EXPECT_EQ(xGetImageMemorySize(u"short.png"), 0u);
  EXPECT_TRUE(capture.Contains("ASSERT FAILED: res==required_bytes"));
  capture.Clear();
  EXPECT_EQ(xGetImageMemorySize(u"x.tga"), 0u);
  EXPECT_TRUE(capture.Contains("Unknown image format"));
}

TEST_F(ImageMemoryTest, DataIsEstimatedByTheNamesExtension) {
  const Bytes png = PngHeader(640, 480);
  const Bytes jpeg = JfifWithFrame(0xC0, 300, 2);
  const Bytes huge = PngHeader(0xFFFFFFFFu, 0xFFFFFFFFu);
  const Bytes wraps = PngHeader(0x10000u, 0x4000u);  // 2^32 bytes: 0 in 32 bits
  struct Case {
    const char16_t* name;
    const Bytes* data;
    uint32_t length;
    uint32_t bytes;
  };
  const Case cases[] = {
      {u"a.png", &png, uint32_t(png.size()), 1228800u},
      {u"a.PNG", &png, 23u, 0u},  // shorter than the header
      {u"a.jpg", &jpeg, uint32_t(jpeg.size()), 2400u},
      {u"a.jpeg", &jpeg, uint32_t(jpeg.size()) - 2, 0u},  // the frame size runs past the end
      {u"a.dds", &png, 7u, 7u},
      {u"a.bmp", &png, uint32_t(png.size()), 0u},
      {u"huge.png", &huge, uint32_t(huge.size()), 0xFFFFFFFFu},
      {u"wraps.png", &wraps, uint32_t(wraps.size()), 0xFFFFFFFFu},
  };
  cDebugOutputCapture capture;
  for (const Case& c : cases) {
    // A copy of exactly the length given, so a read past it is caught.
    const Bytes exact(c.data->begin(), c.data->begin() + c.length);
    EXPECT_EQ(xGetImageMemorySizeFromData(c.name, exact.data(), c.length), c.bytes)
        << cString(c.name);
  }
  EXPECT_EQ(capture.CountAsserts(), 0);
}

// Every kind of frame gives its size, whatever segments come before it; the frame header
// must come before the first scan.
TEST(ReadJpegSizeTest, EveryKindOfFrameGivesItsSize) {
  const Bytes start = {0xFF, 0xD8};
  // A segment of that marker with `bytes` bytes after its length field.
  auto segment = [](uint8_t marker, size_t bytes) {
    Bytes out = {0xFF, marker, uint8_t((bytes + 2) >> 8), uint8_t(bytes + 2)};
    out.resize(out.size() + bytes, 0x55);
    return out;
  };
  auto frame = [](uint8_t marker) {
    return Bytes{0xFF, marker, 0x00, 0x11, 0x08, 0x01, 0x00, 0x02, 0x00, 0x03};  // 512 x 256
  };
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const Bytes exif = segment(0xE1, 3000);  // an Exif APP1 of a camera, with its thumbnail
  const struct {
    const char* what;
    Bytes bytes;
    bool found;
  } cases[] = {
      {"baseline", join({start, frame(0xC0)}), true},
      {"extended", join({start, frame(0xC1)}), true},
      {"progressive", join({start, segment(0xE0, 14), frame(0xC2)}), true},
      {"lossless", join({start, frame(0xC3)}), true},
      {"arithmetic progressive", join({start, frame(0xCA)}), true},
      {"after Exif, tables and a comment",
       join({start, exif, segment(0xDB, 67), segment(0xC4, 30), segment(0xCC, 4), segment(0xFE, 10),
             frame(0xC2)}),
       true},
      {"after fill bytes and a restart marker",
       join({start, Bytes{0xFF, 0xFF, 0xFF}, Bytes{0xFF, 0xD0}, frame(0xC0)}), true},
      {"tables are not frames", join({start, segment(0xC4, 9), segment(0xC8, 9)}), false},
      {"a scan before any frame", join({start, segment(0xDA, 12), frame(0xC0)}), false},
      {"the end before any frame", join({start, Bytes{0xFF, 0xD9}, frame(0xC0)}), false},
      {"an empty segment", join({start, segment(0xE0, 0), frame(0xC0)}), true},
      {"a length of 1", join({start, Bytes{0xFF, 0xE0, 0x00, 0x01}, frame(0xC0)}), false},
      {"not a JPEG", join({Bytes{0xFF, 0xD9}, frame(0xC0)}), false},
  };
  for (const auto& c : cases) {
    int height = -1;
    int width = -1;
    EXPECT_EQ(xReadJpegSize(c.bytes.data(), uint32_t(c.bytes.size()), height, width), c.found)
        << c.what;
    EXPECT_EQ(height, c.found ? 256 : -1) << c.what;
    EXPECT_EQ(width, c.found ? 512 : -1) << c.what;
  }
}

TEST(ReadJpegSizeTest, StopsWithoutReadingPastTheData) {
  const Bytes full = JfifWithFrame(0xC0, 300, 200);
  for (size_t length = 0; length <= full.size(); ++length) {
    const Bytes cut(full.begin(), full.begin() + length);
    int height = -1;
    int width = -1;
    const bool found =
        xReadJpegSize(cut.empty() ? nullptr : cut.data(), uint32_t(length), height, width);
    EXPECT_EQ(found, length >= 29) << length;  // the marker at 20 needs bytes up to 28
    EXPECT_EQ(height, found ? 200 : -1);
    EXPECT_EQ(width, found ? 300 : -1);
  }
  // A segment that points at something other than a marker ends the search.
  Bytes broken = full;
  broken[20] = 0x12;
  int height = 0;
  int width = 0;
  EXPECT_FALSE(xReadJpegSize(broken.data(), uint32_t(broken.size()), height, width));
}

}  // namespace
