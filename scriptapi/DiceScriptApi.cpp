// Script family: random numbers: the class "cDice". Scripts make their own generators
// with cDice(); each is owned by its Lua object and destroyed by the collector. It is
// not the engine's global generator. A roll takes at most 65536 dice.
#include <luabind/luabind.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

#include "foundation/CheckedMath.h"
#include "foundation/Dice.h"
#include "scriptapi/ScriptApiRegistrations.h"

namespace {

// Any Lua number seeds: its integer part taken modulo 2^32 (NaN seeds 0).
void SeedWith(cDice& dice, double seed) {
  double value = std::isfinite(seed) ? std::fmod(std::trunc(seed), 4294967296.0) : 0.0;
  if (value < 0.0) value += 4294967296.0;
  dice.Seed(static_cast<int>(checked::FloatToInteger<uint32_t>(value)));
}

int Percentile(cDice& dice) { return dice.Roll(1, 100, 0); }

// A roll's work grows with its count of dice: a script rolls at most this many at once
// (more is a script error), so that one call cannot stall the game for minutes.
constexpr int kMostDice = 65536;

int Roll(cDice& dice, int count, int sides, int bonus) {
  if (count > kMostDice)
    throw std::invalid_argument("cDice:Roll: " + std::to_string(count) +
                                " dice; at most 65536 are rolled at once");
  return dice.Roll(count, sides, bonus);
}

}  // namespace

void RegisterDiceScriptApi(lua_State* L) {
  using namespace luabind;
  module(L)[class_<cDice>("cDice")
                .def(constructor<>())
                .def("Seed", static_cast<void (cDice::*)()>(&cDice::Seed))
                .def("Seed", &SeedWith)
                .def("Roll", &Roll)
                .def("Roll", static_cast<int (cDice::*)(int)>(&cDice::Roll))
                .def("Range", &cDice::Range)
                .def("Percentile", &Percentile)
                .def("Fraction", &cDice::Fraction)
                .def("RandxDWORD", &cDice::RandxDWORD)
                .def("Gaussian", static_cast<float (cDice::*)(float, float)>(&cDice::Gaussian))
                .def("Gaussian",
                     static_cast<float (cDice::*)(float, float, float, float)>(&cDice::Gaussian))
                .def("GaussianApprox",
                     static_cast<float (cDice::*)(float, float)>(&cDice::GaussianApprox))
                .def("GaussianApprox", static_cast<float (cDice::*)(float, float, float, float)>(
                                           &cDice::GaussianApprox))];
}
