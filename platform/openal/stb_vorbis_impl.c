/* The one translation unit that compiles stb_vorbis, the Ogg Vorbis decoder of the music and long sounds. */
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#include <stb_vorbis.h>
