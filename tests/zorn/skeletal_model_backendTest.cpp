#include "zorn/skeletal_model_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <string>
#include <vector>

#include "foundation/Debug.h"
#include "tests/support/HostileFloats.h"
#include "tests/zorn/ModelTestSupport.h"

namespace {

using modeltest::Parse;

void PutInt(smf::Bytes& bytes, size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + size_t(i)) = uint8_t(uint32_t(value) >> (8 * i));
}

void PutFloat(smf::Bytes& bytes, size_t offset, float value) {
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  PutInt(bytes, offset, bits);
}

smf::Model TwoNodesThreeFrames() {
  smf::Model model;
  model.nodes = {{"a"}, {"bc"}};
  model.frames.assign(3, std::vector<smf::Frame>(2, smf::IdentityFrame()));
  for (int f = 0; f < 3; ++f)
    for (int n = 0; n < 2; ++n)
      for (int e = 0; e < 12; ++e)
        model.frames[size_t(f)][size_t(n)][size_t(e)] = float(100 * f + 10 * n + e);
  return model;
}

// Two nodes and one mesh of two triangles, the second on node 1 with two bone slots.
smf::Model OneMesh() {
  smf::Model model = modeltest::Skeleton(2, 1);
  smf::Mesh mesh;
  mesh.name = "hull";
  mesh.material = "steel";
  modeltest::AddTriangle(mesh, 0, 0, 0);
  smf::AddVertex(mesh, {0, 0, 0}, {0, 0, -1}, {0, 0}, {{1, 0.5f}, {0, 0.5f}});
  smf::AddVertex(mesh, {0, 1, 0}, {0, 0, -1}, {0, 1}, {{1, 1.0f}});
  smf::AddVertex(mesh, {1, 0, 0}, {0, 0, -1}, {1, 0}, {{1, 1.0f}});
  model.meshes.push_back(mesh);
  return model;
}

TEST(BackendTest, TheTwoNodeExampleHasItsFramesAtTheOffsetsTheFormatGives) {
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(TwoNodesThreeFrames());
  ASSERT_TRUE(backend->is_valid()) << backend->problem();
  EXPECT_EQ(backend->size(), 585);
  EXPECT_EQ(backend->node_count(), 2);
  EXPECT_EQ(backend->frame_count(), 3);
  EXPECT_EQ(backend->mesh_count(), 0);
  EXPECT_EQ(backend->frame_data_offset(), 293u);
  EXPECT_EQ(backend->node(0).name(), cString(u"a"));
  EXPECT_EQ(backend->node(1).name(), cString(u"bc"));
  // Frame 2 of node 1 starts at 293 + (2 x 2 + 1) x 48.
  EXPECT_EQ(backend->frame(2).offset() + 48u, 533u);
  const D3DXMATRIX m = zorn::frame_to_matrix(backend->frame(2), 1);
  const float expected[4][4] = {
      {210, 211, 212, 0}, {213, 214, 215, 0}, {216, 217, 218, 0}, {219, 220, 221, 1}};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(m.m[row][column], expected[row][column]) << row << "," << column;
}

TEST(BackendTest, MeshesGiveTheirNamesVerticesAndBoneTables) {
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(OneMesh());
  ASSERT_TRUE(backend->is_valid()) << backend->problem();
  ASSERT_EQ(backend->mesh_count(), 1);
  const zorn::detail::skeletal_model::mesh_view mesh = backend->mesh(0);
  EXPECT_EQ(mesh.name(), cString(u"hull"));
  EXPECT_EQ(mesh.material_name(), cString(u"steel"));
  EXPECT_EQ(mesh.vertex_count(), 6);
  EXPECT_EQ(mesh.bone_count(), 2);
  EXPECT_EQ(mesh.bone(1), 1);
  const zorn::detail::skeletal_model::vertex v = mesh.vertex_at(3);
  EXPECT_EQ(v.bones[0], 1.0f);
  EXPECT_EQ(v.weights[1], 0.5f);
  EXPECT_EQ(mesh.vertex_at(4).position[1], 1.0f);
}

TEST(BackendTest, NamesWithoutAZeroByteAreCutAtTheirFieldsEnd) {
  smf::Model model = modeltest::Skeleton(1, 0);
  model.nodes[0].name = "longername";
  model.nodes[0].nameField = 4;
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(model);
  ASSERT_TRUE(backend->is_valid()) << backend->problem();
  EXPECT_EQ(backend->node(0).name(), cString(u"long"));
}

TEST(BackendTest, AnotherFormatVersionIsReportedAndReadAllTheSame) {
  smf::Model model = TwoNodesThreeFrames();
  model.minor = 2;
  cDebugOutputCapture capture;
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(model);
  EXPECT_EQ(capture.CountAsserts(), 1);
  EXPECT_NE(capture.GetText().find("only model format 2.1 supported"), std::string::npos);
  EXPECT_TRUE(backend->is_valid());
  EXPECT_EQ(backend->frame_count(), 3);
}

TEST(BackendTest, IndicesOutsideTheTablesAreReportedAndGiveUnusableViews) {
  const boost::shared_ptr<modeltest::backend_t> backend = Parse(TwoNodesThreeFrames());
  cDebugOutputCapture capture;
  EXPECT_FALSE(backend->node(2).usable());
  EXPECT_FALSE(backend->node(-1).usable());
  EXPECT_FALSE(backend->frame(3).usable());
  EXPECT_FALSE(backend->mesh(0).usable());
  EXPECT_EQ(capture.CountAsserts(), 4);
  EXPECT_EQ(backend->node(2).name(), cString());
  EXPECT_EQ(zorn::frame_to_matrix(backend->frame(5), 0).m[0][0], 1.0f);
  EXPECT_EQ(zorn::frame_to_matrix(backend->frame(0), 2).m[3][0], 0.0f);
}

// Every count, length, bone-table entry and used bone slot is checked against the file.
TEST(BackendTest, FilesThatLieAboutTheirContentsAreRefusedWithAReason) {
  const smf::Bytes good = smf::WriteSmf(OneMesh());
  const size_t node1 = 12 + 136 + 3;          // "n0" takes a 3-byte field
  const size_t frames = node1 + 136 + 3;      // F
  const size_t meshes = frames + 4 + 2 * 48;  // M
  const size_t mesh = meshes + 4;
  const size_t vertices = mesh + 4 + 5 + 4 + 6 + 4;  // V ("hull", "steel")
  const size_t vertex3 = vertices + 4 + 3 * 80;
  const size_t bones = vertices + 4 + 6 * 80;  // B
  ASSERT_EQ(good.size(), bones + 4 + 8);
  struct Case {
    const char* name;
    std::function<void(smf::Bytes&)> change;
    const char* problem;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"header only", [](smf::Bytes& b) { b.resize(11); }, "shorter than its header"},
      {"negative nodes", [](smf::Bytes& b) { PutInt(b, 8, -1); }, "negative node count"},
      {"huge node count", [](smf::Bytes& b) { PutInt(b, 8, 0x7FFFFFFF); }, "node"},
      {"negative name", [](smf::Bytes& b) { PutInt(b, 12, -4); }, "negative node name length"},
      {"name past the end", [](smf::Bytes& b) { PutInt(b, node1, 0x7FFFFF00); },
       "node records run past"},
      {"negative frames", [=](smf::Bytes& b) { PutInt(b, frames, -1); }, "negative frame count"},
      {"frames past the end", [=](smf::Bytes& b) { PutInt(b, frames, 0x7FFFFFFF); },
       "frame block runs past"},
      {"no mesh block", [=](smf::Bytes& b) { b.resize(meshes + 2); }, "no mesh block"},
      {"negative meshes", [=](smf::Bytes& b) { PutInt(b, meshes, -3); }, "negative mesh count"},
      {"meshes past the end", [=](smf::Bytes& b) { PutInt(b, meshes, 2); },
       "mesh records run past"},
      {"negative vertices", [=](smf::Bytes& b) { PutInt(b, vertices, -6); },
       "negative vertex count"},
      {"vertices past the end", [=](smf::Bytes& b) { PutInt(b, vertices, 0x7FFFFFFF); },
       "mesh records run past"},
      {"negative bones", [=](smf::Bytes& b) { PutInt(b, bones, -1); }, "negative bone count"},
      {"bones past the end", [=](smf::Bytes& b) { PutInt(b, bones, 3); }, "mesh records run past"},
      {"cut bone table", [](smf::Bytes& b) { b.resize(b.size() - 1); }, "mesh records run past"},
      {"entry past the nodes", [=](smf::Bytes& b) { PutInt(b, bones + 8, 2); }, "names no node"},
      {"negative entry", [=](smf::Bytes& b) { PutInt(b, bones + 4, -1); }, "names no node"},
      {"slot past the table", [=](smf::Bytes& b) { PutFloat(b, vertex3 + 48, 2.0f); },
       "bone slot names no bone-table entry"},
      {"negative slot", [=](smf::Bytes& b) { PutFloat(b, vertex3 + 52, -1.0f); },
       "bone slot names no bone-table entry"},
      {"NaN slot", [=](smf::Bytes& b) { PutFloat(b, vertex3 + 48, nan); },
       "bone slot names no bone-table entry"},
      {"NaN weight needs a slot",
       [=](smf::Bytes& b) {
         PutFloat(b, vertex3 + 72, nan);
         PutFloat(b, vertex3 + 56, 9.0f);
       },
       "bone slot names no bone-table entry"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Every float of the file (node matrices, frames, vertices), each hostile value in turn.
  const struct {
    const char* where;
    size_t offset;
  } floats[] = {
      {"attachment matrix", 12 + 8 + 3},  {"second matrix", 12 + 72 + 3 + 60},
      {"frame", frames + 4 + 48 + 44},    {"position", vertices + 4},
      {"normal", vertices + 4 + 80 + 16}, {"uv", vertex3 + 32},
      {"weight", vertex3 + 76},
  };
  for (const auto& at : floats) {
    for (const hostile::Float& value : hostile::Floats()) {
      if (!hostile::Refused(value.value)) continue;
      const size_t offset = at.offset;
      const float number = float(value.value);
      // Beyond a float's range the file holds an infinity, which is what it can say.
      all.push_back({at.where, [=](smf::Bytes& b) { PutFloat(b, offset, number); },
                     "a float that is not finite"});
    }
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    smf::Bytes bytes = good;
    c.change(bytes);
    const boost::shared_ptr<modeltest::backend_t> backend = Parse(bytes);
    EXPECT_FALSE(backend->is_valid());
    EXPECT_NE(backend->problem().find(c.problem), std::string::npos) << backend->problem();
    EXPECT_EQ(backend->node_count(), 0);
    EXPECT_EQ(backend->frame_count(), 0);
    EXPECT_EQ(backend->mesh_count(), 0);
  }
  // A slot whose weight is 0 is not used, whatever it holds; bytes after the last mesh
  // are not read.
  smf::Bytes unused = good;
  PutFloat(unused, vertex3 + 56, 99.0f);
  unused.push_back(0xEE);
  EXPECT_TRUE(Parse(unused)->is_valid()) << Parse(unused)->problem();
  // Denormals and values inside the range of positions are numbers like any other.
  for (const hostile::Float& value : hostile::Floats()) {
    if (hostile::Refused(value.value)) continue;
    smf::Bytes small = good;
    PutFloat(small, vertices + 4, float(value.value));
    EXPECT_TRUE(Parse(small)->is_valid()) << value.text << ": " << Parse(small)->problem();
  }
}

}  // namespace
