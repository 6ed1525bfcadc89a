# Camera-facing particle quads, expanded from their centre, size and angle.
effect 1
technique level_sm20 program=particle_billboard passes=1
