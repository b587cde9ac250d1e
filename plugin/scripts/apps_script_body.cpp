// The body of corvane_apps.luau, written behind its header (plugin/scripts/script_writer.cpp). It uses only what
// Luau and Lua 5.1 both run: no type annotations, no compound assignment, no continue.
#include "plugin/scripts/scripts.h"

namespace corvane::plugin::scripts {

// Returns a literal that lives as long as the library, so nobody frees it. The body uses SESSION,
// APP, HUD_SEQ, HUD_DATA, HUD_CAP, ANCH_SEQ, ANCH_DATA, VS_BASE and VS_SIZE without defining them,
// so the header in front must. Other offsets from APP are plain numbers and must move with the
// mailbox: settings sequence at 8, phone sequence at 16, each length 4 bytes later, open counter
// at 24, settings text at 32, phone text at 32 + 16384 = 16416. A voice slot is read as two
// counters and six floats, 8 * 4 = 32 bytes, then the path.
const char* appsScriptBody() {
  // The tick copies changed blocks into model, view and hud; the HUD callback draws from them and
  // reads the anchors afresh. readBlock drops a read whose sequence moved meanwhile and tries
  // again next tick, so a writer must raise the sequence last. The first voiceStep and the first
  // look at the open counter only note the values, so a restarted script neither replays an old
  // line nor opens the page. Event numbers restart at 1 with the script, while INSTANCE is drawn
  // anew. Storage is written on each event, when a flag changes and after 5000 ms, with the 12
  // newest events.
  return R"lua(local NOW = 0
-- A restart must draw another instance even within the same second: the fresh table's address helps.
local function seedRandom()
  local seed = 0
  local ok, t = pcall(function() return os.time() end)
  if ok and type(t) == "number" then seed = t end
  local hex = string.match(tostring({}), "(%x+)$")
  if hex then seed = seed + (tonumber(string.sub(hex, -7), 16) or 0) end
  pcall(math.randomseed, seed)
end
seedRandom()
local INSTANCE = tostring(math.random(1, 999999999))
local events = {}
local eventCount = 0
local model = ""
local view = nil
local hud = {}
local anchors = {}
local seen = {}
local hudFrames = 0
local hudFramesSeen = 0
local hudDrawnAt = -100000
local voices = {}
local voicesStarted = false
local lastSave = -100000
local lastPair = ""
local openSeen = nil
local hudErrors = 0
local kit, phoneMod, app = nil, nil, nil

local function clean(text)
  return (string.gsub(tostring(text or ""), "[|;\"\\%c]", " "))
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

local okKit, kitModule = pcall(require, "ui_kit")
if okKit and type(kitModule) == "table" then kit = kitModule end
local okPhone, phoneModule = pcall(require, "phone_app")
if okPhone and type(phoneModule) == "table" then
  phoneMod = phoneModule
  local ok, made = pcall(phoneMod.create, {id = "corvane", title = "Messages", rows = {}})
  if ok and made ~= nil then app = made end
end

local function audioOn()
  return vise.audio ~= nil and type(vise.audio.play_at) == "function"
end

local function phoneOpen()
  local ok, open = pcall(vise.gameui.phone.is_open)
  return ok and open == true
end

local function flags()
  local hudOn = NOW - hudDrawnAt <= 3000
  local phoneOn = app ~= nil and phoneOpen() and hudOn
  return (phoneOn and "1" or "0"), (hudOn and "1" or "0")
end

local function save()
  local phoneFlag, hudFlag = flags()
  local out = SESSION .. "|" .. INSTANCE .. "|" .. (kit ~= nil and "1" or "0") .. "|" .. phoneFlag .. "|" ..
    hudFlag .. (audioOn() and "a" or "") .. "|" .. table.concat(events, ";")
  pcall(vise.storage.set, "out", out)
  lastSave = NOW
  lastPair = phoneFlag .. hudFlag
end

local function raise(text)
  eventCount = eventCount + 1
  table.insert(events, tostring(eventCount) .. ":" .. clean(text))
  while #events > 12 do table.remove(events, 1) end
  save()
end

local function u32(address)
  local ok, v = pcall(vise.memory.read, address, "u32")
  if ok then return v end
  return nil
end

-- A block is taken only when its sequence stood still while it was read.
local function readBlock(name, seqAt, dataAt, capacity)
  local seq = u32(APP + seqAt)
  local length = u32(APP + seqAt + 4)
  if seq == nil or length == nil or seq == seen[name] then return nil end
  local n = math.min(length, capacity)
  local parts = {}
  local off = 0
  while off < n do
    local size = math.min(4096, n - off)
    local ok, piece = pcall(vise.memory.read_string, APP + dataAt + off, size)
    if not ok or piece == nil then return nil end
    table.insert(parts, piece)
    off = off + size
  end
  if u32(APP + seqAt) ~= seq then return nil end
  seen[name] = seq
  return table.concat(parts)
end

-- Settings page ---------------------------------------------------------------------------------
local function fmt(v)
  local s = string.format("%g", v)
  return s
end

local function buildPage()
  local tabs = {}
  local order = {}
  for _, row in ipairs(split(model, "\29")) do
    local f = split(row, "\31")
    if #f >= 11 then
      local key, tab, kind, label, value = f[1], f[2], f[3], f[4], f[5]
      local entry = nil
      if kind == "toggle" then
        entry = {kind = "toggle", label = label, value = value == "1", description = f[11],
          on_change = function(on) raise("s=" .. key .. "=" .. (on and "1" or "0")) end}
      elseif kind == "slider" then
        local lo = tonumber(f[8]) or 0
        local hi = tonumber(f[9]) or 1
        local stepv = tonumber(f[10]) or 1
        local v = math.max(lo, math.min(hi, tonumber(value) or lo))
        entry = {kind = "slider", label = label, value = v, min = lo, max = hi, step = stepv, description = f[11],
          on_change = function(x) raise("s=" .. key .. "=" .. fmt(x)) end}
      elseif kind == "choice" then
        local options = split(f[6], "\30")
        local labels = split(f[7], "\30")
        local current = 1
        for i = 1, #options do
          if options[i] == value then current = i end
        end
        entry = {kind = "choice", label = label, options = labels, selected = current, description = f[11],
          on_change = function(i) raise("s=" .. key .. "=" .. tostring(options[i] or "")) end}
      end
      if entry ~= nil then
        if tabs[tab] == nil then
          tabs[tab] = {}
          table.insert(order, tab)
        end
        table.insert(tabs[tab], entry)
      end
    end
  end
  local page = {title = "Corvane", tabs = {}}
  for _, name in ipairs(order) do table.insert(page.tabs, {name = name, rows = tabs[name]}) end
  if #page.tabs == 0 then
    page.tabs = {{name = "Corvane", rows = {{kind = "info", label = "Corvane.exe", value = "not connected yet",
      description = "Start the game with Corvane.exe running."}}}}
  end
  return page
end

local function togglePage()
  if kit == nil then error("no UI kit") end
  if kit.is_open() then
    kit.close()
  else
    kit.open(buildPage())
  end
end

if kit ~= nil and type(kit.register_mod) == "function" then
  pcall(kit.register_mod, "Corvane", function() pcall(togglePage) end)
end

-- Text and fonts ---------------------------------------------------------------------------------
local FONT = "corvane_fonts/corvane.ttf"
local SIZES = {12, 14, 16, 18, 20, 22, 24, 27, 30, 34, 38, 44, 52, 60}
local fonts = {}
local widths = {}
local widthCount = 0
local REPLACE = {
  {"\226\128\166", "..."}, {"\226\128\152", "'"}, {"\226\128\153", "'"}, {"\226\128\156", "\""},
  {"\226\128\157", "\""}, {"\226\128\147", "-"}, {"\226\128\148", "-"}, {"\226\134\146", "->"},
  {"\226\134\144", "<-"}, {"\226\128\162", "\194\183"},
}

local function latin(text)
  for _, r in ipairs(REPLACE) do
    local from = 1
    while true do
      local a, b = string.find(text, r[1], from, true)
      if not a then break end
      text = string.sub(text, 1, a - 1) .. r[2] .. string.sub(text, b + 1)
      from = a + string.len(r[2])
    end
  end
  return text
end

local function snap(px)
  local best = SIZES[1]
  for _, s in ipairs(SIZES) do
    if math.abs(s - px) < math.abs(best - px) then best = s end
  end
  return best
end

local function font(size)
  if fonts[size] == nil then
    local ok, f = pcall(vise.ui.load_font, FONT, size)
    fonts[size] = ok and f or false
  end
  return fonts[size]
end

local function width(text, size)
  local key = tostring(size) .. "\31" .. text
  local w = widths[key]
  if w ~= nil then return w end
  local ok, mw = pcall(vise.ui.measure_text, text)
  if ok and type(mw) == "number" and mw > 0 then
    if widthCount >= 3000 then
      widths = {}
      widthCount = 0
    end
    widths[key] = mw
    widthCount = widthCount + 1
    return mw
  end
  return string.len(text) * size * 0.5
end

local function colour(hex)
  local v = tonumber(hex or "", 16) or 0
  local r = math.floor(v / 16777216) % 256
  local g = math.floor(v / 65536) % 256
  local b = math.floor(v / 256) % 256
  local a = v % 256
  return r / 255, g / 255, b / 255, a / 255
end

-- Runs of plain and highlighted text: an asterisk opens a highlight only when another one follows.
local function runs(text)
  if string.byte(text, 1) == 2 then return {{string.sub(text, 2), false}} end
  local out = {}
  local current = ""
  local on = false
  local i = 1
  local n = string.len(text)
  while i <= n do
    local c = string.sub(text, i, i)
    if c == "*" and (on or string.find(text, "*", i + 1, true)) then
      if current ~= "" then table.insert(out, {current, on}) end
      current = ""
      on = not on
    else
      current = current .. c
    end
    i = i + 1
  end
  if current ~= "" then table.insert(out, {current, on}) end
  return out
end

local function drawText(text, x, y, size, r, g, b, a, align)
  local f = font(size)
  if f then pcall(vise.ui.push_font, f) end
  local parts = runs(latin(text))
  local total = 0
  for _, p in ipairs(parts) do total = total + width(p[1], size) end
  if align == 1 then x = x - total / 2 elseif align == 2 then x = x - total end
  local dark = r + g + b < 0.375
  for _, p in ipairs(parts) do
    local cr, cg, cb = r, g, b
    if p[2] and not dark then cr, cg, cb = 0xF7 / 255, 0xB2 / 255, 0xD2 / 255 end
    vise.ui.draw_text(p[1], math.floor(x + 0.5), math.floor(y + 0.5), cr, cg, cb, a)
    x = x + width(p[1], size)
  end
  if f then pcall(vise.ui.pop_font) end
end

-- HUD ----------------------------------------------------------------------------------------------
local function num(s, default)
  local v = tonumber(s or "")
  if v == nil then return default end
  return v
end

local function parseHud(text)
  local list = {}
  local last = nil
  for _, line in ipairs(split(text, "\n")) do
    local f = split(line, "\t")
    local kind = f[1]
    if kind == "R" and #f >= 6 then
      table.insert(list, {kind = "R", x = num(f[2], 0), y = num(f[3], 0), w = num(f[4], 0), h = num(f[5], 0), c = f[6]})
      last = nil
    elseif kind == "T" and #f >= 7 then
      local words = {}
      for i = 7, #f do table.insert(words, f[i]) end
      local t = {kind = "T", x = num(f[2], 0), y = num(f[3], 0), size = num(f[4], 0.02), c = f[5],
        align = num(f[6], 0), text = table.concat(words, " ")}
      if not (last ~= nil and last.text == t.text and last.c == t.c and last.y == t.y
          and math.abs(last.x - t.x) <= 0.001) then
        table.insert(list, t)
      end
      last = t
    elseif kind == "I" and #f >= 7 then
      table.insert(list, {kind = "I", x = num(f[2], 0), y = num(f[3], 0), w = num(f[4], 0), h = num(f[5], 0),
        alpha = tonumber(f[6] or "", 16) or 255})
      last = nil
    elseif kind == "A" and #f >= 6 then
      local words = {}
      for i = 6, #f do table.insert(words, f[i]) end
      table.insert(list, {kind = "A", n = num(f[2], 0), dy = num(f[3], 0), size = num(f[4], 0.02), c = f[5],
        text = table.concat(words, " ")})
      last = nil
    end
  end
  return list
end

local function readAnchors()
  anchors = {}
  local count = u32(APP + ANCH_SEQ + 4) or 0
  if count > 32 then count = 32 end
  for k = 0, count - 1 do
    local at = APP + ANCH_DATA + k * 16
    local ok1, v = pcall(vise.memory.read, at, "f32")
    local ok2, x = pcall(vise.memory.read, at + 4, "f32")
    local ok3, y = pcall(vise.memory.read, at + 8, "f32")
    local ok4, a = pcall(vise.memory.read, at + 12, "f32")
    if ok1 and ok2 and ok3 and ok4 and v ~= nil then anchors[k] = {v = v, x = x, y = y, a = a} end
  end
end

local function textSize(size, vh)
  local px = math.floor(size * vh + 0.5)
  return snap(math.floor(px * 1.25 + 0.5))
end

-- The UI kit draws only rectangles, so round shapes are filled as one-pixel rows (at most 96 of them).
local function fillEllipse(cx, cy, rx, ry, top, bottom, within, r, g, b, a)
  if rx <= 0 or ry <= 0 then return end
  local y0 = math.max(math.floor(cy - ry + 0.5), top)
  local y1 = math.min(math.floor(cy + ry + 0.5), bottom)
  local step = math.max(1, math.ceil((y1 - y0) / 96))
  for row = y0, y1 - 1, step do
    -- The strip's edge farther from the centre sets its width, so no strip leaves the shape.
    local dy = math.max(math.abs(row - cy), math.abs(row + step - cy)) / ry
    if dy < 1 then
      local half = rx * math.sqrt(1 - dy * dy)
      local left, right = math.floor(cx - half + 0.5), math.floor(cx + half + 0.5)
      if within ~= nil then
        local l2, r2 = within(row + step / 2)
        left, right = math.max(left, l2), math.min(right, r2)
      end
      if right > left then vise.ui.draw_rect(left, row, right - left, math.min(step, y1 - row), r, g, b, a) end
    end
  end
end

-- A picture's stand-in: a disc with a head and shoulders, the shoulders cut at the disc's edge.
local function drawPlaceholder(x, y, w, h, a)
  local cx, cy, rx, ry = x + w / 2, y + h / 2, w / 2, h / 2
  local function disc(rowY)
    local dy = (rowY - cy) / ry
    if dy <= -1 or dy >= 1 then return 0, -1 end
    local half = rx * math.sqrt(1 - dy * dy)
    return math.floor(cx - half + 0.5), math.floor(cx + half + 0.5)
  end
  local top, bottom = math.floor(y + 0.5), math.floor(y + h + 0.5)
  fillEllipse(cx, cy, rx, ry, top, bottom, nil, 0.30, 0.33, 0.40, a)
  fillEllipse(cx, y + h * 0.38, w * 0.17, h * 0.17, top, bottom, nil, 0.62, 0.66, 0.74, a)
  fillEllipse(cx, y + h * 0.92, w * 0.33, h * 0.33, top, math.floor(y + h * 0.92 + 0.5), disc, 0.62, 0.66, 0.74, a)
end

local function drawHud(vw, vh)
  readAnchors()
  for _, e in ipairs(hud) do
    if e.kind == "R" then
      local r, g, b, a = colour(e.c)
      if a > 0 then
        vise.ui.draw_rect(math.floor(e.x * vw + 0.5), math.floor(e.y * vh + 0.5), math.floor(e.w * vw + 0.5),
          math.floor(e.h * vh + 0.5), r, g, b, a)
      end
    elseif e.kind == "T" then
      local r, g, b, a = colour(e.c)
      if a > 0 then drawText(e.text, e.x * vw, e.y * vh, textSize(e.size, vh), r, g, b, a, e.align) end
    elseif e.kind == "I" then
      local w = e.w * vw
      local h = e.h * vh
      if h == 0 then h = w end
      drawPlaceholder(e.x * vw, e.y * vh, w, h, e.alpha / 255)
    elseif e.kind == "A" then
      local anchor = anchors[math.floor(e.n)]
      if anchor ~= nil and anchor.v > 0.5 then
        local r, g, b, a = colour(e.c)
        local size = textSize(e.size, vh)
        local x, y = anchor.x * vw, (anchor.y + e.dy) * vh
        drawText(e.text, x + 0.0011 * vw, y + 0.0016 * vh, size, 0, 0, 0, 0.69 * a * anchor.a, 1)
        drawText(e.text, x, y, size, r, g, b, a * anchor.a, 1)
      end
    end
  end
end

-- Phone screen -------------------------------------------------------------------------------------
local WHITE = {0.95, 0.96, 0.99, 1}
local DIM = {0.6, 0.64, 0.72, 1}
local ACCENT = {0.98, 0.28, 0.56, 1}
local SELECT = {0.22, 0.18, 0.30, 0.98}
local GOOD = {0.55, 0.94, 0.66, 1}
local WARN = {1, 0.72, 0.3, 1}
local phoneFont = nil
local phoneSize = 0
local wraps = {}
local wrapCount = 0

local function rect(x, y, w, h, c)
  vise.ui.draw_rect(math.floor(x + 0.5), math.floor(y + 0.5), math.floor(w + 0.5), math.floor(h + 0.5), c[1], c[2], c[3], c[4])
end

local function text(t, x, y, c)
  vise.ui.draw_text(latin(t), math.floor(x + 0.5), math.floor(y + 0.5), c[1], c[2], c[3], c[4])
end

local function fit(t, w)
  if width(t, phoneSize) <= w then return t end
  while string.len(t) > 0 and width(t .. "...", phoneSize) > w do t = string.sub(t, 1, -2) end
  return t .. "..."
end

local function wrap(t, w)
  local key = tostring(w) .. "\31" .. t
  if wraps[key] ~= nil then return wraps[key] end
  local lines = {}
  local line = ""
  for word in string.gmatch(t, "%S+") do
    local candidate = line == "" and word or (line .. " " .. word)
    if line ~= "" and width(candidate, phoneSize) > w then
      table.insert(lines, line)
      line = word
    else
      line = candidate
    end
  end
  if line ~= "" then table.insert(lines, line) end
  if wrapCount >= 4000 then
    wraps = {}
    wrapCount = 0
  end
  wraps[key] = lines
  wrapCount = wrapCount + 1
  return lines
end

local function centred(lines, cx, y, lh, c, most)
  for i = 1, math.min(#lines, most) do
    text(lines[i], cx - width(lines[i], phoneSize) / 2, y, c)
    y = y + lh
  end
  return y
end

local function rowHeight(item, lh, w)
  local k = string.lower(item.kind)
  if k == "c" then return lh * 2 + 12 end
  if item.kind == "n" then return #wrap(item.a, w) * lh + 6 end
  if item.kind == "f" then return lh + 18 end
  return lh + 10
end

local function drawList(items, x, y, w, h, lh)
  local last = nil
  for i, item in ipairs(items) do
    if item.kind ~= "" and string.find("CRB", item.kind, 1, true) then last = i end
  end
  local first = 1
  if last ~= nil then
    local sum = 0
    for i = last, 1, -1 do
      sum = sum + rowHeight(items[i], lh, w)
      if sum > h then
        first = i + 1
        break
      end
    end
  end
  local top = y
  for i = first, #items do
    local item = items[i]
    local rh = rowHeight(item, lh, w)
    if top + rh > y + h then break end
    local selected = item.kind ~= "" and string.find("CRB", item.kind, 1, true) ~= nil
    if selected then
      rect(x, top, w, rh, SELECT)
      rect(x, top, 3, rh, ACCENT)
    end
    local k = string.lower(item.kind)
    if k == "c" then
      local count = tonumber(item.c) or 0
      text(fit(item.a, w - 40), x + 8, top + 6, WHITE)
      local second = DIM
      if count > 0 then second = WHITE elseif item.b == "typing..." then second = GOOD end
      text(fit(item.b, w - 40), x + 8, top + 6 + lh, second)
      if count > 0 then
        rect(x + w - 30, top + 6, 22, lh, ACCENT)
        text(tostring(count), x + w - 25, top + 6, WHITE)
      end
    elseif k == "r" then
      text(fit(item.a, w * 0.6), x + 8, top + 5, WHITE)
      text(item.b, x + w - 8 - width(item.b, phoneSize), top + 5, ACCENT)
    elseif k == "b" then
      text(item.a, x + (w - width(item.a, phoneSize)) / 2, top + 5, GOOD)
    elseif item.kind == "n" then
      local c = DIM
      if item.b == "good" then c = GOOD elseif item.b == "warn" then c = WARN end
      local ly = top + 3
      for _, l in ipairs(wrap(item.a, w - 16)) do
        text(l, x + 8, ly, c)
        ly = ly + lh
      end
    elseif item.kind == "f" then
      rect(x + 4, top + 4, w - 8, lh + 10, SELECT)
      if item.a == "" then text(item.b, x + 10, top + 9, DIM) else text(fit(item.a, w - 24), x + 10, top + 9, WHITE) end
      if math.floor(hudFrames / 30) % 2 == 0 then rect(x + 10 + width(item.a, phoneSize), top + 9, 2, lh - 2, WHITE) end
    end
    top = top + rh
  end
end

local function drawThread(items, x, y, w, h, lh)
  local bottom = y + h
  local input = ""
  local mentions = {}
  local messages = {}
  for _, item in ipairs(items) do
    if item.kind == "i" then input = item.a
    elseif item.kind == "@" or item.kind == "@!" then table.insert(mentions, item)
    elseif item.kind == "n" then text(fit(item.a, w - 16), x + 8, y, DIM)
    else table.insert(messages, item) end
  end
  bottom = bottom - (lh + 14)
  rect(x + 4, bottom + 4, w - 8, lh + 8, SELECT)
  if input == "" then
    text("Text message", x + 10, bottom + 8, DIM)
  else
    local shown = input
    while string.len(shown) > 0 and width(shown, phoneSize) > w - 28 do shown = string.sub(shown, 2) end
    text(shown, x + 10, bottom + 8, WHITE)
  end
  if math.floor(hudFrames / 30) % 2 == 0 then rect(x + 12 + width(input, phoneSize), bottom + 8, 2, lh - 2, WHITE) end
  for i = #mentions, 1, -1 do
    bottom = bottom - (lh + 4)
    local c = mentions[i].kind == "@!" and ACCENT or WHITE
    text("@" .. mentions[i].a, x + 10, bottom, c)
  end
  local top = y + lh + 4
  for i = #messages, 1, -1 do
    local m = messages[i]
    if m.kind == "t" then
      if bottom - (lh + 12) < top then break end
      bottom = bottom - (lh + 12)
      rect(x + 8, bottom, width("...", phoneSize) + 16, lh + 8, {0.17, 0.18, 0.22, 1})
      text("...", x + 16, bottom + 4, WHITE)
    elseif m.kind == "e" then
      if bottom - (lh + 6) < top then break end
      bottom = bottom - (lh + 6)
      text(m.a, x + (w - width(m.a, phoneSize)) / 2, bottom, DIM)
    else
      local bw = w * 0.86
      local lines = wrap(m.a, bw - 16)
      local actions = m.c ~= "" and wrap(m.c, bw - 16) or {}
      local bh = (#lines + #actions) * lh + 10
      local need = bh + lh + 6
      if bottom - need < top then break end
      bottom = bottom - need
      local widest = 0
      for _, l in ipairs(lines) do widest = math.max(widest, width(l, phoneSize)) end
      for _, l in ipairs(actions) do widest = math.max(widest, width(l, phoneSize)) end
      local mine = m.kind == "m>"
      local bx = mine and (x + w - 8 - widest - 16) or (x + 8)
      if m.b ~= "" then text(m.b, bx, bottom, DIM) end
      rect(bx, bottom + lh, widest + 16, bh, mine and {0.17, 0.48, 0.94, 1} or {0.17, 0.18, 0.22, 1})
      local ly = bottom + lh + 5
      for _, l in ipairs(lines) do
        text(l, bx + 8, ly, WHITE)
        ly = ly + lh
      end
      for _, l in ipairs(actions) do
        text(l, bx + 8, ly, GOOD)
        ly = ly + lh
      end
    end
  end
end

local function drawPhone(vw, vh)
  if view == nil or app == nil or not phoneOpen() then return end
  local ok, x, y, w, h = pcall(app.screen_rect, app)
  if not ok or type(w) ~= "number" or w < 60 then return end
  local size = math.max(13, math.min(36, math.floor(vh * 0.0175 + 0.5)))
  if size ~= phoneSize then
    phoneSize = size
    phoneFont = font(size)
    widths = {}
    widthCount = 0
    wraps = {}
    wrapCount = 0
  end
  if phoneFont then pcall(vise.ui.push_font, phoneFont) end
  pcall(vise.ui.push_clip_rect, x, y, w, h)
  rect(x, y, w, h, {0.05, 0.05, 0.08, 1})
  local okm, _, mh = pcall(vise.ui.measure_text, "Ag")
  local lh = math.max(12, (okm and tonumber(mh)) or 12) + 2
  local head = view.head
  text(fit(head[1] or "", w - 80), x + 8, y + 6, WHITE)
  local clock = head[5] or ""
  text(clock, x + w - 8 - width(clock, phoneSize), y + 6, DIM)
  text(fit(head[2] or "", w - 16), x + 8, y + 6 + lh, DIM)
  local top = y + 10 + lh * 2
  local hint = wrap(head[3] or "", w - 16)
  local status = wrap(head[4] or "", w - 16)
  local footer = (math.min(#status, 2) + math.min(#hint, 3)) * lh + 6
  local fy = y + h - footer
  fy = centred(status, x + w / 2, fy, lh, WARN, 2)
  centred(hint, x + w / 2, fy, lh, DIM, 3)
  if view.thread then
    drawThread(view.items, x, top, w, y + h - footer - top, lh)
  else
    drawList(view.items, x, top, w, y + h - footer - top, lh)
  end
  pcall(vise.ui.pop_clip_rect)
  if phoneFont then pcall(vise.ui.pop_font) end
end

local function parseView(t)
  local items = split(t, "\29")
  local v = {head = split(items[1] or "", "\31"), items = {}, thread = false}
  for i = 2, #items do
    local f = split(items[i], "\31")
    local item = {kind = f[1] or "", a = f[2] or "", b = f[3] or "", c = f[4] or ""}
    if item.kind == "i" then v.thread = true end
    table.insert(v.items, item)
  end
  return v
end

-- Voices -------------------------------------------------------------------------------------------
local function f32(address)
  local ok, v = pcall(vise.memory.read, address, "f32")
  if ok and v ~= nil then return v end
  return 0
end

local function voiceStep()
  local pos = vise.native.call("CAMERA::GET_FINAL_RENDERED_CAM_COORD")
  local rot = vise.native.call("CAMERA::GET_FINAL_RENDERED_CAM_ROT", 2)
  if pos ~= nil and rot ~= nil then vise.audio.listener(pos.x, pos.y, pos.z, rot.z) end
  for slot = 1, 4 do
    local base = APP + VS_BASE + (slot - 1) * VS_SIZE
    local play = u32(base)
    local stop = u32(base + 4)
    local state = voices[slot]
    if state == nil then
      state = {play = play, stop = stop, sound = nil}
      voices[slot] = state
    end
    if voicesStarted and play ~= nil and stop ~= nil then
      local x, y, z = f32(base + 8), f32(base + 12), f32(base + 16)
      if stop ~= state.stop then
        state.stop = stop
        if state.sound ~= nil then vise.audio.stop(state.sound) end
        state.sound = nil
      end
      if play ~= state.play then
        state.play = play
        if state.sound ~= nil then vise.audio.stop(state.sound) end
        state.sound = nil
        local path = vise.memory.read_string(base + 32, 191) or ""
        local sound, err = vise.audio.play_at(path, x, y, z, f32(base + 20), f32(base + 24), f32(base + 28))
        if sound == nil then
          vise.log("Corvane: a voice line didn't play (" .. tostring(err) .. ")")
        else
          state.sound = sound
        end
      elseif state.sound ~= nil then
        if vise.audio.playing(state.sound) then
          vise.audio.move(state.sound, x, y, z)
        else
          state.sound = nil
        end
      end
    end
  end
  voicesStarted = true
end

-- Every tick and every HUD frame -------------------------------------------------------------------
vise.on_tick(function(dt)
  NOW = NOW + (tonumber(dt) or 0) * 1000
  if kit ~= nil and type(kit.tick) == "function" then pcall(kit.tick, dt) end
  if hudFrames ~= hudFramesSeen then
    hudFramesSeen = hudFrames
    hudDrawnAt = NOW
  end
  local m = readBlock("settings", 8, 32, 16384)
  if m ~= nil then model = m end
  local v = readBlock("phone", 16, 16416, 16384)
  if v ~= nil then view = parseView(v) end
  local d = readBlock("hud", HUD_SEQ, HUD_DATA, HUD_CAP)
  if d ~= nil then hud = parseHud(d) end
  if audioOn() then
    local ok, err = pcall(voiceStep)
    if not ok and math.floor(NOW / 1000) % 30 == 0 then vise.log("Corvane voices: " .. tostring(err)) end
  end
  local opened = u32(APP + 24)
  if opened ~= nil then
    if openSeen == nil then
      openSeen = opened
    elseif opened ~= openSeen then
      openSeen = opened
      local ok, err = pcall(togglePage)
      if not ok then vise.log("Corvane: settings page didn't open: " .. tostring(err)) end
    end
  end
  local phoneFlag, hudFlag = flags()
  if phoneFlag .. hudFlag ~= lastPair or NOW - lastSave > 5000 then save() end
end)

pcall(vise.ui.on_hud, function()
  hudFrames = hudFrames + 1
  local ok, err = pcall(function()
    local okv, vw, vh = pcall(vise.ui.viewport_size)
    if not okv or type(vw) ~= "number" or vw <= 0 then vw, vh = 1920, 1080 end
    drawHud(vw, vh)
    drawPhone(vw, vh)
  end)
  if not ok then
    if hudErrors % 600 == 0 then vise.log("Corvane HUD: " .. tostring(err)) end
    hudErrors = hudErrors + 1
  end
end)
)lua";
}

}  // namespace corvane::plugin::scripts
