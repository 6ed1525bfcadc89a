-- The demo graph: LoadGraph("Assets.Scripts.Graphs.Demo") runs this module and builds a
-- graph from the two lists it returns. Six labelled waypoints lie on a ring around the
-- middle of the screen; each connection is an object of its own halfway between its two
-- waypoints, passable both ways. A bridge joins "a" and "d" straight across, so a path
-- from "a" to "d" crosses the middle instead of going round.

-- The waypoints and connectors are objects of a small script class.
if not DemoGraphNode then
  class 'DemoGraphNode' (GameObject)
  function DemoGraphNode:__init(id) GameObject.__init(self, id) end
  DemoGraphNode.AttributeDescriptions = AttributeDescriptionList()

  local constructBefore = ConstructFromClassID
  function ConstructFromClassID(id)
    if id == 'DGRN' then return DemoGraphNode(id) end
    if constructBefore then return constructBefore(id) end
    return nil
  end
end

local function Place(x, y)
  local node = GameObjectManager:Construct('DGRN')
  node:SetPos({x, y})
  return node
end

local centreX, centreY, radius = 683, 384, 250
local labels = {'a', 'b', 'c', 'd', 'e', 'f'}
local spots = {}
local nodes = {}
for i, label in ipairs(labels) do
  local angle = (i - 1) * math.pi / 3
  spots[label] = {centreX + radius * math.cos(angle), centreY + radius * math.sin(angle)}
  nodes[#nodes + 1] = {label, Place(spots[label][1], spots[label][2])}
end

local function Between(first, second)
  local p, q = spots[first], spots[second]
  return {Place((p[1] + q[1]) / 2, (p[2] + q[2]) / 2), first, second}
end

local connections = {}
for i, label in ipairs(labels) do
  connections[#connections + 1] = Between(label, labels[i % #labels + 1])
end
connections[#connections + 1] = Between('a', 'd')

return {nodes, connections}
