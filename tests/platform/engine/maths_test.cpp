/*
 * Pins down the numeric conventions of the engine's rotations, scalar helpers, vectors and
 * colours. Quarter turns are compared exactly, since headings built from them must not drift,
 * while general angles get a tolerance or are compared as rotations. Edge inputs such as a zero
 * direction, an empty range or malformed colour text have fixed results here that callers can
 * depend on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/color.h"
#include "platform/engine/mathf.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"

namespace platform::engine {
namespace {

TEST(QuaternionTest, QuarterTurnYawsReadBackBitForBit) {
  for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f, 360.0f, -90.0f, 450.0f}) {
    Quaternion q = Quaternion::Euler(0, yaw, 0);
    // The first fmod keeps the sign, so 360 is added before the second: -90 becomes 270, and 450
    // becomes 90, then 450, then 90 again.
    float expected = std::fmod(std::fmod(yaw, 360.0f) + 360.0f, 360.0f);
    EXPECT_EQ(q.EulerAngles().y, expected) << yaw;
    EXPECT_EQ(q.Yaw(), expected) << yaw;
    EXPECT_EQ(q.EulerAngles().x, 0.0f);
    EXPECT_EQ(q.EulerAngles().z, 0.0f);
  }
}

TEST(QuaternionTest, ComposedQuarterTurnsStayExact) {
  Quaternion q90 = Quaternion::Euler(0, 90, 0);
  Quaternion q = Quaternion::identity();
  // The fourth turn wraps from 270 to 0 instead of reading 360, and the fifth starts the circle
  // over.
  const float expected[] = {90, 180, 270, 0, 90};
  for (float e : expected) {
    q = q * q90;
    EXPECT_EQ(q.Yaw(), e);
    EXPECT_TRUE(q.Equals(Quaternion::Euler(0, e, 0))) << e << " " << q.ToString();
  }
}

// A quaternion and its negation are the same rotation, so one sign is chosen. For 270 degrees the
// half angle is 135, giving w = -0.707 and y = 0.707; flipping to w >= 0 leaves y negative, which
// tells it apart from 90.
TEST(QuaternionTest, CanonicalSignKeepsNinetyAndTwoSeventyApart) {
  Quaternion a = Quaternion::Euler(0, 90, 0);
  Quaternion b = Quaternion::Euler(0, 270, 0);
  EXPECT_FALSE(a == b);
  EXPECT_GE(b.w, 0.0f);
  // Same rotation reached with the other sign comes out identical.
  Quaternion neg(-a.x, -a.y, -a.z, -a.w);
  EXPECT_TRUE(Quaternion::Canonical(neg).Equals(a));
  Quaternion half = Quaternion::Euler(0, 180, 0);
  // With w at exactly zero its sign cannot decide, so a positive y settles the choice.
  EXPECT_EQ(half.w, 0.0f);
  EXPECT_GT(half.y, 0.0f);
}

TEST(QuaternionTest, PositiveYawTurnsForwardTowardsRight) {
  Vector3 f = Quaternion::Euler(0, 90, 0) * Vector3::forward();
  EXPECT_TRUE(f.Equals(Vector3::right())) << f.ToString();
  EXPECT_TRUE((Quaternion::Euler(0, 180, 0) * Vector3::forward()).Equals(Vector3::back()));
  EXPECT_TRUE((Quaternion::Euler(0, 270, 0) * Vector3::forward()).Equals(Vector3::left()));
  EXPECT_TRUE((Quaternion::Euler(90, 0, 0) * Vector3::forward()).Equals(Vector3::down()));
}

TEST(QuaternionTest, EulerAnglesRoundTripInZeroToThreeSixty) {
  // Input angles may come back in another form, -30 as 330 for example, so the rotations are
  // compared and not the triples.
  for (Vector3 e : {Vector3(10, 20, 30), Vector3(350, 45, 5), Vector3(-30, -60, -10), Vector3(80, 200, 300)}) {
    Vector3 back = Quaternion::Euler(e).EulerAngles();
    for (float c : {back.x, back.y, back.z}) {
      EXPECT_GE(c, 0.0f);
      EXPECT_LT(c, 360.0f);
    }
    EXPECT_TRUE(Quaternion::Euler(back) == Quaternion::Euler(e)) << e.ToString() << " -> " << back.ToString();
  }
}

TEST(QuaternionTest, LookRotationAngleAxisAndInterpolation) {
  EXPECT_EQ(Quaternion::LookRotation(Vector3::right()).Yaw(), 90.0f);
  EXPECT_EQ(Quaternion::LookRotation(Vector3::back()).Yaw(), 180.0f);
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero()).Equals(Quaternion::identity()));
  // Looking straight up is parallel to the usual up axis and leaves the roll open, so just the
  // forward direction is checked.
  Quaternion up = Quaternion::LookRotation(Vector3::up());
  EXPECT_TRUE((up * Vector3::forward()) == Vector3::up());

  EXPECT_TRUE(Quaternion::AngleAxis(90, Vector3::up()).Equals(Quaternion::Euler(0, 90, 0)));
  float angle;
  Vector3 axis;
  Quaternion::AngleAxis(30, Vector3(1, 1, 0)).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 30.0f, 1e-4f);
  EXPECT_TRUE(axis == Vector3(1, 1, 0).Normalized());

  Quaternion a = Quaternion::Euler(0, 0, 0), b = Quaternion::Euler(0, 90, 0);
  EXPECT_NEAR(Quaternion::Slerp(a, b, 0.5f).Yaw(), 45.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::Lerp(a, b, 0.5f).Yaw(), 45.0f, 1e-3f);
  EXPECT_TRUE(Quaternion::Slerp(a, b, 2.0f).Equals(b)) << "clamped";
  EXPECT_NEAR(Quaternion::Angle(a, b), 90.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::RotateTowards(a, b, 30.0f).Yaw(), 30.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::Euler(0, 350, 0).Yaw(), 350.0f, 1e-3f) << "never negative";
}

TEST(MathfTest, RoundingModes) {
  // The halves separate the two modes: 2.5 goes to the even 2 or away to 3. The literal -0 is an
  // integer zero, so the sign of a zero result is not tested.
  struct Row {
    double v, even, away;
  } rows[] = {{0.5, 0, 1}, {1.5, 2, 2}, {2.5, 2, 3}, {-2.5, -2, -3}, {2.4, 2, 2}, {-0.5, -0, -1}};
  for (const Row& r : rows) {
    EXPECT_EQ(Mathf::RoundHalfToEven(r.v), r.even) << r.v;
    EXPECT_EQ(Mathf::RoundHalfAwayFromZero(r.v), r.away) << r.v;
  }
  EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
  EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
  // 1.25 is exact in binary, so one decimal place gives a true tie.
  EXPECT_DOUBLE_EQ(Mathf::RoundHalfAwayFromZero(1.25, 1), 1.3);
  EXPECT_DOUBLE_EQ(Mathf::RoundHalfToEven(1.25, 1), 1.2);
}

TEST(MathfTest, ScalarAndVectorHelpers) {
  EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
  // A step of 3 from 9 would overshoot, so it stops at the target.
  EXPECT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
  EXPECT_EQ(Mathf::Lerp(0, 10, 2), 10);
  EXPECT_EQ(Mathf::DeltaAngle(350, 10), 20);
  EXPECT_EQ(Mathf::Repeat(370, 360), 10);
  // Equal ends would mean dividing by zero; the result is 0.
  EXPECT_EQ(Mathf::InverseLerp(5, 5, 5), 0);
  EXPECT_TRUE(Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 4).Equals({0, 0, 4}));
  EXPECT_TRUE(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 0.5f).Equals({1, 2, 3}));
  EXPECT_NEAR(Vector3::Angle(Vector3::forward(), Vector3::right()), 90.0f, 1e-4f);
  EXPECT_TRUE(Vector3::zero().Normalized().Equals(Vector3::zero()));
}

TEST(ColorTest, HtmlParsing) {
  auto c = Color::FromHtml("#FF8000");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ToHtmlRGB(), "FF8000");
  // The leading # is optional, and eight digits carry alpha in the last pair.
  EXPECT_EQ(Color::FromHtml("00000080")->ToHtmlRGBA(), "00000080");
  EXPECT_FALSE(Color::FromHtml("#GG0000"));
  EXPECT_FALSE(Color::FromHtml("#FFF"));
  EXPECT_TRUE(Color::Lerp(Color::black(), Color::white(), 0.5f) == Color(0.5f, 0.5f, 0.5f, 1));
}

}  // namespace
}  // namespace platform::engine
