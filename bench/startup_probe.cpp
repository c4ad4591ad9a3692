// Times one start of a program under X11: from just before the process is
// created until its own first window is mapped, then ends it and reads its
// peak memory. The window is told apart by the process id the program sets
// on it (_NET_WM_PID), so neither titles nor other clients on the display
// can confuse it (under Wine as well: the program Wine runs is the process
// the probe starts); the probe waits on X events and polls nothing.
//   startup_probe <program> [args...]
// prints one JSON object: {"program": ..., "mapped_ms": ..., "cpu_ms": ...,
// "peak_kib": ..., "icon_sizes": [...]} where program is the last word of the
// command (the program that valgrind or wine runs), cpu_ms the processor time
// the program used, user and system, and icon_sizes the sizes of the icon the
// window offered its window manager (_NET_WM_ICON) when it was mapped. Exit
// code 1 if the program ends, or 10 s pass (STARTUP_PROBE_TIMEOUT_S seconds
// if set, for programs run under valgrind), before its window is mapped.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  const auto cookie =
      xcb_intern_atom(x, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(x, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The process id a window carries, or 0.
pid_t WindowPid(xcb_connection_t* x, xcb_window_t window, xcb_atom_t netWmPid) {
  const auto cookie = xcb_get_property(x, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1);
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(x, cookie, nullptr), &std::free);
  if (!reply || xcb_get_property_value_length(reply.get()) != 4) {
    return 0;
  }
  return static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
}

// The sizes of the icon a window offers its window manager, as a JSON list:
// _NET_WM_ICON holds, for each size, its width, its height and its pixels.
std::string IconSizes(xcb_connection_t* x, xcb_window_t window, xcb_atom_t netWmIcon) {
  const auto cookie = xcb_get_property(x, 0, window, netWmIcon, XCB_ATOM_CARDINAL, 0, 1U << 24);
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(x, cookie, nullptr), &std::free);
  std::string sizes = "[";
  if (reply && reply->format == 32) {
    const auto* words = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const std::size_t count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    for (std::size_t at = 0; at + 2 <= count;) {
      const std::size_t width = words[at];
      const std::size_t height = words[at + 1];
      sizes += (sizes.size() > 1 ? ", " : "") + std::to_string(width);
      if (width != height) {
        sizes += "x" + std::to_string(height);
      }
      at += 2 + width * height;
    }
  }
  return sizes + "]";
}

// Asks for the map and create events of a window's children.
void Watch(xcb_connection_t* x, xcb_window_t window, uint32_t mask) {
  xcb_change_window_attributes(x, window, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_probe <program> [args...]\n");
    return 2;
  }
  // The server may refuse a connection for a moment while the last program
  // it served is going away.
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  for (int attempt = 0; attempt < 50 && xcb_connection_has_error(x) != 0; ++attempt) {
    xcb_disconnect(x);
    usleep(20000);
    x = xcb_connect(nullptr, nullptr);
  }
  if (xcb_connection_has_error(x) != 0) {
    std::fprintf(stderr, "startup_probe: no X display\n");
    return 2;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
  const xcb_atom_t netWmPid = Atom(x, "_NET_WM_PID");
  const xcb_atom_t netWmIcon = Atom(x, "_NET_WM_ICON");
  // New top-level windows are reported as they are created; each then reports
  // its own mapping, also when a window manager reparents it first.
  Watch(x, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
  xcb_flush(x);

  const char* timeoutSetting = std::getenv("STARTUP_PROBE_TIMEOUT_S");
  const long timeoutS = timeoutSetting != nullptr ? std::strtol(timeoutSetting, nullptr, 10) : 10;
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror("startup_probe: exec");
    _exit(127);
  }
  if (child < 0) {
    std::perror("startup_probe: fork");
    return 2;
  }

  double mappedMs = -1;
  std::string iconSizes;
  pollfd events{xcb_get_file_descriptor(x), POLLIN, 0};
  while (mappedMs < 0) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
      const auto type = event->response_type & 0x7FU;
      if (type == XCB_CREATE_NOTIFY) {
        Watch(x, reinterpret_cast<xcb_create_notify_event_t*>(event)->window,
              XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        xcb_flush(x);
      } else if (type == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (WindowPid(x, map->window, netWmPid) == child) {
          mappedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
          // Held where it is while its icon is read: the X server answers in
          // order, so this is the icon as it was at the map.
          kill(child, SIGSTOP);
          iconSizes = IconSizes(x, map->window, netWmIcon);
          break;
        }
      }
    }
    if (mappedMs >= 0) {
      break;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "startup_probe: %s ended before its window was mapped\n", argv[1]);
      return 1;
    }
    if (Clock::now() - start > std::chrono::seconds(timeoutS)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      std::fprintf(stderr, "startup_probe: no window from %s within %ld s\n", argv[1], timeoutS);
      return 1;
    }
    // Also wakes up now and then to notice a program that ends silently.
    poll(&events, 1, 100);
    if (xcb_connection_has_error(x) != 0) {
      std::fprintf(stderr, "startup_probe: the X connection broke\n");
      kill(child, SIGKILL);
      return 2;
    }
  }

  kill(child, SIGTERM);
  kill(child, SIGCONT);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  xcb_disconnect(x);
  const double cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
  std::printf(
      "{\"program\": \"%s\", \"mapped_ms\": %.3f, \"cpu_ms\": %.3f, \"peak_kib\": %ld, \"icon_sizes\": %s}\n",
      argv[argc - 1], mappedMs, cpuMs, usage.ru_maxrss, iconSizes.c_str());
  return 0;
}
