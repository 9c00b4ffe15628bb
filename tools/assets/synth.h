// Sound synthesis from the recipes in assets/sounds/recipes.txt.
#pragma once

#include <string>
#include <vector>

namespace pairfall::assets {

constexpr int kSampleRate = 44100;

struct Sound {
  std::string name;            // file name without ".wav"
  std::vector<float> samples;  // mono, -1..1
  bool loops = false;          // music: the end runs straight into the start
};

// Parses and renders every sound and the music, already levelled:
// effects share one loudness, music sits lower, nothing reaches full scale.
std::vector<Sound> synthesiseAll(const std::string& recipesPath);

// 16-bit PCM mono at kSampleRate.
bool writeWav(const std::string& path, const std::vector<float>& samples);

// Loudness as the strongest 50 ms RMS window, in dBFS.
float windowLoudnessDb(const std::vector<float>& samples);
float rmsDb(const std::vector<float>& samples);

}  // namespace pairfall::assets
