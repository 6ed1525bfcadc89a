# default material
effect 1
technique level_sm20 program=skinned_phong
  annotation num_lights int 4
technique level_0 program=skinned_phong
