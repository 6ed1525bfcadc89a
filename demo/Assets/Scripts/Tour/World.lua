-- The world screen of the tour: loaded by Startup.lua, with which it shares the table
-- Tour. Leaving the world leaves a network session through Tour.leaveSession, set by
-- Network.lua.
local IsBack, ShowNotice = Tour.IsBack, Tour.ShowNotice
local OpenMainMenu, OpenDemoConversation = Tour.OpenMainMenu, Tour.OpenDemoConversation

-- The world screen: the demo's tile map as the world's view, with a walking sprite, a
-- glowing graphic, a caption, a line and the beacon model carrying sparks; a beam across
-- the sky, a ring distortion bending the hills and the ground below them, and a
-- spotlight for the model's shadow pass. Objects under the pointer light up.
class 'WorldThing' (GameObject)

function WorldThing:__init(id)
  GameObject.__init(self, id)
end

WorldThing.AttributeDescriptions = AttributeDescriptionList()

function WorldThing:OnEventCursorEntered(event)
  local view = self:GetView()
  if view and self ~= worldRoot then view:SetColor(255, 255, 160) end
end

function WorldThing:OnEventCursorExited(event)
  local view = self:GetView()
  if view and self ~= worldRoot then view:SetColor(255, 255, 255) end
end

if not ConstructFromClassID then
  function ConstructFromClassID(id) return WorldThing(id) end
end

-- A click on a thing plays the demo burst where it stands; a thing that has something
-- to say (the sage's glow) opens the conversation as well.
function WorldThing:OnEventCursorAction(event)
  if self ~= worldRoot and event:GetAttribute('up') then
    if PlayDemoBurst then PlayDemoBurst(worldRoot, self:GetX(), self:GetY()) end
    if self.says then Tour.OpenWorldConversation(self) end
  end
end

-- Each finished movement starts the next step of the thing's walk, if it has one.
function WorldThing:OnEventMovementFinished(event)
  if self.NextStep then self:NextStep() end
end

-- Starts a movement of the kind with the attributes of the table.
local function Move(thing, kind, attributes)
  local movement = MovementManager:Construct(kind)
  for name, value in pairs(attributes) do movement:SetAttribute(name, math.floor(value)) end
  thing:SetMovementController(movement)
end

-- The loop: Linear out, Smooth back, then Inertia out and Linear back again.
local loopSteps = {
  {'Linear', {Duration = 1500, StartX = 120, StartY = 660, EndX = 420, EndY = 660}},
  {'Smooth', {Duration = 1500, StartX = 420, StartY = 660, EndX = 120, EndY = 660}},
  {'Inertia', {MaxAcceleration = 400, MaxSpeed = 250, MaxTurning = 6, EndX = 420, EndY = 600}},
  {'Linear', {Speed = 200, StartX = 420, StartY = 600, EndX = 120, EndY = 660}}}

local function LoopStep(thing)
  thing.step = thing.step % #loopSteps + 1
  local step = loopSteps[thing.step]
  Move(thing, step[1], step[2])
end

-- The walker follows the shortest path of the demo graph from "a" to "d", then from "d"
-- back to "a", and so on. Its leg is the index in the path of the place it walks to;
-- places it already stands on are passed over.
function Tour.Plan(thing)
  thing.path = GetPath(thing.graph, thing.graph:GetNode(thing.from), thing.graph:GetNode(thing.to))
end

local function PathStep(thing)
  for turn = 1, 2 do
    while thing.path[thing.leg] and thing.path[thing.leg]:GetX() == thing:GetX() and
          thing.path[thing.leg]:GetY() == thing:GetY() do
      thing.leg = thing.leg + 1
    end
    local to = thing.path[thing.leg]
    if to then
      Move(thing, 'Linear', {Speed = 240, StartX = thing:GetX(), StartY = thing:GetY(),
                             EndX = to:GetX(), EndY = to:GetY()})
      thing.leg = thing.leg + 1
      return
    end
    thing.from, thing.to = thing.to, thing.from
    Tour.Plan(thing)
    thing.leg = 1
  end
end

function Tour.WorldChild(parent, x, y, kind, parameters)
  local thing = GameObjectManager:ConstructLocal('WTHG')
  thing:SetPos({x, y})
  local view = GameObjectViewManager:Construct(kind, parameters)
  thing:SetView(view)
  thing:SetCursorInteract(true)
  parent:AddChild(thing)
  return thing, view
end

-- The sun's drawing, into the box (x, y, w, h) its view gives: an amber square in the
-- middle and eight smaller ones turning around it, once in 16 seconds of game time.
local function DrawSquare(cx, cy, side, alpha, turn)
  local floor = math.floor
  Graphics.DrawImage('DemoGlow2', floor(cx - side / 2), floor(cy - side / 2), floor(side),
                     floor(side), alpha, turn)
end

function Tour.DrawSun(data, x, y, w, h, alpha)
  local cx, cy = x + w / 2, y + h / 2
  DrawSquare(cx, cy, w * 0.4, alpha, 0)
  local turn = GetGameTime() % 16000 / 16000 * 2 * math.pi
  for i = 0, 7 do
    local a = turn + i * math.pi / 4
    DrawSquare(cx + math.cos(a) * w * 0.42, cy + math.sin(a) * h * 0.42, w * 0.16, alpha, -a)
  end
end

class 'DemoWorld' (cGameMenu)

-- The world's parts after its map and its walker, which the world is made with: each adds
-- things of other kinds (the glows, texts and line; the beacon model with its sparks, lit
-- for the shadow pass; the script-drawn sun; the ring distortion). A kind's first
-- drawing prepares what it is drawn with, which on a slow machine takes long: the first
-- visit adds a part a frame behind the loading sign (Tour.OpenWorld), so that the sign's
-- bar moves with each.
local WorldParts = {}

function WorldParts.Glows(self, root)
  local looper = Tour.WorldChild(root, 120, 660, 'GraphicAsset', 'DemoGlow')
  looper.step = 0
  looper.NextStep = LoopStep
  looper:NextStep()
  self.looper = looper
  -- The sage: a glow three times the looper's size, with its name and what a click does
  -- beside it.
  local sage, sageView = Tour.WorldChild(root, 400, 300, 'GraphicAsset', 'DemoGlow')
  sageView:SetScale(3)
  sage.says = "Assets/Conversations/Demo.xml"
  local cue, cueView = Tour.WorldChild(root, 400, 256, 'Text', 'MenuFont')
  cue:SetCursorInteract(false)
  cueView = CastToTextView(cueView)
  if cueView then
    cueView:SetFont('MenuFont')
    cueView:SetString(translate_text('[WORLD_SAGE]'))
  end
  local caption, text = Tour.WorldChild(root, 380, 560, 'Text', 'MenuTitle')
  text = CastToTextView(text)
  if text then
    text:SetFont('MenuTitle')
    text:SetString('The world')
  end
  local line, lineView = Tour.WorldChild(root, 600, 200, 'Line', '')
  lineView = CastToLineView(lineView)
  if lineView then
    lineView:SetStart(-100, -40)
    lineView:SetEnd(120, 60)
    lineView:SetWidth(4)
  end
end

function WorldParts.Beacon(self, root)
  local beacon, model = Tour.WorldChild(root, 800, 250, 'Model3DView', 'Beacon')
  model = CastToModel3DView(model)
  if model then
    -- The camera looks at the middle of the screen; y runs up.
    model:SetPosition(800 - 512, 250 - 384, 0)
    model:SetScale(0.3)
  end
  -- The sparks are drawn through the same camera as the model, whose origin is the middle
  -- of the screen (y up): the emitter is moved from the beacon's place by the middle's
  -- coordinates, and up to the model's top, so that they rise from it.
  local sparks = ParticleRenderer:CreateParticleSystem('beacon.xml')
  beacon:AddParticlesPos(sparks, {-512, -384 + 60}, 0)
end

function WorldParts.Sun(self, root)
  -- The sun: the user graphic "DemoSun", which the script function below draws, shown by
  -- a graphic-asset view. A script-drawn graphic has no size of its own: the view's scale
  -- is the side of the box the function draws into, centred on the thing.
  Graphics.AddUserFunction('DemoSun', Tour.DrawSun)
  local sun, sunView = Tour.WorldChild(root, 880, 660, 'GraphicAsset', 'DemoSun')
  sunView:SetScale(104)
end

-- The ring's distortion is drawn by the post-process pass, the first effect the world has.
function WorldParts.Ring(self, root)
  local ring, ringView = Tour.WorldChild(root, 260, 208, 'Distortion', 'ring')
  ringView = CastToDistortionView(ringView)
  if ringView then
    ringView:SetSize(260, 260)
    ringView:SetCenterRadius(0.55)
    ringView:SetRingWidth(0.3)
    ringView:SetDistortionStrength(0.6)
  end
end

local WORLD_PARTS = {WorldParts.Glows, WorldParts.Beacon, WorldParts.Sun, WorldParts.Ring}

-- The world with its map and its walker; BuildPart (or BuildAll) adds the rest.
function DemoWorld:__init()
  cGameMenu.__init(self)
  self:Initialize("Assets/Screens/World.xml")
  if not PlayDemoBurst then dofile('Assets/Scripts/Effects/DemoBurst.lua') end
  worldRoot = GameObjectManager:ConstructLocal('WTHG')
  worldRoot:SetView(GameObjectViewManager:Construct('Map', 'Demo'))
  local walker, walkerView = Tour.WorldChild(worldRoot, 200, 160, 'Sprite', 'Walker')
  walkerView:StartAnimation('walk')
  walkerView:SetScale(3)
  self.walker = walker
  local graph = LoadGraph('Assets.Scripts.Graphs.Demo')
  if graph and graph:GetNode('a') and graph:GetNode('d') then
    walker.graph, walker.from, walker.to, walker.leg = graph, 'a', 'd', 1
    Tour.Plan(walker)
    walker.NextStep = PathStep
    local start = graph:GetNode('a')
    walker:SetPos({start:GetX(), start:GetY()})
    walker:NextStep()
  end
  self.partsBuilt = 0
  self:SetWorld(worldRoot)
  -- The 3D part through a perspective camera: at this distance a unit of the plane z = 0
  -- is about a pixel, so the model stands where its position says.
  self:SetCameraPerspective(true)
  self:SetCameraFOV(0.8)
  self:SetCameraViewDepth(10, 4000)
  self:SetCameraPosition(0, 0, -900)
  self:SetCameraTarget(0, 0, 0)
  zorn.set_light_type(3, zorn.light_type.spotlight)
  zorn.set_light_position(3, 800, 600, -400)
  zorn.set_light_direction(3, 800, 250, 0)
  zorn.set_light_beam_angle(3, 0.8)
end

-- The parts the world is made of, its map and walker the first.
function DemoWorld.PartCount() return #WORLD_PARTS + 1 end

-- Adds the next part; false once every part is there.
function DemoWorld:BuildPart()
  local part = WORLD_PARTS[self.partsBuilt + 1]
  if not part then return false end
  self.partsBuilt = self.partsBuilt + 1
  part(self, worldRoot)
  return true
end

function DemoWorld:BuildAll()
  while self:BuildPart() do end
end

-- The beam across the sky. Beams are drawn in screen coordinates, not through the world's
-- view: its points are the world's (a 1024 x 768 area) moved by where the screen puts the
-- world, which a wide screen centres. A beam lives ten minutes, and the world shows one
-- for as long as it is open: each visit, and each frame while it is open, keeps the beam
-- while it has more than a second to live, moving its points when the world has moved (a
-- display change); otherwise it makes a new one and lays the old one's points flat (a beam
-- emptied of points would go on drawing what it last had), so that one beam is drawn.
local BEAM_LIFETIME = 600000
local BEAM_POINTS = {{100, 300, 1, 0.8, 0.4, 1, 24}, {500, 380, 1, 1, 1, 1, 32},
                     {900, 300, 0.4, 0.8, 1, 1, 24}}

-- The beam's points at the world's place x, with their widths (0 lays the beam flat);
-- added to a new beam, set on one that has them.
local function SetBeamPoints(beam, x, widths, new)
  beam:begin_update()
  for index, p in ipairs(BEAM_POINTS) do
    local width = widths and p[7] or 0
    if new then
      beam:push_back_point(x + p[1], p[2], p[3], p[4], p[5], p[6], width)
    else
      beam:set_point(index, x + p[1], p[2], p[3], p[4], p[5], p[6], width)
    end
  end
  beam:end_update()
end

function DemoWorld:PlaceBeam()
  local x = self:GetX()
  local now = GetGameTime()
  if self.beam and now + 1000 < self.beamEnds then
    if self.beamX ~= x then SetBeamPoints(self.beam, x, true, false) end
  else
    if self.beam and now < self.beamEnds then SetBeamPoints(self.beam, self.beamX, false, false) end
    self.beam = create_beam('Assets/Beams/Ray.png', 1, BEAM_LIFETIME)
    self.beamEnds = now + BEAM_LIFETIME
    SetBeamPoints(self.beam, x, true, true)
  end
  self.beamX = x
end

-- The spotlight of the shadow pass shines while the world is open only: left on, it
-- would go on casting the beacon's shadow on the main menu's backdrop.
function DemoWorld:OnOpen()
  local result = cGameMenu.OnOpen(self)
  -- The buttons at rest: the one the pointer pressed to leave stays lit otherwise.
  for _, name in ipairs({"butt_save", "butt_load", "butt_back"}) do self:activate_widget(name) end
  zorn.set_light_enabled(3, true)
  self:PlaceBeam()
  return result
end

function DemoWorld:OnClose()
  zorn.set_light_enabled(3, false)
  return cGameMenu.OnClose(self)
end

-- Each frame: the beam renewed before its time is up while the world is open.
function Tour.WorldFrame(time)
  if worldMenu and worldMenu:IsOpen() then worldMenu:PlaceBeam() end
end

-- Save and load: the save holds one marker object (a save's stream starts with its
-- objects) and then the scene's state as script values: the walker's place, the ends of
-- its walk and its leg, the looper's step and how often the sage has spoken. One save
-- is kept: saving again replaces the older file.
local SAVE_VERSION = 1

local function Round(value) return math.floor(value + 0.5) end

local function DescribeWalker(state)
  return "walker at (" .. state.x .. ", " .. state.y .. ") walking " .. state.from .. " to "
         .. state.to .. " leg " .. state.leg .. ", looper step " .. state.step .. ", "
         .. state.talks .. " conversations"
end

local sageTalks = 0

function DemoWorld:Save()
  local walker = self.walker
  if not walker.path then return end
  local state = {x = Round(walker:GetX()), y = Round(walker:GetY()), from = walker.from,
                 to = walker.to, leg = walker.leg, step = self.looper.step, talks = sageTalks}
  local slot = SaveGameManager:Create("Vantrell demo", SAVE_VERSION)
  local marker = GameObjectManager:ConstructLocal('WTHG')
  local written = slot:Serialize({marker})
  GameObjectManager:Destroy(marker)
  for _, value in ipairs({state.x, state.y, state.from, state.to, state.leg, state.step,
                          state.talks}) do
    slot:WriteAttrib(value)
  end
  local saved = written and slot:Save()
  local name = slot:GetName()
  SaveGameManager:Destroy(name)
  if not saved then
    LOG("World: the save failed")
    ShowNotice("[NOTICE_SAVE_FAILED]", 3000)
    return
  end
  local base = name:gsub("%.[^.]*$", "")
  for _, other in ipairs(SaveGameManager:Enumerate()) do
    if other ~= base then
      SaveGameManager:Delete(other)
    end
  end
  LOG("World: saved " .. DescribeWalker(state))
  ShowNotice("[NOTICE_SAVED]", 2500)
end

-- Reads the last save back into the scene; false when there is none or it is unreadable.
function DemoWorld:Load()
  local names = SaveGameManager:Enumerate()
  table.sort(names)
  local name = names[#names]
  if not name then
    LOG("World: no save to load")
    ShowNotice("[NOTICE_NO_SAVE]", 3000)
    return false
  end
  local slot = SaveGameManager:Create(name, SAVE_VERSION)
  local objects = slot:Load()
  for _, object in ipairs(objects) do GameObjectManager:Destroy(object) end
  local state = {x = slot:ReadAttrib('int'), y = slot:ReadAttrib('int'),
                 from = slot:ReadAttrib('string'), to = slot:ReadAttrib('string'),
                 leg = slot:ReadAttrib('int'), step = slot:ReadAttrib('int'),
                 talks = slot:ReadAttrib('int')}
  SaveGameManager:Destroy(slot:GetName())
  local walker = self.walker
  local graph = walker.graph
  if #objects == 0 or not graph or not graph:GetNode(state.from) or
     not graph:GetNode(state.to) then
    LOG("World: the save " .. name .. " could not be read")
    ShowNotice("[NOTICE_LOAD_FAILED]", 3000)
    return false
  end
  walker.from, walker.to = state.from, state.to
  Tour.Plan(walker)
  walker:SetPos({state.x, state.y})
  -- The walk goes on towards the place it was walking to.
  walker.leg = math.max(1, math.min(state.leg - 1, #walker.path + 1))
  walker:NextStep()
  self.looper.step = (state.step - 1) % #loopSteps
  self.looper:NextStep()
  sageTalks = state.talks
  LOG("World: loaded " .. DescribeWalker(state))
  ShowNotice("[NOTICE_LOADED]", 2500)
  return true
end

-- The screen's buttons: Save (S, pad X), Load (L, pad Y) and Back (Escape, pad B), which
-- goes back to the main menu.
local WORLD_SAVE, WORLD_LOAD, WORLD_BACK = 2, 3, 4

function DemoWorld:Leave()
  if Tour.leaveSession then Tour.leaveSession() end
  self:Close()
  LOG("World: back to the main menu")
  OpenMainMenu()
end

function DemoWorld:OnButton(id, x, y)
  if id == WORLD_BACK then
    self:Leave()
  elseif id == WORLD_SAVE then
    self:Save()
  elseif id == WORLD_LOAD then
    self:Load()
  else
    return cGameMenu.OnButton(self, id, x, y)
  end
  return MessageStatus.MESSAGE_HANDLED
end

function DemoWorld:OnGamepadButton(pad, input, pressed)
  if IsBack(input, pressed) then
    self:Leave()
  elseif input == GamepadInput.PC_BUTTON_X and pressed ~= 0 then
    self:Save()
  elseif input == GamepadInput.PC_BUTTON_Y and pressed ~= 0 then
    self:Load()
  else
    return cGameMenu.OnGamepadButton(self, pad, input, pressed)
  end
  return MessageStatus.MESSAGE_HANDLED
end

worldMenu = nil

-- The loading sign of the first visit: the start-up's loading screen, as a screen of the
-- script's own, in front of a black cover over the whole screen. It answers whatever is
-- pressed while it stands (a key, a pad button, a click), and nothing of it reaches the
-- world: Escape and pad B ask to go back (the world is then never shown: the main menu
-- comes back as the load ends, without the world's frame or its notice); the world's S,
-- L, pad X and pad Y are kept and done once the world shows; anything else is told that
-- the world is loading. The line below the bar says which.
class 'LoadingSign' (Menu)

function LoadingSign:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Loading.xml")
end

-- The cover behind the sign: it hides what the world draws before it shows (its first
-- frame, drawn behind the cover while the sign still answers).
class 'LoadingCover' (Menu)

function LoadingCover:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/Backdrop.xml")
end

-- In front of the sign, a pad over the whole screen that takes the clicks for the sign
-- (keys and pad buttons go on to it).
class 'LoadingClicks' (Menu)

function LoadingClicks:__init()
  Menu.__init(self)
  self:Initialize("Assets/Screens/LoadingClicks.xml")
end

function LoadingClicks:OnGainFocus()
  return MessageStatus.MESSAGE_NOT_HANDLED
end

local WORLD_KEYS = {[Keys.SK_ESCAPE] = WORLD_BACK, [string.byte("s")] = WORLD_SAVE,
                    [string.byte("S")] = WORLD_SAVE, [string.byte("l")] = WORLD_LOAD,
                    [string.byte("L")] = WORLD_LOAD}
local WORLD_PAD = {[GamepadInput.PC_BUTTON_B] = WORLD_BACK, [GamepadInput.PC_BUTTON_X] = WORLD_SAVE,
                   [GamepadInput.PC_BUTTON_Y] = WORLD_LOAD}

local loading = nil
-- Whether the world, once built, has drawn its first frame (behind the sign): a visit after
-- that opens it at once.
local worldDrawn = false

-- The sign's line for a press: back, a world's button kept, or anything else.
local function SayOnSign(text)
  if not loading or loading.back then return end
  loading.sign:set_text("str_wait", text)
  loading.sign:activate_widget("str_wait")
end

-- Keeps the world's button for the world to press once it shows; a press of no button
-- is answered that the world is loading. Once back is asked for, nothing else is kept.
local function Keep(button)
  if not loading or loading.back then return end
  if button == WORLD_BACK then
    SayOnSign("[LOADING_THEN_BACK]")
    loading.back, loading.backAt = true, loading.signDraws
    LOG("World: back asked for while it loads")
  elseif button then
    table.insert(loading.pressed, button)
    SayOnSign("[LOADING_THEN_DONE]")
  else
    SayOnSign("[LOADING_WORLD]")
  end
end

function LoadingSign:OnKey(key)
  Keep(WORLD_KEYS[key])
  return MessageStatus.MESSAGE_HANDLED
end

function LoadingSign:OnGamepadButton(pad, input, pressed)
  if pressed ~= 0 then Keep(WORLD_PAD[input]) end
  return MessageStatus.MESSAGE_HANDLED
end

function LoadingSign:OnGamepadDPad(pad, input, x, y)
  if x ~= 0 or y ~= 0 then Keep(nil) end
  return MessageStatus.MESSAGE_HANDLED
end

-- A click anywhere while the sign stands.
function LoadingClicks:OnMouseLeftButton(id, x, y, up)
  if not up then Keep(nil) end
  return MessageStatus.MESSAGE_HANDLED
end

function LoadingClicks:OnMouseRightButton(id, x, y, up)
  if not up then Keep(nil) end
  return MessageStatus.MESSAGE_HANDLED
end

-- The first visit builds the world, which on a slow machine takes seconds: the building
-- (the world's objects and views) and its first drawing (each kind of thing the world
-- shows prepared for drawing, the first time). So the sign goes up first, over its cover;
-- once it has been drawn, the world is made (its map and walker) and opens behind the
-- cover, where its frames are drawn unseen while the sign stays in front to answer what is
-- pressed meanwhile; each frame after one that drew the world adds its next part
-- (DemoWorld:BuildPart), and the bar shows the parts drawn so far: full once the last has
-- been drawn. Then, once the sign has stood half a second, the sign and the cover go and
-- the world shows, or, when back was asked for, the world closes unseen and the main menu
-- comes back (a later visit goes on with the parts left). Asked again meanwhile, the world
-- is still loading: nothing more happens. Right after the start-up's own loading screen
-- (quiet), that screen is the last thing drawn and the world opens at once, whole.
local LOADING_MIN_MS = 500

local function OpenBuiltWorld()
  if mainMenu and mainMenu:IsOpen() then mainMenu:Close() end
  if worldMenu:IsOpen() then
    worldMenu:MoveToFront()
  else
    worldMenu:Open()
  end
  LOG("World demo opened")
end

-- Opens the world screen (made once, kept between visits) in place of the main menu, then
-- calls andThen (if any) with it.
function Tour.OpenWorld(andThen, quiet)
  if loading then return end
  if (worldMenu and worldDrawn) or quiet then
    worldMenu = worldMenu or DemoWorld()
    worldMenu:BuildAll()
    worldDrawn = true
    OpenBuiltWorld()
    if andThen then andThen(worldMenu) end
    return
  end
  loading = {andThen = andThen, sign = LoadingSign(), cover = LoadingCover(),
             clicks = LoadingClicks(), signDraws = 0, pressed = {}}
  loading.cover:Open()
  loading.sign:Open()
  loading.clicks:Open()
  loading.sign:hide_widget("str_wait")
  loading.sign:set_progress("bar_loading", 0)
  loading.opened = GetGameTime()
  LOG("World: loading")
end

function Tour.IsWorldLoading() return loading ~= nil end

-- Each draw: what the frame showed of the loading.
function Tour.WorldLoadingDraw()
  if loading and loading.sign:IsOpen() then loading.signDraws = loading.signDraws + 1 end
end

-- The end of the load: the sign and its cover go, and the world shows (what was pressed
-- meanwhile done), or, back asked for, the world (when made) closes unseen and the main
-- menu, never closed, is in front again.
local function EndWorldLoading()
  local done = loading
  loading = nil
  if done.drawnAt and done.signDraws > done.drawnAt then worldDrawn = true end
  done.clicks:Close()
  done.sign:Close()
  done.cover:Close()
  if done.back then
    if worldMenu and worldMenu:IsOpen() then worldMenu:Close() end
    if Tour.leaveSession then Tour.leaveSession() end
    LOG("World: back to the main menu")
    OpenMainMenu()
    return
  end
  OpenBuiltWorld()
  LOG("World: loaded")
  if done.andThen then done.andThen(worldMenu) end
  for _, button in ipairs(done.pressed) do
    if not worldMenu:IsOpen() then break end
    worldMenu:OnButton(button, 0, 0)
  end
end

-- The bar: the world's parts drawn so far of all of them.
local function ShowPartsDrawn(drawn)
  loading.sign:set_progress("bar_loading", math.floor(100 * drawn / DemoWorld.PartCount()))
end

-- Each frame: back asked for, the end once a frame has shown the sign's answer; else, once
-- the sign has been drawn, the world made and opened behind the cover; then, each time a
-- frame has drawn the world, its next part added, or, every part drawn, the bar full; then,
-- once a frame has shown it and the sign's half second is over, the end of the load.
function Tour.WorldLoadingFrame(time)
  if not loading then return end
  if loading.back then
    if loading.signDraws > loading.backAt then EndWorldLoading() end
    return
  end
  if not loading.builtAt then
    if loading.signDraws < 1 then return end
    LOG("World: building")
    worldMenu = worldMenu or DemoWorld()
    -- Behind the cover (the main menu behind it as well); the sign and its clicks in front.
    worldMenu:Open()
    loading.cover:MoveToFront()
    loading.sign:MoveToFront()
    loading.clicks:MoveToFront()
    loading.builtAt = loading.signDraws
    LOG("World: drawing its first frame behind the sign")
    return
  end
  if not loading.drawnAt then
    if loading.signDraws <= loading.builtAt then return end
    loading.builtAt = loading.signDraws
    if worldMenu:BuildPart() then
      ShowPartsDrawn(worldMenu.partsBuilt)
      LOG("World: part " .. worldMenu.partsBuilt + 1 .. " of " .. DemoWorld.PartCount()
          .. " added behind the sign")
      return
    end
    ShowPartsDrawn(DemoWorld.PartCount())
    loading.drawnAt = loading.signDraws
    return
  end
  if loading.signDraws <= loading.drawnAt or time < loading.opened + LOADING_MIN_MS then return end
  EndWorldLoading()
end

function Tour.OpenWorldConversation(thing)
  sageTalks = sageTalks + 1
  OpenDemoConversation("world")
end
