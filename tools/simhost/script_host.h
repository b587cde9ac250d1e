#pragma once
// The game's script host as the simulated game runs it: Debian's Lua 5.1 with a stand-in `vise` that
// reads the plug-in's mailboxes by address (the plug-in lives in this process), saves a script's values
// into .data/<script>.json beside it, and records what the game's UI, the UI kit, the phone app, the
// blip facade, the HUD drawing and the world audio were asked to do. Drawing is kept as calls (rectangles
// and texts with the font size in use), not pixels. Not thread-safe: the game thread drives it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/simhost/world.h"

struct lua_State;

namespace corvane::simhost {

struct DrawCall {
  char kind = 'R';  // 'R' rectangle, 'T' text
  std::string text;
  int x = 0, y = 0, w = 0, h = 0;
  int fontSize = 0;  // the pushed font's size; 0 without one
  float r = 0, g = 0, b = 0, a = 0;
};

struct ScriptHostOptions {
  bool uiKit = true, phoneApp = true, blipFacade = true, audio = true, gameUi = true;
  int viewportWidth = 1920, viewportHeight = 1080;
  bool phoneOpen = false;
  int phoneX = 1400, phoneY = 300, phoneW = 400, phoneH = 700;
};

class ScriptHost {
 public:
  // The scripts folder (with the plug-in's scripts in it) and the world whose camera the natives read.
  ScriptHost(std::filesystem::path folder, World& world, ScriptHostOptions options = {});
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Loads and runs a script file of the folder (its top level, which registers its callbacks); false
  // with the error in lastError() when it does not load or run.
  bool load(const std::string& fileName);
  const std::string& lastError() const { return error_; }
  // One tick of every loaded script (the delta in ms) and one HUD frame of those that draw.
  void tick(std::uint64_t ms);
  void hudFrame();

  // What the scripts asked, one line each: "notice 3|kind|title|body|picture|seconds|choice,choice",
  // "hud 4|n|...", "group 5|title|choices", "cancel 3", "group_close 5", "blip 1|x,y,z|colour|words",
  // "unblip 1", "play 1|path|x,y,z|near,far,volume", "stop 1", "move 1|x,y,z", "listener|x,y,z|heading",
  // "page|<tab>/<label>=<value>;...", "page_close", "log|text".
  const std::vector<std::string>& events() const { return events_; }
  std::size_t count(const std::string& prefix) const;
  // The draw calls of the last HUD frame.
  const std::vector<DrawCall>& lastDraws() const { return draws_; }
  std::vector<std::string> fontsLoaded() const { return fonts_; }
  // The player's pick (1 to 4) on a shown item or group, answered by the next poll.
  void pick(int item, int choice);
  // Refuses the game UI's next group, notice or hud with this reason.
  void refuseNext(const std::string& reason) { refusal_ = reason; }
  // Changes a row of the open settings page: its on_change is called with the value ("1"/"0" for a
  // toggle, a number for a slider, the option's index for a choice). False when no such row is open.
  bool changeSetting(const std::string& label, const std::string& value);
  bool pageOpen() const { return pageOpen_; }
  // Ends a playing sound as the game does when its file is played through.
  void finishSound(int sound);
  ScriptHostOptions& options() { return options_; }
  // The saved "out" value of a script (empty before it saved).
  std::string saved(const std::string& scriptStem) const;

 private:
  struct Script;
  static ScriptHost* self(lua_State* state);
  void install(lua_State* state);
  void callTick(Script& script, std::uint64_t ms);

  std::filesystem::path folder_;
  World& world_;
  ScriptHostOptions options_;
  std::vector<std::unique_ptr<Script>> scripts_;
  std::string error_;
  std::vector<std::string> events_;
  std::vector<DrawCall> draws_;
  std::vector<std::string> fonts_;
  std::vector<int> fontStack_;
  std::map<int, int> picks_;
  std::map<int, bool> playing_;
  std::map<std::string, std::string> saved_;
  std::string refusal_;
  bool pageOpen_ = false;
  int nextItem_ = 1;
  int nextSound_ = 1;
  int nextBlip_ = 1;
  Script* current_ = nullptr;

  friend struct ScriptHostCalls;
};

}  // namespace corvane::simhost
