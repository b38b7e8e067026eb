// Virtual keyboard and tape control overlays shown over the running emulation (placeholder until they land).
#pragma once

extern int vkbd_visible;          // the virtual keyboard is shown
extern int tape_overlay_visible;  // the tape panel is shown
extern int vkbd_nav;              // navigation bits: 1 left, 2 right, 4 up, 8 down, 16 select; 0 none
extern int tape_nav;              // the same for the tape panel
extern int vkbd_result;           // key symbol chosen on the virtual keyboard, 0 none

// Loads the virtual keyboard's images; 0 on success.
int vkbd_load();
// Loads the tape panel's images; 0 on success.
int tape_overlay_load();
// Draws the virtual keyboard and steps its selection; returns the key symbol chosen, 0 none.
int vkbd_frame();
// Draws the tape panel; returns 1 stop, 3 play, 4 rewind, 6 stop, anything else nothing.
int tape_overlay_frame();
