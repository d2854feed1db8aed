// The program's entry point: what the framework does before the application object's InitInstance.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog/app.h"

int main(int argc, char** argv) {
  // Drawing outside the paint cycle (client device contexts) works on X11 and does nothing on
  // Wayland; always talk X11, through XWayland where need be.
  setenv("GDK_BACKEND", "x11", 1);
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr,
                 "%s: needs a graphical display, but DISPLAY is not set; start it on an X11 desktop "
                 "(or under xvfb-run).\n",
                 argc > 0 ? argv[0] : "program");
    return 1;
  }
  return dialog::RunApplication(argc, argv);
}
