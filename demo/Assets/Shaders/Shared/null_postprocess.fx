# The scene copied to the back buffer, moved by the distortion target.
effect 1
technique level_sm20 program=null_post passes=1
