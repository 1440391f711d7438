#pragma once
// The report's own texts: the section headers, the closing rule and the label of every line,
// with the pad basis of the aligned lines. The line builders write them and the reader knows the
// lines by them, so both take them from here.
#include <string>

#include "base/text.h"

namespace kadmar::label {

// Whole lines.
inline constexpr char16_t kOrgHeader[] =
    u" ______________________ Сведения об организации______________________ ";
inline constexpr char16_t kDriveHeader[] =
    u" _______________________ Сведения о дисках_______________________ ";
inline constexpr char16_t kSystemHeader[] =
    u" _______________________ Сведения о системе_______________________ ";
inline constexpr char16_t kScanHeader[] =
    u" _______________________ IP адреса сети_______________________ ";
inline constexpr char16_t kFontHeader[] =
    u" _______________________ Доступные шрифты_______________________ ";
inline constexpr char16_t kClosingRule[] =
    u" ================================================================= ";

// Lines of a label followed by their value.
inline constexpr char16_t kName[] = u" Наименование ";
inline constexpr char16_t kInn[] = u" ИНН: ";
inline constexpr char16_t kKpp[] = u" КПП: ";
inline constexpr char16_t kTel[] = u" ТЕЛ: ";
inline constexpr char16_t kAddress[] = u" Адрес: ";
// The organization block's last line when the run is stamped (--stamp).
inline constexpr char16_t kStamp[] = u" Дата отчета: ";
inline constexpr char16_t kDateSeparator[] = u" Разделитель Даты ";
inline constexpr char16_t kTimeSeparator[] = u" Разделитель Времени ";
inline constexpr char16_t kDecimalSeparator[] = u" Разделитель Десятичный ";
inline constexpr char16_t kProcessor[] = u" Процессор : ";
// A label and a fixed run of 8 underscores; not an aligned line.
inline constexpr char16_t kLocalIp[] = u" Локальный IP адрес:________";
inline constexpr char16_t kHost[] = u" IP -  ";
inline constexpr char16_t kFont[] = u" -  ";

// The pieces of a drive line, each present only with its fact (but the "Кб." and name pieces).
inline constexpr char16_t kDriveLetter[] = u" Диск: ";
inline constexpr char16_t kDriveType[] = u" Тип: ";
inline constexpr char16_t kDriveFs[] = u" Ф.С.: ";
inline constexpr char16_t kDriveFree[] = u"Своб.: ";
inline constexpr char16_t kDriveKb[] = u" Кб.";
inline constexpr char16_t kDriveName[] = u" Имя :    ";
inline constexpr char16_t kDriveSerial[] = u" SN: ";

// Aligned lines: the label, then (30 - length of the basis) underscores, then the value.
struct Aligned {
    const char16_t* label;
    const char16_t* basis;
    std::size_t underscores() const { return aligned_pad(basis); }
};
inline constexpr Aligned kComputerName{u" Имя компьютера: ", u" Имя компьютера: "};
inline constexpr Aligned kWindowsDir{u" Путь к Windows: ", u" Путь к Windows: "};
inline constexpr Aligned kLanguage{u" Язык: ", u" Язык: "};
inline constexpr Aligned kCountry{u" Страна: ", u" Страна: "};
inline constexpr Aligned kCurrency{u" Денежный символ: ", u" Денежный символ: "};
inline constexpr Aligned kLongDate{u" Формат даты: ", u" Формат даты: "};
// Every day-name line pads against one basis, so each carries exactly one underscore.
inline constexpr char16_t kDayBasis[] = u" Полное название дня недели: ";
inline constexpr Aligned kDayName{u" Полное название дней недели: ", kDayBasis};
inline constexpr Aligned kShortDayName{u" Короткое название дней недели: ", kDayBasis};
inline constexpr Aligned kScreen{u" Разрешение экрана: ", u" Разрешение экрана: "};
inline constexpr Aligned kOs{u" Версия ОС ", u" Версия ОС: "};
inline constexpr char16_t kMemoryBasis[] = u" Полная Физическая Память ";
inline constexpr Aligned kPhysicalTotal{u" Полная Физическая Память: ", kMemoryBasis};
inline constexpr Aligned kPhysicalAvailable{u" Доступная Физическая Память: ", kMemoryBasis};
inline constexpr Aligned kVirtualTotal{u" Полная Виртуальная Память:  ", kMemoryBasis};
inline constexpr Aligned kVirtualAvailable{u" Доступная  Виртуальная Память: ",
                                           u" Total Physical Memory "};

inline Text aligned_line(const Aligned& a, TextView value) {
    return kadmar::aligned_line(a.label, a.basis, value);
}

}  // namespace kadmar::label
