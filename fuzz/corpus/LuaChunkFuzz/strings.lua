local s = [[long
string]] .. "esc\n\065" -- comment
--[[ block ]] return s:rep(2)
