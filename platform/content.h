// Content that arrives while the app runs: the web page downloads its pictures and sounds after it starts.
// A front end without this service (the desktop, the headless platform) has every file from the start.
#pragma once
#include <string>
#include <vector>

namespace eng {

class ContentFiles {
 public:
  virtual ~ContentFiles() = default;
  // Asks for the pictures these sprites ("atlas/region") are drawn from before any other file; returns how
  // much of them is there, from 0 to 1 (1 when all are).
  virtual float want(const std::vector<std::string>& sprites) = 0;
  // The pictures the next screen may draw (the first board, behind the home screen): first in line once the
  // first screen is up, ahead of the rest of the later files. Nothing waits for them.
  virtual void soon(const std::vector<std::string>& sprites) { (void)sprites; }
};

}  // namespace eng
