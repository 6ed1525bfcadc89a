# Skinned models lit per pixel by up to four lights, shadowed through the shadow map.
effect 1
technique level_sm20 program=skinned_phong passes=1
  annotation num_lights int 4
