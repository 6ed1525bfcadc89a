# A ring of displacement inside the effect's rectangle, added into the float target.
effect 1
technique level_sm20 program=distortion_ring passes=1
