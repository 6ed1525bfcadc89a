effect 1
technique level_0 program=beam passes=2
  pass 1 AlphaBlendEnable=true SrcBlend=SrcAlpha DestBlend=One ZEnable=false
