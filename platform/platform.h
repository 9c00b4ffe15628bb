// The services a front end provides to the engine and the game. Every pointer is set by the front end.
#pragma once

namespace eng {

class AudioBackend;
class Storage;
class TextAssets;
class Random;
class StrongRandom;
class WebRequest;
class KeyStorage;
class Log;
class ContentFiles;
struct Device;

struct Platform {
  AudioBackend* audio = nullptr;
  Storage* storage = nullptr;
  TextAssets* assets = nullptr;
  Random* random = nullptr;
  StrongRandom* strong_random = nullptr;
  WebRequest* web = nullptr;
  KeyStorage* keys = nullptr;
  Log* log = nullptr;
  Device* device = nullptr;
  ContentFiles* content = nullptr;  // null: every content file is there from the start
};

}  // namespace eng
