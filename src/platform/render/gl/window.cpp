/*
 * Opens, measures and tears down one SDL window together with its OpenGL context. Open sets hints,
 * starts SDL's video, sets context attributes, then makes the window and the context, in that
 * order because each step reads what the earlier ones left. The offscreen flag kept from Open
 * decides how the size queries, the fullscreen switch and Present behave afterwards.
 */
#include "platform/render/gl/window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace platform::render::gl {

bool Window::HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
  // The game keeps its own SIGINT and SIGTERM handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Hints outlast a window, so the reset keeps an earlier offscreen Open from deciding the driver
  // of this one.
  if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  // Touch reaches the game as touch, not as a second, synthesised mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // On failure no Window exists yet, so the destructor's matching SDL_QuitSubSystem does not run
  // for a start that never succeeded.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // From here on every early return destroys w, and its destructor undoes whatever has been made
  // so far. The error text is therefore copied before each return, ahead of SDL's cleanup calls.
  std::unique_ptr<Window> w(new Window());
  w->offscreen_ = options.offscreen;
  // SDL reads these attributes while creating the window and context; set later they would have no
  // effect on this one.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // No depth buffer is requested for the window itself, so drawing that needs a depth test cannot
  // count on one here.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  std::uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
  else flags |= SDL_WINDOW_RESIZABLE | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                options.height, flags);
  if (!w->window_) {
    error = SDL_GetError();
    return nullptr;
  }
  w->width_ = options.width;
  w->height_ = options.height;
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  // Epoxy needs a current context, which SDL_GL_CreateContext has just provided. It reports ten
  // times the major version plus the minor, so 32 fails the test and is printed as 3.2.
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is needed, the driver offers " + std::to_string(epoxy_gl_version() / 10) + "." +
            std::to_string(epoxy_gl_version() % 10);
    return nullptr;
  }
  SDL_GL_SetSwapInterval(options.vsync && !options.offscreen ? 1 : 0);
  return w;
}

Window::~Window() {
  // The context goes before the window it was made for, and both before the video subsystem. The
  // null checks serve an Open that stopped halfway.
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::DrawableSize(int& width, int& height) const {
  if (offscreen_) {
    // The offscreen driver's surface keeps the size it was made or set to.
    width = width_;
    height = height_;
    return;
  }
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

float Window::PixelsPerPoint() const {
  if (offscreen_) return 1.0f;
  int pw = 0, ph = 0, ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  SDL_GetWindowSize(window_, &ww, &wh);
  // A 540 point wide window with 1080 drawable pixels gives 2. A zero width on either side gives
  // 1, which avoids a division by zero and a zero scale.
  return ww > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
}

void Window::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  SDL_SetWindowSize(window_, width, height);
}

void Window::ToggleFullscreen() {
  if (offscreen_) return;
  // The desktop fullscreen flag contains the plain fullscreen bit, so a nonzero result covers both
  // kinds.
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::Present() {
  if (!offscreen_) SDL_GL_SwapWindow(window_);
}

std::uint32_t Window::Id() const { return SDL_GetWindowID(window_); }

}  // namespace platform::render::gl
