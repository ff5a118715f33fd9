#!/usr/bin/env lua
-- Closures over locals and upvalues, varargs, long strings, numbers of every
-- kind and a string with embedded zero bytes: each part of the dump format.
local counter = 0
local function make(step, ...)
  local extra = select('#', ...)
  return function(...)
    counter = counter + step + extra
    local args = { ... }
    local inner = function() return counter, args end
    return inner
  end
end

local long = [==[
a long string with ]] inside
and two lines]==]
local bytes = "nul\0in\0the\0middle\n\t\"quoted\""
local numbers = { 0, -0.0, 1e308, 2^53 + 1, 0x7fffffff, 0.1 + 0.2, 1/3, -7 % 2, 10 / 4 }
local flags = { true, false, nil }

for i = 1, 3 do
  local f = make(i, "a", "b")
  f()()
end

goto done
::done::
return make, long, bytes, numbers, flags, counter
