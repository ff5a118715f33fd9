local t = {}
function t.m(self, a, b, ...) return self, a, b, ... end
return t
