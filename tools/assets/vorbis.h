// Ogg Vorbis files for the music and the longer effects: a tenth of the size of their PCM.
#pragma once

#include <string>
#include <vector>

namespace pairfall::assets {

// Mono at kSampleRate, variable bit rate at `quality` (-0.1 .. 1, libvorbis's scale). The last page's
// granule position gives the exact length, so a decoder returns as many samples as went in; the same
// samples give the same bytes on every run.
bool writeOgg(const std::string& path, const std::vector<float>& samples, float quality);

}  // namespace pairfall::assets
