// The app as a front end sees it: start it, feed it frames, presses and pause changes, read its state.
// Front ends (desktop window, web page, headless driver) only talk to the game through this class.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/platform.h"

namespace pairfall {

struct AppOptions {
  // Front ends without a home screen go straight into the current level once the game scene runs.
  bool auto_start_level = false;
};

class GameApp {
 public:
  GameApp(eng::Platform& platform, int screen_width, int screen_height, AppOptions options = {});
  ~GameApp();
  GameApp(const GameApp&) = delete;
  GameApp& operator=(const GameApp&) = delete;

  // Opens the loading scene, as a device starting the app does.
  void launch();
  // One frame of real_seconds (clamped by the engine).
  void frame(double real_seconds);
  // A press at a screen pixel (y down).
  void press(float px, float py);
  // The app went to the background (true) or came back (false).
  void set_paused(bool paused);
  void set_screen(int width, int height);
  // What the home screen's play button will do: restart the level, then mark its board as the one to resume.
  bool start_level();

  eng::Engine& engine() { return *engine_; }
  bool game_started() const;
  // The observable state as one line of JSON.
  std::string state_json(const std::vector<std::string>* sounds = nullptr);

 private:
  std::unique_ptr<eng::Engine> engine_;
  AppOptions options_;
  bool auto_started_ = false;
};

// Resets every static of the game's classes; each app starts from here.
void reset_game_statics();

}  // namespace pairfall
