// The window icon, made from the pixels built into the program, and how each platform gets it.
#include "WindowIcon.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#if QT_CONFIG(xcb)
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#endif

namespace mercavela {
namespace {

#if QT_CONFIG(xcb)
// The calls of libxcb that give a window its icon. The program does not link
// libxcb itself: a library linked to the program comes before most others in
// every symbol lookup the dynamic linker makes at start-up, which costs more
// than the icon. Qt has loaded it, for its own X11 connection; the calls are
// taken from there.
struct Xcb {
  decltype(&xcb_intern_atom) internAtom;
  decltype(&xcb_intern_atom_reply) internAtomReply;
  decltype(&xcb_discard_reply) discardReply;
  decltype(&xcb_get_maximum_request_length) maximumRequestLength;
  decltype(&xcb_change_property) changeProperty;

  // The calls, or nothing if libxcb is not loaded.
  static std::optional<Xcb> Loaded() {
    // Qt's libraries usually bring it along with Xlib; otherwise its X11
    // plugin has it, out of the global scope.
    void* library = RTLD_DEFAULT;
    if (dlsym(library, "xcb_change_property") == nullptr) {
      library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
      if (library == nullptr) {
        return std::nullopt;
      }
    }
    const auto call = [library]<typename Call>(Call& call, const char* name) {
      call = reinterpret_cast<Call>(dlsym(library, name));
      return call != nullptr;
    };
    Xcb xcb{};
    if (call(xcb.internAtom, "xcb_intern_atom") && call(xcb.internAtomReply, "xcb_intern_atom_reply") &&
        call(xcb.discardReply, "xcb_discard_reply") &&
        call(xcb.maximumRequestLength, "xcb_get_maximum_request_length") &&
        call(xcb.changeProperty, "xcb_change_property")) {
      return xcb;
    }
    return std::nullopt;
  }
};

// Sets the icon on its window's X11 window whenever the window is shown with
// a native window it has not given the icon yet. Qt sends the show event
// after it has made the native window and before it maps it. The icon's atom
// is asked for when the offer is made and read at the first showing, so the
// X server's answer comes while the window is being built.
class NetWmIconOffer : public QObject {
 public:
  NetWmIconOffer(QWidget& window, xcb_connection_t* connection, const Xcb& xcb)
      : QObject(&window),
        xcb_(xcb),
        connection_(connection),
        atomCookie_(xcb_.internAtom(connection, 0, 12, "_NET_WM_ICON")) {
    window.installEventFilter(this);
  }

  ~NetWmIconOffer() override {
    if (!atomRead_) {
      xcb_.discardReply(connection_, atomCookie_.sequence);
    }
  }

  NetWmIconOffer(const NetWmIconOffer&) = delete;
  NetWmIconOffer& operator=(const NetWmIconOffer&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      Offer(static_cast<QWidget*>(watched)->internalWinId());
    }
    return false;
  }

 private:
  void Offer(WId window) noexcept {
    if (window == 0 || window == offeredTo_) {
      return;
    }
    if (!atomRead_) {
      atomRead_ = true;
      const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
          xcb_.internAtomReply(connection_, atomCookie_, nullptr), &std::free);
      atom_ = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    const std::span<const std::uint32_t> icon = WindowIconProperty();
    // The request's own header takes six of its 32-bit units.
    if (atom_ == XCB_ATOM_NONE || icon.size() + 6 > xcb_.maximumRequestLength(connection_)) {
      return;
    }
    xcb_.changeProperty(connection_, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), atom_,
                        XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(icon.size()), icon.data());
    offeredTo_ = window;
  }

  Xcb xcb_;
  xcb_connection_t* connection_;
  xcb_intern_atom_cookie_t atomCookie_;
  bool atomRead_ = false;
  xcb_atom_t atom_ = XCB_ATOM_NONE;
  WId offeredTo_ = 0;
};
#endif

}  // namespace

QIcon WindowIcon() {
  QIcon icon;
  for (const WindowIconImage& image : WindowIconImages()) {
    // Kept in the format it is in, the pixmap shares the pixels; it would
    // premultiply a copy otherwise.
    icon.addPixmap(QPixmap::fromImage(
        QImage(reinterpret_cast<const uchar*>(image.pixels), image.size, image.size, QImage::Format_ARGB32),
        Qt::NoFormatConversion));
  }
  return icon;
}

void UseWindowIcon([[maybe_unused]] QWidget& window) {
#if QT_CONFIG(xcb)
  // Other platforms may offer the interface too, without a connection.
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 != nullptr && x11->connection() != nullptr && QGuiApplication::platformName() == u"xcb") {
    if (const std::optional<Xcb> xcb = Xcb::Loaded()) {
      new NetWmIconOffer(window, x11->connection(), *xcb);
      return;
    }
  }
#endif
#ifndef Q_OS_WIN
  window.setWindowIcon(WindowIcon());
#endif
}

}  // namespace mercavela
