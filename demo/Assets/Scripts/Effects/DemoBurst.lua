-- The demo's special effect: a burst of glow with a word that rises and fades, a ring
-- distortion that widens, the chime at the start and a short rumble on the first pad.
-- The container is built once as a template; each play starts a duplicate, since a
-- container plays only once. The parent hears "EndSpecialEffect" with effect_num 1.

-- The event the end of an effect sends; the engine registers no class of that name.
if not EndSpecialEffect then
  class 'EndSpecialEffect' (GameEvent)
  function EndSpecialEffect:__init() GameEvent.__init(self, 'EndSpecialEffect') end
  EndSpecialEffect.AttributeDescriptions = AttributeDescriptionList()
  EndSpecialEffect.AttributeDescriptions:AddAttribute('int', 'effect_num', {})

  local constructBefore = ConstructLuaEvent
  function ConstructLuaEvent(name)
    if name == 'EndSpecialEffect' then return EndSpecialEffect() end
    if constructBefore then return constructBefore(name) end
    return nil
  end
end

local KEY_Y, KEY_SCALE, KEY_ALPHA, KEY_ALL, KEY_RING_WIDTH = 1, 3, 7, 9, 14
local CURVE_LINEAR, CURVE_OVERSHOOT, CURVE_EASE_OUT = 1, 2, 5

local template

local function BuildTemplate()
  local fx = fxc_create_container(1200, 1)
  local glow = fxc_add_image(fx, 'DemoGlow1', 0, 0, 0.5, 0, 1, 10, 0)
  fxc_add_key(fx, glow, 400, KEY_ALL, 0, 0, 4, 1.5, 1, CURVE_OVERSHOOT)
  fxc_add_float_key(fx, glow, 1200, KEY_ALPHA, 0, CURVE_LINEAR)
  fxc_add_key_color(fx, glow, 1200, 1, 0.6, 0.2)

  local word = fxc_add_text(fx, 'DemoFont', 'Burst!', 0, -20, 1, 0, 1, 11, 0)
  fxc_add_integer_key(fx, word, 1200, KEY_Y, -120, CURVE_EASE_OUT)
  fxc_add_key_vis(fx, word, 1000, 0)

  local ring = fxc_add_distortion(fx, 0, 0, 1)
  fxc_add_float_key(fx, ring, 1200, KEY_RING_WIDTH, 2, CURVE_LINEAR)
  fxc_add_float_key(fx, ring, 1200, KEY_SCALE, 3, CURVE_LINEAR)

  fxc_add_sound(fx, 0, 'snd_chime')
  fxc_add_rumble(fx, 0, 0, 0.5, 200)
  return fx
end

-- Plays the burst on the parent object at (x, y); returns the playing container's id.
function PlayDemoBurst(parent, x, y)
  if not template then template = BuildTemplate() end
  local fx = fxc_duplicate_container(template)
  fxc_start(parent, fx, x, y)
  return fx
end
