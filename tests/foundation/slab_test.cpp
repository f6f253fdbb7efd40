/*
 * Tests that symmetry operators parsed from coordinate triplets come back with the expected
 * rotation and translation parts, and that mkslab derives the expected slab limits and grid counts
 * from them. Each test builds a crystal array with the symmetry helper. The helper stores a
 * lattice code, the identity and the listed operators, and derives LY from the number of slots
 * filled. The array and LY go through spaceGroupOf into mkslab, and the tests check the lower and
 * upper limits and the x, y and z counts of the resulting grid.
 */
#include "foundation/slab.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace suite {
namespace {

// A symmetry operator from its coordinate triplet, e.g. "-x+1/2,y-x,z+1/3".
SymOp parseOp(const std::string& text) {
  // Translations are added to with +=, so every row starts from SymOp's default value, and matrix
  // entries not named in the text keep that default.
  SymOp op;
  int row = 0;
  size_t i = 0;
  // The loop is allowed to reach i == size, so the end of the text closes the last row just as a
  // comma does; row < 3 stops it after three rows.
  while (i <= text.size() && row < 3) {
    if (i == text.size() || text[i] == ',') {
      ++row;
      ++i;
      continue;
    }
    // A sign applies only to the term after it; an unsigned term counts as positive.
    float sign = 1.0f;
    if (text[i] == '+' || text[i] == '-') {
      sign = text[i] == '-' ? -1.0f : 1.0f;
      ++i;
    }
    const char c = text[i];
    if (c == 'x' || c == 'y' || c == 'z') {
      // R is stored row-major, so the index is 3 × row plus 0, 1 or 2 for x, y, z; "-y" in the
      // first row sets R[1] to -1.
      op.R[static_cast<size_t>(3 * row + (c - 'x'))] = sign;
      ++i;
    } else {
      char* end = nullptr;
      // A fraction such as "1/3" is read as 1, and then the denominator 3 divides it; "-x+1/2"
      // thus gives T[0] = 0.5.
      float value = std::strtof(text.c_str() + i, &end);
      i = static_cast<size_t>(end - text.c_str());
      if (i < text.size() && text[i] == '/') {
        const float denominator = std::strtof(text.c_str() + i + 1, &end);
        i = static_cast<size_t>(end - text.c_str());
        value = value / denominator;
      }
      op.T[static_cast<size_t>(row)] += sign * value;
    }
  }
  return op;
}

// A crystal array with the lattice code and the identity followed by the given operators.
struct Symmetry {
  // An LY of 21 is what identity alone gives, matching the value that symmetry() computes for an
  // empty list.
  CrystalArray A{600};
  int32_t LY = 21;
};

Symmetry symmetry(float latticeCode, const std::vector<std::string>& ops) {
  Symmetry s;
  s.A(20) = latticeCode;
  // The identity always takes slot 1, and the given operators fill slots 2 onward in order.
  s.A.setSymOp(1, parseOp("x,y,z"));
  int32_t i = 1;
  for (const auto& text : ops) s.A.setSymOp(++i, parseOp(text));
  // i is the last slot filled, so each operator adds 12: identity alone gives 21, and one extra
  // operator gives 33.
  s.LY = 12 * i + 9;
  return s;
}

TEST(SlabOperatorParser, ReadsRowsAndTranslations) {
  // r(i, j) is indexed from 1, so r(1, 2) reads R[1], the -y of the first row.
  const SymOp op = parseOp("-y+1/2,x-y,z+0.25");
  EXPECT_EQ(op.r(1, 2), -1.0f);
  EXPECT_EQ(op.r(2, 1), 1.0f);
  EXPECT_EQ(op.r(2, 2), -1.0f);
  EXPECT_EQ(op.r(3, 3), 1.0f);
  EXPECT_EQ(op.T[0], 0.5f);
  EXPECT_EQ(op.T[1], 0.0f);
  EXPECT_EQ(op.T[2], 0.25f);
}

TEST(Mkslab, IdentityAloneGivesTheLatticeRepeat) {
  struct Case { float code; float upper; };
  const Case cases[] = {
      {1.0f, 1.0f}, {-1.0f, 1.0f}, {-7.0f, 1.0f}, {7.0f, 1.0f},   // P, R, C
      {-2.0f, 0.5f}, {-4.0f, 0.5f}, {-5.0f, 0.5f}, {-6.0f, 0.5f},  // I, F, A, B
      {-3.0f, 0.3333333f},                                         // R on hexagonal axes
      {8.0f, 1.0f}, {0.0f, 1.0f},                                  // any other value
      {-6.9f, 0.5f}, {1.9f, 1.0f}, {-3.5f, 0.3333333f},           // magnitude truncated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // With no operators beyond the identity, the upper limit depends only on the lattice code.
    const Symmetry s = symmetry(c.code, {});
    const SlabGrid g = mkslab(spaceGroupOf(s.A, s.LY), 10, 10, 10.0f);
    EXPECT_EQ(g.lower, 0.0f);
    EXPECT_EQ(g.upper, c.upper);
  }
}

TEST(Mkslab, OperatorsBehindLYAreNotSeen) {
  Symmetry s = symmetry(1.0f, {"-x,-y,-z"});
  // With LY = 33, the inversion in slot 2 is read and halves the repeat. Any of the smaller LY
  // values hides that operator.
  EXPECT_EQ(mkslab(spaceGroupOf(s.A, s.LY), 10, 10, 10.0f).upper, 0.5f);
  EXPECT_EQ(mkslab(spaceGroupOf(s.A, 21), 10, 10, 10.0f).upper, 1.0f);   // identity only
  EXPECT_EQ(mkslab(spaceGroupOf(s.A, 9), 10, 10, 10.0f).upper, 1.0f);    // LY below 33
  EXPECT_EQ(mkslab(spaceGroupOf(s.A, -1), 10, 10, 10.0f).upper, 1.0f);   // no operators at all
}

TEST(Mkslab, SlabLimitsFromTheOperators) {
  struct Case {
    const char* what;
    float code;
    std::vector<std::string> ops;
    float lower, upper;
  };
  // These cases show that z translations of 0.04 or 0.96 leave the repeat at 1, and one of 0.06
  // sets it. Operators whose z row takes x or y are passed over.
  const Case cases[] = {
      {"inversion, P", 1.0f, {"-x,-y,-z"}, 0.0f, 0.5f},
      {"inversion, I", -2.0f, {"-x,-y,-z"}, 0.0f, 0.25f},
      {"inversion, R hexagonal", -3.0f, {"-x,-y,-z"}, 0.0f, 0.3333333f / 2.0f},
      {"three operators of the example", 1.0f,
       {"-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 0.0f, 0.25f},
      {"twofold with translation alone", 1.0f, {"-x,y+1/2,-z+1/2"}, 0.25f, 0.75f},
      {"twofold with translation, I", -2.0f, {"-x,y,-z+1/2"}, 0.0f, 0.25f},
      {"proper z axis 1/2", 1.0f, {"-x,-y,z+1/2"}, 0.0f, 0.5f},
      {"translation 0.06 is a repeat", 1.0f, {"x,y,z+0.06"}, 0.0f, 0.06f},
      {"translation 0.04 is ignored", 1.0f, {"x,y,z+0.04"}, 0.0f, 1.0f},
      {"translation 0.96 is ignored", 1.0f, {"x,y,z+0.96"}, 0.0f, 1.0f},
      {"translation -0.04 is ignored", 1.0f, {"-y,x,z-0.04"}, 0.0f, 1.0f},
      {"0.04 from q0 is ignored", -2.0f, {"-x,-y,z+0.54"}, 0.0f, 0.5f},
      {"z from y is skipped", 1.0f, {"z,x,y+1/2"}, 0.0f, 1.0f},
      {"z from x is skipped", 1.0f, {"y,z,-x"}, 0.0f, 1.0f},
      {"C-centred keeps q0 = 1", -7.0f, {"-x,-y,z+1/2"}, 0.0f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Symmetry s = symmetry(c.code, c.ops);
    const SlabGrid g = mkslab(spaceGroupOf(s.A, s.LY), 10, 10, 10.0f);
    // The offset 99.5 in the distance from a whole number keeps steps of 7.6e-6.
    EXPECT_NEAR(g.lower, c.lower, 1e-5f);
    EXPECT_NEAR(g.upper, c.upper, 1e-5f);
  }
}

TEST(Mkslab, ScrewTranslationsGiveASixthWithoutTurningZOver) {
  const Symmetry s = symmetry(-1.0f, {"-y,x-y,z+1/3", "-x+y,-x,z+2/3", "-x,-y,z+1/2",
                                      "y,-x+y,z+5/6", "x-y,x,z+1/6"});
  // The expected count here is NINT(60 × 1/6) + 1 = 11.
  const SlabGrid g = mkslab(spaceGroupOf(s.A, s.LY), 40, 40, 60.0f);
  EXPECT_EQ(g.lower, 0.0f);
  EXPECT_NEAR(g.upper, 1.0f / 6.0f, 1e-5f);  // the upper limit is q, not q/2
  EXPECT_EQ(g.zCount, 11);                    // NINT(60/6) + 1
}

TEST(Mkslab, SkippingThresholdOnTheZRow) {
  // |R31| + |R32| of 0.09 keeps the operator, 0.11 skips it.
  Symmetry s = symmetry(1.0f, {"x,y,z+1/2"});
  SymOp op = s.A.symOp(2);
  // R[6] and R[7] are the z row's x and y entries. Their magnitudes sum to 0.09 here, so the screw
  // half-translation still gives 0.5.
  op.R[6] = 0.05f;
  op.R[7] = -0.04f;
  s.A.setSymOp(2, op);
  EXPECT_EQ(mkslab(spaceGroupOf(s.A, s.LY), 10, 10, 10.0f).upper, 0.5f);
  op.R[6] = 0.06f;
  // The magnitudes now sum to 0.11, so the operator is skipped and the repeat stays 1.
  op.R[7] = -0.05f;
  s.A.setSymOp(2, op);
  EXPECT_EQ(mkslab(spaceGroupOf(s.A, s.LY), 10, 10, 10.0f).upper, 1.0f);
}

TEST(Mkslab, XAndYCountsArePowersOfTwoAtLeastTwo) {
  const Symmetry s = symmetry(-1.0f, {});
  struct Case { int32_t target, count; };
  // The cases expect counts rounded up to a power of two, with at least 2. Targets above 2^30 stay
  // at 2^30, and the other axis's target of 3 gives 4.
  const Case cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 4}, {37, 64}, {64, 64},
                        {65, 128}, {1 << 30, 1 << 30}, {(1 << 30) + 1, 1 << 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const SlabGrid g = mkslab(spaceGroupOf(s.A, s.LY), c.target, 3, 10.0f);
    EXPECT_EQ(g.xCount, c.count);
    EXPECT_EQ(g.yCount, 4);
    const SlabGrid h = mkslab(spaceGroupOf(s.A, s.LY), 3, c.target, 10.0f);
    EXPECT_EQ(h.yCount, c.count);
  }
}

TEST(Mkslab, ZCountFromExtentAndDensity) {
  const Symmetry p1 = symmetry(-1.0f, {});
  // Each case gives NINT(density × extent) + 1: 100 × 1 + 1 = 101, and 10.4 gives 11.
  EXPECT_EQ(mkslab(spaceGroupOf(p1.A, p1.LY), 50, 50, 100.0f).zCount, 101);
  EXPECT_EQ(mkslab(spaceGroupOf(p1.A, p1.LY), 50, 50, 10.4f).zCount, 11);
  EXPECT_EQ(mkslab(spaceGroupOf(p1.A, p1.LY), 50, 50, 10.5f).zCount, 12);  // halves away from zero
  EXPECT_EQ(mkslab(spaceGroupOf(p1.A, p1.LY), 50, 50, 0.4f).zCount, 1);    // a slab thinner than a step
  const Symmetry i1 = symmetry(-2.0f, {"-x,-y,-z"});          // extent 0.25
  EXPECT_EQ(mkslab(spaceGroupOf(i1.A, i1.LY), 8, 16, 30.0f).zCount, 9);     // NINT(7.5) + 1
  // mirtane's base count: the product 3 x extent first, then times lmax.
  EXPECT_EQ(mkslab(spaceGroupOf(i1.A, i1.LY), 8, 16, 10.0f, 3.0f).zCount, 9);  // NINT(0.75 x 10) + 1
}

TEST(Mkslab, EqualAxesRule) {
  // (x, z, y): y depends on z; z depends on y, so the slab rule skips it.
  struct Case {
    const char* what;
    float code;
    std::vector<std::string> ops;
    int32_t xTarget, yTarget;
    float density;
    int32_t zCount;
  };
  // Case one: the plain count would be NINT(10 × 0.5) + 1 = 6. With equal x and y counts of 64 it
  // becomes 64 × 0.5 + 1 = 33. Case four gives 4 × 0.375 = 1.5, truncated, so 2. The last three
  // cases keep the plain 6.
  const Case cases[] = {
      {"worked example: extent 0.5, J = 12", -2.0f, {"x,z,y"}, 37, 64, 10.0f, 33},
      {"extent 1, J = 24", -1.0f, {"x,z,y"}, 64, 64, 10.0f, 65},
      {"extent 0.25, J = 6", -2.0f, {"x,z,y", "-x,-y,-z"}, 64, 64, 10.0f, 17},
      {"extent 0.375, J = 9, truncated", -1.0f, {"x,-z,y", "-x,-y,z+3/8"}, 4, 4, 10.0f, 2},
      {"extent 1/3, J = 8 keeps the base", -3.0f, {"x,z,y"}, 64, 64, 30.0f, 11},
      {"counts differ", -2.0f, {"x,z,y"}, 64, 32, 10.0f, 6},
      {"no operator with y from z", -2.0f, {"y,x,z"}, 64, 64, 10.0f, 6},
      {"the identity stands first", -2.0f, {}, 64, 64, 10.0f, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Symmetry s = symmetry(c.code, c.ops);
    EXPECT_EQ(mkslab(spaceGroupOf(s.A, s.LY), c.xTarget, c.yTarget, c.density).zCount, c.zCount);
  }
}

TEST(Mkslab, EqualAxesRuleTakesYFromZByTheRoundedElement) {
  // R23 = 0.4 rounds to 0: no operator has y from z; R23 = 0.6 rounds to 1.
  Symmetry s = symmetry(-2.0f, {"x,y,z"});
  SymOp weak = s.A.symOp(2);
  // R[5] is the y row's z entry, r(2, 3).
  weak.R[5] = 0.4f;
  s.A.setSymOp(2, weak);
  EXPECT_EQ(mkslab(spaceGroupOf(s.A, s.LY), 64, 64, 10.0f).zCount, 6);
  weak.R[5] = 0.6f;
  s.A.setSymOp(2, weak);
  // Once rounded to 1, the entry triggers the rule, giving 64 × 0.5 + 1 = 33 as in the worked
  // example.
  EXPECT_EQ(mkslab(spaceGroupOf(s.A, s.LY), 64, 64, 10.0f).zCount, 33);
}

}  // namespace
}  // namespace suite
