#pragma once
// Limits on the images that texture loading decodes. Image files are data from outside:
// a few bytes of header can declare an image of gigabytes, so the declared size is
// checked against these limits before anything is decoded, and a file whose body is
// shorter than its header declares is refused.

#include <cstdint>

namespace plat::d3dx9 {

// Longest side of an image, in pixels.
constexpr unsigned kMaxImageSide = 8192;
// Pixels an image may declare in all (every face of a cube counted) unless set otherwise:
// a plane as large as the longest side allows on both (256 MB decoded), and so a sky box
// of up to 3,344 pixels a face (a 2048 one takes 25 million). A cube may repeat one flat
// image on every face, so the budget, not the side, bounds what its decode costs.
constexpr std::uint64_t kDefaultImagePixelBudget = std::uint64_t(kMaxImageSide) * kMaxImageSide;

// The pixel budget of the images loaded from now on (0 restores the default).
void SetImagePixelBudget(std::uint64_t pixels);
std::uint64_t ImagePixelBudget();

}  // namespace plat::d3dx9
