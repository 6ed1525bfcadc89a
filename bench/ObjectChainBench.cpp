// What it costs to grow a chain of game objects, the shapes a script builds a family
// tree or a linked trail in. Each shape is grown to N links (2,000, 4,000, 8,000 and
// 16,000 by default, or the sizes given) and prints ms of the AddChild calls alone with
// the ratio to the smallest size: a cost linear in the size doubles with it.
//   bottom: each link, a small object with one child of its own, is added below the
//           deepest link (the parent's ancestry grows, the child's subtree stays small);
//   top:    the chain so far is added under a new object (the child's subtree grows, the
//           parent has no ancestry);
//   moved:  each new link is added below the deepest, then moved from there to the top
//           and back (both walks could grow; the shorter decides).
// Nothing here is a test.
#include <time.h>

#include <boost/intrusive_ptr.hpp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BareObjects.h"

namespace {

typedef boost::intrusive_ptr<GameObject> Object;

double ThreadMs() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds of this thread's time that f takes.
template <class F>
double Timed(F f) {
  const double start = ThreadMs();
  f();
  return ThreadMs() - start;
}

double GrowAtTheBottom(int links) {
  Object top(new bench::Plain), bottom = top;
  double spent = 0;
  for (int i = 0; i < links; ++i) {
    Object link(new bench::Plain);
    link->AddChild(Object(new bench::Plain));
    spent += Timed([&] { bottom->AddChild(link); });
    bottom = link;
  }
  return spent;
}

double GrowAtTheTop(int links) {
  Object top(new bench::Plain);
  double spent = 0;
  for (int i = 0; i < links; ++i) {
    Object above(new bench::Plain);
    spent += Timed([&] { above->AddChild(top); });
    top = above;
  }
  return spent;
}

double MoveUpAndDown(int links) {
  Object top(new bench::Plain), first(new bench::Plain), bottom = first;
  top->AddChild(first);
  double spent = 0;
  for (int i = 0; i < links; ++i) {
    Object link(new bench::Plain);
    link->AddChild(Object(new bench::Plain));
    spent += Timed([&] {
      bottom->AddChild(link);
      top->AddChild(link);
      bottom->AddChild(link);
    });
    bottom = link;
  }
  return spent;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {2000, 4000, 8000, 16000};
  struct Shape {
    const char* name;
    double (*grow)(int);
  };
  const Shape shapes[] = {
      {"bottom", GrowAtTheBottom}, {"top", GrowAtTheTop}, {"moved", MoveUpAndDown}};
  for (const Shape& shape : shapes) {
    double first = 0;
    for (int size : sizes) {
      const double ms = shape.grow(size);
      if (first == 0) first = ms > 0 ? ms : 1e-9;
      std::printf("%-6s %6d links: %9.2f ms of AddChild (x%.1f of %d)\n", shape.name, size, ms,
                  ms / first, sizes.front());
    }
  }
  return 0;
}
