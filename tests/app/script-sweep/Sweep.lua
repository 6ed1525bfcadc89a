-- The sweep's driver, run in the game's own Lua state by tests/app/ScriptSweepTest.cpp with
-- the world screen of the demo open. ScriptSweep.entries lists this slice's registered
-- functions ({path, family} each: "G:a.b" a global, "M:Class:name" a method or "__init"
-- the constructor, "S:Class:name" a class function or a default implementation).
-- ScriptSweep.Step() sweeps one function a call, and the game updates and draws a frame
-- between calls; once all are swept, it gives every function that takes a Lua function one
-- from inside a coroutine that is collected at once and makes the engine call what it kept
-- (see "Callbacks given from inside a coroutine" below); then it uses the operators of an
-- instance of each class met, a class a call, and answers true and the report.
--
-- Each overload of a function is called with every value of the table at each argument
-- position (the object at a method's self position included), the other positions
-- holding a plausible value of the type its signature names (and, for some families, the
-- hints' values that reach further: a widget of a menu, an effect container), then with
-- every number position at once at each extreme number, then with a few seeded random
-- mixes. A function is reached when at least one call got past the argument check
-- (returned, or raised anything but luabind's refusal of its arguments).

local S = ScriptSweep
local unpack = unpack

-- ---------------------------------------------------------------------------
-- The values.
local selfTable = {}
selfTable[1] = selfTable
selfTable.self = selfTable
local OTHER = {} -- stands for an object of another class than the position takes
-- A callback given to a function keeps the objects it is called with (defined below).
local Harvest
local function HARVEST(...) if Harvest then Harvest(...) end end
local VALUES = {
  {"0", 0}, {"-1", -1}, {"2^31", 2 ^ 31}, {"-2^31", -2 ^ 31}, {"2^31-1", 2 ^ 31 - 1},
  {"2^15-1", 32767}, {"-2^15", -32768}, {"2^16-1", 65535}, {"2^32", 2 ^ 32},
  {"2^53", 2 ^ 53}, {"-2^63", -2 ^ 63}, {"1e308", 1e308}, {"-1e308", -1e308},
  {"NaN", 0 / 0}, {"inf", math.huge}, {"-inf", -math.huge},
  {"denormal", 4.9406564584124654e-324}, {"empty string", ""},
  {"1 MB string", string.rep("x", 1048576)}, {"embedded NUL", "ab\0cd"},
  {"invalid UTF-8", "\255\254\192\128\237\160\128"}, {"%s%n", "%s%n"},
  {"../../etc/passwd", "../../etc/passwd"}, {"nil", nil}, {"table", {}},
  {"self table", selfTable}, {"function", function(...) return HARVEST(...) end},
  {"other object", OTHER},
}

-- Positions that take a table (or any value) take these too: the extreme numbers as a
-- table's fields, in list form ({x, y, ...}) and by name ({x =, y =, w =, h =}).
local TABLE_VALUES = {}
for _, number in ipairs({0, -1, 2 ^ 31, -2 ^ 31, 2 ^ 31 - 1, 2 ^ 32, 2 ^ 53, -2 ^ 63, 1e30,
                         1e308, -1e308, 0 / 0, math.huge, -math.huge,
                         4.9406564584124654e-324}) do
  TABLE_VALUES[#TABLE_VALUES + 1] = {"{" .. number .. ", ...}", {number, number, number, number}}
  TABLE_VALUES[#TABLE_VALUES + 1] = {"{x = " .. number .. ", ...}",
                                     {x = number, y = number, w = number, h = number}}
end
local TABLE_KINDS = {table = true, pair = true, rect = true, any = true, unknown = true}

-- A small generator of its own, so that the mixes are the same in every run.
local seed = 12345 + 7919 * (S.shard or 0)
local function Random(n)
  seed = (seed * 1103515245 + 12345) % 2147483648
  return math.floor(seed / 65536) % n + 1
end

-- ---------------------------------------------------------------------------
-- What the sweep leaves out, each with its reason.

-- Functions no call of the sweep can get past the argument check, and why.
local UNREACHABLE = {
  ["G:mp_join_game"] = "its MPAddress comes only from a search that found a session on " ..
      "the network (mp_find_games' callback); the sweep's game hosts and finds none",
  ["G:DownloadLeaderboard"] = "its LeaderboardHandle comes only from FindLeaderboard's " ..
      "callback, which this platform never calls (FindLeaderboard answers false)",
  ["G:UpdateLeaderboard"] = "its LeaderboardHandle comes only from FindLeaderboard's " ..
      "callback, which this platform never calls (FindLeaderboard answers false)",
}

-- ---------------------------------------------------------------------------
-- Instances of each class, for self and object arguments: the context's own, and any
-- object a call returns or a callback is given.
local pool = {}
local POOL_SIZE = 4

local function Remember(value)
  if type(value) ~= "userdata" then return end
  for _, name in ipairs(S.ClassesOf(value)) do
    local list = pool[name]
    if not list then
      list = {}
      pool[name] = list
    end
    local known = false
    for _, other in ipairs(list) do
      if rawequal(other, value) then known = true end
    end
    if not known and #list < POOL_SIZE then list[#list + 1] = value end
  end
end

function Harvest(...)
  for i = 1, select("#", ...) do
    local value = select(i, ...)
    if type(value) == "userdata" then
      Remember(value)
    elseif type(value) == "table" then
      for j = 1, 8 do
        if type(rawget(value, j)) == "userdata" then Remember(rawget(value, j)) end
      end
    end
  end
end

-- An instance of a class unrelated to the one named (any instance for other types).
local function OtherObject(className)
  for name, list in pairs(pool) do
    if name ~= className and list[1] then
      local related = false
      for _, class in ipairs(S.ClassesOf(list[1])) do
        if class == className then related = true end
      end
      if not related then return list[1] end
    end
  end
end

-- The context: objects in the world with a view of each kind, the widget gallery's menu,
-- and an instance of each manager and kind of object scripts make. Objects are made
-- again where a call destroyed them, and the world screen is opened again where a call
-- closed it.
local stage = {containers = {}}

local function Live(object)
  local ok, goid = pcall(function() return object:GetGOID() end)
  return ok and goid ~= -1
end

-- One row for each view kind the factory makes (GameObjectViewManager::ViewKinds, whose
-- names the test gives as ScriptSweep.viewKinds): its type name, the parameters the demo
-- data makes it from, and where it stands. The first row's object is the context's own. A
-- kind without a row here, or a row the factory does not know, stops the sweep at once with
-- a line naming it (ViewKindRowFaults).
local VIEW_KINDS = {
  {"Sprite", "Walker", 300, 300},
  {"Text", "MenuTitle", 320, 320},
  {"Line", "", 340, 340},
  {"Model3DView", "Beacon", 360, 360},
  {"Distortion", "ring", 380, 380},
  {"GraphicAsset", "DemoGlow", 400, 400},
  {"Map", "Demo", 0, 0},
}

-- The view kinds' casts: every global function "CastTo..." the families register, so that a
-- view of each kind is also kept as its kind's class.
local VIEW_CASTS = {}
do
  local names = {}
  for name, value in pairs(_G) do
    if type(name) == "string" and name:find("^CastTo") and type(value) == "function" then
      names[#names + 1] = name
    end
  end
  table.sort(names)
  for _, name in ipairs(names) do VIEW_CASTS[#VIEW_CASTS + 1] = _G[name] end
end

-- A line for each kind the factory makes without a row in VIEW_KINDS, and for each row of a
-- kind it does not make.
local function ViewKindRowFaults()
  local faults, rows, made = {}, {}, {}
  for _, row in ipairs(VIEW_KINDS) do rows[row[1]] = true end
  for _, kind in ipairs(S.viewKinds or {}) do
    made[kind] = true
    if not rows[kind] then
      faults[#faults + 1] = string.format(
          "VIEW KIND WITHOUT A ROW: the factory makes \"%s\" (GameObjectViewManager::" ..
          "ViewKinds); add {\"%s\", parameters the demo data makes it from, x, y} to " ..
          "VIEW_KINDS in tests/app/script-sweep/Sweep.lua", kind, kind)
    end
  end
  for _, row in ipairs(VIEW_KINDS) do
    if not made[row[1]] then
      faults[#faults + 1] = string.format(
          "VIEW KIND ROW WITHOUT A KIND: VIEW_KINDS in tests/app/script-sweep/Sweep.lua " ..
          "has a row for \"%s\", which the factory does not make", row[1])
    end
  end
  return faults
end

local function Child(kind, parameters, x, y)
  local thing = GameObjectManager:ConstructLocal('WTHG')
  thing:SetPos({x, y})
  local view = GameObjectViewManager:Construct(kind, parameters)
  thing:SetView(view)
  if worldRoot then worldRoot:AddChild(thing) end
  Remember(thing)
  Remember(view)
  for _, cast in ipairs(VIEW_CASTS) do Remember(cast(view)) end
  return thing
end

local function Context()
  if worldMenu and not worldMenu:IsOpen() then pcall(function() worldMenu:Open() end) end
  if stage.gallery and not stage.gallery:IsOpen() then pcall(function() stage.gallery:Open() end) end
  if stage.object and Live(stage.object) then return end
  for index, row in ipairs(VIEW_KINDS) do
    local thing = Child(row[1], row[2], row[3], row[4])
    if index == 1 then stage.object = thing end
  end
end

local function Seed()
  pcall(add_asset_file, "Assets/SweepUser.xml")
  for _, instance in ipairs({worldMenu, GameObjectManager, GameObjectViewManager, GameEventManager,
                             MovementManager, ParticleRenderer, SaveGameManager, OptionsManager,
                             Settings, Interface, BackgroundLoader, cSkyBox}) do
    Remember(instance)
  end
  local makers = {
    function() return MovementManager:Construct('Linear') end,
    function() return MovementManager:Construct('Inertia') end,
    function() return GameEventManager:Construct('Greeting') end,
    function() return LoadGraph('Assets.Scripts.Graphs.Demo') end,
    function() return ParticleRenderer:CreateParticleSystem('beacon.xml') end,
    function() return SaveGameManager:Create('Sweep', 1) end,
    function() return create_beam('Assets/Beams/Ray.png', 1, 600000) end,
    function() return Interface:GetCurrentCursor() end,
    function() return cDice() end,
    function() return AttributeDescriptionList() end,
    function()
      stage.gallery = Gallery()
      stage.gallery:Open()
      return stage.gallery
    end,
  }
  for _, make in ipairs(makers) do
    local ok, made = pcall(make)
    if ok then Remember(made) end
  end
  Context()
end

-- ---------------------------------------------------------------------------
-- Signatures: luabind's text of each overload, "result name(type,type)".
local cppNames = S.CppNames()
local classCache = {}
-- The class value, methods and class functions of the class of that name (cached).
local function ClassOf(name)
  local known = classCache[name]
  if known == nil then
    local class, methods, statics = S.Class(name)
    known = class and {class, methods, statics} or false
    classCache[name] = known
  end
  if known then return known[1], known[2], known[3] end
end

local function SplitTypes(text)
  local types, depth, start = {}, 0, 1
  for i = 1, #text do
    local c = text:sub(i, i)
    if c == "<" or c == "[" or c == "(" then
      depth = depth + 1
    elseif c == ">" or c == "]" or c == ")" then
      depth = depth - 1
    elseif c == "," and depth == 0 then
      types[#types + 1] = text:sub(start, i - 1)
      start = i + 1
    end
  end
  if #text > 0 then types[#types + 1] = text:sub(start) end
  return types
end

local INTEGERS = {char = true, short = true, int = true, long = true, ["long long"] = true,
                  ["signed char"] = true}
local unknownTypes = {}

-- The kind of a parameter type: {kind = "int" | "float" | "bool" | "string" | "any" |
-- "table" | "pair" | "rect" | "function" | "class" | "state" | "unknown", class = name}.
local function Kind(text)
  local base = text:gsub("^%s+", ""):gsub("%s+$", "")
  local pointer = false
  while true do
    local stripped = base:gsub(" const$", ""):gsub("&$", "")
    if stripped:sub(-1) == "*" then
      pointer = true
      stripped = stripped:sub(1, -2)
    end
    if stripped == base then break end
    base = stripped
  end
  local mangled = base:match("^custom %[(.*)%]$") or base:match("^unnamed %[(.*)%]$")
  if mangled then base = S.Demangle(mangled) end
  base = base:gsub(" const$", "")
  if base == "lua_State" then return {kind = "state"} end
  if (base == "char" or base == "char16_t") and pointer then return {kind = "string"} end
  if base == "_xRECT" then return {kind = "rect"} end
  if INTEGERS[base] or INTEGERS[base:gsub("^unsigned ", "")] then return {kind = "int"} end
  if base == "float" or base == "double" then return {kind = "float"} end
  if base == "bool" then return {kind = "bool"} end
  if base == "std::string" or base == "cString" or base:match("^std::__cxx11::basic_string<char") then
    return {kind = "string"}
  end
  if base == "luabind::object" or base == "luabind::argument" or base == "luabind::adl::object" then
    return {kind = "any"}
  end
  if base == "table" then return {kind = "table"} end
  if ClassOf(base) then return {kind = "class", class = base} end
  if cppNames[base] then return {kind = "class", class = cppNames[base]} end
  local inner = base:match("^boost::intrusive_ptr<(.*)>$") or base:match("^boost::shared_ptr<(.*)>$")
      or base:match("^boost::weak_ptr<(.*)>$") or base:match("^std::shared_ptr<(.*)>$")
  if inner then
    inner = inner:gsub(" const$", "")
    if cppNames[inner] then return {kind = "class", class = cppNames[inner]} end
    if ClassOf(inner) then return {kind = "class", class = inner} end
  end
  if base:match("vector2") then return {kind = "pair"} end
  if base:match("function") then return {kind = "function"} end
  unknownTypes[base] = true
  return {kind = "unknown", name = base}
end

local function Parameters(signature)
  local inside = signature:match("%((.*)%)%s*$") or ""
  local parameters = {}
  for _, text in ipairs(SplitTypes(inside)) do
    local kind = Kind(text)
    if kind.kind ~= "state" then parameters[#parameters + 1] = kind end
  end
  return parameters
end

-- Plausible values of each kind, the first the default.
local STRINGS = {"MenuTitle", "Walker", "walk", "list_items", "int", "WTHG", "Linear", "Demo",
                 "Assets/Screens/Widgets.xml", "beacon.xml", "snd_chime"}
local function Plausible(parameter)
  local kind = parameter.kind
  if kind == "int" then return {1, 0, 2} end
  if kind == "float" then return {1, 0.5} end
  if kind == "bool" then return {true, false} end
  if kind == "string" then return STRINGS end
  if kind == "table" or kind == "pair" then return {{1, 2}} end
  if kind == "rect" then return {{x = 1, y = 2, w = 30, h = 40}} end
  if kind == "function" then return {function(...) return HARVEST(...) end} end
  if kind == "class" then return pool[parameter.class] or {} end
  return {1, "WTHG", {1, 2}, function(...) return HARVEST(...) end, true, "MenuTitle"}
end

-- ---------------------------------------------------------------------------
-- Hints: sets of defaults that reach further than the types' plausible values, each swept
-- as the first is (every value at every position with the others at these defaults).

-- The widgets of the gallery screen (Assets/Screens/Widgets.xml) a menu method is likely
-- to act on, by a word of its name.
local WIDGETS_BY_WORD = {
  {"list", {"list_items", "drop_mode"}}, {"progress", {"bar_load"}},
  {"scrollbar", {"scroll_items", "scroll_volume"}}, {"editor", {"edit_name"}},
  {"image", {"icon_logo", "btn_ok"}}, {"text", {"str_title", "edit_name"}},
  {"font", {"str_title"}}, {"page", {"str_title"}},
}

local function MenuHints(name, parameters, defaults)
  local gallery = stage.gallery
  if not gallery or not parameters[1] or parameters[1].kind ~= "class" then return {} end
  local widgets = {"btn_ok", "list_items", "scroll_items", "bar_load"}
  for _, entry in ipairs(WIDGETS_BY_WORD) do
    if name:lower():find(entry[1], 1, true) then
      widgets = entry[2]
      break
    end
  end
  local sets = {}
  for _, widget in ipairs(widgets) do
    local args = {unpack(defaults, 1, #parameters)}
    args[1] = gallery
    for i = 2, #parameters do
      if parameters[i].kind == "string" then
        args[i] = widget
        break
      end
    end
    sets[#sets + 1] = args
  end
  return sets
end

-- An effect container's functions: a container of their own, with an element of the kind
-- the function changes, in the first two integer positions. The container starts in the
-- world once the function has been swept, so that the frames after it play and draw it.
local ELEMENT_BY_WORD = {{"image", "image"}, {"sprite", "sprite"}, {"animation", "sprite"},
                         {"distortion", "distortion"}}
local function EffectHints(name, parameters, defaults)
  if name == "fxc_create_container" or name == "fxc_stop_all" then return {} end
  local ok, container = pcall(fxc_create_container, 100000, 0)
  if not ok or not container then return {} end
  local kind = "text"
  for _, entry in ipairs(ELEMENT_BY_WORD) do
    if name:find(entry[1], 1, true) then kind = entry[2] end
  end
  local element
  if kind == "image" then
    element = fxc_add_image(container, 'DemoGlow', 0, 0, 1, 0, 1, 0, 0)
  elseif kind == "sprite" then
    element = fxc_add_sprite(container, 'Walker', 'walk', 0, 0, 1, 0, 1, 0, 0)
  elseif kind == "distortion" then
    element = fxc_add_ring_distortion(container, 0, 0, 1, 100, 100, 0.5, 0.2, 0.5)
  else
    element = fxc_add_text(container, 'MenuTitle', 'sweep', 0, 0, 1, 0, 1, 0, 0)
  end
  local args = {unpack(defaults, 1, #parameters)}
  -- The container and the element stay when the numbers are swept together.
  args.fixed = {}
  local ints = 0
  for i, parameter in ipairs(parameters) do
    if parameter.kind == "int" and ints < 2 then
      ints = ints + 1
      args[i] = ints == 1 and container or element
      args.fixed[i] = true
    elseif parameter.kind == "class" and stage.object then
      args[i] = stage.object
    end
  end
  stage.containers[#stage.containers + 1] = container
  return {args}
end

local function Hinted(path, parameters, defaults)
  local kind, owner, name = path:match("^(%a):(.-):?([^:.]+)$")
  if (kind == "M" or kind == "S") and (owner == "Menu" or owner == "cGameMenu") then
    return MenuHints(name, parameters, defaults)
  end
  if kind == "G" and name:find("^fxc_") then return EffectHints(name, parameters, defaults) end
  return {}
end

-- ---------------------------------------------------------------------------
-- Calls.
local callCount = 0
-- The text of the swept function's first overload: luabind's refusal of a call's
-- arguments names it (a refusal inside a call that got past the check names another).
local ownSignature = nil

local function Refused(message)
  message = tostring(message)
  if message:find("No matching overload found", 1, true) ~= 1
      and message:find("Ambiguous, candidates", 1, true) ~= 1 then
    return false
  end
  return not ownSignature or message:find(ownSignature, 1, true) ~= nil
end

local function Pack(...) return select("#", ...), {...} end

-- Calls fn with n arguments; answers whether the call got past the argument check, and
-- whether it returned.
local function Call(fn, n, args)
  callCount = callCount + 1
  local count, results = Pack(pcall(fn, unpack(args, 1, n)))
  if results[1] then
    Harvest(unpack(results, 2, count))
    return true, true
  end
  return not Refused(results[2]), false
end

-- The function of a path in the game's state, and for a constructor its class.
local function Resolve(path)
  local kind, rest = path:match("^(%a):(.*)$")
  if kind == "G" then
    local value = _G
    for part in rest:gmatch("[^.]+") do
      if type(value) ~= "table" then return nil end
      value = rawget(value, part)
    end
    return value, nil
  end
  local className, name = rest:match("^(.*):([^:]*)$")
  local class, methods, statics = ClassOf(className)
  if not class then return nil end
  local fn = rawget(kind == "M" and methods or statics, name)
  if kind == "M" and name == "__init" then return fn, class end
  return fn, nil
end

-- The defaults of an overload: the types' first plausible values; where those are
-- refused, the first set with one position changed to another plausible value that is not.
local function Defaults(parameters, target)
  local n = #parameters
  local args = {}
  for i, parameter in ipairs(parameters) do args[i] = Plausible(parameter)[1] end
  local reached, returned = Call(target, n, args)
  if returned then return args, true end
  for i, parameter in ipairs(parameters) do
    for _, candidate in ipairs(Plausible(parameter)) do
      local trial = {unpack(args, 1, n)}
      trial[i] = candidate
      local got, back = Call(target, n, trial)
      if back then return trial, true end
      reached = reached or got
    end
  end
  return args, reached
end

local function Value(entry, parameter)
  if entry[2] == OTHER then return OtherObject(parameter.class) end
  return entry[2]
end

-- Each value (and, at a table's position, each table of extreme numbers) at each position,
-- the others at the defaults.
local function SweepDefaults(target, parameters, defaults)
  local n = #parameters
  local reached = false
  for position = 1, n do
    -- Each value boxed, since nil is one of them.
    local values = {}
    for _, entry in ipairs(VALUES) do values[#values + 1] = {Value(entry, parameters[position])} end
    if TABLE_KINDS[parameters[position].kind] then
      for _, entry in ipairs(TABLE_VALUES) do values[#values + 1] = {entry[2]} end
    end
    -- The other plausible values of the position's type (false where true is the default).
    for i, value in ipairs(Plausible(parameters[position])) do
      if i > 1 and i <= 4 then values[#values + 1] = {value} end
    end
    for _, boxed in ipairs(values) do
      local args = {unpack(defaults, 1, n)}
      args[position] = boxed[1]
      if Call(target, n, args) then reached = true end
    end
  end
  return reached
end

-- Every number position at once at each extreme number, then with the signs alternating,
-- the others at the defaults: the two ends of a range, a place and a size, a start and a
-- length meet their extremes together, where their sums and differences are taken.
local EXTREME_NUMBERS = {-1, 2 ^ 31, -2 ^ 31, 2 ^ 31 - 1, 32767, -32768, 65535, 2 ^ 32, 2 ^ 53,
                         -2 ^ 63, 1e308, -1e308, 0 / 0, math.huge, -math.huge,
                         4.9406564584124654e-324}
local NUMBER_KINDS = {int = true, float = true}

local function SweepTogether(target, parameters, defaults)
  local n = #parameters
  local numbers = {}
  for i, parameter in ipairs(parameters) do
    if NUMBER_KINDS[parameter.kind] and not (defaults.fixed and defaults.fixed[i]) then
      numbers[#numbers + 1] = i
    end
  end
  if #numbers < 2 then return false end
  local reached = false
  for _, number in ipairs(EXTREME_NUMBERS) do
    for _, alternate in ipairs({false, true}) do
      local args = {unpack(defaults, 1, n)}
      for k, i in ipairs(numbers) do
        args[i] = (alternate and k % 2 == 0) and -number or number
      end
      if Call(target, n, args) then reached = true end
    end
  end
  return reached
end

local MIXES = 6

local function SweepOverload(parameters, target, path)
  local n = #parameters
  local defaults, reached = Defaults(parameters, target)
  if SweepDefaults(target, parameters, defaults) then reached = true end
  if SweepTogether(target, parameters, defaults) then reached = true end
  for _, hinted in ipairs(Hinted(path, parameters, defaults)) do
    if SweepDefaults(target, parameters, hinted) then reached = true end
    if SweepTogether(target, parameters, hinted) then reached = true end
  end
  for _ = 1, MIXES do
    local args = {}
    for position = 1, n do
      if Random(3) == 1 then
        args[position] = defaults[position]
      elseif TABLE_KINDS[parameters[position].kind] and Random(2) == 1 then
        args[position] = TABLE_VALUES[Random(#TABLE_VALUES)][2]
      else
        args[position] = Value(VALUES[Random(#VALUES)], parameters[position])
      end
    end
    if Call(target, n, args) then reached = true end
  end
  -- One argument more than the signature takes, and none.
  local more = {unpack(defaults, 1, n)}
  more[n + 1] = 1
  if Call(target, n + 1, more) then reached = true end
  if Call(target, 0, {}) then reached = true end
  return reached
end

local function SweepEntry(entry)
  S.Trace("sweep: " .. entry.path)
  local fn, class = Resolve(entry.path)
  if type(fn) ~= "function" then return false, "not found in the game's state" end
  -- A constructor is called through its class, which passes the instance being made.
  local target = fn
  if class then target = function(...) return class(...) end end
  local signatures = function_info.get_function_overloads(fn)
  if not signatures and class then
    -- The constructor behind the engine's guard (script/LuaConstructorGuard.h).
    local inner = S.Upvalue(fn, 1)
    if type(inner) == "function" then signatures = function_info.get_function_overloads(inner) end
  end
  ownSignature = signatures and signatures[1]
  local reached = false
  if not signatures then
    -- A function of Lua or of the C API: values at its first three positions.
    reached = SweepOverload({{kind = "any"}, {kind = "any"}, {kind = "any"}}, target, entry.path)
  else
    for _, signature in ipairs(signatures) do
      local parameters = Parameters(signature)
      if class then table.remove(parameters, 1) end
      if SweepOverload(parameters, target, entry.path) then reached = true end
    end
  end
  if reached then return true end
  return false, "no call got past the argument check: " ..
      table.concat(signatures or {"(not a luabind function)"}, " | ")
end

-- The operators of an instance (luabind's, from its class's metatable): each with every
-- value on either side, and reading and writing a field under every value as the key.
local OPERATORS = {
  function(a, b) return a + b end, function(a, b) return a - b end,
  function(a, b) return a * b end, function(a, b) return a / b end,
  function(a, b) return a % b end, function(a, b) return a ^ b end,
  function(a, b) return a .. b end, function(a, b) return a < b end,
  function(a, b) return a <= b end, function(a, b) return a == b end,
  function(a) return -a end, function(a) return #a end, function(a) return tostring(a) end,
  function(a, b) return a(b) end, function(a, b) return a[b] end,
  function(a, b) a[b] = a end,
}
local operatorUses = 0

local function SweepOperators(instance)
  for _, operator in ipairs(OPERATORS) do
    for _, entry in ipairs(VALUES) do
      local value = entry[2]
      if value == OTHER then value = OtherObject(nil) end
      operatorUses = operatorUses + 2
      pcall(operator, instance, value)
      pcall(operator, value, instance)
    end
  end
end

-- ---------------------------------------------------------------------------
-- Callbacks given from inside a coroutine that is then collected. Once every function is
-- swept, each position of each function that takes a Lua function (or any value) gets a
-- function of its own, in a call made inside a coroutine that ends and is collected at
-- once. A function the engine called before the coroutine went is done; one the engine
-- keeps (it is in the registry) must then be called by the engine, in the frames after,
-- where the game can make it: CALLBACKS says how for each (answering a screen, running
-- the loader, drawing the user graphic, firing the view event, hosting a game, ...), or
-- why the game never calls it.

-- The user graphic whose drawing calls the function kept under USER_TAG (ScriptSweepTest
-- writes its asset file into the game's data).
local USER_TAG, USER_GRAPHIC = "SweepUser", "SweepUserGraphic"
local CALLBACK_FRAMES = 150

local sweepOption
-- An option of the sweep's own with two choices, for its select and validity callbacks.
local function SweepOption()
  if not sweepOption then
    sweepOption = OptionsManager:CreateOption('SweepCallbacks')
    OptionsManager:AddItem(sweepOption, '[SWEEP_A]', 1)
    OptionsManager:AddItem(sweepOption, '[SWEEP_B]', 2)
  end
  return sweepOption
end

local function Calling(fn, ...)
  local args, n = {...}, select("#", ...)
  return function() pcall(fn, unpack(args, 1, n)) end
end

-- By "path#position" (the position counts a method's self; "M:*:name" stands for the
-- method of any class): args(f) the arguments that make the engine keep f, where the
-- defaults would not; trigger(args, frame) what makes the engine call it, once a frame
-- until it has; uncalled the reason the game never calls it.
local CALLBACKS = {
  ["G:open_yesno_menu#3"] = {trigger = Calling(close_yesno_menu, true, true)},
  ["G:open_yesno_menu_raw#3"] = {trigger = Calling(close_yesno_menu, true, true)},
  ["G:open_message_menu#3"] = {trigger = Calling(close_message_menu, true)},
  ["G:open_message_menu_raw#3"] = {trigger = Calling(close_message_menu, true)},
  ["G:open_conversation_menu#8"] = {
    args = function(f)
      return {"Assets/Conversations/Demo.xml", "", "Assets/Portraits/Hero.png", "male", "", "", "",
              f, 512, 384}
    end,
    trigger = Calling(close_conversation_menu)},
  ["G:open_cutscene_menu#2"] = {args = function(f) return {"CutScenes/Demo.xml", f} end,
                                trigger = Calling(close_cutscene_menu)},
  ["G:open_nis_menu#2"] = {args = function(f) return {"Demo", f} end,
                           trigger = Calling(close_nis_menu)},
  -- Escape presses the screen's cancel button.
  ["G:open_options_menu#1"] = {trigger = function() S.PressKey(27, 27) end},
  ["M:OptionsManager:SetSelectCallback#3"] = {
    args = function(f) return {OptionsManager, SweepOption(), f} end,
    trigger = function()
      OptionsManager:SelectOption(SweepOption(), '[SWEEP_B]')
      OptionsManager:ApplySelection(SweepOption())
    end},
  -- Saving asks whether a choice not applied yet is valid.
  ["M:OptionsManager:SetValidCallback#3"] = {
    args = function(f) return {OptionsManager, SweepOption(), f} end,
    trigger = function()
      OptionsManager:SelectOption(SweepOption(), '[SWEEP_A]')
      OptionsManager:SelectOption(SweepOption(), '[SWEEP_B]')
      OptionsManager:Save()
    end},
  -- The beam's updates call it, frame after frame.
  ["G:create_beam#4"] = {args = function(f) return {"Assets/Beams/Ray.png", 1, 600000, f, 0} end},
  -- A job, so that the loader runs behind its screen and calls back when it is done.
  ["M:BackgroundLoader:Run#3"] = {
    args = function(f)
      BackgroundLoader:AddAsset('DemoGlow')
      return {BackgroundLoader, "Assets/Screens/Loading.xml", f}
    end},
  ["G:Graphics.AddUserFunction#2"] = {
    args = function(f) return {USER_TAG, f} end,
    trigger = function() Graphics.DrawImage(USER_GRAPHIC, 10, 10, 16, 16, 1, 0) end},
  ["M:*:RegisterEventCallback#3"] = {
    trigger = function(args) S.FireViewEvent(args[1], args[2]) end},
  -- Hosting a game creates the host's own player, an event the handler hears.
  ["G:mp_init#2"] = {
    args = function(f) return {function() end, f} end,
    trigger = function(args, frame)
      if frame == 1 then
        mp_create_game(NetworkConnectionType.TCPIP, "Sweep", "Sweeper", "", 4, function() end)
      end
    end,
    cleanup = function() pcall(mp_terminate_game, function() end) end},
  -- Kept while the search runs (a local one); stopped after.
  ["G:mp_find_games#6"] = {
    args = function(f) return {NetworkConnectionType.TCPIP, "", "", "", function() end, f} end,
    uncalled = "a found-game callback hears of sessions other processes host on the network; " ..
        "the sweep's game is alone",
    cleanup = function() pcall(mp_stop_finding_games, function() end) end},
}

local function CallbackSpec(key)
  local known = CALLBACKS[key]
  if known then return known end
  local name, position = key:match("^M:[^:]*:(.-)#(%d+)$")
  return name and CALLBACKS["M:*:" .. name .. "#" .. position]
end

local callbacks = {cases = nil, at = 1, run = nil, made = 0, kept = 0, called = 0, lines = {},
                   seconds = 0}

local function CallbackLine(text) callbacks.lines[#callbacks.lines + 1] = text end

-- Every position of this slice's functions that takes a function or any value.
local function CallbackCases()
  local cases = {}
  for _, entry in ipairs(S.entries) do
    local fn, class = Resolve(entry.path)
    local signatures = type(fn) == "function" and not class and
        function_info.get_function_overloads(fn) or {}
    for _, signature in ipairs(signatures) do
      local parameters = Parameters(signature)
      for position, parameter in ipairs(parameters) do
        if parameter.kind == "function" or parameter.kind == "any" then
          cases[#cases + 1] = {entry = entry, fn = fn, parameters = parameters,
                               position = position, key = entry.path .. "#" .. position}
        end
      end
    end
  end
  return cases
end

-- Whether the registry holds the value itself: what the engine keeps, it keeps there.
local function Kept(value)
  for _, held in pairs(debug.getregistry()) do
    if rawequal(held, value) then return true end
  end
  return false
end

-- Calls the case's function with a function of its own inside a coroutine that is
-- collected at once; answers what to wait for, or nothing.
local function StartCallbackCase(case)
  local calls = {n = 0}
  local marker = function(...)
    calls.n = calls.n + 1
    Harvest(...)
  end
  local spec = CallbackSpec(case.key)
  local n = #case.parameters
  local args
  if spec and spec.args then
    args = spec.args(marker)
    n = #args
  else
    args = {unpack((Defaults(case.parameters, case.fn)), 1, n)}
    args[case.position] = marker
  end
  local threads = setmetatable({}, {__mode = "k"})
  local co = coroutine.create(function() pcall(case.fn, unpack(args, 1, n)) end)
  threads[co] = true
  coroutine.resume(co)
  co = nil
  collectgarbage("collect")
  collectgarbage("collect")
  callbacks.made = callbacks.made + 1
  local where = case.key .. " (" .. case.entry.family .. ")"
  if next(threads) ~= nil then CallbackLine("NOT COLLECTED: the coroutine of " .. where) end
  if calls.n > 0 then return nil end
  if not Kept(marker) then
    if spec and not spec.uncalled then
      CallbackLine("NOT KEPT: " .. where .. ": the engine let the function go")
    end
    return nil
  end
  callbacks.kept = callbacks.kept + 1
  if not spec then
    CallbackLine("NOT CALLED: " .. where .. ": kept, and the sweep knows no way to make the " ..
                 "engine call it (CALLBACKS)")
    return nil
  end
  if spec.uncalled then
    CallbackLine("uncalled: " .. case.key .. ": " .. spec.uncalled)
    if spec.cleanup then spec.cleanup(args) end
    return nil
  end
  return {case = case, spec = spec, args = args, calls = calls, frames = 0, where = where}
end

-- A frame of waiting for the engine to call the kept function; true once done.
local function WaitCallbackCase(run)
  if run.calls.n > 0 then
    callbacks.called = callbacks.called + 1
    CallbackLine("called by the engine after " .. run.frames .. " frames: " .. run.case.key)
  elseif run.frames >= CALLBACK_FRAMES then
    CallbackLine("NOT CALLED: " .. run.where .. ": kept from a collected coroutine and not " ..
                 "called in " .. CALLBACK_FRAMES .. " frames")
  else
    run.frames = run.frames + 1
    if run.spec.trigger then pcall(run.spec.trigger, run.args, run.frames) end
    return false
  end
  if run.spec.cleanup then run.spec.cleanup(run.args) end
  return true
end

-- One step of the callback pass; false once every case is done.
local function StepCallbackCase()
  if not callbacks.cases then callbacks.cases = CallbackCases() end
  if callbacks.run then
    if WaitCallbackCase(callbacks.run) then
      callbacks.run = nil
      stage.closeMenus = true
    end
    return true
  end
  if callbacks.at > #callbacks.cases then return false end
  local case = callbacks.cases[callbacks.at]
  callbacks.at = callbacks.at + 1
  S.Trace("sweep: a callback from a collected coroutine for " .. case.key)
  local ok, run = pcall(StartCallbackCase, case)
  if not ok then
    CallbackLine("NOT CALLED: " .. case.key .. ": the sweep failed: " .. tostring(run))
  elseif run then
    callbacks.run = run
  else
    stage.closeMenus = true
  end
  return true
end

-- The same, noting the processor time of the whole pass (the frames between steps too).
local function StepCallbacks()
  callbacks.began = callbacks.began or os.clock()
  local busy = StepCallbackCase()
  if not busy and callbacks.seconds == 0 then callbacks.seconds = os.clock() - callbacks.began end
  return busy
end

-- ---------------------------------------------------------------------------
-- The run, a step a frame.
local results = {reached = 0, unreached = {}, unreachable = {}, classes = 0}
local queue, deferred, at = nil, {}, 1
local secondPass = false
local classesLeft = nil
local startTime = os.clock()

local function Report()
  local lines = {}
  for _, line in ipairs(results.unreachable) do lines[#lines + 1] = "  unreachable: " .. line end
  for _, line in ipairs(results.unreached) do lines[#lines + 1] = "  NOT REACHED: " .. line end
  for _, line in ipairs(callbacks.lines) do lines[#lines + 1] = "  " .. line end
  local unknown = {}
  for name in pairs(unknownTypes) do unknown[#unknown + 1] = name end
  table.sort(unknown)
  for _, name in ipairs(unknown) do
    lines[#lines + 1] = "  parameter type without values of its own: " .. name
  end
  table.sort(lines)
  return string.format("slice %d: reached %d of %d registered functions (of %d in all); " ..
                       "%d calls; %d functions given from collected coroutines, %d kept by " ..
                       "the engine and %d of those called (%.1f s); then %d operator uses on " ..
                       "instances of %d classes; %.1f s\n%s",
                       S.shard, results.reached, #S.entries, S.registered, callCount,
                       callbacks.made, callbacks.kept, callbacks.called, callbacks.seconds,
                       operatorUses, results.classes, os.clock() - startTime,
                       table.concat(lines, "\n"))
end

function ScriptSweep.Step()
  if not queue then
    local faults = ViewKindRowFaults()
    if #faults > 0 then return true, table.concat(faults, "\n") end
    Seed()
    queue = {}
    for _, entry in ipairs(S.entries) do queue[#queue + 1] = entry end
  end
  if stage.closeMenus then
    stage.closeMenus = false
    pcall(MenuSystem.close_all_menus)
  end
  Context()
  if at <= #queue then
    local entry = queue[at]
    at = at + 1
    local began = os.clock()
    local ok, reached, why = pcall(SweepEntry, entry)
    if not ok then reached, why = false, "the sweep failed: " .. tostring(reached) end
    for _, container in ipairs(stage.containers) do
      pcall(fxc_start, worldRoot or stage.object, container, 10, 0)
    end
    stage.containers = {}
    -- The stock menus a call opened (with a 1 MB text, say) are closed after a frame, so
    -- that the rest of the sweep does not draw them frame after frame; Context opens the
    -- world and the gallery again.
    if entry.path:find("menu", 1, true) then stage.closeMenus = true end
    if os.clock() - began > 2 then
      S.Trace(string.format("sweep: %s took %.1f s", entry.path, os.clock() - began))
    end
    if reached then
      results.reached = results.reached + 1
    elseif not secondPass then
      deferred[#deferred + 1] = entry
    elseif UNREACHABLE[entry.path] then
      results.unreachable[#results.unreachable + 1] = entry.path .. ": " .. UNREACHABLE[entry.path]
    else
      results.unreached[#results.unreached + 1] = entry.path .. " (" .. entry.family .. "): " .. why
    end
    return false, ""
  end
  if not secondPass and #deferred > 0 then
    -- The functions not reached the first time, once more with the instances the rest of
    -- the sweep made.
    secondPass = true
    queue, deferred, at = deferred, {}, 1
    return false, ""
  end
  if StepCallbacks() then return false, "" end
  if not classesLeft then
    classesLeft = {}
    for name in pairs(pool) do classesLeft[#classesLeft + 1] = name end
    table.sort(classesLeft)
    results.classes = #classesLeft
  end
  if #classesLeft > 0 then
    local name = table.remove(classesLeft, 1)
    if pool[name][1] then SweepOperators(pool[name][1]) end
    return false, ""
  end
  return true, Report()
end
