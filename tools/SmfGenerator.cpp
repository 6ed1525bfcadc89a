// The model generator: reads a model description and writes the model's folder (the
// ".smf" file, the model XML and the textures).
//
//   smf_generator <description> <model folder>
//
// For example, tools/models/Beacon.model into demo/Assets/Model3D/Beacon_smf. The
// description is a text file of one statement a line ("#" starts a comment):
//
//   model NAME                          the file names: NAME.smf, NAME.xml
//   node NAME [16 numbers]              a node, with its attachment matrix
//   frames COUNT                        COUNT frames, every node at rest
//   frame F NODE 12 numbers             a node's transform in frame F (rows of three)
//   turn NODE x|y|z DEGREES PX PY PZ    frame f turns the node by DEGREES * sin(2 pi f /
//                                       COUNT) about the axis through the pivot
//   material NAME [SHADER]              a material, then its colours and textures:
//   diffuse R G B A / ambient R G B A
//   texture TYPE FILE                   TYPE diffuse-map, ..., environment-map
//   image FILE SIZE BANDS FIRST SECOND  a SIZE x SIZE texture of bands, colours AARRGGBB
//   mesh NAME MATERIAL                  a mesh, then its triangles:
//   vertex X Y Z NX NY NZ U V NODE WEIGHT [NODE WEIGHT ...]
//   box X0 Y0 Z0 X1 Y1 Z1 SEGMENTS LOWER UPPER
//   animation NAME BEGIN END            frames BEGIN up to END (not included)

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/SmfWriter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <description> <model folder>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  smf::Model model;
  std::string error;
  if (!smf::ParseDescription(text.str(), model, error) ||
      !smf::WriteModelFolder(model, argv[2], error)) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
    return 1;
  }
  const smf::Bytes smf = smf::WriteSmf(model);
  size_t vertices = 0;
  for (const smf::Mesh& mesh : model.meshes) vertices += mesh.vertices.size();
  std::printf("%s: %zu nodes, %zu frames, %zu meshes, %zu vertices, %zu bytes\n",
              model.name.c_str(), model.nodes.size(), model.frames.size(), model.meshes.size(),
              vertices, smf.size());
  return 0;
}
