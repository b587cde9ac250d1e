// The body of corvane_ui.luau, written behind its header (plugin/scripts/script_writer.cpp). It uses only what
// Luau and Lua 5.1 both run: no type annotations, no compound assignment, no continue.
#include "plugin/scripts/scripts.h"

namespace corvane::plugin::scripts {

// Supplies the Lua program that shows mailbox entries as game notices and reports back through one
// stored text. It needs MAIL and SESSION, which the written header defines ahead of it. Each tick
// advances NOW in milliseconds and stops there while natives are unavailable. Otherwise it saves
// once at the start, reads new mail, polls open choices and saves again if something changed. An
// entry's result goes into answers, and save joins session, readiness, last entry number, answers
// and status with bars, the order in which pollUiStorageIn splits them. Mail is read before
// polling, so an entry's acknowledgement and a pick can share one save.
const char* uiScriptBody() {
  // The raw literal hands \31 and \30 to Lua untouched, where they are decimal escapes for the
  // field and choice separators. Header and body share 19,999 bytes of the writer's buffer;
  // anything beyond is cut. clean blanks bars, semicolons, quotes, backslashes and control
  // characters, because the poll splits on the first two and ends the value at a quote. Answers
  // stay in later saves, so their cap of 8 must not exceed kRememberedTags, or forgotten tags
  // would be sent again. A 5-second notice with choices waits max(5, 8) * 1000 + 2000 = 10,000 ms,
  // then answers 0; a refused one answers -1.
  return R"lua(local NOW = 0
local lastSeq = -1
local done = 0
local ack = 0
local answers = {}
local pending = {}
local pictures = {}
local blips = {}
local tagged = {}
local saved = false
local changed = false
local facade = nil
local facadeTried = false

local function clean(text)
  text = tostring(text or "")
  return (string.gsub(text, "[|;\"\\%c]", " "))
end

local function save()
  local status = ""
  local ok, s = pcall(vise.gameui.status)
  if ok and s ~= nil then status = string.sub(clean(s), 1, 300) end
  local avail = false
  local ok2, a = pcall(vise.gameui.available)
  if ok2 and a then avail = true end
  local out = SESSION .. "|" .. (avail and "1" or "0") .. "|" .. tostring(ack) .. "|" ..
    table.concat(answers, ";") .. "|" .. status
  pcall(vise.storage.set, "out", out)
  changed = false
end

local function answer(req, value)
  if req == nil or req == "" then return end
  table.insert(answers, clean(req) .. ":" .. tostring(value))
  while #answers > 8 do table.remove(answers, 1) end
  changed = true
end

local function split(text, sep)
  local out = {}
  local from = 1
  while true do
    local at = string.find(text, sep, from, true)
    if not at then
      table.insert(out, string.sub(text, from))
      return out
    end
    table.insert(out, string.sub(text, from, at - 1))
    from = at + 1
  end
end

local function picture(path)
  if path == nil or path == "" then return nil end
  for i = 1, #pictures do
    if pictures[i].path == path then return pictures[i].handle end
  end
  local ok, handle = pcall(vise.gameui.picture_load, path)
  if not ok or handle == nil then return nil end
  table.insert(pictures, {path = path, handle = handle})
  if #pictures > 12 then
    local old = table.remove(pictures, 1)
    pcall(vise.gameui.picture_release, old.handle)
  end
  return handle
end

local function closeItem(item)
  if item.group then
    pcall(vise.gameui.group_close, item.id)
  else
    pcall(vise.gameui.cancel, item.id)
  end
end

local function dropPending(id)
  for i = #pending, 1, -1 do
    if pending[i].id == id then table.remove(pending, i) end
  end
end

local function loadFacade()
  if facadeTried then return facade end
  facadeTried = true
  local ok, m = pcall(require, "game_ui")
  if ok and type(m) == "table" and type(m.blip) == "function" then
    facade = m
    if type(m.close_all) == "function" then
      pcall(vise.on_unload, function() pcall(m.close_all) end)
    end
  else
    vise.log("Corvane: no game_ui.luau for map blips (" .. tostring(m) .. ")")
  end
  return facade
end

local function removeBlip(key)
  local b = blips[key]
  if b ~= nil and facade ~= nil and type(facade.remove_blip) == "function" then
    pcall(facade.remove_blip, b)
  end
  blips[key] = nil
end

local function blipCommand(kind, title, body, req)
  local key = body
  local coords = nil
  local bar = string.find(body, "|", 1, true)
  if bar then
    key = string.sub(body, 1, bar - 1)
    coords = split(string.sub(body, bar + 1), ",")
  end
  if kind == "unblip" then
    removeBlip(title)
    return
  end
  removeBlip(key)
  local m = loadFacade()
  local x, y, z = nil, nil, nil
  if coords ~= nil then
    x, y, z = tonumber(coords[1]), tonumber(coords[2]), tonumber(coords[3])
  end
  if m == nil or x == nil or y == nil or z == nil then
    answer(req, -1)
    return
  end
  local ok, handle, err = pcall(m.blip, {x = x, y = y, z = z, colour = 0x96085F9C, words = title})
  if ok and handle == nil then
    vise.log("Corvane: a blip with words was refused (" .. tostring(err) .. "): placing it without them")
    ok, handle, err = pcall(m.blip, {x = x, y = y, z = z, colour = 0x96085F9C})
  end
  if ok and handle ~= nil then
    blips[key] = handle
    answer(req, 1)
  else
    if not ok then err = handle end
    vise.log("Corvane: blip refused: " .. tostring(err))
    answer(req, -1)
  end
end

local function runEntry(f)
  local kind, title, body = f[2] or "", f[3] or "", f[4] or ""
  local seconds = tonumber(f[5] or "") or 0
  local req = f[8] or ""
  local tag = nil
  if string.sub(req, 1, 4) == "tag:" then
    local slash = string.find(req, "/", 5, true)
    if slash then
      tag = string.sub(req, 1, slash - 1)
      req = string.sub(req, slash + 1)
    else
      tag = req
      req = ""
    end
    local old = tagged[tag]
    if old ~= nil then
      closeItem(old)
      dropPending(old.id)
      tagged[tag] = nil
    end
  end
  if kind == "cancel" then return end
  if kind == "blip" or kind == "unblip" then
    blipCommand(kind, title, body, req)
    return
  end
  local choices = {}
  if f[6] ~= nil and f[6] ~= "" then choices = split(f[6], "\30") end
  local pic = picture(f[7])
  local wait = math.max(seconds, 8) * 1000
  if kind == "group" then
    local ok, id, err = pcall(vise.gameui.group, title, choices)
    if not ok or id == nil then
      if not ok then err = id end
      vise.log("Corvane: vise.gameui.group refused (" .. title .. ": " .. tostring(err) .. ")")
      answer(req, -1)
      return
    end
    local item = {id = id, req = req, group = true, deadline = NOW + wait}
    if tag ~= nil then tagged[tag] = item end
    table.insert(pending, item)
    return
  end
  local ok, id
  local n = nil
  if string.sub(kind, 1, 3) == "hud" then n = tonumber(string.sub(kind, 4)) end
  if n ~= nil then
    ok, id = pcall(vise.gameui.hud, n, title, body, pic, seconds, choices)
  else
    ok, id = pcall(vise.gameui.notice, kind, title, body, pic, seconds, choices)
    if (not ok or id == nil) and pic ~= nil then
      ok, id = pcall(vise.gameui.notice, kind, title, body, nil, seconds, choices)
    end
  end
  if not ok or id == nil then
    answer(req, -1)
    return
  end
  local item = {id = id, req = req, group = false, deadline = NOW + wait + 2000}
  if tag ~= nil then tagged[tag] = item end
  if #choices > 0 and req ~= "" then
    table.insert(pending, item)
  elseif req ~= "" then
    answer(req, 0)
  end
end

local function readMail()
  local seq = vise.memory.read(MAIL + 8, "u32")
  if seq == nil then return end
  if lastSeq < 0 then
    -- Nothing written before the script started is shown: entry numbers follow the sequence.
    lastSeq = seq
    done = seq
    return
  end
  if seq == lastSeq then return end
  local text = vise.memory.read_string(MAIL + 16, 4080)
  if text == nil then return end
  for _, line in ipairs(split(text, "\n")) do
    local f = split(line, "\31")
    local number = tonumber(f[1] or "")
    if number ~= nil and number > done then
      done = number
      ack = number
      changed = true
      local ok, err = pcall(runEntry, f)
      if not ok then vise.log("Corvane: a notice failed: " .. tostring(err)) end
    end
  end
  lastSeq = seq
end

local function pollPending()
  for i = #pending, 1, -1 do
    local item = pending[i]
    local ok, pick
    if item.group then
      ok, pick = pcall(vise.gameui.group_poll, item.id)
    else
      ok, pick = pcall(vise.gameui.hud_poll, item.id)
    end
    if ok and type(pick) == "number" and pick > 0 then
      if item.group then pcall(vise.gameui.group_close, item.id) end
      answer(item.req, pick)
      table.remove(pending, i)
    elseif NOW > item.deadline then
      closeItem(item)
      answer(item.req, 0)
      table.remove(pending, i)
    end
  end
end

vise.on_tick(function(dt)
  NOW = NOW + (tonumber(dt) or 0) * 1000
  local okAvail, avail = pcall(vise.native.available)
  if not okAvail or not avail then return end
  if next(blips) ~= nil and facade ~= nil and type(facade.update) == "function" then pcall(facade.update) end
  if not saved then
    saved = true
    save()
  end
  readMail()
  pollPending()
  if changed then save() end
end)
)lua";
}

}  // namespace corvane::plugin::scripts
