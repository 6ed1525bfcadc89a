# Depth of rigid geometry into the shadow map.
effect 1
technique level_sm20 program=rigid_depth passes=1
