// OpenAL playback of the content folder's Ogg Vorbis and WAV clips.
#include "platform/openal/openal_audio.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <AL/al.h>
#include <AL/alc.h>

#include <cstdio>

#include "platform/log.h"
#include "platform/openal/wav.h"

namespace eng::openal {

namespace {

bool read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::uint8_t buf[16384];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool file_exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

ALenum al_format(const WavSound& s) {
  if (s.channels == 1) return s.bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return s.bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

bool voice_playing(ALuint voice) {
  ALint state = AL_STOPPED;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void start(ALuint voice, ALuint buffer, bool loop) {
  alSourceStop(voice);
  alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcei(voice, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(voice);
}

}  // namespace

OpenALAudio::OpenALAudio(std::string content_dir, int effect_voices) : content_dir_(std::move(content_dir)) {
  while (content_dir_.size() > 1 && content_dir_.back() == '/') content_dir_.pop_back();
#ifndef __EMSCRIPTEN__
  // OpenAL Soft prints every backend that fails to open to standard error; on a machine without a sound
  // device that is the normal case, and the front end says "sound off" once instead. A level the user set
  // is kept.
  ::setenv("ALSOFT_LOGLEVEL", "0", 0);
  // Without a sound card ALSA itself complains while OpenAL probes it; a sound server may still play.
  std::error_code ec;
  if (!std::filesystem::exists("/dev/snd", ec)) ::setenv("ALSOFT_DRIVERS", "-alsa", 0);
#endif
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) return;
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return;
  }
  device_ = device;
  context_ = context;
  alGetError();
  for (int i = 0; i < effect_voices; ++i) {
    ALuint v = 0;
    alGenSources(1, &v);
    if (alGetError() != AL_NO_ERROR) break;
    // Effects are not placed in space: keep every voice at the listener.
    alSourcei(v, AL_SOURCE_RELATIVE, AL_TRUE);
    voices_.push_back(v);
  }
  voice_started_.assign(voices_.size(), 0);
  if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
    pause_device_ = alcGetProcAddress(device, "alcDevicePauseSOFT");
    resume_device_ = alcGetProcAddress(device, "alcDeviceResumeSOFT");
  }
}

void OpenALAudio::set_paused(bool paused) {
  if (!context_) return;
  if (pause_device_ && resume_device_) {
    // Not every alext.h declares the extension's function type; it is this.
    using DeviceFn = void (*)(ALCdevice*);
    reinterpret_cast<DeviceFn>(paused ? pause_device_ : resume_device_)(static_cast<ALCdevice*>(device_));
  } else {
    // Without the extension the context stops processing, which holds every voice where it is.
    if (paused) alcSuspendContext(static_cast<ALCcontext*>(context_));
    else alcProcessContext(static_cast<ALCcontext*>(context_));
  }
}

OpenALAudio::~OpenALAudio() {
  if (!context_) return;
  // Buffers still attached to a source cannot be deleted: detach everything first.
  for (ALuint v : voices_) {
    alSourceStop(v);
    alSourcei(v, AL_BUFFER, 0);
    alDeleteSources(1, &v);
  }
  for (auto& [id, v] : channels_) {
    alSourceStop(v);
    alSourcei(v, AL_BUFFER, 0);
    alDeleteSources(1, &v);
  }
  for (auto& [name, b] : buffers_)
    if (b) alDeleteBuffers(1, &b);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(static_cast<ALCcontext*>(context_));
  alcCloseDevice(static_cast<ALCdevice*>(device_));
}

OpenALAudio::Load OpenALAudio::load(std::string_view clip, bool at_once, unsigned& buffer) {
  buffer = 0;
  if (auto it = buffers_.find(clip); it != buffers_.end()) {
    buffer = it->second;
    return buffer ? Load::ready : Load::never;
  }
  const std::string name(clip);
  auto job = decoding_.find(clip);
  if (job == decoding_.end()) {
    // Ogg Vorbis first: it is what the content step writes for every sound worth compressing.
    const std::string ogg = content_dir_ + "/" + name + ".ogg", wav = content_dir_ + "/" + name + ".wav";
    const bool vorbis = file_exists(ogg);
    const std::string& path = vorbis ? ogg : wav;
    std::vector<std::uint8_t> bytes;
    if (!read_file(path, bytes)) {
      // Not there, or not yet where the content is downloaded while the game runs: said once.
      if (reported_missing_.insert(name).second) log_line("audio: no " + name + ".ogg or .wav in " + content_dir_);
      return Load::later;
    }
    job = decoding_.emplace(name, std::make_unique<ClipReader>(std::move(bytes), vorbis)).first;
  }
  if (at_once) job->second->step(SIZE_MAX);
  if (!job->second->done()) return Load::later;
  buffer = make_buffer(name, *job->second);
  decoding_.erase(job);
  return buffer ? Load::ready : Load::never;
}

unsigned OpenALAudio::make_buffer(const std::string& clip, const ClipReader& reader) {
  unsigned& slot = buffers_[clip];
  slot = 0;
  if (reader.failed()) {
    log_line("audio: " + clip + ": " + reader.error());
    return 0;
  }
  const WavSound& sound = reader.sound();
  alGetError();
  ALuint b = 0;
  alGenBuffers(1, &b);
  alBufferData(b, al_format(sound), sound.pcm.data(), static_cast<ALsizei>(sound.pcm.size()), sound.sample_rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &b);
    log_line("audio: " + clip + ": the device refused the samples");
    return 0;
  }
  slot = b;
  return b;
}

unsigned OpenALAudio::channel(int source) {
  auto it = channels_.find(source);
  if (it != channels_.end()) return it->second;
  alGetError();
  ALuint v = 0;
  alGenSources(1, &v);
  if (alGetError() != AL_NO_ERROR) return 0;
  alSourcei(v, AL_SOURCE_RELATIVE, AL_TRUE);
  channels_.emplace(source, v);
  return v;
}

unsigned OpenALAudio::free_voice() {
  // An idle voice if there is one, else the one that started longest ago.
  std::size_t pick = 0;
  for (std::size_t i = 0; i < voices_.size(); ++i) {
    if (!voice_playing(voices_[i])) return static_cast<unsigned>(i);
    if (voice_started_[i] < voice_started_[pick]) pick = i;
  }
  return static_cast<unsigned>(pick);
}

void OpenALAudio::play_one_shot(int, std::string_view clip) {
  if (!context_ || voices_.empty()) return;
  // An effect plays now or never: a late one would sound out of step with what it belongs to.
  unsigned b = 0;
  if (load(clip, true, b) != Load::ready) return;
  const unsigned i = free_voice();
  voice_started_[i] = ++starts_;
  start(voices_[i], b, false);
}

void OpenALAudio::play(int source, std::string_view clip, bool loop) {
  if (!context_) return;
  unsigned b = 0;
  const Load state = load(clip, false, b);
  // Whatever comes of it, the new clip replaces what the source played.
  if (auto it = channels_.find(source); it != channels_.end()) alSourceStop(it->second);
  waiting_.erase(source);
  if (state == Load::later) {
    waiting_[source] = {std::string(clip), loop};
    return;
  }
  if (state == Load::never) return;
  if (const unsigned v = channel(source)) start(v, b, loop);
}

void OpenALAudio::update() {
  if (!context_) return;
  if (!decoding_.empty()) {
    auto job = decoding_.begin();
    if (job->second->step(kFramesPerUpdate)) {
      make_buffer(job->first, *job->second);
      decoding_.erase(job);
    }
  }
  const bool look = look_again_;
  look_again_ = false;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    const Wanted& w = it->second;
    const bool known = decoding_.count(w.clip) != 0 || buffers_.count(w.clip) != 0;
    unsigned b = 0;
    const Load state = known || look ? load(w.clip, false, b) : Load::later;
    if (state == Load::later) {
      ++it;
      continue;
    }
    if (state == Load::ready)
      if (const unsigned v = channel(it->first)) start(v, b, w.loop);
    it = waiting_.erase(it);
  }
}

bool OpenALAudio::is_playing(int source) const {
  auto it = channels_.find(source);
  return context_ && it != channels_.end() && voice_playing(it->second);
}

int OpenALAudio::busy_effect_voices() const {
  int n = 0;
  for (ALuint v : voices_) n += voice_playing(v) ? 1 : 0;
  return n;
}

void OpenALAudio::stop(int source) {
  if (!context_) return;
  waiting_.erase(source);
  auto it = channels_.find(source);
  if (it != channels_.end()) alSourceStop(it->second);
}

}  // namespace eng::openal
