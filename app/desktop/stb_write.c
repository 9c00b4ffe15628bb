/* The stb PNG writer, for screenshots. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
