// Writes the application icon's pixels as C++ source, so the program offers
// its icon without decoding PNG files at every start:
//   icon_pixels <out.cpp> <size> <png> [<size> <png>...]
// The sizes come smallest first. Each PNG goes the way Qt takes a PNG icon
// file to the window manager: read into a QIcon, drawn as a pixmap of its own
// size, and converted to unpremultiplied 32-bit ARGB. The program then hands
// on exactly those pixels. They are written as one array laid out as X11
// window managers read a window's icon (_NET_WM_ICON): for each size its
// width, its height and its pixels row by row. A missing file, or one that is
// not <size> x <size>, fails the build.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: icon_pixels <out.cpp> <size> <png> [<size> <png>...]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::string words;
  std::string table;
  std::size_t offset = 0;
  for (int i = 2; i < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    const QString png = QString::fromLocal8Bit(argv[i + 1]);
    QIcon file;
    file.addFile(png);
    if (file.availableSizes() != QList<QSize>{QSize(size, size)}) {
      std::fprintf(stderr, "icon_pixels: %s is not one %d x %d image\n", qPrintable(png), size, size);
      return 1;
    }
    const QImage image = file.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    words += "\n    // " + std::to_string(size) + " x " + std::to_string(size) + "\n    " +
             std::to_string(size) + "U, " + std::to_string(size) + "U,";
    char word[16];
    for (int y = 0; y < size; ++y) {
      words += "\n";
      for (int x = 0; x < size; ++x) {
        std::snprintf(word, sizeof word, "0x%08XU,", static_cast<unsigned>(image.pixel(x, y)));
        words += word;
      }
    }
    table += "    {" + std::to_string(size) + ", Property + " + std::to_string(offset + 2) + "},\n";
    offset += 2 + static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Written by icon_pixels from the application icon's PNG files.\n"
               "#include \"WindowIcon.h\"\n\nnamespace mercavela {\nnamespace {\n\n"
               "const std::uint32_t Property[] = {%s};\n\n"
               "const WindowIconImage Images[] = {\n%s};\n\n}  // namespace\n\n"
               "std::span<const WindowIconImage> WindowIconImages() { return Images; }\n\n"
               "std::span<const std::uint32_t> WindowIconProperty() { return Property; }\n\n"
               "}  // namespace mercavela\n",
               words.c_str(), table.c_str());
  return std::fclose(out) == 0 ? 0 : 1;
}
