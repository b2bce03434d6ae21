/*
 * Builds splines from control points and reads back their samples: where they lie, how their
 * tangents and normals point, and how many there are. Each test makes its own splines, so they
 * share no state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/catmull_rom_spline.h"

namespace {

using platform::engine::CatmullRomSpline;
using platform::engine::Vector3;

TEST(CatmullRomSpline, PassesThroughEveryPointWithTheSetSamplesPerSegment) {
  const std::vector<Vector3> pts{{0, 0, 0}, {0, 0, 6}, {-6, 0, 12}, {-12, 0, 12}};
  CatmullRomSpline s(pts, 4);
  // Three segments of 4 samples plus the closing end point give 3 * 4 + 1 = 13, so control point i
  // sits at sample i * 4. A wrong count stops the test before the loop below can index past the
  // end.
  ASSERT_EQ(s.Count(), 13);
  for (int i = 0; i < 4; ++i) {
    const Vector3 p = s.Samples()[static_cast<std::size_t>(i * 4)].position;
    EXPECT_NEAR(p.x, pts[static_cast<std::size_t>(i)].x, 1e-5f) << i;
    EXPECT_NEAR(p.z, pts[static_cast<std::size_t>(i)].z, 1e-5f) << i;
  }
  // Samples run forward along the curve: each tangent points at the next sample.
  for (int i = 0; i + 1 < s.Count(); ++i) {
    const auto& a = s.Samples()[static_cast<std::size_t>(i)];
    const auto& b = s.Samples()[static_cast<std::size_t>(i + 1)];
    EXPECT_GT(Vector3::Dot(a.tangent, b.position - a.position), 0.0f) << i;
    EXPECT_NEAR(a.tangent.Magnitude(), 1.0f, 1e-4f);
  }
}

TEST(CatmullRomSpline, ANormalIsHalfAUnitToTheLeftOfTravel) {
  CatmullRomSpline north({{0, 3.52f, 0}, {0, 3.52f, 8}, {0, 3.52f, 16}}, 4);
  for (const auto& sample : north.Samples()) {
    EXPECT_NEAR(sample.normal.x, -0.5f, 1e-5f);
    EXPECT_NEAR(sample.normal.y, 0.0f, 1e-6f);
    EXPECT_NEAR(sample.normal.z, 0.0f, 1e-5f);
    EXPECT_NEAR(sample.position.y, 3.52f, 1e-5f);
  }
  CatmullRomSpline west({{0, 0, 0}, {-8, 0, 0}}, 4);
  EXPECT_NEAR(west.Samples()[2].position.x, -4.0f, 1e-5f) << "a straight segment is sampled evenly";
  // Travel is towards -x here, so left is -z: the normal turns with the tangent instead of keeping
  // one axis.
  EXPECT_NEAR(west.Samples()[2].normal.z, -0.5f, 1e-5f);
}

TEST(CatmullRomSpline, FewPointsGiveFewSamples) {
  EXPECT_TRUE(CatmullRomSpline({}, 4).Empty());
  CatmullRomSpline one({{1, 2, 3}}, 4);
  ASSERT_EQ(one.Count(), 1);
  EXPECT_FLOAT_EQ(one.Samples()[0].position.z, 3.0f);
  EXPECT_EQ(CatmullRomSpline({{0, 0, 0}, {0, 0, 1}}, 0).Count(), 2) << "at least one sample per segment";
}

}  // namespace
