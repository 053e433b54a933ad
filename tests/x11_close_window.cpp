// Finds a top-level window by its exact title and asks it to close the way a
// window manager does (WM_DELETE_WINDOW). Exit code 0 when the window was
// found and asked, 1 when it did not appear in time.
//   x11_close_window TITLE TIMEOUT_MS
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Reads only a _NET_WM_NAME of type UTF8_STRING; a window without one gives an empty title.
std::string title_of(Display* display, Window window) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so 1024 fetches at most 4096 bytes of title.
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return title;
}

// Depth-first search, parent before children, returning 0 when nothing matches. It descends the
// whole tree because a window manager may put a client's window inside its own frame, below the
// root's direct children.
Window find(Display* display, Window parent, const std::string& title) {
  if (title_of(display, parent) == title) return parent;
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &n)) {
    // A match ends the loop rather than returning, so the child list is still freed.
    for (unsigned int i = 0; i < n && !found; ++i) found = find(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks a wrong call or a display that can't be opened, apart from the 1 of a
  // timeout.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TITLE TIMEOUT_MS\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "cannot open display\n");
    return 2;
  }
  Window window = 0;
  // The search comes before the deadline check, so even a timeout of 0 looks once.
  while (!(window = find(display, DefaultRootWindow(display), title))) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "no window titled '%s'\n", title.c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("found window 0x%lx\n", window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 means the data is passed as longs, hence data.l below.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return 0;
}
