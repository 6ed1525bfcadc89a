# Script beams: pre-transformed ribbons in back-buffer pixels, textured and coloured per
# vertex; blend_type 0 blends with alpha, 1 adds.
effect 1
technique level_sm20 program=beam passes=1
