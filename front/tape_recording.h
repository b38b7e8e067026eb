// Tape recording from the window: the tape panel's record button starts it; the stop button, the main menu and
// the exit end it, writing the image into the tape directory.
#pragma once

// Starts recording the MIC output (nothing when already recording), with a notice.
void recording_start();
// Ends a recording in progress: the image is written into the file manager's tape directory (or the start-up
// directory), named after its first header, and becomes the chosen tape; inserted at once when insert is set.
// False when nothing was recording or nothing could be written (a notice says which).
bool recording_stop(bool insert);
// At every presented frame: the tape panel's state line ("REC 0:12" while recording).
void recording_frame();
