// The window icon, made from the pixels built into the program.
#include "WindowIcon.h"

#include <QImage>
#include <QPixmap>

namespace mercavela {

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

}  // namespace mercavela
