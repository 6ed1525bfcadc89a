#pragma once
// The model writer: builds the engine's skeletal model files from a description held in
// memory and writes them: the binary ".smf" file (nodes, animation frames, meshes), the
// model XML (materials and named animations) and the textures the materials use. The
// model generator (SmfGenerator.cpp) reads a small text description into a Model and
// writes a model folder; the tests and benchmarks build Models in code to make fixtures.
//
// The writer writes what it is given: field lengths, counts, bone slots and bone tables
// are the caller's (leave a field length at 0 to get the name's length plus its zero
// byte), so fixtures can also be malformed on purpose. The helpers that make geometry
// (AddVertex, AddBox) keep every rule the engine's reader checks.
//
// Winding: the engine culls triangles that appear clockwise on the screen, so a front
// face's vertices must appear counter-clockwise to a viewer outside the model. In the
// engine's left-handed space that is: (b - a) x (c - a) points into the model.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace smf {

using Bytes = std::vector<uint8_t>;

// A node's transform in one frame: the rows (e0, e1, e2), (e3, e4, e5), (e6, e7, e8) and
// the translation (e9, e10, e11); the fourth column is (0, 0, 0, 1).
using Frame = std::array<float, 12>;
// A 4x4 matrix row by row.
using Matrix = std::array<float, 16>;

Frame IdentityFrame();
Matrix IdentityMatrix();
// A rotation by the angle (radians) about the x, y or z axis (axis 0, 1, 2) through the
// pivot, for row vectors (a point p becomes p x M).
Frame RotationFrame(int axis, float radians, const std::array<float, 3>& pivot);

struct Node {
  std::string name;
  int32_t nameField = 0;  // bytes of the name field; 0: the name and its zero byte
  Matrix attachment = IdentityMatrix();
  // The two fields the engine does not read, as exporters fill them.
  int32_t unreadValue = 0;
  Matrix unreadMatrix = IdentityMatrix();
};

struct Vertex {
  std::array<float, 4> position{};
  std::array<float, 4> normal{};
  std::array<float, 4> uv{};
  std::array<float, 4> bones{};    // indices into the mesh's bone table, as floats
  std::array<float, 4> weights{};  // 0: the slot is not used
};

struct Mesh {
  std::string name;
  std::string material;
  int32_t nameField = 0;
  int32_t materialField = 0;
  int32_t unreadValue = 0;       // the field after the material name, not read
  std::vector<Vertex> vertices;  // a triangle list
  std::vector<int32_t> bones;    // node indices
};

struct Texture {
  std::string type;  // "diffuse-map", "environment-map", ...
  std::string file;  // in the model's textures folder
};

struct Material {
  std::string name;
  std::string shader;  // empty: no "shader" attribute
  bool hasDiffuse = false;
  std::array<float, 4> diffuse{};
  bool hasAmbient = false;
  std::array<float, 4> ambient{};
  std::vector<Texture> textures;
};

struct Animation {
  std::string name;
  int32_t begin = 0;
  int32_t end = 0;
};

// A texture the generator draws: horizontal bands of two colours (0xAARRGGBB), with a
// darker edge on every band so that turning is visible.
struct Image {
  std::string file;
  int size = 0;
  int bands = 1;
  uint32_t first = 0xFFFFFFFFu;
  uint32_t second = 0xFF000000u;
};

struct Model {
  std::string name;  // the file names: <name>.smf and <name>.xml
  std::vector<Node> nodes;
  std::vector<std::vector<Frame>> frames;  // frames[f][n], one entry per node
  std::vector<Mesh> meshes;
  std::vector<Material> materials;
  std::vector<Animation> animations;
  std::vector<Image> images;
  uint8_t major = 2;  // the format version in the header
  uint8_t minor = 1;
};

// A vertex on up to four nodes: (node index, weight) pairs. The nodes enter the mesh's
// bone table in order of first use and the bone slots name their table entries.
void AddVertex(Mesh& mesh, const std::array<float, 3>& position, const std::array<float, 3>& normal,
               const std::array<float, 2>& uv, const std::vector<std::pair<int, float>>& nodes);
// A box from the low corner to the high one, cut along y into the given number of
// segments (at least 1). Each ring of vertices blends from the lower node (weight 1 at
// the bottom) to the upper node (weight 1 at the top); both may be the same node. Sides
// and caps, front faces outwards; u runs along each side, v from the top down.
void AddBox(Mesh& mesh, const std::array<float, 3>& low, const std::array<float, 3>& high,
            int segments, int lowerNode, int upperNode);

Bytes WriteSmf(const Model& model);
std::string WriteModelXml(const Model& model);
Bytes WritePng(const Image& image);

// Reads the generator's description; false with a message naming the line on an error.
bool ParseDescription(const std::string& text, Model& model, std::string& error);
// Writes <folder>/<name>.xml, <folder>/models/<name>.smf and every image as
// <folder>/textures/<file>, making the folders; false with a message on an error.
bool WriteModelFolder(const Model& model, const std::string& folder, std::string& error);

}  // namespace smf
