// Tells the end-to-end tests of the Windows build where Windows' keyboard
// focus is, which under Wine no X property shows: the foreground window's
// title, whether it is shown and whether the focus is in it, one per line:
//   title=Mercavela
//   visible=1
//   focused=1
// With --activate TITLE it first makes the shown top-level window titled
// exactly TITLE the foreground window, as a taskbar button does. Exits 1
// when no window is in the foreground, 2 when there is no such window to
// activate or the command line is wrong.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                      nullptr);
  return bytes;
}

std::wstring Title(HWND window) {
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  title.resize(
      static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
  return title;
}

struct Search {
  const wchar_t* title;
  HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM search_address) {
  auto* search = reinterpret_cast<Search*>(search_address);
  if (IsWindowVisible(window) && Title(window) == search->title) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"--activate") == 0) {
    Search search{argv[2], nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
      std::fprintf(stderr, "no shown window titled %s\n", Utf8(argv[2]).c_str());
      return 2;
    }
    SetForegroundWindow(search.found);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: e2e_focus_probe [--activate TITLE]\n");
    return 2;
  }
  const HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) {
    std::printf("title=\nvisible=0\nfocused=0\n");
    return 1;
  }
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  const bool focused = GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &thread) &&
                       thread.hwndFocus != nullptr &&
                       (thread.hwndFocus == foreground || IsChild(foreground, thread.hwndFocus));
  std::printf("title=%s\nvisible=%d\nfocused=%d\n", Utf8(Title(foreground)).c_str(),
              IsWindowVisible(foreground) ? 1 : 0, focused ? 1 : 0);
  return 0;
}
