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
class RewardedVideo;
class Analytics;
class DeviceServices;
class SocialLogin;
class GameBackend;
class LocalNotifications;
class ScreenCapture;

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
  // Outside services; a front end without one leaves it unset and the game goes without.
  RewardedVideo* videos = nullptr;
  Analytics* analytics = nullptr;
  DeviceServices* device_services = nullptr;
  SocialLogin* social = nullptr;
  GameBackend* backend = nullptr;
  LocalNotifications* notifications = nullptr;
  ScreenCapture* capture = nullptr;
};

}  // namespace eng
