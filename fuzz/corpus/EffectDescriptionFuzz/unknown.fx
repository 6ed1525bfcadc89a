effect 1
technique level_0 program=none_such
  annotation s string "a b"
  annotation f float 0.5
