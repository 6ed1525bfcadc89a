-- A start-up script that uses the game objects as a game script would, and
-- keeps references to them in globals through the whole run and shutdown:
-- script-made and engine-made ("FFXT") objects are constructed, destroyed,
-- handed to parents, sent events, saved and loaded, and a hook fails.
LOG("Boundary script running")

class 'Crate' (GameObject)
function Crate:__init(id) GameObject.__init(self, id) end
Crate.AttributeDescriptions = AttributeDescriptionList()
Crate.AttributeDescriptions:AddAttribute('int', 'hits', { serialize = 1, max = 255 })
function Crate:OnEventPoke(event)
  self:SetAttribute('hits', self:GetAttribute('hits') + 1)
  LOG('poked ' .. self:GetGOID() .. ' hits ' .. self:GetAttribute('hits'))
end
function Crate:PreDestroy()
  -- Destroying itself again does nothing; an error is reported and destruction completes.
  GameObjectManager:Destroy(self)
  if self.broken then error('PreDestroy failed on purpose') end
end

class 'Poke' (GameEvent)
function Poke:__init() GameEvent.__init(self, 'Poke') end
Poke.AttributeDescriptions = AttributeDescriptionList()

function ConstructFromClassID(id) if id == 'CRAT' then return Crate(id) end end
function ConstructLuaEvent(name) if name == 'Poke' then return Poke() end end

kept = {}
kept.loose = Crate('CRAT')
kept.managed = GameObjectManager:Construct('CRAT')
kept.fx = GameObjectManager:Construct('FFXT')
kept.child = Crate('CRAT')
kept.managed:AddChild(kept.child)
kept.managed:AddChild(Crate('CRAT'))
kept.fx:AddChild(GameObjectManager:ConstructLocal('CRAT'))

kept.broken = GameObjectManager:Construct('CRAT')
kept.broken.broken = true
kept.broken:AddChild(GameObjectManager:Construct('FFXT'))
kept.brokenChild = kept.broken:GetChild(0)
GameObjectManager:Destroy(kept.broken)
kept.fxDestroyed = GameObjectManager:Construct('FFXT')
GameObjectManager:Destroy(kept.fxDestroyed)
GameObjectManager:Destroy(Crate('CRAT'))

kept.event = GameEventManager:Construct('Poke')
GameEventManager:Send(kept.event, kept.managed)
GameEventManager:SendDelayed(GameEventManager:Construct('Poke'), kept.managed, 1)
GameEventManager:Send(Poke(), Crate('CRAT'))
GameEventManager:Send(kept.event, kept.fxDestroyed)

local slot = SaveGameManager:Create('Boundary', 1)
kept.slot = slot
kept.saved = slot:Save({ kept.managed, kept.fx, Crate('CRAT') })
kept.loaded = slot:Load()
collectgarbage('collect')

LOG('destroyed ' .. kept.broken:GetGOID() .. ' ' .. kept.brokenChild:GetGOID() .. ' ' ..
    tostring(kept.broken:GetParent()) .. ' ' .. kept.broken:GetNumChildren())
LOG('saved ' .. tostring(kept.saved) .. ' loaded ' .. #kept.loaded)
LOG("Boundary script done")
