# Depth of skinned geometry into the shadow map.
effect 1
technique level_sm20 program=skinned_depth passes=1
