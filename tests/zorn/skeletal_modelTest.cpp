/*
 * Checks skeletal models built from descriptions made in code: how meshes are cut into batches
 * with node palettes, how animations step and blend on a clock the tests move by hand, and how
 * placement, alpha, lights, textures and attachments reach the batches and nodes. Most tests build
 * a model, change it, advance the clock, and call update, often through DrawnUpdate, because a
 * pose moves on only after the model was drawn. The fixture releases device resources before its
 * null device is destroyed. The last tests cover lifetime: what models of one file share, and what
 * a batch answers once its model is gone.
 */
#include "zorn/skeletal_model.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <cmath>

#include "foundation/Debug.h"
#include "tests/zorn/ModelTestSupport.h"
#include "zorn/GraphicsGlobals.h"
#include "zorn/geometry.h"
#include "zorn/model_math.h"
#include "zorn/renderable_object.h"

namespace {

using modeltest::Build;
using modeltest::Skeleton;
using zorn::skeletal_model;

// A model of the given frames whose animations are listed as (name, begin, end).
boost::shared_ptr<skeletal_model> Animated(
    int frames, std::initializer_list<std::tuple<const char16_t*, int, int>> animations) {
  // The model has two nodes and no mesh, so it makes no batches. Its animations go straight into
  // the backend after the build, where set_animation looks them up by name. An end is one past the
  // last frame: {0, 10} covers frames 0 to 9.
  smf::Model model = Skeleton(2, frames);
  modeltest::MoveAlongX(model);
  boost::shared_ptr<skeletal_model> made = Build(model);
  for (const auto& [name, begin, end] : animations)
    made->backend()->m_animations[name] = zorn::detail::skeletal_model::animation{begin, end};
  return made;
}

// One node, one frame, one triangle of the material "m".
boost::shared_ptr<skeletal_model> OneTriangle() {
  smf::Model model = Skeleton(1, 1);
  smf::Mesh mesh;
  mesh.material = "m";
  modeltest::AddTriangle(mesh, 0, 0, 0);
  model.meshes.push_back(mesh);
  return Build(model);
}

// Updates as a drawn frame would: the model is marked drawn first.
void DrawnUpdate(skeletal_model& model) {
  // A null camera is enough here: the call is made for its mark that the model was drawn, without
  // which update leaves the pose as it is.
  model.render_attachments(boost::shared_ptr<zorn::camera>());
  model.update();
}

class SkeletalModelTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so buffers and textures are released while m_device
  // still exists.
  void TearDown() override { zorn::resource_holder::release_all(); }

  zorntest::ScratchFolder m_folder;
  zorntest::NullDevice m_device;
  modeltest::ManualClock m_clock;
};

TEST_F(SkeletalModelTest, FortyOneNodesMakeTwoBatchesCutBeforeTheTriangleThatOverflows) {
  smf::Model model = Skeleton(41, 1);
  smf::Mesh mesh;
  mesh.material = "m";
  // Triangles on nodes (0,1,2), (3,4,5) ... (36,37,38), then (39,40,0).
  for (int t = 0; t < 13; ++t) modeltest::AddTriangle(mesh, 3 * t, 3 * t + 1, 3 * t + 2);
  // The first 13 triangles fill the palette with nodes 0 to 38. This one adds 39 and 40, and 41
  // nodes are too many for one batch. The whole triangle moves to a second batch, since a triangle
  // is drawn with a single palette.
  modeltest::AddTriangle(mesh, 39, 40, 0);
  model.meshes.push_back(mesh);
  const boost::shared_ptr<skeletal_model> made = Build(model);
  ASSERT_EQ(made->batches().size(), 2u);
  ASSERT_EQ(made->renderable_objects().size(), 2u);
  EXPECT_EQ(made->renderable_objects()[1], made->batches()[1]);
  EXPECT_EQ(made->batches()[0]->palette().size(), 39u);
  EXPECT_EQ(made->batches()[0]->geometry()->vertex_count(), 39);
  // The second palette starts afresh in the order of its own vertices, so node 0 is listed again
  // although the first batch has it too.
  EXPECT_EQ(made->batches()[1]->palette(), (std::vector<int32_t>{39, 40, 0}));
  EXPECT_EQ(made->batches()[1]->geometry()->vertex_count(), 3);
  EXPECT_EQ(made->batches()[1]->geometry()->elements().size(), 5u);
}

TEST_F(SkeletalModelTest, PaletteSlotsFollowFirstUseAndUnweightedSlotsAddNothing) {
  smf::Model model = Skeleton(4, 1);
  smf::Mesh mesh;
  mesh.material = "m";
  // Walking the vertices in order gives node 3, then 1. The later uses of 1 and 3 find their slots
  // taken, and node 2 is skipped for its zero weight, leaving {3, 1}.
  smf::AddVertex(mesh, {0, 0, 0}, {0, 0, 1}, {0, 0}, {{3, 0.5f}, {1, 0.5f}});
  smf::AddVertex(mesh, {0, 1, 0}, {0, 0, 1}, {0, 0}, {{1, 1.0f}});
  smf::AddVertex(mesh, {1, 0, 0}, {0, 0, 1}, {0, 0}, {{3, 1.0f}, {2, 0.0f}});
  model.meshes.push_back(mesh);
  const boost::shared_ptr<skeletal_model> made = Build(model);
  ASSERT_EQ(made->batches().size(), 1u);
  EXPECT_EQ(made->batches()[0]->palette(), (std::vector<int32_t>{3, 1})) << "node 2 has weight 0";
}

TEST_F(SkeletalModelTest, TrailingVerticesThatMakeNoTriangleAreDropped) {
  smf::Model model = Skeleton(1, 1);
  smf::Mesh mesh;
  mesh.material = "m";
  modeltest::AddTriangle(mesh, 0, 0, 0);
  modeltest::AddTriangle(mesh, 0, 0, 0);
  // Two triangles are six vertices; cut to five, they leave one whole triangle and two vertices
  // over, which are reported and dropped.
  mesh.vertices.resize(5);
  model.meshes.push_back(mesh);
  smf::Mesh empty;
  empty.material = "m";
  model.meshes.push_back(empty);
  cDebugOutputCapture capture;
  const boost::shared_ptr<skeletal_model> made = Build(model);
  ASSERT_EQ(made->batches().size(), 1u) << "an empty mesh makes no batch";
  EXPECT_EQ(made->batches()[0]->geometry()->vertex_count(), 3);
  EXPECT_NE(capture.GetText().find("has 5 vertices; the last 2 are dropped"), std::string::npos);
}

// Frame f moves every node by (f, 0, 0): the pose's translation tells the blend.
TEST_F(SkeletalModelTest, AnimationsAdvanceEveryFiftyMillisecondsAndBlendTheirPair) {
  const boost::shared_ptr<skeletal_model> made = Animated(10, {{u"walk", 0, 10}});
  const int32_t start = m_clock.Time();
  made->set_animation(u"walk");
  // The pair starts as (0, 0). In 120 ms two steps of 50 fit: the first gives (0, 1), the second
  // (1, 2). The remaining 20 ms are 20 / 50 = 0.4 of a step, so x is 1 + 0.4 = 1.4, and the frame
  // start moves on by the 100 ms played.
  m_clock.Advance(120);
  DrawnUpdate(*made);
  EXPECT_EQ(made->frame_a(), 1);
  EXPECT_EQ(made->frame_b(), 2);
  EXPECT_FLOAT_EQ(made->frame_delta(), 0.4f);
  EXPECT_EQ(made->frame_start(), start + 100);
  EXPECT_FLOAT_EQ(made->node_matrix(1).m[3][0], 1.4f);
  EXPECT_FLOAT_EQ(made->node_matrix(1).m[0][0], 1.0f);
  // Without a draw in between, a second update changes nothing.
  m_clock.Advance(200);
  // The 200 ms would be four more steps, but no draw came since the last update, so pair and pose
  // stay.
  made->update();
  EXPECT_EQ(made->frame_a(), 1);
  EXPECT_FLOAT_EQ(made->node_matrix(0).m[3][0], 1.4f);
}

TEST_F(SkeletalModelTest, ALoopFiresItsCallbackOnEnteringItsLastPair) {
  const boost::shared_ptr<skeletal_model> made = Animated(5, {{u"spin", 0, 3}});
  std::vector<std::string> finished;
  made->set_animation_finished_callback(
      [&finished](const cString& name) { finished.push_back(name.ToUTF8()); });
  made->set_animation(u"spin");
  std::vector<std::pair<int, int>> pairs;
  std::vector<size_t> fired;
  for (int step = 0; step < 6; ++step) {
    // 51 ms is just over one step, so each update enters exactly one new pair; the 1 ms left over
    // each time adds up to 6 and never makes a step of its own.
    m_clock.Advance(51);
    DrawnUpdate(*made);
    pairs.emplace_back(made->frame_a(), made->frame_b());
    fired.push_back(finished.size());
  }
  EXPECT_EQ(pairs,
            (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 0}, {0, 1}, {1, 2}, {2, 0}}));
  // Frames 0 to 2 loop. The callback comes on entering (1, 2), where frame B is the last one, not
  // on the pair (2, 0) that blends back to the start. That is the second and the fifth update.
  EXPECT_EQ(fired, (std::vector<size_t>{0, 1, 1, 1, 2, 2}));
  EXPECT_EQ(finished.front(), "spin");
  // A long pause plays no more than up to the last pair; the rest is dropped.
  m_clock.Advance(1000 * 60);
  // From (2, 0) the update plays (0, 1) and (1, 2) and stops there, so a minute's pause fires the
  // callback once, not once for each loop missed.
  DrawnUpdate(*made);
  EXPECT_EQ(made->frame_a(), 1);
  EXPECT_EQ(made->frame_b(), 2);
  EXPECT_EQ(finished.size(), 3u);
}

TEST_F(SkeletalModelTest, OneFrameAnimationsFireOnEveryUpdateAndHoldTheirFrame) {
  const boost::shared_ptr<skeletal_model> made = Animated(4, {{u"pose", 2, 3}});
  int fired = 0;
  made->set_animation_finished_callback([&fired](const cString&) { ++fired; });
  made->set_animation(u"pose");
  // Frame 2 is first and last at once, so both ends of the pair stay on it and the blend gives x =
  // 2. The three updates span 210 ms, more than four steps, yet the callback comes once an update
  // and not once a step.
  for (int i = 0; i < 3; ++i) {
    m_clock.Advance(70);
    DrawnUpdate(*made);
    EXPECT_EQ(made->frame_a(), 2);
    EXPECT_EQ(made->frame_b(), 2);
    EXPECT_FLOAT_EQ(made->node_matrix(0).m[3][0], 2.0f);
  }
  EXPECT_EQ(fired, 3);
}

// Ranges are kept inside the frame table; frames A and B never leave it.
TEST_F(SkeletalModelTest, RangesOutsideTheFrameTableAreCutToIt) {
  struct Case {
    const char* name;
    int begin, end;
    int a, b;  // after 75 ms
    int fired;
  };
  // The table has ten frames and 75 ms make one step. {5, 20} is cut to {5, 10} and steps to (5,
  // 6); {-3, 2} becomes {0, 2}, whose first pair is already its last, so it fires. Empty and
  // backwards ranges hold their begin and do not fire. {30, 40} holds frame 9 as an empty range,
  // while {9, 12} becomes the one-frame range {9, 10} and fires.
  const Case cases[] = {
      {"past the end", 5, 20, 5, 6, 0}, {"before the start", -3, 2, 0, 1, 1},
      {"empty", 7, 7, 7, 7, 0},         {"backwards", 8, 3, 8, 8, 0},
      {"all beyond", 30, 40, 9, 9, 0},  {"last frame only", 9, 12, 9, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const boost::shared_ptr<skeletal_model> made = Animated(10, {{u"clip", c.begin, c.end}});
    int fired = 0;
    made->set_animation_finished_callback([&fired](const cString&) { ++fired; });
    made->set_animation(u"clip");
    // Checked before any update: set_animation itself must already leave frame A inside the table.
    EXPECT_GE(made->frame_a(), 0);
    EXPECT_LT(made->frame_a(), 10);
    m_clock.Advance(75);
    DrawnUpdate(*made);
    EXPECT_EQ(made->frame_a(), c.a);
    EXPECT_EQ(made->frame_b(), c.b);
    EXPECT_EQ(fired, c.fired);
  }
}

TEST_F(SkeletalModelTest, UnknownAnimationsAndFilesWithoutFramesPoseSafely) {
  const boost::shared_ptr<skeletal_model> made = Animated(3, {});
  // An unknown name leaves the pair on frame 0, so time passes without moving the nodes.
  made->set_animation(u"missing");
  m_clock.Advance(500);
  DrawnUpdate(*made);
  EXPECT_EQ(made->frame_a(), 0);
  EXPECT_EQ(made->frame_b(), 0);
  EXPECT_FLOAT_EQ(made->node_matrix(1).m[3][0], 0.0f);

  // This model has an animation but an empty frame table, so no frame may be read, not even frame
  // 0.
  const boost::shared_ptr<skeletal_model> still = Animated(0, {{u"walk", 0, 4}});
  still->set_animation(u"walk");
  m_clock.Advance(500);
  cDebugOutputCapture capture;
  DrawnUpdate(*still);
  EXPECT_EQ(still->frame_a(), 0);
  EXPECT_EQ(still->node_matrix(1).m[0][0], 1.0f) << "nodes stay at rest";
  EXPECT_EQ(capture.CountAsserts(), 0) << capture.GetText();
}

TEST_F(SkeletalModelTest, AClockThatWentBackRestartsTheFrame) {
  const boost::shared_ptr<skeletal_model> made = Animated(10, {{u"walk", 0, 10}});
  // The animation starts at 5000 ms or later, and the clock then returns to 0, which makes the
  // elapsed time negative. The update takes the present time as the new frame start, so the blend
  // is 0 and not a negative fraction.
  m_clock.Advance(5000);
  made->set_animation(u"walk");
  xGetGameClock().Start();  // the game clock starts again at 0
  cDebugOutputCapture capture;
  DrawnUpdate(*made);
  EXPECT_EQ(made->frame_a(), 0);
  EXPECT_EQ(made->frame_delta(), 0.0f);
  EXPECT_EQ(made->frame_start(), 0);
  EXPECT_EQ(capture.CountAsserts(), 0);
}

TEST_F(SkeletalModelTest, TheCallbackMayStartAnotherAnimationOrDropTheModel) {
  boost::shared_ptr<skeletal_model> made = Animated(6, {{u"a", 0, 2}, {u"b", 4, 6}});
  skeletal_model* raw = made.get();
  // A raw pointer is captured, because a shared_ptr inside a callback the model keeps would make
  // the model own itself.
  made->set_animation_finished_callback([raw](const cString& name) {
    if (name == cString(u"a")) raw->set_animation(u"b");
  });
  made->set_animation(u"a");
  // One step enters (0, 1), the only pair before "a" wraps, so the callback runs inside the update
  // and starts "b". The same update must pose from the new pair (4, 4), which gives x = 4.
  m_clock.Advance(60);
  DrawnUpdate(*made);
  EXPECT_EQ(made->animation_name(), cString(u"b"));
  EXPECT_EQ(made->frame_a(), 4);
  EXPECT_EQ(made->frame_b(), 4);
  EXPECT_FLOAT_EQ(made->node_matrix(0).m[3][0], 4.0f);

  // The callback resets the test's own pointer, the last one outside the update, so the model must
  // stay alive until the update that called it returns.
  boost::shared_ptr<skeletal_model>* holder = &made;
  made->set_animation_finished_callback([holder](const cString&) { holder->reset(); });
  made->set_animation(u"a");
  m_clock.Advance(60);
  DrawnUpdate(*made);  // the update ends on a model only it still holds
  EXPECT_FALSE(made);
}

TEST_F(SkeletalModelTest, PlacementIsScaleThenRotationThenPositionThenTheParent) {
  const boost::shared_ptr<skeletal_model> made = OneTriangle();
  made->set_scale(2.0f);
  made->set_rotation(orin::math::vector3f(0, 0, 1.5707963f));
  made->set_position(orin::math::vector3f(10, 20, 30));
  made->parent_transform().m[3][2] = 5.0f;
  made->update();
  // The point (1, 0, 0) is scaled to (2, 0, 0), turned a quarter about z to (0, 2, 0) and moved to
  // (10, 22, 30). The parent's 5 is not part of world_transform; it shows only in the matrix of
  // the batch, where z is 35.
  const orin::math::vector3f p =
      zorn::transform_point(orin::math::vector3f(1, 0, 0), made->world_transform());
  EXPECT_NEAR(p.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p.y, 22.0f, 1e-5f);
  EXPECT_NEAR(p.z, 30.0f, 1e-5f);
  EXPECT_NEAR(made->batches()[0]->m_world_matrix.m[3][2], 35.0f, 1e-5f);
  // These three work on the current values: position and rotation are added to, while the scale is
  // multiplied, 2 * 3 = 6.
  made->translate(orin::math::vector3f(1, 1, 1));
  made->rotate(orin::math::vector3f(0.5f, 0, 0));
  made->scale_by(3.0f);
  EXPECT_EQ(made->position(), orin::math::vector3f(11, 21, 31));
  EXPECT_FLOAT_EQ(made->rotation().x, 0.5f);
  EXPECT_FLOAT_EQ(made->scale(), 6.0f);
}

TEST(ModelMathTest, RotationsFollowTheRowVectorConvention) {
  // With row vectors, (1, 0, 0) picks the first row of the matrix, so a positive quarter turn
  // about z takes the x axis to the y axis. A transposed matrix would give -1 for y.
  const orin::math::vector3f p = zorn::transform_point(
      orin::math::vector3f(1, 0, 0), zorn::rotation_matrix(orin::math::vector3f(0, 0, 1.5707963f)));
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  const D3DXMATRIX r = zorn::rotation_matrix(orin::math::vector3f(1.5707963f, 0, 1.5707963f));
  // A rotation times its transpose is the identity, which checks the axes for unit length and
  // right angles whatever the order of the turns.
  const D3DXMATRIX product = zorn::multiply(r, [&r] {
    D3DXMATRIX t{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) t.m[i][j] = r.m[j][i];
    return t;
  }());
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-6f);
  D3DXMATRIX m = zorn::multiply(r, zorn::identity_matrix());
  // With a translation the transpose is no longer the inverse, so inverse has to do more than
  // transpose.
  m.m[3][0] = 4.0f;
  m.m[0][0] *= 3.0f;
  const D3DXMATRIX back = zorn::multiply(m, zorn::inverse(m));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(back.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
  EXPECT_EQ(zorn::inverse(D3DXMATRIX{}).m[2][2], 1.0f) << "a singular matrix gives the identity";
}

TEST_F(SkeletalModelTest, AlphaStartsAtOneAndReachesTheBatchesAtTheUpdate) {
  const boost::shared_ptr<skeletal_model> made = OneTriangle();
  EXPECT_EQ(made->alpha(), 1.0f);
  made->update();
  EXPECT_EQ(made->batches()[0]->m_material.diffuse.w, 1.0f);
  made->set_alpha(0.25f);
  // set_alpha changes the model only; the batch keeps its old value until the next update copies
  // the new one into its material.
  EXPECT_EQ(made->batches()[0]->m_material.diffuse.w, 1.0f);
  DrawnUpdate(*made);
  EXPECT_EQ(made->batches()[0]->m_material.diffuse.w, 0.25f);
  EXPECT_EQ(made->bounds()[0], 0.0f);
  EXPECT_EQ(made->bounds()[3], 0.0f);
}

TEST_F(SkeletalModelTest, LightIdsAreBitsAndOutOfRangeIdsSwitchNothing) {
  const boost::shared_ptr<skeletal_model> made = Animated(1, {});
  EXPECT_TRUE(made->is_light_enabled(31));
  made->set_light_enabled(6, false);
  EXPECT_FALSE(made->is_light_enabled(6));
  cDebugOutputCapture capture;
  // 33 is 1 modulo 32. An unchecked shift could wrap and switch light 1, which is why light 1 is
  // asked for below.
  made->set_light_enabled(33, false);
  EXPECT_EQ(capture.CountAsserts(), 1);
  EXPECT_NE(capture.GetText().find("light id out of range"), std::string::npos);
  EXPECT_TRUE(made->is_light_enabled(1));
  EXPECT_TRUE(made->casts_shadow());
  EXPECT_TRUE(made->receives_shadow());
}

TEST_F(SkeletalModelTest, SetTextureReplacesTheSlotOfTheNamedMaterialsBatchesOnly) {
  smf::Model model = Skeleton(1, 1);
  for (const char* material : {"skin", "cloth"}) {
    smf::Mesh mesh;
    mesh.material = material;
    modeltest::AddTriangle(mesh, 0, 0, 0);
    model.meshes.push_back(mesh);
  }
  zorntest::WriteFile("spots.png", zorntest::Png(4, 4));
  const boost::shared_ptr<skeletal_model> made = Build(model);
  made->set_texture(u"skin", zorn::texture_map_type::specular_map, u"spots.png");
  EXPECT_TRUE(made->batches()[0]->m_material.textures.count(zorn::texture_map_type::specular_map));
  EXPECT_FALSE(made->batches()[1]->m_material.textures.count(zorn::texture_map_type::specular_map));
  // No batch uses this material, so the call has nothing to change.
  made->set_texture(u"nobody", zorn::texture_map_type::diffuse_map, u"spots.png");
  cDebugOutputCapture capture;
  made->set_texture(u"cloth", zorn::texture_map_type::diffuse_map, u"missing.png");
  EXPECT_NE(capture.GetText().find("texture (missing.png) was null! how did it come to this?"),
            std::string::npos);
  // A texture that fails to load is reported and still takes the slot: the entry exists and holds
  // a null pointer, so readers must check the pointer and not only the key.
  const auto& cloth = made->batches()[1]->m_material.textures;
  ASSERT_TRUE(cloth.count(zorn::texture_map_type::diffuse_map));
  EXPECT_FALSE(cloth.at(zorn::texture_map_type::diffuse_map));
}

// Records the transforms it is given and counts its renders. What update returns decides its place
// on the node: false means it is refused or removed.
class CountingAttachment : public zorn::abstract_attachment {
 public:
  explicit CountingAttachment(bool keep = true) : m_keep(keep) {}
  bool update(const D3DXMATRIX& transform) override {
    m_transforms.push_back(transform);
    return m_keep;
  }
  void render(const boost::shared_ptr<zorn::camera>&) override { ++m_renders; }
  bool m_keep;
  std::vector<D3DXMATRIX> m_transforms;
  int m_renders = 0;
};

TEST_F(SkeletalModelTest, AttachmentsRideOnTheirNodes) {
  smf::Model model = Skeleton(2, 1);
  // Node 1's attachment matrix scales its axes by 2 and moves it to (0, 3, 0); the
  // node transform makes the axis rows unit length again.
  model.nodes[1].attachment = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 3, 0, 1};
  const boost::shared_ptr<skeletal_model> made = Build(model);
  made->set_position(orin::math::vector3f(10, 0, 0));
  const auto kept = boost::make_shared<CountingAttachment>();
  const auto leaving = boost::make_shared<CountingAttachment>(false);
  made->attach(u"n1", kept);
  made->attach(u"n1", leaving);
  made->attach(u"nobody", kept);
  // attach hands over a transform at once, so each has one already. The unknown node "nobody" gave
  // kept no second one.
  EXPECT_EQ(kept->m_transforms.size(), 1u);
  EXPECT_EQ(leaving->m_transforms.size(), 1u);
  made->update();
  ASSERT_EQ(kept->m_transforms.size(), 2u);
  EXPECT_EQ(leaving->m_transforms.size(), 1u) << "refused at attach";
  const D3DXMATRIX& at = kept->m_transforms.back();
  EXPECT_FLOAT_EQ(at.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(at.m[1][1], 1.0f);
  // The model's position gives x = 10 and the node's attachment matrix y = 3; the scale of 2 is
  // taken out of the axes but does not touch the offset.
  EXPECT_FLOAT_EQ(at.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(at.m[3][1], 3.0f);
  made->render_attachments(boost::shared_ptr<zorn::camera>());
  EXPECT_EQ(kept->m_renders, 1);
  EXPECT_TRUE(made->is_update_pending());

  // An attachment that stops wanting its place is removed at the update.
  kept->m_keep = false;
  made->update();
  made->render_attachments(boost::shared_ptr<zorn::camera>());
  EXPECT_EQ(kept->m_renders, 1);
}

TEST_F(SkeletalModelTest, DetachingHandsEachAttachmentTheIdentityOnce) {
  const boost::shared_ptr<skeletal_model> made = Animated(1, {});
  const auto first = boost::make_shared<CountingAttachment>();
  const auto second = boost::make_shared<CountingAttachment>();
  const auto other = boost::make_shared<CountingAttachment>();
  made->attach(u"n1", first);
  made->attach(u"n1", second);
  made->attach(u"n0", other);
  made->detach(u"n1");
  // Of the two transforms, the first came from attach and the second is the identity from detach.
  for (const auto& attachment : {first, second}) {
    ASSERT_EQ(attachment->m_transforms.size(), 2u);
    EXPECT_EQ(attachment->m_transforms.back().m[3][3], 1.0f);
    EXPECT_EQ(attachment->m_transforms.back().m[0][1], 0.0f);
  }
  // The node has nothing left on it, so a second detach must not hand out the identity again.
  made->detach(u"n1");
  EXPECT_EQ(first->m_transforms.size(), 2u);
  made->detach_all();
  EXPECT_EQ(other->m_transforms.size(), 2u);
  made->update();
  EXPECT_EQ(other->m_transforms.size(), 2u) << "gone";
}

// Skinning runs on the device, so what a batch draws that no pose changes (its palette and
// vertex buffers) is made once for a file and shared by every model of it: a second model
// makes no vertex buffer, an animated model poses apart from one at rest and keeps a
// material of its own, and the buffers go with the last model that holds them. A model
// made after the device was set again gets buffers of its own.
TEST_F(SkeletalModelTest, ModelsOfOneFileShareWhatNoPoseChanges) {
  smf::Model description = Skeleton(2, 2);
  modeltest::MoveAlongX(description);
  smf::Mesh mesh;
  mesh.material = "m";
  modeltest::AddTriangle(mesh, 0, 1, 1);
  description.meshes.push_back(mesh);
  const boost::shared_ptr<modeltest::backend_t> backend = modeltest::Parse(description);
  backend->m_animations[u"walk"] = zorn::detail::skeletal_model::animation{0, 2};
  // Both models are constructed directly on one parsed backend, which is what lets them share.
  boost::shared_ptr<skeletal_model> resting(new skeletal_model(u"Test_smf", backend));
  // This count already includes the buffers of the first model, so an unchanged count after the
  // second shows that it made none.
  const size_t one = zorn::resource_holder::live_count();
  boost::shared_ptr<skeletal_model> walking(new skeletal_model(u"Test_smf", backend));
  EXPECT_EQ(zorn::resource_holder::live_count(), one) << "none of its own";
  ASSERT_EQ(walking->batches().size(), 1u);
  ASSERT_EQ(resting->batches().size(), 1u);
  EXPECT_NE(walking->batches()[0], resting->batches()[0]);
  EXPECT_EQ(walking->batches()[0]->geometry(), resting->batches()[0]->geometry());
  EXPECT_EQ(walking->batches()[0]->palette(), (std::vector<int32_t>{0, 1}));

  walking->set_animation(u"walk");
  walking->set_alpha(0.5f);
  // 75 ms are one step to the pair (0, 1) and half of the next, so x is 0.5.
  m_clock.Advance(75);
  DrawnUpdate(*walking);
  DrawnUpdate(*resting);
  EXPECT_NEAR(walking->node_matrix(1).m[3][0], 0.5f, 1e-5f) << "halfway from frame 0 to 1";
  EXPECT_EQ(resting->node_matrix(1).m[3][0], 0.0f);
  EXPECT_EQ(walking->batches()[0]->m_material.diffuse.w, 0.5f);
  EXPECT_EQ(resting->batches()[0]->m_material.diffuse.w, 1.0f);

  // Held weakly, so that the test does not itself keep the shared geometry alive.
  const boost::weak_ptr<zorn::geometry_impl> shared = walking->batches()[0]->geometry();
  resting.reset();
  EXPECT_FALSE(shared.expired());
  walking.reset();
  EXPECT_TRUE(shared.expired());
  EXPECT_EQ(zorn::resource_holder::live_count(), one - 5) << "the five vertex buffers go";

  boost::shared_ptr<skeletal_model> first(new skeletal_model(u"Test_smf", backend));
  // The same device is set again, and that alone ends the sharing: first still holds its geometry,
  // but second gets a new one.
  zorn::set_d3d_device(zorn::get_d3d_device());
  boost::shared_ptr<skeletal_model> second(new skeletal_model(u"Test_smf", backend));
  EXPECT_NE(second->batches()[0]->geometry(), first->batches()[0]->geometry());
}

TEST_F(SkeletalModelTest, BatchesOutlivingTheirModelAnswerAsWithoutOne) {
  boost::shared_ptr<skeletal_model> made = OneTriangle();
  const boost::shared_ptr<zorn::abstract_renderable_object> batch = made->renderable_objects()[0];
  EXPECT_TRUE(batch->casts_shadow());
  // The batch does not keep its model alive. After this it has no model to ask and answers false
  // to each question.
  made.reset();
  EXPECT_FALSE(batch->casts_shadow());
  EXPECT_FALSE(batch->receives_shadow());
  EXPECT_FALSE(batch->is_light_enabled(0));
}

}  // namespace
