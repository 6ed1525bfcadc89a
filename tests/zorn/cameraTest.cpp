/*
 * Checks the camera's view and projection matrices against worked numbers, then what changes them
 * and what leaves them alone. The tests start from the camera DefaultCamera builds and read its
 * matrices directly or through two helpers, one comparing listed elements and the other demanding
 * zero elsewhere. The fixture publishes a resolution before a camera is made, because the
 * projection is derived from it. The last test follows queued particle systems to a renderer set
 * through a free function, which therefore has to be taken out again.
 */
#include "zorn/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/zorn/ZornTestSupport.h"

// The particle system as the camera sees it: only its lifetime matters here.
class ParticleSystem {
 public:
  explicit ParticleSystem(int id) : id(id) {}
  int id;
};

namespace {

using orin::math::vector3f;

struct Element {
  int row;  // from 1, as the matrices are written
  int column;
  float value;
};

void ExpectElements(const D3DXMATRIX& matrix, const std::vector<Element>& elements,
                    float tolerance = 1e-5f) {
  for (const Element& e : elements) {
    // The lists count from 1 and the array from 0, so {4, 3, -1000} is compared with m[3][2].
    EXPECT_NEAR(matrix.m[e.row - 1][e.column - 1], e.value, tolerance)
        << "(" << e.row << "," << e.column << ")";
  }
}

// Complements ExpectElements: it skips the listed elements and checks the rest, so a projection
// test passes the same list to both.
void ExpectZeroExcept(const D3DXMATRIX& matrix, const std::vector<Element>& elements) {
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      bool listed = false;
      for (const Element& e : elements) listed = listed || (e.row == r && e.column == c);
      if (!listed) {
        EXPECT_EQ(matrix.m[r - 1][c - 1], 0.0f) << "(" << r << "," << c << ")";
      }
    }
  }
}

boost::shared_ptr<zorn::camera> DefaultCamera(bool perspective = true) {
  return zorn::create_camera(vector3f(0, 150, -870), vector3f(0, -40, 0), vector3f(0, 1, 0),
                             perspective ? 600.0f : 1.0f, perspective ? 1500.0f : 101.0f,
                             perspective);
}

class CameraTest : public ::testing::Test {
 protected:
  zorntest::PublishedFacts m_facts{11};  // 1024 x 768, its own virtual screen
};

TEST_F(CameraTest, MatricesFollowTheWorkedExamples) {
  // Eye to target is (0, -190, 870), about 890.505 long. Divided by that length it gives the third
  // column, -0.213362 and 0.976973. The fourth row is the eye projected on each axis and negated:
  // 0.213362 * 150 + 0.976973 * 870 = 881.971.
  const std::vector<Element> view = {
      {1, 1, 1.0f}, {1, 2, 0.0f},       {1, 3, 0.0f},        {1, 4, 0.0f},
      {2, 1, 0.0f}, {2, 2, 0.976973f},  {2, 3, -0.213362f},  {2, 4, 0.0f},
      {3, 1, 0.0f}, {3, 2, 0.213362f},  {3, 3, 0.976973f},   {3, 4, 0.0f},
      {4, 1, 0.0f}, {4, 2, 39.078929f}, {4, 3, 881.970996f}, {4, 4, 1.0f}};
  boost::shared_ptr<zorn::camera> camera = DefaultCamera();
  ExpectElements(camera->view_matrix(), view, 1e-3f);
  // The second diagonal element is 1 / tan(0.5), a field of view of 1 radian; the first is that
  // times 768 / 1024. Depth scales by 1500 / (1500 - 600), and -600 times this gives -1000.
  const std::vector<Element> perspective = {{1, 1, 1.372866f},
                                            {2, 2, 1.830488f},
                                            {3, 3, 1500.0f / 900.0f},
                                            {3, 4, 1.0f},
                                            {4, 3, -1000.0f}};
  ExpectElements(camera->projection_matrix(), perspective, 1e-4f);
  ExpectZeroExcept(camera->projection_matrix(), perspective);

  // Width and height scale by 2 / 1024 and 2 / 768. With clip planes 1 and 101, depth scales by 1
  // / 100 and shifts by -1 / 100.
  const std::vector<Element> ortho = {
      {1, 1, 0.001953125f}, {2, 2, 0.0026041667f}, {3, 3, 0.01f}, {4, 3, -0.01f}, {4, 4, 1.0f}};
  boost::shared_ptr<zorn::camera> flat = DefaultCamera(false);
  ExpectElements(flat->projection_matrix(), ortho, 1e-7f);
  ExpectZeroExcept(flat->projection_matrix(), ortho);
}

TEST_F(CameraTest, MovingShiftsOnlyTheTranslation) {
  boost::shared_ptr<zorn::camera> camera = DefaultCamera();
  const D3DXMATRIX before = camera->view_matrix();
  camera->move(vector3f(10, 0, 0));
  ExpectElements(camera->view_matrix(), {{4, 1, -10.0f}, {4, 2, 39.078929f}, {4, 3, 881.970996f}},
                 1e-3f);
  // Eye and target move together, so the viewing direction is unchanged and the first three rows
  // must match exactly.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(camera->view_matrix().m[r][c], before.m[r][c]);
  EXPECT_EQ(camera->position(), vector3f(10, 150, -870));
  EXPECT_EQ(camera->target(), vector3f(10, -40, 0));
}

TEST_F(CameraTest, SettersRebuildAndReferencesDoNot) {
  boost::shared_ptr<zorn::camera> camera = DefaultCamera();
  const D3DXMATRIX view = camera->view_matrix();
  // A write through the reference changes the stored position but not the matrix. set_position
  // below replaces the 500 before the next matrix is checked.
  camera->position().x = 500.0f;
  EXPECT_EQ(camera->view_matrix().m[3][0], view.m[3][0]);
  camera->set_position(vector3f(0, 150, -870));
  camera->set_target(vector3f(0, 0, 0));
  EXPECT_NEAR(camera->view_matrix().m[2][2], 870.0f / std::sqrt(870.0f * 870.0f + 150.0f * 150.0f),
              1e-5f);
  // 11 / (11 - 1) = 1.1.
  camera->set_clip_planes(1.0f, 11.0f);
  EXPECT_NEAR(camera->projection_matrix().m[2][2], 1.1f, 1e-6f);
}

TEST_F(CameraTest, SwitchingProjectionsKeepsTheFieldOfView) {
  boost::shared_ptr<zorn::camera> camera = DefaultCamera();
  camera->set_fov(0.5f);
  const float narrow = camera->projection_matrix().m[1][1];
  EXPECT_NEAR(narrow, 1.0f / std::tan(0.25f), 1e-5f);
  camera->set_perspective(false);
  EXPECT_FALSE(camera->is_perspective());
  EXPECT_NEAR(camera->projection_matrix().m[1][1], 2.0f / 768.0f, 1e-7f);
  camera->set_perspective(true);
  // Compared exactly: the 0.5 survives the orthographic spell, and equal inputs must rebuild an
  // equal element.
  EXPECT_EQ(camera->projection_matrix().m[1][1], narrow);
}

TEST_F(CameraTest, ResetRereadsTheVirtualScreen) {
  boost::shared_ptr<zorn::camera> camera = DefaultCamera(false);
  EXPECT_EQ(camera->width(), 1024.0f);
  m_facts.facts().RecordResolution(18);  // 1366 x 768
  // The camera picks up the new size in this release and recreate pair, without being built again.
  zorn::resource_holder::release_all();
  zorn::resource_holder::recreate_all();
  EXPECT_EQ(camera->width(), 1366.0f);
  EXPECT_EQ(camera->height(), 768.0f);
  EXPECT_NEAR(camera->projection_matrix().m[0][0], 2.0f / 1366.0f, 1e-7f);
}

TEST_F(CameraTest, ShadowFlagIsOnlyAFlag) {
  boost::shared_ptr<zorn::camera> camera = DefaultCamera();
  EXPECT_FALSE(camera->is_shadow_camera());
  const D3DXMATRIX projection = camera->projection_matrix();
  camera->set_shadow_camera(true);
  EXPECT_TRUE(camera->is_shadow_camera());
  EXPECT_EQ(std::memcmp(&projection, &camera->projection_matrix(), sizeof(projection)), 0);
}

TEST_F(CameraTest, RenderingParticlesDropsTheDestroyedAndEmptiesTheQueue) {
  std::vector<int> drawn;
  boost::shared_ptr<zorn::camera> with;
  zorn::set_particle_renderer(
      [&](zorn::camera::particle_queue& queue, const boost::shared_ptr<zorn::camera>& camera) {
        // lock() gives an empty pointer for a destroyed system, so this loop relies on
        // render_particles removing such entries before it calls the renderer.
        for (const boost::weak_ptr<ParticleSystem>& system : queue)
          drawn.push_back(system.lock()->id);
        with = camera;
      });
  boost::shared_ptr<zorn::camera> camera = DefaultCamera();
  boost::shared_ptr<ParticleSystem> first(new ParticleSystem(1));
  boost::shared_ptr<ParticleSystem> middle(new ParticleSystem(2));
  boost::shared_ptr<ParticleSystem> last(new ParticleSystem(3));
  camera->queue_particle_system(first);
  camera->queue_particle_system(middle);
  camera->queue_particle_system(last);
  // The queue holds weak pointers, so this destroys system 2 while it is still queued.
  middle.reset();
  camera->render_particles();
  EXPECT_EQ(drawn, (std::vector<int>{1, 3}));
  EXPECT_EQ(with, camera);
  EXPECT_TRUE(camera->queued_particle_systems().empty());

  // Removes the lambda before the locals it captures by reference go out of scope, and sets up the
  // case without a renderer.
  zorn::set_particle_renderer(zorn::particle_renderer());
  camera->queue_particle_system(first);
  camera->render_particles();
  EXPECT_TRUE(camera->queued_particle_systems().empty()) << "emptied without a renderer too";
}

}  // namespace
