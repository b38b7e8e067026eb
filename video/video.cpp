// Host window and video mode, the ScreenSurface, and frame presentation through OpenGL or SDL's 2D path.
#include "video/video.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

DisplayState display = {
    nullptr, nullptr, 0,    0,    0, 0, 0,   0,    0,    0,      0,     0,     0, 0, 0,       0, nullptr, nullptr,
    false,   true,    true, true, 0, 0, 1.0, 1.0f, 1.0f, 0.001f, false, false, 0, 0, nullptr, 0, true,    0,
};
void (*video_mode_listener)() = nullptr;

namespace {

enum { SCANLINE_W = 8, SCANLINE_H = 512, MASK_W = 1024, MASK_H = 512, IDLE_PRESENTS = 25 };

}  // namespace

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
    free(display.blur_buffer);
    display.blur_buffer = nullptr;
    GLuint names[5] = {display.picture_texture, display.scanline_texture, display.mask_texture, display.overlay_texture,
                       display.blur_texture};
    for (GLuint name : names)
        if (name) glDeleteTextures(1, &name);
    display.picture_texture = display.scanline_texture = display.mask_texture = 0;
    display.overlay_texture = display.blur_texture = 0;
}

namespace {

// Creates the pixel buffer and a surface over it; moves it into the handle already given out, if any.
SDL_Surface* attach_surface(SDL_Surface* old_target, int width, int height, int bpp) {
    size_t bytes = size_t(display.texture_width) * display.texture_height * (bpp / 8);
    display.texture_pixels = static_cast<uint8_t*>(calloc(bytes ? bytes : 1, 1));
    if (!display.texture_pixels) return old_target;
    SDL_Surface* fresh = bpp == 16 ? SDL_CreateRGBSurfaceFrom(display.texture_pixels, width, height, 16,
                                                              display.texture_width * 2, 0xF800, 0x07E0, 0x001F, 0)
                                   : SDL_CreateRGBSurfaceFrom(display.texture_pixels, width, height, 32,
                                                              display.texture_width * 4, 0xFF, 0xFF00, 0xFF0000, 0);
    if (fresh && old_target) {
        SDL_Surface held = *old_target;
        *old_target = *fresh;
        *fresh = held;
        SDL_FreeSurface(fresh);
        return old_target;
    }
    return fresh ? fresh : old_target;
}

void set_picture_filter() {
    GLint f = display.linear_filter ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, display.picture_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

// True when every window pixel of the picture falls on an overlay texel centre: the picture fills the window
// exactly and the window is no larger than the overlay textures (one texel per pixel up to 1024 x 512; the
// scan-line texture's columns are all alike, so only its rows count).
bool overlay_one_texel_per_pixel() {
    const long sw = display.screen_width, sh = display.screen_height;
    return sw <= MASK_W && sh <= MASK_H && sw * display.picture_height == sh * display.picture_width;
}

// An RGBA overlay texture with linear filtering and clamped edges. Where the texel grid matches the window
// pixels one to one, nearest filtering gives the same colours for less work.
GLuint make_overlay_texture(int w, int h, const uint8_t* texels) {
    GLint filter = overlay_one_texel_per_pixel() ? GL_NEAREST : GL_LINEAR;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    return name;
}

// Dark scan lines on every even row.
void build_scanline_texture() {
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
void build_mask_texture() {
    static uint8_t texels[MASK_W * MASK_H * 4];
    static const uint8_t rgb[3][3] = {{0x80, 0x20, 0x20}, {0x20, 0x80, 0x20}, {0x20, 0x20, 0x80}};
    static const int even[6] = {1, 0, 0, 2, 2, 1};  // green red red blue blue green
    static const int odd[6] = {2, 2, 1, 1, 0, 0};   // blue blue green green red red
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

    // Scan lines under the mask in one texture: drawn with the usual alpha blend it gives the same result as
    // the two overlays one after the other, in one pass. Both map one texel row per window row.
    for (int y = 0; y < MASK_H; y++) {
        float a1 = (y & 1) ? 0.0f : 0x30 / 255.0f;
        for (int x = 0; x < MASK_W; x++) {
            uint8_t* t = texels + (y * MASK_W + x) * 4;
            float a2 = t[3] / 255.0f, a = a1 + a2 - a1 * a2;
            for (int i = 0; i < 3; i++) t[i] = uint8_t(t[i] * a2 / a + 0.5f);
            t[3] = uint8_t(a * 255.0f + 0.5f);
        }
    }
    display.overlay_texture = make_overlay_texture(MASK_W, MASK_H, texels);
    int sw = display.screen_width ? display.screen_width : display.request_width;
    int sh = display.screen_width ? display.screen_height : display.request_height;
    display.mask_s = std::min(1.0f, float(sw) / 1024.0f);
    display.mask_t = std::min(1.0f, float(sh) / 512.0f);
}

// The picture texture over texture_pixels, with the RGBA fallback for drivers without 5-6-5 data.
void build_picture_texture(int bpp) {
    glGenTextures(1, &display.picture_texture);
    glBindTexture(GL_TEXTURE_2D, display.picture_texture);
    free(display.rgba_buffer);
    display.rgba_buffer = nullptr;
    int tw = display.texture_width, th = display.texture_height;
    while (glGetError() != GL_NO_ERROR) {}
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

// True when the driver offers OpenGL 1.3 multitexturing on at least two units.
bool multitexture_available() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!version || sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    if (major < 1 || (major == 1 && minor < 3)) return false;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    while (glGetError() != GL_NO_ERROR) {}
    return units >= 2;
}

// Picture and blur composed on the CPU (blur_buffer), one texel of margin left and top.
void build_blur_texture() {
    display.blur_buffer =
        static_cast<uint8_t*>(calloc(size_t(display.picture_width + 2) * (display.picture_height + 2) * 4, 1));
    uint8_t* black = static_cast<uint8_t*>(calloc(size_t(display.texture_width) * display.texture_height * 4, 1));
    glGenTextures(1, &display.blur_texture);
    glBindTexture(GL_TEXTURE_2D, display.blur_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, display.texture_width, display.texture_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 black);
    free(black);
    GLint f = display.linear_filter ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
}

// Viewport and projection of the window: the aspect rule.
void window_projection() {
    glViewport(0, 0, display.screen_width, display.screen_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    VideoProjection p =
        video_aspect(display.picture_width, display.picture_height, display.screen_width, display.screen_height);
    glOrtho(0, p.right, p.bottom, 0, -50, 50);
    glMatrixMode(GL_MODELVIEW);
}

// Projection, viewport and blending for the window obtained.
void setup_gl_state() {
    display.multitexture = multitexture_available() && !getenv("QUORIL_GL_MULTIPASS");
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    window_projection();
    VideoProjection p =
        video_aspect(display.picture_width, display.picture_height, display.screen_width, display.screen_height);
    display.offset_x = p.offset_x;
    display.offset_y = p.offset_y;
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void choose_texture_size(int width, int height) {
    display.texture_width = video_texture_size(width, display.screen_width, display.texture_width);
    display.texture_height = video_texture_size(height, display.screen_height, display.texture_height);
}

// Clears every buffer of a 2D window to black.
void clear_2d_window(SDL_Surface* s) {
    int passes = (s->flags & SDL_DOUBLEBUF) ? 2 : 1;
    for (int i = 0; i < passes; i++) {
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        SDL_Flip(s);
    }
}

void mode_changed() {
    display.mode_count++;
    display.stale = true;
    if (video_mode_listener) video_mode_listener();
}

// Remembers the mode in force: its flags, the picture asked for and the window obtained.
void record_mode(const SDL_Surface* s, uint32_t flags, int width, int height, int bpp) {
    display.mode_flags = flags;
    display.picture_width = width;
    display.picture_height = height;
    display.picture_bpp = bpp;
    display.screen_width = s->w;
    display.screen_height = s->h;
}

}  // namespace

SDL_Surface* video_set_mode(int width, int height, int bpp, uint32_t flags) {
    bpp = bpp == 32 ? 32 : 16;
    SDL_Surface* old_target = display.target;
    video_shutdown();
    display.screen = nullptr;
    display.opengl = false;

    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    bool video_up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    setenv("SDL_VIDEO_CENTERED", "center", 1);
    // Mesa's software rasteriser hands every frame to one thread per core; for a picture this small the
    // hand-offs cost more than they save, so unless the user chose a count it draws on the calling thread.
    // Hardware drivers ignore the variable.
    setenv("LP_NUM_THREADS", "0", 0);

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
                if (modes[i]->w > display.screen_width && modes[i]->w > width && modes[i]->h > display.screen_height) {
                    display.screen_width = modes[i]->w;
                    display.screen_height = modes[i]->h;
                }
        }
    }

    // SDL keeps the OpenGL attributes in its video driver: they can be set only while video is up.
    if (flags & (SDL_DOUBLEBUF | SDL_HWSURFACE | SDL_ASYNCBLIT)) {
        if (video_up) SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        flags |= SDL_DOUBLEBUF | SDL_ASYNCBLIT | SDL_HWSURFACE;
    }
    int channel = bpp == 16 ? 4 : 8;
    const SDL_GLattr channels[4] = {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE};
    for (SDL_GLattr a : channels)
        if (video_up) SDL_GL_SetAttribute(a, channel);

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
            record_mode(s, g, width, height, bpp);
            display.offset_x = std::max(0, (s->w - width) / 2);
            display.offset_y = std::max(0, (s->h - height) / 2);
            clear_2d_window(s);
        }
        // The handle already given out keeps a valid drawing target even when every attempt failed.
        choose_texture_size(width, height);
        if (s || old_target) display.target = attach_surface(old_target, width, height, bpp);
        display.screen = s;
        if (!s) {
            // No window, but the handle's pixel memory moved: its holders must hear of it.
            if (old_target && video_mode_listener) video_mode_listener();
            return nullptr;
        }
        mode_changed();
        return display.target;
    }

    display.screen = s;
    display.opengl = true;
    record_mode(s, f, width, height, bpp);
    choose_texture_size(width, height);
    setup_gl_state();
    build_scanline_texture();
    build_mask_texture();
    display.target = attach_surface(old_target, width, height, bpp);
    build_picture_texture(bpp);
    if (display.multitexture) build_blur_texture();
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
    display.stale = true;
    if (display.screen && display.opengl) {
        set_picture_filter();
        if (display.blur_texture) {
            GLint f = display.linear_filter ? GL_LINEAR : GL_NEAREST;
            glBindTexture(GL_TEXTURE_2D, display.blur_texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
        }
    }
}

void video_toggle_blur() {
    display.blur = !display.blur;
    display.stale = true;
}
void video_toggle_scanlines() {
    display.scanlines = !display.scanlines;
    display.stale = true;
}
void video_toggle_mask() {
    display.mask = !display.mask;
    display.stale = true;
}

void video_expose() { display.stale = true; }

void video_window_resized(int width, int height) {
    display.request_width = width;
    display.request_height = height;
    display.resize_countdown = 8;
    display.stale = true;
}

namespace {

// Window coordinate to picture coordinate along one axis: through the projection's range on the OpenGL path (the
// picture sits between bars there), one window pixel per picture pixel beside the centred picture on the 2D path.
// Points on a bar map outside the picture (below 0 or past its size).
int map_axis(int v, int picture, int screen, double range, int offset) {
    if (picture == 0 || screen == 0) return 0;
    if (!display.opengl) return v - offset;
    double p = v * range / screen;
    return int(p < 0 ? p - 1 : p) - offset;
}

}  // namespace

int video_map_x(int x) {
    VideoProjection p =
        video_aspect(display.picture_width, display.picture_height, display.screen_width, display.screen_height);
    return map_axis(x, display.picture_width, display.screen_width, p.right, display.offset_x);
}

int video_map_y(int y) {
    VideoProjection p =
        video_aspect(display.picture_width, display.picture_height, display.screen_width, display.screen_height);
    return map_axis(y, display.picture_height, display.screen_height, p.bottom, display.offset_y);
}

namespace {

// One textured quad of the whole picture texture at a projection offset.
void picture_quad(int dx, int dy) {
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

// The four faint copies of the blur, in drawing order (the quads drawn when the driver has one texture unit).
const int BLUR_OFFSETS[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

// An effect quad covering exactly the picture, texture coordinates up to (s, t).
void overlay_quad(GLuint texture, float s, float t) {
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

// Sends rows first..end-1 of the surface's picture (not the texture's unused margin) to the picture texture, in
// the format its depth needs.
void upload_picture(SDL_Surface* surface, int first, int end) {
    first = std::max(first, 0);
    end = std::min(end, std::min(surface->h, display.texture_height));
    int w = std::min(surface->w, display.texture_width), rows = end - first;
    if (rows <= 0 || w <= 0) return;
    glBindTexture(GL_TEXTURE_2D, display.picture_texture);
    int bits = surface->format->BitsPerPixel;
    const uint8_t* src = static_cast<const uint8_t*>(surface->pixels) + size_t(first) * surface->pitch;
    if (bits == 16 && display.rgba_buffer) {
        uint8_t* dst = display.rgba_buffer;
        for (int y = 0; y < rows; y++) {
            const uint16_t* row = reinterpret_cast<const uint16_t*>(src + size_t(y) * surface->pitch);
            for (int x = 0; x < w; x++, dst += 4) {
                uint16_t p = row[x];
                dst[0] = uint8_t((p >> 11) << 3);
                dst[1] = uint8_t(((p >> 5) & 0x3F) << 2);
                dst[2] = uint8_t((p & 0x1F) << 3);
            }
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, display.rgba_buffer);
    } else if (bits == 16 || bits == 32) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->pitch / (bits / 8));
        if (bits == 16)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, w, rows, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, src);
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, src);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
}

inline uint32_t p5to8(uint32_t v) { return (v << 3) | (v >> 2); }

// Picture and blur composed at picture resolution, with one pixel of margin for the faint outer copies:
// the base quad and the four 3 % quads blended one after the other, to within rounding. Only picture rows
// first..end-1 changed: the composed rows they reach are made again and sent.
void blur_on_cpu(const SDL_Surface* surface, int first, int end) {
    // Taps: the base texel, then the texels at (+1,+1), (+1,-1), (-1,+1), (-1,-1), which the copies drawn at
    // offsets (-1,-1), (-1,+1), (+1,-1), (+1,+1) put here. Weights in 1/256: 0.97^4, 0.03 x 0.97^3,
    // 0.03 x 0.97^2, 0.03 x 0.97, 0.03.
    static const uint64_t WEIGHT[5] = {227, 7, 7, 7, 8};
    static const int DX[5] = {0, 1, 1, -1, -1}, DY[5] = {0, 1, -1, 1, -1};
    // Channels in 16-bit lanes (red bits 0-15, green 16-31, blue 32-47): one multiply weighs all three.
    static const uint64_t HALF = 128 | (128ull << 16) | (128ull << 32);
    int w = display.picture_width, h = display.picture_height, bw = w + 2;
    static uint64_t* rgb = nullptr;  // the picture widened to 8-bit channels, inside a black ring of two texels
    static int rgb_w = 0, rgb_h = 0;
    if (rgb_w != w + 4 || rgb_h != h + 4) {
        free(rgb);
        rgb_w = w + 4;
        rgb_h = h + 4;
        rgb = static_cast<uint64_t*>(calloc(size_t(rgb_w) * rgb_h, sizeof *rgb));
        if (!rgb) {
            rgb_w = rgb_h = 0;
            return;
        }
        first = 0;
        end = h;
    }
    first = std::max(first, 0);
    end = std::min(end, std::min(h, surface->h));
    if (end <= first) return;
    const uint8_t* src = static_cast<const uint8_t*>(surface->pixels);
    for (int y = first; y < end; y++) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(src + y * surface->pitch);
        uint64_t* out = rgb + (y + 2) * rgb_w + 2;
        for (int x = 0; x < w; x++) {
            // Bit replication, as OpenGL widens 5-6-5 texels.
            uint64_t p = row[x], g = (p >> 5) & 0x3F;
            out[x] = p5to8(uint32_t(p >> 11)) | (((g << 2) | (g >> 4)) << 16) | (uint64_t(p5to8(p & 0x1F)) << 32);
        }
    }
    long offset[5];
    for (int i = 0; i < 5; i++) offset[i] = long(DY[i]) * rgb_w + DX[i];
    // Composed row y shows picture row y - 1 and takes its neighbours above and below.
    int out_first = first, out_end = std::min(end + 2, h + 2);
    uint8_t* dst = display.blur_buffer + size_t(out_first) * bw * 4;
    for (int y = out_first; y < out_end; y++) {
        const uint64_t* at = rgb + (y + 1) * rgb_w + 1;  // texel of picture (x - 1, y - 1)
        for (int x = 0; x < bw; x++, dst += 4, at++) {
            int px = x - 1, py = y - 1;
            if (px >= 1 && py >= 1) {
                // Every quad covers this pixel.
                uint64_t acc = HALF + at[0] * WEIGHT[0] + at[offset[1]] * WEIGHT[1] + at[offset[2]] * WEIGHT[2] +
                               at[offset[3]] * WEIGHT[3] + at[offset[4]] * WEIGHT[4];
                dst[0] = uint8_t(acc >> 8);
                dst[1] = uint8_t(acc >> 24);
                dst[2] = uint8_t(acc >> 40);
                continue;
            }
            // Left and top edges: a quad that starts right of or below the pixel leaves it alone.
            float acc[3] = {0, 0, 0};
            for (int i = 0; i < 5; i++) {
                if (px + DX[i] < 0 || py + DY[i] < 0) continue;
                uint64_t v = at[offset[i]];
                float a = i == 0 ? 1.0f : 0.03f;
                for (int c = 0; c < 3; c++) acc[c] = acc[c] * (1 - a) + float((v >> (16 * c)) & 0xFF) * a;
            }
            for (int c = 0; c < 3; c++) dst[c] = uint8_t(acc[c] + 0.5f);
        }
    }
    glBindTexture(GL_TEXTURE_2D, display.blur_texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, out_first, bw, out_end - out_first, GL_RGBA, GL_UNSIGNED_BYTE,
                    display.blur_buffer + size_t(out_first) * bw * 4);
}

// One quad with texture coordinates on up to two units: the source from (s0, t0) over the quad, the overlay
// from (os0, ot0) to (os1, ot1).
void two_unit_quad(float x0, float y0, float x1, float y1, const float src[4], const float ov[4]) {
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const int pick[4][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glMultiTexCoord2f(GL_TEXTURE0, src[pick[i][0]], src[pick[i][1]]);
        if (ov) glMultiTexCoord2f(GL_TEXTURE1, ov[pick[i][0]], ov[pick[i][1]]);
        glVertex3f(corners[i][0], corners[i][1], display.depth);
    }
    glEnd();
}

// The window's picture in one opaque pass: the source texture (the picture, or the pre-pass result with its
// margin of one texel) with the chosen overlay decaled over the picture area on a second texture unit. The
// margin ring around the picture carries only the blur's faint outer copies, so it gets no overlay.
void final_pass(GLuint source, int margin) {
    GLuint overlay = 0;
    float os = display.mask_s, ot = display.mask_t;
    if (display.scanlines && display.mask) {
        overlay = display.overlay_texture;
    } else if (display.scanlines) {
        overlay = display.scanline_texture;
        os = 1.0f;
        ot = float(display.scanline_t);
    } else if (display.mask) {
        overlay = display.mask_texture;
    }
    float tw = float(display.texture_width), th = float(display.texture_height);
    float w = float(display.picture_width), h = float(display.picture_height), m = float(margin);
    float x0 = float(display.offset_x), y0 = float(display.offset_y), x1 = x0 + w, y1 = y0 + h;
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (overlay) {
        glActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, overlay);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glActiveTexture(GL_TEXTURE0);
    }
    const float src[4] = {m / tw, m / th, (w + m) / tw, (h + m) / th};
    const float ov[4] = {0, 0, os, ot};
    two_unit_quad(x0, y0, x1, y1, src, overlay ? ov : nullptr);
    if (overlay) {
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glActiveTexture(GL_TEXTURE0);
    }
    if (margin) {
        // Top and bottom rows of the ring, then its left and right columns.
        const float top[4] = {0, 0, (w + 2) / tw, 1 / th}, bottom[4] = {0, (h + 1) / th, (w + 2) / tw, (h + 2) / th};
        const float left[4] = {0, 1 / th, 1 / tw, (h + 1) / th},
                    right[4] = {(w + 1) / tw, 1 / th, (w + 2) / tw, (h + 1) / th};
        two_unit_quad(x0 - 1, y0 - 1, x1 + 1, y0, top, nullptr);
        two_unit_quad(x0 - 1, y1, x1 + 1, y1 + 1, bottom, nullptr);
        two_unit_quad(x0 - 1, y0, x0, y1, left, nullptr);
        two_unit_quad(x1, y0, x1 + 1, y1, right, nullptr);
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
}

// Presents the picture, sending rows first..end-1 of the surface (the textures hold the rest).
void present(SDL_Surface* surface, int first, int end) {
    if (!surface) return;
    if (display.resize_countdown != 0 && --display.resize_countdown == 0 && display.screen &&
        !(display.mode_flags & SDL_FULLSCREEN))
        video_set_mode(display.picture_width, display.picture_height, display.picture_bpp, display.mode_flags);
    if (!display.screen) return;
    display.stale = false;
    display.idle_presents = 0;

    if (!display.opengl) {
        SDL_Rect at = {Sint16(display.offset_x), Sint16(display.offset_y), 0, 0};
        SDL_BlitSurface(surface, nullptr, display.screen, &at);
        SDL_Flip(display.screen);
        return;
    }

    bool fast = display.multitexture && surface->format->BitsPerPixel == 16 && display.blur_buffer;
    if (fast && display.blur)
        blur_on_cpu(surface, first, end);
    else
        upload_picture(surface, first, end);
    display.depth = 0.001f;
    // Bars beside the picture need clearing; a picture filling the window covers every pixel of it.
    VideoProjection p =
        video_aspect(display.picture_width, display.picture_height, display.screen_width, display.screen_height);
    if (p.offset_x != 0 || p.offset_y != 0 || p.right != display.picture_width || p.bottom != display.picture_height)
        glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    if (fast) {
        final_pass(display.blur ? display.blur_texture : display.picture_texture, display.blur ? 1 : 0);
    } else {
        glBindTexture(GL_TEXTURE_2D, display.picture_texture);
        picture_quad(0, 0);
        if (display.blur) {
            glColor4f(1, 1, 1, 0.03f);
            for (const int* d : BLUR_OFFSETS) picture_quad(d[0], d[1]);
        }
        if (display.scanlines && display.mask) {
            overlay_quad(display.overlay_texture, display.mask_s, display.mask_t);
        } else {
            if (display.scanlines) overlay_quad(display.scanline_texture, 1.0f, float(display.scanline_t));
            if (display.mask) overlay_quad(display.mask_texture, display.mask_s, display.mask_t);
        }
    }
    SDL_GL_SwapBuffers();
}

}  // namespace

void video_present(SDL_Surface* surface) {
    if (surface) present(surface, 0, surface->h);
}

bool video_present_changes(SDL_Surface* surface, int first, int end) {
    if (!surface) return false;
    if (display.stale || display.resize_countdown != 0 || !display.opengl) {
        // The 2D path blits and flips the whole picture; it too is left alone while nothing changed.
        if (!display.stale && display.resize_countdown == 0 && end <= first && ++display.idle_presents < IDLE_PRESENTS)
            return false;
        present(surface, 0, surface->h);
        return true;
    }
    if (end <= first && ++display.idle_presents < IDLE_PRESENTS) return false;
    present(surface, first, end);  // at the 25th call with nothing changed, the textures as they are
    return true;
}

bool video_display_key(int sym) {
    switch (sym) {
        case SDLK_F5: video_toggle_fullscreen(); return true;
        case SDLK_F6: video_toggle_filter(); return true;
        case SDLK_F7: video_toggle_blur(); return true;
        case SDLK_F8: video_toggle_scanlines(); return true;
        case SDLK_F9: video_toggle_mask(); return true;
        default: return false;
    }
}
