// Build tool: writes the window's icon (ui/window_icon.h) as pixels, decoded from the program's
// icon file by the toolkit's own reader, so that the window sets its icon without the image
// plugins being looked for, loaded and run before its first paint.
//   kadmar-window-icon ICON.ico OUTPUT.cpp
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kadmar-window-icon ICON.ico OUTPUT.cpp\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    std::string arrays, list;
    int n = 0;
    for (bool more = reader.canRead(); more; more = reader.jumpToNextImage(), ++n) {
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) break;
        arrays += "const std::uint32_t kImage" + std::to_string(n) + "[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%s0x%08x", (x % 8 == 0) ? "\n    " : " ",
                              static_cast<unsigned>(row[x]));
                arrays += hex;
                arrays += ',';
            }
        }
        arrays += "\n};\n";
        list += "    {" + std::to_string(image.width()) + ", " + std::to_string(image.height()) +
                ", kImage" + std::to_string(n) + "},\n";
    }
    if (n == 0) {
        std::fprintf(stderr, "kadmar-window-icon: no image read from %s\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    std::fprintf(out,
                 "// Written by kadmar-window-icon from the program's icon file.\n"
                 "#include \"ui/window_icon.h\"\n\nnamespace kadmar {\nnamespace {\n%s\n"
                 "const IconImage kImages[] = {\n%s};\n\n}  // namespace\n\n"
                 "std::span<const IconImage> window_icon_images() {\n    return kImages;\n}\n\n"
                 "}  // namespace kadmar\n",
                 arrays.c_str(), list.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
