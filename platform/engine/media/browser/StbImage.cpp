// The browser build compiles stb_image's decoder itself (desktop links Debian's libstb).
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
