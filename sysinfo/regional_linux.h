#pragma once
// Regional settings of any Qt locale, so that they can be checked for named locales.
#include <QDate>
#include <QLocale>

#include "sysinfo/regional.h"

namespace kadmar {

RegionalFacts regional_facts(const QLocale& locale, const QDate& today);

}  // namespace kadmar
