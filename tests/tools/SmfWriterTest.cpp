// The model writer: the byte layout of ".smf" files, the model XML, the winding of the
// geometry it makes, the description the generator reads, and the demo model made
// from its committed description.

#include "tools/SmfWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/Paths.h"

namespace {

// Puts the value together from the lowest byte up, so the file must be little-endian whatever
// machine runs the test. The shifts work on unsigned bits, and at() throws past the end instead of
// reading there.
int32_t IntAt(const smf::Bytes& bytes, size_t offset) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= uint32_t(bytes.at(offset + size_t(i))) << (8 * i);
  return int32_t(bits);
}

// Copies the bits instead of converting the number: 0x3F800000 gives 1.0f, not 1065353216.
float FloatAt(const smf::Bytes& bytes, size_t offset) {
  const uint32_t bits = uint32_t(IntAt(bytes, offset));
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Binary mode keeps the line endings as stored, which the byte comparisons need. A file that
// cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SmfWriterTest, TheTwoNodeThreeFrameExampleIs585BytesWithItsFramesWhereTheyBelong) {
  smf::Model model;
  model.nodes = {{"a"}, {"bc"}};
  model.frames.assign(3, std::vector<smf::Frame>(2, smf::IdentityFrame()));
  model.frames[2][1][9] = 7.5f;  // translation x of frame 2, node 1
  const smf::Bytes bytes = smf::WriteSmf(model);
  // The sum is 12 bytes before the nodes, 138 and 139 for the two nodes (the longer name costs one
  // byte), 4 for F, 3 * 2 * 48 = 288 for the frames and 4 for M. The test stops here on a wrong
  // size, because some reads below are unchecked.
  ASSERT_EQ(bytes.size(), 585u);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[5], 1);
  EXPECT_EQ(IntAt(bytes, 8), 2);
  EXPECT_EQ(IntAt(bytes, 12), 2);        // L of "a" and its zero byte
  EXPECT_EQ(IntAt(bytes, 12 + 138), 3);  // L of "bc"
  EXPECT_EQ(IntAt(bytes, 289), 3);       // F
  EXPECT_EQ(FloatAt(bytes, 293), 1.0f);  // frame 0, node 0, e0
  // Five node frames of 48 bytes come first, so frame 2, node 1 starts at 293 + 5 * 48 = 533; its
  // element 9 lies 9 * 4 = 36 bytes further.
  EXPECT_EQ(FloatAt(bytes, 533 + 36), 7.5f);
  EXPECT_EQ(IntAt(bytes, 581), 0);  // M
}

TEST(SmfWriterTest, ASixVertexThreeBoneMeshIs524Bytes) {
  smf::Model model;
  model.nodes = {{"a"}, {"b"}, {"c"}};
  smf::Mesh mesh;
  mesh.name = "body";
  mesh.material = "skin";
  mesh.nameField = 5;
  // Not the length of "skin" with its zero byte, which is 5: finding 7 in the bytes shows that the
  // field is written as given.
  mesh.materialField = 7;
  for (int triangle = 0; triangle < 2; ++triangle)
    for (int corner = 0; corner < 3; ++corner)
      smf::AddVertex(mesh, {float(corner), 0, 0}, {0, 0, -1}, {0, 0}, {{corner, 1.0f}});
  // Both triangles use the same three nodes, so the table lists each once, not once per vertex.
  ASSERT_EQ(mesh.bones, (std::vector<int32_t>{0, 1, 2}));
  model.meshes.push_back(mesh);
  // The same nodes without the mesh: the difference in size is the mesh record alone, and this
  // shorter size is also where that record starts.
  const smf::Bytes without = smf::WriteSmf(smf::Model{"", model.nodes, {}, {}, {}, {}, {}});
  const smf::Bytes bytes = smf::WriteSmf(model);
  // 28 bytes up to and including V, 6 * 80 = 480 for the vertices, 4 for B and 3 * 4 = 12 for the
  // bone table.
  EXPECT_EQ(bytes.size() - without.size(), 524u);
  const size_t record = without.size();
  EXPECT_EQ(IntAt(bytes, record), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[record + 4])), "body");
  EXPECT_EQ(IntAt(bytes, record + 9), 7);
  EXPECT_EQ(IntAt(bytes, record + 24), 6);                 // V
  EXPECT_EQ(FloatAt(bytes, record + 28 + 80 + 48), 1.0f);  // vertex 1's first bone slot
  EXPECT_EQ(IntAt(bytes, record + 28 + 480), 3);           // B
  EXPECT_EQ(IntAt(bytes, record + 28 + 480 + 4 + 8), 2);   // the last bone-table entry
}

// Every triangle of a box shows its front outwards: (b - a) x (c - a) points inwards.
TEST(SmfWriterTest, BoxTrianglesWindCounterClockwiseSeenFromOutside) {
  smf::Mesh mesh;
  smf::AddBox(mesh, {-1, -2, -3}, {3, 6, 1}, 3, 0, 1);
  // Three segments on each of the four sides and one quad for each end make 14 quads; at two
  // triangles of three unshared vertices each, that is 84.
  ASSERT_EQ(mesh.vertices.size(), size_t((4 * 3 + 2) * 6));
  // The midpoint of the two corners. A box is convex, so the way from any of its corners to this
  // point leads inwards.
  const float centre[3] = {1, 2, -1};
  for (size_t t = 0; t < mesh.vertices.size(); t += 3) {
    const auto& a = mesh.vertices[t].position;
    const auto& b = mesh.vertices[t + 1].position;
    const auto& c = mesh.vertices[t + 2].position;
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
    const float inward[3] = {centre[0] - a[0], centre[1] - a[1], centre[2] - a[2]};
    // Strictly greater, so a triangle without area, whose cross product is zero, fails too.
    EXPECT_GT(n[0] * inward[0] + n[1] * inward[1] + n[2] * inward[2], 0.0f) << "triangle " << t / 3;
    // The stored normal must point against the cross product, which is outwards.
    const auto& normal = mesh.vertices[t].normal;
    EXPECT_LT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0.0f) << "triangle " << t / 3;
  }
  // The middle rings blend the two nodes; weights add up to 1 everywhere.
  for (const smf::Vertex& vertex : mesh.vertices) {
    EXPECT_FLOAT_EQ(vertex.weights[0] + vertex.weights[1], 1.0f);
    if (vertex.position[1] == 2.0f) {
      EXPECT_NEAR(vertex.weights[0], 2.0f / 3.0f, 1e-6f);
      EXPECT_NEAR(vertex.weights[1], 1.0f / 3.0f, 1e-6f);
    }
  }
}

TEST(SmfWriterTest, RotationFramesTurnAboutTheirPivotForRowVectors) {
  // A quarter turn about z through (1, 0, 0): the point (2, 0, 0) goes to (1, 1, 0).
  const smf::Frame frame = smf::RotationFrame(2, 1.5707963f, {1, 0, 0});
  // A row vector times the frame: elements 0 to 2 are where the x axis goes and 9 to 11 the
  // translation. The point's y and z are 0, so their rows drop out. Here y is 2 * 1 - 1 = 1.
  const float x = 2.0f * frame[0] + frame[9];
  const float y = 2.0f * frame[1] + frame[10];
  EXPECT_NEAR(x, 1.0f, 1e-6f);
  EXPECT_NEAR(y, 1.0f, 1e-6f);
}

TEST(SmfWriterTest, TheXmlCarriesMaterialsAndAnimations) {
  smf::Model model;
  smf::Material material;
  material.name = "skin";
  material.shader = "Assets/Shaders/Shared/x.fx";
  material.hasAmbient = true;
  material.ambient = {0.5f, 0.25f, 1, 1};
  material.textures.push_back({"diffuse-map", "skin.png"});
  model.materials.push_back(material);
  model.animations.push_back({"walk", 2, 9});
  const std::string xml = smf::WriteModelXml(model);
  EXPECT_NE(xml.find("<Model version=\"2\">"), std::string::npos);
  EXPECT_NE(xml.find("<material name=\"skin\" shader=\"Assets/Shaders/Shared/x.fx\">"),
            std::string::npos);
  EXPECT_NE(xml.find("<ambient r=\"0.5\" g=\"0.25\" b=\"1\" a=\"1\"/>"), std::string::npos);
  // Only the ambient colour was set, so no diffuse element may appear. The texture's "diffuse-map"
  // does not match, as no angle bracket stands before it.
  EXPECT_EQ(xml.find("<diffuse"), std::string::npos);
  EXPECT_NE(xml.find("<texture filename=\"skin.png\" type=\"diffuse-map\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<animation name=\"walk\" begin=\"2\" end=\"9\"/>"), std::string::npos);
}

TEST(SmfWriterTest, DescriptionErrorsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each text breaks one rule. For example, "frames 2" allows frames 0 and 1, so frame 2 is
  // refused, and a model name may not be a path.
  const Case cases[] = {
      {"node a\n", "names no model"},
      {"model ../x\n", "names no model"},
      {"model m\nnode a\nnode a\n", "line 3: node a twice"},
      {"model m\nframes 2\nframe 2 a 1 0 0 0 1 0 0 0 1 0 0 0\n", "line 3: no such frame"},
      {"model m\nnode a\nframes 1\nturn a w 10 0 0 0\n", "line 4: the axis is x, y or z"},
      {"model m\nmesh m x\nvertex 0 0 0 0 0 1 0 0 b 1\n", "line 3: no node b"},
      {"model m\nimage ../t.png 8 1 FF000000 FFFFFFFF\n", "an image file is a plain name"},
      {"model m\ndiffuse 1 1 1 1\n", "line 2: diffuse before any material"},
      {"model m\nshape x\n", "line 2: unknown keyword shape"},
  };
  for (const Case& c : cases) {
    smf::Model model;
    std::string error;
    EXPECT_FALSE(smf::ParseDescription(c.text, model, error)) << c.text;
    // Looks for a part of the message, so the parser may say more around it.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(SmfWriterTest, DescriptionBuildsNodesFramesMeshesAndMaterials) {
  const char* text =
      "# a comment\n"
      "model Post\n"
      "node base\n"
      "node top 1 0 0 0 0 1 0 0 0 0 1 0 0 5 0 1\n"
      "frames 4\n"
      "turn top x 90 0 0 0\n"
      "material wood Assets/Shaders/Shared/wood.fx\n"
      "diffuse 1 0.5 0.25 1\n"
      "texture diffuse-map wood.png\n"
      "image wood.png 16 2 FF806040 FF403020\n"
      "mesh post wood\n"
      "vertex 0 0 0 0 0 -1 0 0 base 0.5 top 0.5\n"
      "vertex 0 1 0 0 0 -1 0 1 top 1\n"
      "vertex 1 0 0 0 0 -1 1 0 base 1\n"
      "animation sway 0 4\n";
  smf::Model model;
  std::string error;
  ASSERT_TRUE(smf::ParseDescription(text, model, error)) << error;
  EXPECT_EQ(model.name, "Post");
  ASSERT_EQ(model.nodes.size(), 2u);
  // The 16 numbers after the name are kept in order; the 5 is the second number of the fourth row,
  // index 3 * 4 + 1 = 13.
  EXPECT_EQ(model.nodes[1].attachment[13], 5.0f);
  ASSERT_EQ(model.frames.size(), 4u);
  // No turn line names base, so it stays at identity in every frame.
  EXPECT_EQ(model.frames[1][0], smf::IdentityFrame());
  // Frame 1 is a quarter of the way round: sin(pi / 2) x 90 degrees about x.
  EXPECT_NEAR(model.frames[1][1][4], 0.0f, 1e-6f);
  EXPECT_NEAR(model.frames[1][1][5], 1.0f, 1e-6f);
  ASSERT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.meshes[0].bones, (std::vector<int32_t>{0, 1}));
  // The second vertex hangs on top alone, which is number 1 both among the nodes and in the bone
  // table; the slot holds that number as a float.
  EXPECT_EQ(model.meshes[0].vertices[1].bones[0], 1.0f);
  EXPECT_EQ(model.materials[0].shader, "Assets/Shaders/Shared/wood.fx");
  EXPECT_EQ(model.images[0].second, 0xFF403020u);
  // The end is kept as written, although the last of the four frames is number 3.
  EXPECT_EQ(model.animations[0].end, 4);
}

// The demo's beacon is made by the generator from its description: the committed files
// are what the description gives today.
TEST(SmfWriterTest, TheDemoBeaconIsItsDescriptionMade) {
  const std::string root = vantrelltest::SourceDir();
  smf::Model model;
  std::string error;
  ASSERT_TRUE(smf::ParseDescription(ReadText(root + "/tools/models/Beacon.model"), model, error))
      << error;
  EXPECT_EQ(model.nodes.size(), 2u);
  EXPECT_EQ(model.meshes.size(), 1u);
  EXPECT_EQ(model.materials.size(), 1u);
  EXPECT_EQ(model.frames.size(), 9u);
  // Stops the test unless there is exactly one image, since images[0] is read below.
  ASSERT_EQ(model.images.size(), 1u);
  EXPECT_EQ(model.images[0].size, 256);
  const std::string folder = root + "/demo/Assets/Model3D/Beacon_smf";
  const smf::Bytes smf = smf::WriteSmf(model);
  // Compares whole files, so a change in the writer's bytes also fails here until the committed
  // model is made again.
  EXPECT_EQ(ReadText(folder + "/models/Beacon.smf"), std::string(smf.begin(), smf.end()));
  // The local variable smf does not get in the way: a name before :: is looked up only among
  // namespaces and types.
  EXPECT_EQ(ReadText(folder + "/Beacon.xml"), smf::WriteModelXml(model));
  const smf::Bytes png = smf::WritePng(model.images[0]);
  EXPECT_EQ(ReadText(folder + "/textures/beacon.png"), std::string(png.begin(), png.end()));
}

}  // namespace
