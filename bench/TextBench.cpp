// Text through the engine: each frame queues 100 strings of 64 characters with colour
// codes in the demo's body font and draws them in the frame's sprite batch, at 1366x768
// with no vertical sync (30 warm-up frames, then FRAMES, 300, timed; a read-back of one
// pixel finishes the last). Then wraps a paragraph of about 600 characters into lines of
// 400 pixels for a second. Prints ms per frame, ms of queueing and drawing the texts,
// draw calls per frame, wrapped paragraphs per second and the renderer; ms to wrap a word
// of 5,000 and one of 20,000 colour codes before 200 letters (the ratio). Last, ms to add
// to the text library a text of 25,000 line-break escapes and one of 100,000 (the ratio).

#include <cstdio>
#include <string>
#include <vector>

#include "bench/EngineScene.h"
#include "foundation/TextLibrary.h"
#include "render2d/Font.h"
#include "render2d/OrinFontSystem.h"
#include "render2d/OrinSprite.h"

namespace {

constexpr int kWarmUp = 30;
constexpr int kStrings = 100;

// 64 characters, two of them colour codes (17 and 9 units): 38 drawn.
const char16_t kLine[] = u"{255,200,080,255}Score 12345 lines{default} cleared, level 17 of";

const char16_t kParagraph[] =
    u"The blocks fall in threes, each of a colour, and a row of one colour clears with a "
    u"flash; every cleared row brings the hero a little closer to the next level, where "
    u"new skills wait. {120,220,255,255}Conversations{default} between the rounds tell "
    u"what the falling blocks have to do with the old kingdom, and the choices made in "
    u"them change which pieces come next. Players who would rather fight each other can "
    u"join a game over the network: the rows one clears land as grey blocks on the "
    u"other's board, and the one whose board fills first loses the round. Saves keep the "
    u"hero's progress, the options keep the keys, and the music follows the tempo.";

}  // namespace

int main() {
  const int frames = bench::FramesFromEnvironment(300);
  bench::EngineScene scene;
  if (!scene.Open("text bench")) return 1;
  cOrinFontSystem* fonts = xGetFontSystem();
  if (!fonts->LoadFontFile(cString(u"English_eu/StartupFont.xml"))) {
    std::fprintf(stderr, "no demo font\n");
    return 1;
  }
  const cString line(kLine);
  double textMs = 0;
  auto frame = [&] {
    scene.BeginFrame();
    const bench::Clock::time_point start = bench::Clock::now();
    for (int i = 0; i < kStrings; ++i) fonts->DrawText(0, line, 20 + i % 3 * 440, 10 + i / 3 * 22);
    fonts->DrawBatchText();
    xGetSpriteBatcher()->EndBatch();
    textMs += bench::Milliseconds(bench::Clock::now() - start);
    scene.EndFrame();
  };
  for (int i = 0; i < kWarmUp; ++i) frame();
  scene.Finish();
  textMs = 0;
  const bench::Clock::time_point start = bench::Clock::now();
  for (int i = 0; i < frames; ++i) frame();
  scene.Finish();
  const double wallMs = bench::Milliseconds(bench::Clock::now() - start) / frames;
  const double text = textMs / frames;
  const double draws = scene.CountDraws(frame);

  cFont font(0);
  const cString paragraph(kParagraph);
  int wrapped = 0;
  size_t lines = 0;
  const bench::Clock::time_point wrapStart = bench::Clock::now();
  double elapsed = 0;
  while (elapsed < 1000.0) {
    std::vector<cString> out;
    font.WrapText(out, paragraph, 400, 0, false);
    lines = out.size();
    ++wrapped;
    elapsed = bench::Milliseconds(bench::Clock::now() - wrapStart);
  }
  std::printf(
      "text_bench strings=%d chars=%d frames=%d ms/frame=%.2f queue+draw=%.2fms draws/frame=%.0f "
      "paragraphs/s=%.0f (%zu lines of 400 px, %d characters) %s\n",
      kStrings, line.GetLength(), frames, wallMs, text, draws, wrapped * 1000.0 / elapsed, lines,
      paragraph.GetLength(), plat::d3d9::RendererName(scene.device()).c_str());
  double codesMs[2] = {0.0, 0.0};
  size_t codeLines = 0;
  for (int round = 0; round < 2; ++round) {
    std::u16string word;
    for (int i = 0; i < (round == 0 ? 5000 : 20000); ++i) word += u"{default}";
    word += std::u16string(200, u'W');
    std::vector<cString> out;
    const bench::Clock::time_point codesStart = bench::Clock::now();
    font.WrapText(out, cString(word), 400, 0, false);
    codesMs[round] = bench::Milliseconds(bench::Clock::now() - codesStart);
    codeLines = out.size();
  }
  std::printf(
      "text_bench colour codes wrapped: 5000 %.2f ms, 20000 %.2f ms (%.1f times; %zu lines)\n",
      codesMs[0], codesMs[1], codesMs[1] / codesMs[0], codeLines);
  fonts->UnloadAllFonts();

  double breaksMs[2] = {0.0, 0.0};
  for (int round = 0; round < 2; ++round) {
    std::u16string escapes;
    for (int i = 0; i < (round == 0 ? 25000 : 100000); ++i) escapes += u"\\n";
    const cString text(escapes);
    const bench::Clock::time_point breaksStart = bench::Clock::now();
    TextLibrary::GetInstance()->AddString(cString(round == 0 ? "breaks" : "more breaks"), text);
    breaksMs[round] = bench::Milliseconds(bench::Clock::now() - breaksStart);
  }
  std::printf("text_bench line-break escapes added: 25000 %.2f ms, 100000 %.2f ms (%.1f times)\n",
              breaksMs[0], breaksMs[1], breaksMs[1] / breaksMs[0]);
  return 0;
}
