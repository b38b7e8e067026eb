// Gamepads: the first axes (with a dead zone), the hat and the buttons read as directions, fire and the menu button.
#include "front/gamepad.h"

GamepadState gamepad;

namespace {

// All the directions and buttons a pad holds now.
int held(int pad) {
    return gamepad.axes[pad] | gamepad.hat[pad] | (gamepad.buttons[pad] ? PAD_FIRE : 0) |
           (gamepad.menu_held[pad] ? PAD_MENU : 0);
}

// The directions of an axis value: axis 0 across, axis 1 up and down; other axes hold none.
int axis_directions(int axis, int value, int current) {
    int low = axis == 0 ? PAD_LEFT : PAD_UP, high = axis == 0 ? PAD_RIGHT : PAD_DOWN;
    current &= ~(low | high);
    if (value <= -GAMEPAD_DEAD_ZONE) current |= low;
    if (value >= GAMEPAD_DEAD_ZONE) current |= high;
    return current;
}

int hat_directions(int value) {
    return (value & SDL_HAT_UP ? PAD_UP : 0) | (value & SDL_HAT_DOWN ? PAD_DOWN : 0) |
           (value & SDL_HAT_RIGHT ? PAD_RIGHT : 0) | (value & SDL_HAT_LEFT ? PAD_LEFT : 0);
}

}  // namespace

void gamepad_open() {
    for (int i = 0; i < GAMEPAD_MAX && i < SDL_NumJoysticks(); i++) {
        SDL_Joystick* pad = SDL_JoystickOpened(i) ? nullptr : SDL_JoystickOpen(i);
        if (!pad) continue;
        const int buttons = SDL_JoystickNumButtons(pad);
        gamepad.menu_button[i] = buttons >= 2 ? buttons - 1 : -1;
    }
}

GamepadChange gamepad_take(const SDL_Event& ev) {
    GamepadChange change;
    int pad;
    switch (ev.type) {
        case SDL_JOYAXISMOTION: pad = ev.jaxis.which; break;
        case SDL_JOYHATMOTION: pad = ev.jhat.which; break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP: pad = ev.jbutton.which; break;
        default: return change;
    }
    if (pad < 0 || pad >= GAMEPAD_MAX) return change;
    const int before = held(pad);
    switch (ev.type) {
        case SDL_JOYAXISMOTION:
            if (ev.jaxis.axis < 2)
                gamepad.axes[pad] = axis_directions(ev.jaxis.axis, ev.jaxis.value, gamepad.axes[pad]);
            break;
        case SDL_JOYHATMOTION:
            if (ev.jhat.hat == 0) gamepad.hat[pad] = hat_directions(ev.jhat.value);
            break;
        default: {
            const bool down = ev.type == SDL_JOYBUTTONDOWN;
            const int b = ev.jbutton.button;
            if (b == gamepad.menu_button[pad])
                gamepad.menu_held[pad] = down;
            else if (b < 30)
                gamepad.buttons[pad] = down ? gamepad.buttons[pad] | 1 << b : gamepad.buttons[pad] & ~(1 << b);
            break;
        }
    }
    const int after = held(pad);
    change.pressed = after & ~before;
    change.released = before & ~after;
    return change;
}

bool gamepad_as_menu_key(SDL_Event* ev) {
    const GamepadChange c = gamepad_take(*ev);
    // One key per event: a press wins, the first bit first (a diagonal moves up or down before across).
    static const struct {
        int bit, key;
    } KEYS[] = {{PAD_UP, SDLK_UP},     {PAD_DOWN, SDLK_DOWN},   {PAD_RIGHT, SDLK_RIGHT},
                {PAD_LEFT, SDLK_LEFT}, {PAD_FIRE, SDLK_RETURN}, {PAD_MENU, 'q'}};
    for (int pass = 0; pass < 2; pass++) {
        const int bits = pass == 0 ? c.pressed : c.released;
        for (const auto& k : KEYS) {
            if (!(bits & k.bit)) continue;
            SDL_Event key = {};
            key.type = pass == 0 ? SDL_KEYDOWN : SDL_KEYUP;
            key.key.state = pass == 0 ? SDL_PRESSED : SDL_RELEASED;
            key.key.keysym.sym = static_cast<SDLKey>(k.key);
            *ev = key;
            return true;
        }
    }
    return false;
}
