local t = {}
for i = 1, 10 do t[i] = i * i end
function f(a, ...) return a, select("#", ...) end
return t
