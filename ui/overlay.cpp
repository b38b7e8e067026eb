// Overlays (placeholder until the virtual keyboard and tape panel land): draw nothing, choose nothing.
#include "ui/overlay.h"

int vkbd_visible;
int tape_overlay_visible;
int vkbd_nav;
int tape_nav;
int vkbd_result;

int vkbd_load() { return 0; }
int tape_overlay_load() { return 0; }
int vkbd_frame() { return 0; }
int tape_overlay_frame() { return 0; }
