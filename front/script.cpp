// Input scripts: host key presses, clicks and a quit, each applied at the end of a numbered frame.
#include "front/script.h"

#include <SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "core/safe_file.h"
#include "video/video.h"

ScriptState script;

namespace {

// The keys whose SDL name is their own character.
const char CHARACTER_KEYS[] = "!\"#$&'()*+,-./0123456789:;<=>?@[\\]^_`abcdefghijklmnopqrstuvwxyz";

// The other named keys, as SDL names them.
struct NamedKey {
    int key;
    const char* name;
};
const NamedKey NAMED_KEYS[] = {
    {SDLK_BACKSPACE, "backspace"},
    {SDLK_TAB, "tab"},
    {SDLK_CLEAR, "clear"},
    {SDLK_RETURN, "return"},
    {SDLK_PAUSE, "pause"},
    {SDLK_ESCAPE, "escape"},
    {SDLK_SPACE, "space"},
    {SDLK_DELETE, "delete"},
    {SDLK_KP_PERIOD, "[.]"},
    {SDLK_KP_DIVIDE, "[/]"},
    {SDLK_KP_MULTIPLY, "[*]"},
    {SDLK_KP_MINUS, "[-]"},
    {SDLK_KP_PLUS, "[+]"},
    {SDLK_KP_ENTER, "enter"},
    {SDLK_KP_EQUALS, "equals"},
    {SDLK_UP, "up"},
    {SDLK_DOWN, "down"},
    {SDLK_RIGHT, "right"},
    {SDLK_LEFT, "left"},
    {SDLK_INSERT, "insert"},
    {SDLK_HOME, "home"},
    {SDLK_END, "end"},
    {SDLK_PAGEUP, "page up"},
    {SDLK_PAGEDOWN, "page down"},
    {SDLK_NUMLOCK, "numlock"},
    {SDLK_CAPSLOCK, "caps lock"},
    {SDLK_SCROLLOCK, "scroll lock"},
    {SDLK_RSHIFT, "right shift"},
    {SDLK_LSHIFT, "left shift"},
    {SDLK_RCTRL, "right ctrl"},
    {SDLK_LCTRL, "left ctrl"},
    {SDLK_RALT, "right alt"},
    {SDLK_LALT, "left alt"},
    {SDLK_RMETA, "right meta"},
    {SDLK_LMETA, "left meta"},
    {SDLK_LSUPER, "left super"},
    {SDLK_RSUPER, "right super"},
    {SDLK_MODE, "alt gr"},
    {SDLK_COMPOSE, "compose"},
    {SDLK_HELP, "help"},
    {SDLK_PRINT, "print screen"},
    {SDLK_SYSREQ, "sys req"},
    {SDLK_BREAK, "break"},
    {SDLK_MENU, "menu"},
    {SDLK_POWER, "power"},
    {SDLK_EURO, "euro"},
    {SDLK_UNDO, "undo"},
};

// Name of every key symbol, built once: SDL gives its names only after its video start, and a script is read
// before that.
const std::vector<std::string>& key_names() {
    static std::vector<std::string> names;
    if (!names.empty()) return names;
    names.resize(SDLK_LAST);
    for (const char* c = CHARACTER_KEYS; *c; c++) names[static_cast<unsigned char>(*c)] = std::string(1, *c);
    for (const NamedKey& k : NAMED_KEYS) names[k.key] = k.name;
    for (int i = 0; i <= 95; i++) names[SDLK_WORLD_0 + i] = "world " + std::to_string(i);
    for (int i = 0; i <= 9; i++) names[SDLK_KP0 + i] = "[" + std::to_string(i) + "]";
    for (int i = 0; i < 15; i++) names[SDLK_F1 + i] = "f" + std::to_string(i + 1);
    return names;
}

// The words of a line, split at blanks.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// A line without its comment: a '#' at its start or after a blank begins one.
std::string without_comment(const std::string& line) {
    for (size_t i = 0; i < line.size(); i++)
        if (line[i] == '#' && (i == 0 || isspace(static_cast<unsigned char>(line[i - 1])))) return line.substr(0, i);
    return line;
}

// A decimal number of at most nine digits into *value; false for anything else.
bool read_number(const std::string& word, int64_t* value) {
    if (word.empty() || word.size() > 9) return false;
    int64_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// The window position that the video module maps onto picture position p along one axis: the first window pixel
// that maps there or past it.
int window_position(int p, int window_size, int (*map)(int)) {
    for (int w = 0; w < window_size; w++)
        if (map(w) >= p) return w;
    return window_size > 0 ? window_size - 1 : 0;
}

// The SDL event of a scripted event, at the window's size now.
SDL_Event host_event(const ScriptEvent& e) {
    SDL_Event ev = {};
    switch (e.action) {
        case SCRIPT_KEYDOWN:
        case SCRIPT_KEYUP:
            ev.type = e.action == SCRIPT_KEYDOWN ? SDL_KEYDOWN : SDL_KEYUP;
            ev.key.state = e.action == SCRIPT_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.key.keysym.sym = static_cast<SDLKey>(e.key);
            if (e.action == SCRIPT_KEYDOWN) ev.key.keysym.unicode = static_cast<Uint16>(e.unicode);
            break;
        case SCRIPT_BUTTON_DOWN:
        case SCRIPT_BUTTON_UP:
            ev.type = e.action == SCRIPT_BUTTON_DOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            ev.button.button = SDL_BUTTON_LEFT;
            ev.button.state = e.action == SCRIPT_BUTTON_DOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.button.x = static_cast<Uint16>(window_position(e.x, display.screen_width, video_map_x));
            ev.button.y = static_cast<Uint16>(window_position(e.y, display.screen_height, video_map_y));
            break;
        case SCRIPT_QUIT: ev.type = SDL_QUIT; break;
    }
    return ev;
}

// Parses one line (comment already removed) into events; false with the reason in *error.
bool parse_line(const std::string& line, int number, std::vector<ScriptEvent>* events, std::string* error) {
    std::vector<std::string> w = words_of(line);
    if (w.empty()) return true;
    ScriptEvent e;
    e.line = number;
    if (!read_number(w[0], &e.frame)) {
        *error = "'" + w[0] + "' is not a frame number (0 to 999999999)";
        return false;
    }
    if (w.size() < 2) {
        *error = "a command (key, keydown, keyup, click or quit) must follow the frame";
        return false;
    }
    const std::string& command = w[1];
    if (command == "key" || command == "keydown" || command == "keyup") {
        std::string name;
        for (size_t i = 2; i < w.size(); i++) name += (i > 2 ? " " : "") + w[i];
        // "NAME=C": the key types the character C, as a host layout may make it ("8=*" for Shift and 8). A key
        // named by a character types that character.
        if (name.size() >= 3 && name[name.size() - 2] == '=') {
            e.unicode = static_cast<unsigned char>(name.back());
            name.resize(name.size() - 2);
        }
        if (name.empty()) {
            *error = command + " needs a key name";
            return false;
        }
        e.key = script_key_code(name);
        if (!e.unicode && name.size() == 1) e.unicode = static_cast<unsigned char>(name[0]);
        if (!e.key) {
            *error = "no key is named '" + name + "'";
            return false;
        }
        e.action = command == "keyup" ? SCRIPT_KEYUP : SCRIPT_KEYDOWN;
        events->push_back(e);
        if (command == "key") {
            e.action = SCRIPT_KEYUP;
            e.frame++;
            events->push_back(e);
        }
        return true;
    }
    if (command == "click") {
        int64_t x = -1, y = -1;
        if (w.size() != 4 || !read_number(w[2], &x) || !read_number(w[3], &y) || x > 319 || y > 239) {
            *error = "click needs a picture position X Y, X 0 to 319 and Y 0 to 239";
            return false;
        }
        e.x = static_cast<int>(x);
        e.y = static_cast<int>(y);
        e.action = SCRIPT_BUTTON_DOWN;
        events->push_back(e);
        e.action = SCRIPT_BUTTON_UP;
        e.frame++;
        events->push_back(e);
        return true;
    }
    if (command == "quit") {
        if (w.size() != 2) {
            *error = "quit takes nothing after it";
            return false;
        }
        e.action = SCRIPT_QUIT;
        events->push_back(e);
        return true;
    }
    *error = "unknown command '" + command + "' (key, keydown, keyup, click or quit)";
    return false;
}

}  // namespace

int script_key_code(const std::string& name) {
    if (name.empty()) return 0;
    std::string n = name;
    if (n.size() > 1) {
        for (char& c : n) c = c == '_' ? ' ' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (n == "hash") return '#';
    }
    const std::vector<std::string>& names = key_names();
    for (size_t k = 0; k < names.size(); k++)
        if (!names[k].empty() && names[k] == n) return static_cast<int>(k);
    return 0;
}

std::string script_key_name(int key) {
    if (key <= 0 || key >= SDLK_LAST) return "";
    return key_names()[key];
}

bool script_parse(const std::string& text, std::vector<ScriptEvent>* events, std::string* error) {
    events->clear();
    std::istringstream in(text);
    std::string line;
    int64_t last_frame = 0;
    for (int number = 1; std::getline(in, line); number++) {
        size_t before = events->size();
        std::string reason;
        if (!parse_line(without_comment(line), number, events, &reason)) {
            *error = "line " + std::to_string(number) + ": " + reason;
            events->clear();
            return false;
        }
        if (events->size() == before) continue;
        int64_t frame = (*events)[before].frame;
        if (frame < last_frame) {
            *error = "line " + std::to_string(number) + ": frame " + std::to_string(frame) + " comes before frame " +
                     std::to_string(last_frame) + " of an earlier line";
            events->clear();
            return false;
        }
        last_frame = frame;
    }
    // A key's or a click's release lies one frame on: order by frame, keeping the order of writing within one (so
    // a release comes before the presses of the lines of its frame, and "0 key a" then "1 key a" presses twice).
    std::stable_sort(events->begin(), events->end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

bool script_load(const char* path, std::string* error) {
    // A regular file only (not a FIFO that would hold the program before its window opens); gzip is read too.
    gzFile f = safe_gzopen_read(path);
    if (!f) {
        *error = safe_file_error();
        return false;
    }
    std::string text;
    char buffer[4096];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > (64u << 20)) {
            gzclose(f);
            *error = std::string(path) + ": larger than 64 MiB";
            return false;
        }
    }
    gzclose(f);
    if (n < 0) {
        *error = std::string(path) + ": cannot be read";
        return false;
    }
    std::string reason;
    if (!script_parse(text, &script.events, &reason)) {
        *error = std::string(path) + ", " + reason;
        return false;
    }
    script.next = 0;
    script.frame = 0;
    script.active = true;
    return true;
}

void script_cycle() {
    if (!script.active) return;
    while (script.next < script.events.size() && script.events[script.next].frame <= script.frame) {
        SDL_Event ev = host_event(script.events[script.next]);
        if (SDL_PushEvent(&ev) != 0) break;  // the queue is full: the rest follow at the next cycle
        script.next++;
    }
    script.frame++;
}
