// Host window and video mode, the ScreenSurface, and frame presentation through OpenGL or SDL's 2D path.
#include "video/video.h"

#include <GL/gl.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

DisplayState display = {
    nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
    false, true, true, true, 0, 0, 1.0, 1.0f, 1.0f, 0.001f, false, 0,
};
void (*video_mode_listener)() = nullptr;

enum { SCANLINE_W = 8, SCANLINE_H = 512, MASK_W = 1024, MASK_H = 512 };

VideoProjection video_aspect(int w, int h, int sw, int sh) {
    VideoProjection p = {double(w), double(h), 0, 0};
    if (sw <= 0 || sh <= 0) return p;
    if (sw >= sh) {
        double r = double(sw) / double(sh);
        if (w / r >= h) {
            p.right = w;
            p.bottom = w / r;
            p.offset_y = (int(w / r) - h) / 2;
        } else {
            p.right = r * h;
            p.bottom = h;
            p.offset_x = (int(r * h) - w) / 2;
        }
    } else {
        double q = double(sh) / double(sw);
        if (h / q >= w) {
            p.right = h / q;
            p.bottom = h;
            p.offset_x = (int(h / q) - w) / 2;
        } else {
            p.right = w;
            p.bottom = q * w;
            p.offset_y = (int(q * w) - h) / 2;
        }
    }
    return p;
}

int video_texture_size(int size, int screen, int previous) {
    for (long t = 8; t < 8L * screen; t *= 2)
        if (t >= size) return int(t);
    return previous;
}

void video_first_request(int w, int h, int screen_w, int screen_h, int* request_w, int* request_h) {
    if ((2 * screen_w) / 3 >= 2 * w && (2 * screen_h) / 3 >= 2 * h) {
        *request_w = 2 * w;
        *request_h = 2 * h;
    } else if (screen_w >= w && screen_h >= h) {
        *request_w = w;
        *request_h = h;
    } else {
        *request_w = screen_w;
        *request_h = screen_h;
    }
}

void video_shutdown() {
    free(display.texture_pixels);
    display.texture_pixels = nullptr;
    free(display.rgba_buffer);
    display.rgba_buffer = nullptr;
    GLuint names[3] = {display.picture_texture, display.scanline_texture, display.mask_texture};
    for (GLuint name : names)
        if (name) glDeleteTextures(1, &name);
    display.picture_texture = display.scanline_texture = display.mask_texture = 0;
}

// Creates the pixel buffer and a surface over it; moves it into the handle already given out, if any.
static SDL_Surface* attach_surface(SDL_Surface* old_target, int width, int height, int bpp) {
    size_t bytes = size_t(display.texture_width) * display.texture_height * (bpp / 8);
    display.texture_pixels = static_cast<uint8_t*>(calloc(bytes ? bytes : 1, 1));
    if (!display.texture_pixels) return old_target;
    SDL_Surface* fresh =
        bpp == 16 ? SDL_CreateRGBSurfaceFrom(display.texture_pixels, width, height, 16, display.texture_width * 2,
                                             0xF800, 0x07E0, 0x001F, 0)
                  : SDL_CreateRGBSurfaceFrom(display.texture_pixels, width, height, 32, display.texture_width * 4,
                                             0xFF, 0xFF00, 0xFF0000, 0);
    if (fresh && old_target) {
        SDL_Surface held = *old_target;
        *old_target = *fresh;
        *fresh = held;
        SDL_FreeSurface(fresh);
        return old_target;
    }
    return fresh ? fresh : old_target;
}

static void set_picture_filter() {
    GLint f = display.linear_filter ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, display.picture_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

// An RGBA overlay texture with linear filtering and clamped edges.
static GLuint make_overlay_texture(int w, int h, const uint8_t* texels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    return name;
}

// Dark scan lines on every even row.
static void build_scanline_texture() {
    static uint8_t texels[SCANLINE_W * SCANLINE_H * 4];
    for (int y = 0; y < SCANLINE_H; y++)
        for (int x = 0; x < SCANLINE_W; x++) {
            uint8_t* t = texels + (y * SCANLINE_W + x) * 4;
            t[0] = t[1] = t[2] = 0;
            t[3] = (y & 1) ? 0 : 0x30;
        }
    display.scanline_texture = make_overlay_texture(SCANLINE_W, SCANLINE_H, texels);
    int sh = display.screen_height ? display.screen_height : display.request_height;
    display.scanline_t = std::min(1.0, sh / 512.0);
}

// Staggered red, green and blue phosphor tints.
static void build_mask_texture() {
    static uint8_t texels[MASK_W * MASK_H * 4];
    static const uint8_t rgb[3][3] = {{0x80, 0x20, 0x20}, {0x20, 0x80, 0x20}, {0x20, 0x20, 0x80}};
    static const int even[6] = {1, 0, 0, 2, 2, 1}; // green red red blue blue green
    static const int odd[6] = {2, 2, 1, 1, 0, 0};  // blue blue green green red red
    for (int y = 0; y < MASK_H; y++)
        for (int x = 0; x < MASK_W; x++) {
            const uint8_t* c = rgb[(y & 1) ? odd[x % 6] : even[x % 6]];
            uint8_t* t = texels + (y * MASK_W + x) * 4;
            t[0] = c[0];
            t[1] = c[1];
            t[2] = c[2];
            t[3] = 0x12;
        }
    display.mask_texture = make_overlay_texture(MASK_W, MASK_H, texels);
    int sw = display.screen_width ? display.screen_width : display.request_width;
    int sh = display.screen_width ? display.screen_height : display.request_height;
    display.mask_s = std::min(1.0f, float(sw) / 1024.0f);
    display.mask_t = std::min(1.0f, float(sh) / 512.0f);
}

// The picture texture over texture_pixels, with the RGBA fallback for drivers without 5-6-5 data.
static void build_picture_texture(int bpp) {
    glGenTextures(1, &display.picture_texture);
    glBindTexture(GL_TEXTURE_2D, display.picture_texture);
    free(display.rgba_buffer);
    display.rgba_buffer = nullptr;
    int tw = display.texture_width, th = display.texture_height;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (bpp == 16) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, display.texture_pixels);
        if (glGetError() != GL_NO_ERROR) {
            display.rgba_buffer = static_cast<uint8_t*>(calloc(size_t(tw) * th * 4, 1));
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, display.rgba_buffer);
        }
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, display.texture_pixels);
    }
    set_picture_filter();
}

// Projection, viewport and blending for the window obtained.
static void setup_gl_state() {
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glViewport(0, 0, display.screen_width, display.screen_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    VideoProjection p =
        video_aspect(display.picture_width, display.picture_height, display.screen_width, display.screen_height);
    glOrtho(0, p.right, p.bottom, 0, -50, 50);
    display.offset_x = p.offset_x;
    display.offset_y = p.offset_y;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

static void choose_texture_size(int width, int height) {
    display.texture_width = video_texture_size(width, display.screen_width, display.texture_width);
    display.texture_height = video_texture_size(height, display.screen_height, display.texture_height);
}

// Clears every buffer of a 2D window to black.
static void clear_2d_window(SDL_Surface* s) {
    int passes = (s->flags & SDL_DOUBLEBUF) ? 2 : 1;
    for (int i = 0; i < passes; i++) {
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        SDL_Flip(s);
    }
}

static void mode_changed() {
    display.mode_count++;
    if (video_mode_listener) video_mode_listener();
}

SDL_Surface* video_set_mode(int width, int height, int bpp, uint32_t flags) {
    bpp = bpp == 32 ? 32 : 16;
    SDL_Surface* old_target = display.target;
    video_shutdown();
    display.screen = nullptr;
    display.opengl = false;

    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    bool video_up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    setenv("SDL_VIDEO_CENTERED", "center", 1);

    const SDL_VideoInfo* info = video_up ? SDL_GetVideoInfo() : nullptr;
    if (info) {
        if (info->hw_available) flags |= SDL_HWSURFACE;
        if (info->blit_hw) flags |= SDL_HWACCEL;
    }

    display.screen_width = display.screen_height = 0;
    if (info) {
        SDL_Rect** modes = SDL_ListModes(info->vfmt, SDL_FULLSCREEN);
        if (modes && modes != reinterpret_cast<SDL_Rect**>(-1)) {
            for (int i = 0; modes[i]; i++)
                if (modes[i]->w > display.screen_width && modes[i]->w > width &&
                    modes[i]->h > display.screen_height) {
                    display.screen_width = modes[i]->w;
                    display.screen_height = modes[i]->h;
                }
        }
    }

    if (flags & (SDL_DOUBLEBUF | SDL_HWSURFACE | SDL_ASYNCBLIT)) {
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        flags |= SDL_DOUBLEBUF | SDL_ASYNCBLIT | SDL_HWSURFACE;
    }
    int channel = bpp == 16 ? 4 : 8;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, channel);

    uint32_t f = flags | SDL_OPENGL | SDL_RESIZABLE;
    SDL_Surface* s = nullptr;
    if (video_up) {
        int sw = display.screen_width, sh = display.screen_height;
        if (f & SDL_FULLSCREEN) {
            const int tries[4][3] = {{0, 0, 0}, {0, 0, bpp}, {sw, sh, bpp}, {sw, sh, 0}};
            for (int i = 0; i < 4 && !s; i++) s = SDL_SetVideoMode(tries[i][0], tries[i][1], tries[i][2], f);
        } else {
            if (display.request_width == 0 && display.request_height == 0)
                video_first_request(width, height, sw, sh, &display.request_width, &display.request_height);
            int rw = display.request_width, rh = display.request_height;
            const int tries[4][3] = {{rw, rh, 0}, {width, height, 0}, {rw, rh, bpp}, {width, height, bpp}};
            for (int i = 0; i < 4 && !s; i++) s = SDL_SetVideoMode(tries[i][0], tries[i][1], tries[i][2], f);
        }
    }

    if (!s) {
        // Plain 2D path. The picture's own size at its own depth comes first, so that the ScreenSurface
        // stays a 320x240 16-bit drawing target even when the desktop is larger or deeper.
        uint32_t g = f & ~uint32_t(SDL_OPENGL | SDL_RESIZABLE);
        if (video_up) {
            const int tries[3][3] = {{width, height, bpp}, {0, 0, 0}, {display.screen_width, display.screen_height, 0}};
            for (int i = 0; i < 3 && !s; i++) s = SDL_SetVideoMode(tries[i][0], tries[i][1], tries[i][2], g);
        }
        display.screen_width = std::max(display.screen_width, width);
        display.screen_height = std::max(display.screen_height, height);
        if (s) {
            display.mode_flags = g;
            display.picture_width = width;
            display.picture_height = height;
            display.picture_bpp = bpp;
            display.screen_width = s->w;
            display.screen_height = s->h;
            display.offset_x = std::max(0, (s->w - width) / 2);
            display.offset_y = std::max(0, (s->h - height) / 2);
            clear_2d_window(s);
        }
        // The handle already given out keeps a valid drawing target even when every attempt failed.
        choose_texture_size(width, height);
        if (s || old_target) display.target = attach_surface(old_target, width, height, bpp);
        display.screen = s;
        if (!s) return nullptr;
        mode_changed();
        return display.target;
    }

    display.screen = s;
    display.opengl = true;
    display.mode_flags = f;
    display.picture_width = width;
    display.picture_height = height;
    display.picture_bpp = bpp;
    display.screen_width = s->w;
    display.screen_height = s->h;
    choose_texture_size(width, height);
    setup_gl_state();
    build_scanline_texture();
    build_mask_texture();
    display.target = attach_surface(old_target, width, height, bpp);
    build_picture_texture(bpp);
    mode_changed();
    return display.target;
}

void video_toggle_fullscreen() {
    if (!display.screen) return;
    video_set_mode(display.picture_width, display.picture_height, display.picture_bpp,
                   display.mode_flags ^ SDL_FULLSCREEN);
}

void video_toggle_filter() {
    display.linear_filter = !display.linear_filter;
    if (display.screen && display.opengl) set_picture_filter();
}

void video_toggle_blur() { display.blur = !display.blur; }
void video_toggle_scanlines() { display.scanlines = !display.scanlines; }
void video_toggle_mask() { display.mask = !display.mask; }

void video_window_resized(int width, int height) {
    display.request_width = width;
    display.request_height = height;
    display.resize_countdown = 8;
}

int video_map_x(int x) {
    if (display.picture_width == 0 || display.screen_width == 0) return 0;
    return x * display.picture_width / display.screen_width;
}

int video_map_y(int y) {
    if (display.picture_height == 0 || display.screen_height == 0) return 0;
    return y * display.picture_height / display.screen_height;
}

// One textured quad of the whole picture texture at a projection offset.
static void picture_quad(int dx, int dy) {
    float x0 = float(display.offset_x + dx), y0 = float(display.offset_y + dy);
    float x1 = x0 + display.texture_width, y1 = y0 + display.texture_height;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, display.depth);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, display.depth);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, display.depth);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, display.depth);
    glEnd();
    display.depth += 0.001f;
}

// An effect quad covering exactly the picture, texture coordinates up to (s, t).
static void overlay_quad(GLuint texture, float s, float t) {
    float x0 = float(display.offset_x), y0 = float(display.offset_y);
    float x1 = x0 + display.picture_width, y1 = y0 + display.picture_height;
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, display.depth);
    glTexCoord2f(s, 0);
    glVertex3f(x1, y0, display.depth);
    glTexCoord2f(s, t);
    glVertex3f(x1, y1, display.depth);
    glTexCoord2f(0, t);
    glVertex3f(x0, y1, display.depth);
    glEnd();
}

// Sends the whole surface to the picture texture in the format its depth needs.
static void upload_picture(SDL_Surface* surface) {
    int tw = display.texture_width, th = display.texture_height;
    glBindTexture(GL_TEXTURE_2D, display.picture_texture);
    int bits = surface->format->BitsPerPixel;
    if (bits == 16 && display.rgba_buffer) {
        const uint16_t* src = static_cast<const uint16_t*>(surface->pixels);
        uint8_t* dst = display.rgba_buffer;
        for (long i = 0, n = long(tw) * th; i < n; i++, dst += 4) {
            uint16_t p = src[i];
            dst[0] = uint8_t((p >> 11) << 3);
            dst[1] = uint8_t(((p >> 5) & 0x3F) << 2);
            dst[2] = uint8_t((p & 0x1F) << 3);
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tw, th, GL_RGBA, GL_UNSIGNED_BYTE, display.rgba_buffer);
    } else if (bits == 16) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tw, th, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, surface->pixels);
    } else if (bits == 32) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tw, th, GL_RGBA, GL_UNSIGNED_BYTE, surface->pixels);
    }
}

void video_present(SDL_Surface* surface) {
    if (!surface) return;
    if (display.resize_countdown != 0 && --display.resize_countdown == 0 && display.screen &&
        !(display.mode_flags & SDL_FULLSCREEN))
        video_set_mode(display.picture_width, display.picture_height, display.picture_bpp, display.mode_flags);
    if (!display.screen) return;

    if (!display.opengl) {
        SDL_Rect at = {Sint16(display.offset_x), Sint16(display.offset_y), 0, 0};
        SDL_BlitSurface(surface, nullptr, display.screen, &at);
        SDL_Flip(display.screen);
        return;
    }

    upload_picture(surface);
    display.depth = 0.001f;
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, display.picture_texture);
    glColor4f(1, 1, 1, 1);
    picture_quad(0, 0);
    if (display.blur) {
        glColor4f(1, 1, 1, 0.03f);
        picture_quad(-1, -1);
        picture_quad(-1, 1);
        picture_quad(1, -1);
        picture_quad(1, 1);
    }
    if (display.scanlines) overlay_quad(display.scanline_texture, 1.0f, float(display.scanline_t));
    if (display.mask) overlay_quad(display.mask_texture, display.mask_s, display.mask_t);
    SDL_GL_SwapBuffers();
}
