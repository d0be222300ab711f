// Writes the application's icon as a PNG of the given size, for the installed icon theme.
#include <cstdio>
#include <cstdlib>

#include "app/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vantorel_render_icon SIZE FILE.png\n", stderr);
    return 1;
  }
  const int size = std::atoi(argv[1]);
  if (size <= 0 || !vantorel::application_icon_image(size).save(argv[2], "PNG")) return 1;
  return 0;
}
