#pragma once
// The main window as data: one table of controls that both views (Qt and Win32) build from.
// Places and sizes are in twips from the top left corner of the client area (15 per pixel).
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/text.h"
#include "base/view.h"

namespace kadmar {

enum class Kind : std::uint8_t { Label, TextBox, CheckBox, Button };
enum class Align : std::uint8_t { Left, Center };

struct Rgb {
    std::uint8_t r, g, b;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

// A colour the table names, or the toolkit's own (`Default`) or the system window-text colour.
struct Colour {
    enum class Role : std::uint8_t { Default, SystemText, Fixed } role = Role::Default;
    Rgb rgb{};
    static constexpr Colour standard() { return {}; }
    static constexpr Colour system_text() { return {Role::SystemText, {}}; }
    static constexpr Colour fixed(Rgb c) { return {Role::Fixed, c}; }
};

// Every font the form sets is "MS Sans Serif", Cyrillic charset 204.
struct FontSpec {
    double points;
    bool bold;
};
inline constexpr char16_t kFontFace[] = u"MS Sans Serif";
inline constexpr int kFontCharset = 204;

struct ControlSpec {
    Control id;
    const char16_t* name;
    Kind kind;
    const char16_t* caption;
    int left, top, width, height;  // twips
    std::optional<FontSpec> font;  // nullopt: the window's default font
    Colour back, fore;
    Align align;
    bool frame;  // thin frame (labels)
    int tab_index;
    bool enabled;
};

inline constexpr Rgb kWindowBlue{192, 192, 255};
inline constexpr Rgb kLabelGrey{224, 224, 224};
inline constexpr Rgb kStripGreen{192, 255, 192};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlack{0, 0, 0};

struct FormSpec {
    const char16_t* caption;
    int client_width, client_height;  // twips
    Rgb background;
    int ellipse_right, ellipse_bottom;  // pixels, the region from (0, 0)
};
inline constexpr FormSpec kForm{u"Ka_dmar", 9420, 8040, kWindowBlue, 600, 500};
inline constexpr int kTwipsPerPixel = 15;

std::span<const ControlSpec, kControlCount> controls();
const ControlSpec& control_spec(Control c);

// The controls that take the focus, in tab order (labels and disabled boxes never do).
std::span<const Control> focus_order();
inline constexpr Control kInitialFocus = Control::КПП;

}  // namespace kadmar
