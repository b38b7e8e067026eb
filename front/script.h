// Input scripts: host key presses, clicks and a quit, each applied at the end of a numbered frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one scripted event does: a key goes down or up, the left mouse button goes down or up, or the host quits.
enum ScriptAction { SCRIPT_KEYDOWN, SCRIPT_KEYUP, SCRIPT_BUTTON_DOWN, SCRIPT_BUTTON_UP, SCRIPT_QUIT };

// One host event of a script, due at the end of a frame.
struct ScriptEvent {
    int64_t frame = 0;  // frame at whose end the event is applied
    ScriptAction action = SCRIPT_QUIT;
    int key = 0;       // SDL key symbol (key events)
    int unicode = 0;   // the character a key press typed, as SDL's translation gives it; 0 none
    int x = 0, y = 0;  // picture position, 0..319 x 0..239 (button events)
    int line = 0;      // script line it came from
};

// The loaded script and how far the program has got through it.
struct ScriptState {
    std::vector<ScriptEvent> events;  // in the order they are applied
    size_t next = 0;                  // first event not yet applied
    int64_t frame = 0;                // frames (and menu cycles) counted so far
    bool active = false;              // a script was loaded
};
extern ScriptState script;

// Parses a script's text into events ordered by frame; false with "line N: reason" in *error.
bool script_parse(const std::string& text, std::vector<ScriptEvent>* events, std::string* error);
// Reads and parses a script file and makes it the program's script; false with the reason in *error.
bool script_load(const char* path, std::string* error);
// SDL key symbol of a key name as SDL_GetKeyName gives it ("left ctrl", also "left_ctrl"; "hash" for '#');
// 0 when no key has that name.
int script_key_code(const std::string& name);
// SDL's name of a key symbol, as a script writes it; empty when the symbol has none.
std::string script_key_name(int key);
// The end of one frame or menu cycle: hands the events due now to the host event queue, then counts the frame.
void script_cycle();
