/*
 * Encodes 16-bit samples in memory as a WAV or an Ogg Vorbis file. Both encoders take interleaved
 * samples with their channel count and rate and return the file's bytes. MakeWav writes its header
 * by hand with the small Put helpers, while MakeOgg drives libvorbis and libogg and collects
 * finished pages through PutPage. ToSample turns computed values into the samples both expect.
 */
#include "tools/SoundWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace soundtools {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

// Low half first, and Put16 puts the low byte first, so the result is little-endian.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The terminating zero is left out, as chunk names are exactly four bytes.
void PutText(std::vector<uint8_t>& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}

// Copied at once, because the page only points into the stream's own buffers, which later calls
// reuse.
void PutPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// The comment header of `made` (one vorbis_analysis_headerout wrote, with no comment) with
// `comment` as its one comment. It is written here: the library grows its packet 256 bytes
// at a time, which for a comment of megabytes takes minutes under the address sanitizer.
std::vector<uint8_t> CommentHeader(const ogg_packet& made, const std::string& comment) {
  const size_t vendorAt = 7;  // after the packet type and "vorbis"
  const uint8_t* bytes = made.packet;
  // The vendor text's length, little-endian. The copy below keeps everything up to the end of that
  // text, 11 bytes plus its length, and the comment count and comments are written anew after it.
  const size_t vendorBytes = size_t(bytes[vendorAt]) | size_t(bytes[vendorAt + 1]) << 8 |
                             size_t(bytes[vendorAt + 2]) << 16 | size_t(bytes[vendorAt + 3]) << 24;
  std::vector<uint8_t> out(bytes, bytes + vendorAt + 4 + vendorBytes);
  Put32(out, 1);
  Put32(out, uint32_t(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
  out.push_back(1);  // the framing bit
  return out;
}

}  // namespace

// Clamping comes first so the conversion cannot overflow. The scale is symmetric: -1 gives -32767,
// and 0.5 gives 16384.
int16_t ToSample(double value) {
  value = std::max(-1.0, std::min(1.0, value));
  return int16_t(std::lround(value * 32767.0));
}

std::vector<uint8_t> MakeWav(const Samples& samples) {
  const uint32_t dataBytes = uint32_t(samples.values.size() * 2);
  std::vector<uint8_t> out;
  PutText(out, "RIFF");
  // The size of what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
  // chunk's header, then the samples.
  Put32(out, 36 + dataBytes);
  PutText(out, "WAVE");
  PutText(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, uint32_t(samples.channels));
  Put32(out, uint32_t(samples.rate));
  // Bytes per second, then bytes per frame: 176400 and 4 for stereo at 44100.
  Put32(out, uint32_t(samples.rate * samples.channels * 2));
  Put16(out, uint32_t(samples.channels * 2));
  Put16(out, 16);
  PutText(out, "data");
  Put32(out, dataBytes);
  for (int16_t value : samples.values) Put16(out, uint16_t(value));
  return out;
}

// Returns no bytes when the encoder refuses the channels, rate or quality.
std::vector<uint8_t> MakeOgg(const Samples& samples, float quality, const std::string& tag) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, samples.channels, samples.rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x56414E54);
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  // Declared outside the branch because the packet points into it until the stream has taken the
  // data.
  std::vector<uint8_t> tagged;
  if (!tag.empty()) {
    tagged = CommentHeader(commentHeader, tag);
    commentHeader.packet = tagged.data();
    commentHeader.bytes = long(tagged.size());
  }
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  // Flushing puts the headers on finished pages, so the audio starts on a fresh one.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) PutPage(out, page);

  const size_t frames = samples.values.size() / size_t(samples.channels);
  const size_t step = 1024;
  bool done = false;
  for (size_t at = 0; !done;) {
    // For 2500 frames the counts are 1024, 1024, 452 and 0; the zero tells the encoder that the
    // input has ended.
    const size_t count = std::min(step, frames - at);
    if (count == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, int(count));
      for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < samples.channels; ++c)
          buffer[c][i] = samples.values[(at + i) * size_t(samples.channels) + size_t(c)] / 32768.0f;
      }
      vorbis_analysis_wrote(&dsp, int(count));
      at += count;
    }
    // Each write may complete several blocks or none, so everything ready is drained before more
    // input.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          PutPage(out, page);
          if (ogg_page_eos(&page)) done = true;
        }
      }
    }
    if (count == 0) done = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) PutPage(out, page);
  // Released in reverse order of setup; info goes last because the encoder state refers to it.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

}  // namespace soundtools
